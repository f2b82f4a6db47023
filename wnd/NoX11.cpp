// A desktop without X11 (Windows): no X resource to read and no X server to ask. SDL's own
// answers are the true ones there: the monitor's DPI as the desktop's scaling sets it, and the
// pointer's position from the system.
#include "X11Dpi.h"
#include "X11Pointer.h"

double QueryX11Dpi()
{
    return 0.0;
}

bool QueryX11Pointer(SDL_Window*, int&, int&)
{
    return false;
}
