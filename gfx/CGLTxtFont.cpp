#include "CGLTxtFont.h"

#include <GL/gl.h>

CGLTxtFont::~CGLTxtFont()
{
    // The window deletes its font after its context is gone: only a live font has lists.
    if (listBase != 0)
        glDeleteLists(listBase, listCount);
}

bool CGLTxtFont::Release()
{
    if (listBase != 0)
        glDeleteLists(listBase, listCount);
    listBase = 0;
    listCount = 0;
    return true;
}
