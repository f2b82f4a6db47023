#include "window_icon.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <windows.h>

#include <cstdint>

std::vector<unsigned long> WindowIcon(SDL_Window* window)
{
    std::vector<unsigned long> icon;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return icon;
    HWND hwnd = info.info.win.window;
    auto handle = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    if (!handle)
        handle = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON));
    ICONINFO parts = {};
    if (!handle || !GetIconInfo(handle, &parts))
        return icon;
    BITMAP colour = {};
    if (parts.hbmColor && GetObjectW(parts.hbmColor, sizeof colour, &colour) != 0) {
        const int w = colour.bmWidth;
        const int h = colour.bmHeight;
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = w;
        format.bmiHeader.biHeight = -h;  // rows from the top, as _NET_WM_ICON has them
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
        HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, parts.hbmColor, 0, static_cast<UINT>(h), pixels.data(),
                                   &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows == h) {
            // A 32-bit DIB's pixel, read as a number, is ARGB already.
            icon = {static_cast<unsigned long>(w), static_cast<unsigned long>(h)};
            icon.insert(icon.end(), pixels.begin(), pixels.end());
        }
    }
    if (parts.hbmColor)
        DeleteObject(parts.hbmColor);
    if (parts.hbmMask)
        DeleteObject(parts.hbmMask);
    return icon;
}
