#include "outside_pointer.h"

#include <windows.h>

// The system's cursor, moved as a mouse moves it: the window hears of it only through its
// messages.
void WarpPointerFromOutside(int x, int y)
{
    SetCursorPos(x, y);
}
