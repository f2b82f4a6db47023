#include "BoardCues.h"

#include <GL/gl.h>

#include <initializer_list>

void DrawBlockMark(const CGmCellCorners& cell, float alpha)
{
    const CVector4<float> middle = (cell.south + cell.north) * 0.5f;
    glColor4f(kBlockMarkColour[0], kBlockMarkColour[1], kBlockMarkColour[2], alpha);
    glBegin(GL_QUADS);
    for (const CVector4<float>& corner : {cell.south, cell.east, cell.north, cell.west}) {
        const CVector4<float> p = middle + (corner - middle) * kBlockMarkSize;
        glVertex3f(p.x, p.y, 0.0f);
    }
    glEnd();
}

void DrawCellOutline(const CGmCellCorners& cell)
{
    glColor4f(kCellOutlineColour[0], kCellOutlineColour[1], kCellOutlineColour[2], 1.0f);
    glBegin(GL_LINE_LOOP);
    for (const CVector4<float>& corner : {cell.south, cell.east, cell.north, cell.west})
        glVertex3f(corner.x, corner.y, 0.0f);
    glEnd();
}
