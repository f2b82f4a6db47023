#include "window_icon.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

std::vector<unsigned long> WindowIcon(SDL_Window* window)
{
    std::vector<unsigned long> icon;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return icon;
    Display* x = info.info.x11.display;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, info.info.x11.window, XInternAtom(x, "_NET_WM_ICON", False), 0,
                           1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit items back in longs, whatever a long's size.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        icon.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return icon;
}
