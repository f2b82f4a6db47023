// Kept apart from the window: Xlib's KeyCode type would clash with the window's own.
#include "X11Dpi.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>

double QueryX11Dpi()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0.0;
    double dpi = 0.0;
    // The string belongs to the display connection, so it is not freed here and must be read
    // before XCloseDisplay.
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value = {};
            // The value points into the database, so it is parsed before XrmDestroyDatabase.
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && type &&
                std::strcmp(type, "String") == 0) {
                char* end = nullptr;
                const double v = std::strtod(value.addr, &end);
                // Text without a leading number, zero or a negative leaves 0, which ScaleForDpi
                // turns into scale 1.
                if (end != value.addr && v > 0.0)
                    dpi = v;
            }
            XrmDestroyDatabase(db);
        }
    }
    XCloseDisplay(display);
    return dpi;
}
