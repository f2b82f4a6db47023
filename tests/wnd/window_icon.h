// The icon a window carries, read as the desktop reads it (on X its _NET_WM_ICON, on Windows its
// big icon); apart from the tests that include the game's headers, whose names the platform's
// macros would clash with.
#pragma once

#include <vector>

struct SDL_Window;

// As _NET_WM_ICON holds it: width, height, then one ARGB pixel a long, rows from the top; empty
// when the window has none.
std::vector<unsigned long> WindowIcon(SDL_Window* window);
