// Game controllers as a second keyboard: each button the game uses stands for one key, pressed
// and released with the button, so the stage's key rules (steer once per press) hold for both.
#pragma once

#include <map>

#include "KeyCode.h"

struct _SDL_GameController;

// The key a controller button stands for (SDL_GameControllerButton); KEY_NONE for the others.
KeyCode GamepadButtonKey(int sdlButton);

// The controllers plugged in, opened as they arrive and closed as they leave.
class CGamepadsSDL {
public:
    CGamepadsSDL() = default;
    CGamepadsSDL(const CGamepadsSDL&) = delete;
    CGamepadsSDL& operator=(const CGamepadsSDL&) = delete;
    ~CGamepadsSDL();

    // SDL_CONTROLLERDEVICEADDED (a device index) and SDL_CONTROLLERDEVICEREMOVED (an instance id).
    void Added(int deviceIndex);
    void Removed(int instanceId);
    int Count() const { return static_cast<int>(open.size()); }

private:
    std::map<int, _SDL_GameController*> open;  // by instance id
};
