#include "outside_pointer.h"

#include <X11/Xlib.h>

void WarpPointerFromOutside(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    XCloseDisplay(display);
}
