// The pointer's screen position asked of the X server. SDL answers from a copy it refreshes only
// on raw input events, which synthetic input and pointer warps of other clients never raise;
// dragging the window by its band needs the true position.
#pragma once

struct SDL_Window;

// False when the window is not on X11 or the server does not answer.
bool QueryX11Pointer(SDL_Window* window, int& x, int& y);
