// The icon an X window carries, read as the desktop reads it; apart from the tests that include
// the game's headers, whose names Xlib's macros would clash with.
#pragma once

#include <vector>

struct SDL_Window;

// _NET_WM_ICON: width, height, then one ARGB pixel a long, rows from the top; empty when the
// window has none or is not an X window.
std::vector<unsigned long> WindowIcon(SDL_Window* window);
