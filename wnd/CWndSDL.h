// The window on SDL2 with an OpenGL compatibility context.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "CFramePacer.h"
#include "CGLTxtFontSDL.h"
#include "CWnd.h"
#include "WindowFit.h"
#include "Gamepad.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

class CWndSDL : public CWnd {
public:
    CWndSDL();
    ~CWndSDL() override;

    bool Run() override;
    bool Close() override;
    void ApplyTitle() override;
    void RequestFullscreenToggle() override;
    void ApplyPlacement() override;
    void Swap() override;
    void Capture() override;
    void Release() override;
    void SetCursorShape(int id) override;
    void ShowPointer(bool show) override;
    void BringToTop() override;
    void GetPointerPos(int& x, int& y) override;
    void SetPointerPos(int x, int y) override;
    bool IsForeground() override;

    // SDL's key to the window's numbering; KEY_NONE for keys outside the table. With Num Lock
    // off the keypad gives the keys printed beside its digits, as the Win32 virtual keys do.
    static KeyCode TranslateKey(int sdlKey, bool numLock = true);
    // A key event: the steering letters A, D, W and S go by their place on the keyboard (the
    // scancode), so they steer on any layout; a key elsewhere that prints one of them is the
    // letter of its place. The volume keys (-, + or =, and the keypad's) get their codes; every
    // other key goes by its symbol through TranslateKey.
    static KeyCode TranslateKeyEvent(int sdlScancode, int sdlKey, bool numLock = true);

    SDL_Window* Native() const { return window; }
    // The event type that ends the message loop (the posted "quit").
    unsigned LoopEndEvent() const { return loopEnd; }

    // Passed on to each bitmap font the window creates (tests replace the message box).
    std::function<void(const char* caption, const char* text)> fontWarning;

private:
    // The scale and the position the window opens with, for the display under (posX, posY).
    void ChooseScale();
    // Real pixels per layout pixel of the current window. A full screen shows the layout as
    // large as it fits, centred: its scale and the layout's top-left corner in real pixels.
    double DrawScale() const { return fullscreen ? FullscreenFit().scale : scale; }
    WindowFit FullscreenFit() const
    {
        return FitFullscreen(width, height, screenWidth, screenHeight);
    }
    bool CreateNative();
    void DestroyNative();
    void Dispatch(const SDL_Event& e);
    void PostLoopEnd();
    void ApplyCursor();

    bool videoReady = false;
    bool gamepadReady = false;
    std::unique_ptr<CGamepadsSDL> gamepads;
    unsigned loopEnd = 0;
    SDL_Window* window = nullptr;
    void* context = nullptr;
    SDL_Cursor* cursors[13] = {};
    SDL_Cursor* blankCursor = nullptr;
    CFramePacer pacer;
    // The icon's pixels and the bitmap font's glyphs, made on threads of their own while the
    // video starts, and kept for every window made again.
    std::future<std::vector<unsigned char>> iconAhead;
    std::vector<unsigned char> icon;
    std::future<std::shared_ptr<const CGLTxtFontSDL::CGlyphs>> glyphsAhead;
    std::shared_ptr<const CGLTxtFontSDL::CGlyphs> glyphs;
};
