/*
 * Maps controller buttons to window keys and keeps the opened controllers in a map by instance id.
 * An arrival brings a device index, good only for opening, so the id is read from the opened
 * controller; a departure is looked up by that id. Each map entry holds one SDL open, released on
 * removal or in the destructor.
 */
#include "Gamepad.h"

#include <SDL2/SDL.h>

KeyCode GamepadButtonKey(int sdlButton)
{
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return KEY_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return KEY_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return KEY_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return KEY_DOWN;
    case SDL_CONTROLLER_BUTTON_A: return KEY_RETURN;
    case SDL_CONTROLLER_BUTTON_B: return KEY_ESCAPE;
    case SDL_CONTROLLER_BUTTON_START: return KEY_P;
    default: return KEY_NONE;
    }
}

CGamepadsSDL::~CGamepadsSDL()
{
    for (auto& [id, controller] : open)
        SDL_GameControllerClose(controller);
}

void CGamepadsSDL::Added(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return;
    int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (open.count(id))
        SDL_GameControllerClose(controller);  // already open: SDL counts the second open
    else
        open[id] = controller;
}

void CGamepadsSDL::Removed(int instanceId)
{
    auto it = open.find(instanceId);
    // Joysticks that are not game controllers were never stored, so their ids end here.
    if (it == open.end())
        return;
    SDL_GameControllerClose(it->second);
    open.erase(it);
}
