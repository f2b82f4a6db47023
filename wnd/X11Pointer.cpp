// Kept apart from the window: Xlib's KeyCode type would clash with the window's own.
#include "X11Pointer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

bool QueryX11Pointer(SDL_Window* window, int& x, int& y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window)
        return false;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version to know the struct's layout and fails if it is not
    // filled in.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // This is SDL's own connection, borrowed for the query, so it must not be closed here.
    Display* display = info.info.x11.display;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    // False also when the pointer is on another X screen; x and y then keep their values.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask))
        return false;
    x = rootX;
    y = rootY;
    return true;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}
