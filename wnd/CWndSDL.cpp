#include "CWndSDL.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "CGLTxtFontSDL.h"
#include "GameIcon.h"
#include "GlState.h"
#include "StartMarks.h"
#include "WindowFit.h"
#include "X11Dpi.h"
#include "X11Pointer.h"

namespace {

constexpr int kIconSize = 64;
// The bitmap font every window makes.
constexpr const char* kBitmapFace = "Arial";
constexpr int kBitmapHeight = 9;

// The icon the desktop entry shows, on the window too: taskbars and window switchers read it from
// the window, not from the entry.
void SetGameIcon(SDL_Window* window, std::vector<unsigned char>& rgba)
{
    constexpr int kSize = kIconSize;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kSize, kSize, 32, kSize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// SDL's mouse events carry no modifier state, so it is read when the event is dispatched. The mask
// covers the left and the right key.
bool ShiftHeld()
{
    return (SDL_GetModState() & KMOD_SHIFT) != 0;
}

bool ControlHeld()
{
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

// The system cursor of each CursorShape id.
const SDL_SystemCursor kCursorOfShape[13] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZEALL,
};

}  // namespace

CWndSDL::CWndSDL()
{
    // In place of registering a window class: the video subsystem lives as long as the object.
    videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoReady)
        return;
    // Without a display SDL falls back to drivers that show nothing: that is no window either.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoReady = false;
        return;
    }
    loopEnd = SDL_RegisterEvents(1);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        screenWidth = mode.w;
        screenHeight = mode.h;
    }
    // Only now: the video's start may fork a helper (D-Bus's), and a child forked while other
    // threads run can find their locks held for ever.
    try {
        iconAhead = std::async(std::launch::async, GameIcon::Draw, kIconSize);
        glyphsAhead =
            std::async(std::launch::async, CGLTxtFontSDL::RenderGlyphs, kBitmapFace, kBitmapHeight);
    } catch (const std::system_error&) {
        // What has no thread is made with the first window instead.
    }
}

// The order matters: DestroyNative releases the font's GL objects while the context exists, and
// only then is the font deleted. The pointer is cleared because the base destructor deletes it
// too. Cursors and gamepads go before the video subsystem they were made under.
CWndSDL::~CWndSDL()
{
    DestroyNative();
    delete font;
    font = nullptr;
    for (auto*& c : cursors)
        if (c) {
            SDL_FreeCursor(c);
            c = nullptr;
        }
    if (blankCursor)
        SDL_FreeCursor(blankCursor);
    gamepads.reset();
    if (videoReady)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

KeyCode CWndSDL::TranslateKey(int key, bool numLock)
{
    // With NumLock off the keypad digits act as navigation keys. This has to come before the
    // keypad range below, which would otherwise return the digit.
    if (!numLock) {
        switch (key) {
        case SDLK_KP_0: return KEY_INSERT;
        case SDLK_KP_1: return KEY_END;
        case SDLK_KP_2: return KEY_DOWN;
        case SDLK_KP_3: return KEY_PAGE_DOWN;
        case SDLK_KP_4: return KEY_LEFT;
        case SDLK_KP_5: return KEY_CLEAR;
        case SDLK_KP_6: return KEY_RIGHT;
        case SDLK_KP_7: return KEY_HOME;
        case SDLK_KP_8: return KEY_UP;
        case SDLK_KP_9: return KEY_PAGE_UP;
        case SDLK_KP_PERIOD: return KEY_DELETE;
        default: break;
        }
    }
    if (key >= 'a' && key <= 'z')
        return static_cast<KeyCode>(KEY_A + (key - 'a'));
    if (key >= 'A' && key <= 'Z')
        return static_cast<KeyCode>(KEY_A + (key - 'A'));
    if (key >= '0' && key <= '9')
        return static_cast<KeyCode>(KEY_0 + (key - '0'));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<KeyCode>(KEY_F1 + (key - SDLK_F1));
    // SDL's codes for F13 to F24 do not follow on from F12, so they need their own range: SDLK_F13
    // gives KEY_F1 + 12.
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return static_cast<KeyCode>(KEY_F1 + 12 + (key - SDLK_F13));
    // SDL orders the keypad 1 to 9 and then 0, so zero cannot be part of this range and has its
    // own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<KeyCode>(KEY_PAD_0 + 1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_BACKSPACE: return KEY_BACKSPACE;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_CLEAR: return KEY_CLEAR;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KEY_RETURN;
    case SDLK_PAUSE: return KEY_PAUSE;
    case SDLK_SCROLLLOCK: return KEY_SCROLL_LOCK;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_DELETE: return KEY_DELETE;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_UP: return KEY_UP;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_PAGEUP: return KEY_PAGE_UP;
    case SDLK_PAGEDOWN: return KEY_PAGE_DOWN;
    case SDLK_END: return KEY_END;
    case SDLK_SELECT: return KEY_SELECT;
    case SDLK_PRINTSCREEN: return KEY_PRINT;
    case SDLK_EXECUTE: return KEY_EXECUTE;
    case SDLK_INSERT: return KEY_INSERT;
    case SDLK_CANCEL: return KEY_CANCEL;
    case SDLK_HELP: return KEY_HELP;
    case SDLK_NUMLOCKCLEAR: return KEY_NUM_LOCK;
    case SDLK_KP_0: return KEY_PAD_0;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return KEY_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return KEY_CONTROL;
    case SDLK_CAPSLOCK: return KEY_CAPS_LOCK;
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_MODE: return KEY_ALT;  // AltGr, where the layout makes the right Alt a mode key
    case SDLK_SPACE: return KEY_SPACE;
    case SDLK_SLASH:
    case SDLK_QUESTION: return KEY_SLASH;
    default: return KEY_NONE;
    }
}

// Maps W, A, S and D by their place on the keyboard and nearly all other keys by what the layout
// prints on them, so the four keep their shape on any layout. On a French keyboard the key in the
// W place types z and still gives KEY_W.
KeyCode CWndSDL::TranslateKeyEvent(int scancode, int key, bool numLock)
{
    switch (scancode) {
    case SDL_SCANCODE_A: return KEY_A;
    case SDL_SCANCODE_D: return KEY_D;
    case SDL_SCANCODE_W: return KEY_W;
    case SDL_SCANCODE_S: return KEY_S;
    default: break;
    }
    switch (key) {
    case SDLK_a:
    case SDLK_d:
    case SDLK_w:
    case SDLK_s:
    case 'A':
    case 'D':
    case 'W':
    case 'S':
        // A key that types one of the four letters from another place takes the name of its place,
        // so that two keys do not both give the same code. The French key that types w sits in the
        // Z place and gives KEY_Z. Outside the letter places, as with s on Dvorak, it gives
        // nothing.
        if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
            return static_cast<KeyCode>(KEY_A + (scancode - SDL_SCANCODE_A));
        return KEY_NONE;
    // The equals key counts as plus because on many layouts plus is its shifted character.
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return KEY_MINUS;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return KEY_PLUS;
    default: return TranslateKey(key, numLock);
    }
}

// Sets scale and may move posX and posY, so it must run before CreateNative, which sizes and
// places the window from them. The display is the one that contains the requested position, or the
// first one if none does.
void CWndSDL::ChooseScale()
{
    const SDL_Point at = {posX, posY};
    int display = SDL_GetPointDisplayIndex(&at);
    if (display < 0)
        display = 0;
    ScreenArea usable;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0)
        usable = {bounds.x, bounds.y, bounds.w, bounds.h};
    double dpi = 0.0;
    // The density matters only when no scale was requested. The X11 value comes first and SDL's
    // horizontal one is the fallback; if neither answers, dpi stays 0 when passed to FitWindow.
    if (scaleRequest <= 0.0) {
        dpi = QueryX11Dpi();
        float diagonal = 0.0f;
        float across = 0.0f;
        float down = 0.0f;
        if (dpi <= 0.0 && SDL_GetDisplayDPI(display, &diagonal, &across, &down) == 0)
            dpi = across;
    }
    const WindowFit fit = FitWindow(width, height, posX, posY, dpi, usable, scaleRequest);
    scale = fit.scale;
    posX = fit.x;
    posY = fit.y;
}

bool CWndSDL::CreateNative()
{
    // No caption, no frame: SDL offers no one-pixel border, the game draws its own frame.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    int x = posX;
    int y = posY;
    int w = PixelWidth();
    int h = PixelHeight();
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN;
        x = y = 0;
        w = screenWidth;
        h = screenHeight;
    } else {
        // Borderless: the outer rectangle is the client rectangle.
        x = std::max(x, 0);
        y = std::max(y, 0);
    }

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    const int channel = colorBits >= 24 ? 8 : colorBits / 3;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    window = SDL_CreateWindow(title ? title : "", x, y, w, h, flags);
    StartMarks::Mark("SDL window");
    if (!window && fullscreen) {
        // The mode switch failed: go on windowed.
        fullscreen = false;
        return CreateNative();
    }
    if (!window)
        return false;
    if (icon.empty())
        icon = iconAhead.valid() ? iconAhead.get() : GameIcon::Draw(kIconSize);
    SetGameIcon(window, icon);
    StartMarks::Mark("window icon");
    if (fullscreen) {
        SDL_DisplayMode mode = {SDL_PIXELFORMAT_UNKNOWN, screenWidth, screenHeight, 0, nullptr};
        if (SDL_SetWindowDisplayMode(window, &mode) != 0) {
            SDL_DestroyWindow(window);
            window = nullptr;
            fullscreen = false;
            return CreateNative();
        }
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    StartMarks::Mark("GL context");
    SetPixelScale(DrawScale());
    // GL counts from the bottom, the screen from the top.
    const WindowFit fit = fullscreen ? FullscreenFit() : WindowFit{};
    SetViewportOrigin(fit.x, fullscreen ? screenHeight - fit.y - fit.height : 0);
    // Swaps wait for the display where the driver allows it; the pacer covers the others.
    SDL_GL_SetSwapInterval(1);
    SDL_DisplayMode current;
    const int display = SDL_GetWindowDisplayIndex(window);
    pacer.SetRate(display >= 0 && SDL_GetCurrentDisplayMode(display, &current) == 0
                      ? current.refresh_rate
                      : 0);
    pacer.Restart();
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    StartMarks::Mark("window shown");
    return true;
}

// Does nothing when called again, because each pointer is cleared once its object is gone. The
// context goes before the window it draws to.
void CWndSDL::DestroyNative()
{
    if (context) {
        // The font's display lists go with the context; its destructor must not touch GL.
        if (font)
            font->Release();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);  // also restores the display mode of a fullscreen window
        window = nullptr;
        // Tests the mode the window had, so Run must flip the fullscreen flag only after this
        // call.
        if (fullscreen)
            ShowPointer(true);
    }
}

bool CWndSDL::Run()
{
    if (!handler || !videoReady)
        return false;
    running = true;
    SDL_FlushEvent(loopEnd);
    // Controllers are a second keyboard while the window runs; without them the game still does.
    gamepadReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (gamepadReady)
        gamepads = std::make_unique<CGamepadsSDL>();
    StartMarks::Mark("game controllers");
    struct StopGamepads {
        CWndSDL& wnd;
        ~StopGamepads()
        {
            wnd.gamepads.reset();
            if (wnd.gamepadReady)
                SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
            wnd.gamepadReady = false;
        }
    } stopGamepads{*this};
    if (!fullscreen)
        ChooseScale();
    StartMarks::Mark("display scale");
    for (;;) {
        if (!CreateNative())
            return false;
        ResetInput();
        if (!handler->OnInit())
            return false;
        StartMarks::Mark("OnInit");
        handler->OnResize();

        delete font;
        auto* txtFont = new CGLTxtFontSDL(window, kBitmapFace, kBitmapHeight);
        if (!glyphs && glyphsAhead.valid())
            glyphs = glyphsAhead.get();
        txtFont->ahead = glyphs;
        if (fontWarning)
            txtFont->warn = fontWarning;
        font = txtFont;
        font->Create();

        active = true;
        handler->OnRefresh();
        StartMarks::Mark("OnRefresh");

        for (;;) {
            SDL_Event e;
            if (SDL_PollEvent(&e)) {
                if (e.type == loopEnd)
                    break;
                Dispatch(e);
                continue;
            }
            if (!active) {
                pacer.Restart();
                if (SDL_WaitEvent(&e)) {
                    if (e.type == loopEnd)
                        break;
                    Dispatch(e);
                }
                continue;
            }
            if (!handler->OnFrame())
                Close();
            if (!fullscreen)
                UpdatePointerBand();
            Swap();
            if (quiet) {
                // Events still come at once; only the frames slow down.
                pacer.Restart();
                if (SDL_WaitEventTimeout(&e, kQuietFrameMs)) {
                    if (e.type == loopEnd)
                        break;
                    Dispatch(e);
                }
                continue;
            }
            // Never spin a core: the frame's own work streams the audio first, so a frame
            // period of the display's rate keeps the output fed.
            std::this_thread::sleep_for(pacer.Wait(CFramePacer::Clock::now()));
        }

        DestroyNative();
        if (toggleRequested) {
            toggleRequested = false;
            fullscreen = !fullscreen;
        }
        if (!handler->OnExit())
            return false;
        if (!running)
            return true;
    }
}

void CWndSDL::Dispatch(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        running = false;
        PostLoopEnd();
        break;
    case SDL_WINDOWEVENT:
        // A window made again (for the full screen) leaves the old one's last events behind: it
        // was hidden, the pointer left it, it lost the focus. They tell nothing of this window.
        if (!window || e.window.windowID != SDL_GetWindowID(window))
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            running = false;
            PostLoopEnd();
            break;
        case SDL_WINDOWEVENT_MOVED: Moved(e.window.data1, e.window.data2); break;
        case SDL_WINDOWEVENT_MINIMIZED: Minimised(); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = width;
            int h = height;
            if (window)
                SDL_GetWindowSize(window, &w, &h);
            Restored(w, h);
            break;
        }
        case SDL_WINDOWEVENT_LEAVE: PointerLeft(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: FocusChanged(false); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: FocusChanged(true); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const KeyCode key = TranslateKeyEvent(e.key.keysym.scancode, e.key.keysym.sym,
                                              (e.key.keysym.mod & KMOD_NUM) != 0);
        Key(key, down);
        // Control characters come as keys in SDL, not as text; the handler gets them as
        // characters as well, after the key, as the name prompt's Backspace needs.
        if (down && handler && !(key != KEY_NONE && keyState[key] == kKeyWindows)) {
            switch (e.key.keysym.sym) {
            case SDLK_BACKSPACE: handler->OnChar('\b'); break;
            case SDLK_TAB: handler->OnChar('\t'); break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: handler->OnChar('\r'); break;
            case SDLK_ESCAPE: handler->OnChar('\x1b'); break;
            default: break;
            }
        }
        break;
    }
    case SDL_TEXTINPUT: {
        // UTF-8 to single-byte Latin-1 characters; others are dropped. Latin-1 needs at most
        // two bytes, a lead of C2 to C3 and one follower (C0 and C1 lead overlong forms); a
        // lead without its follower is dropped alone, so the next character survives.
        const auto* s = reinterpret_cast<const unsigned char*>(e.text.text);
        for (size_t k = 0; s[k] != 0 && handler;) {
            unsigned code = s[k];
            size_t len = 1;
            if (code >= 0xC2 && code < 0xE0 && (s[k + 1] & 0xC0u) == 0x80u) {
                code = ((code & 0x1Fu) << 6) | (s[k + 1] & 0x3Fu);
                len = 2;
            } else if (code >= 0x80) {
                while (s[k + len] != 0 && (s[k + len] & 0xC0u) == 0x80u)
                    ++len;
                code = 0x100;
            }
            if (code < 0x100)
                handler->OnChar(static_cast<char>(code));
            k += len;
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        if (gamepads)
            gamepads->Added(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (gamepads)
            gamepads->Removed(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // A button held is one press: SDL repeats no controller button.
        Key(GamepadButtonKey(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_MOUSEMOTION: {
        // The handler and the drag band see layout pixels.
        const double s = DrawScale();
        const WindowFit fit = fullscreen ? FullscreenFit() : WindowFit{};
        PointerMoved(static_cast<int>(std::floor((e.motion.x - fit.x) / s)),
                     static_cast<int>(std::floor((e.motion.y - fit.y) / s)), ShiftHeld(),
                     ControlHeld());
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = -1;
        if (e.button.button == SDL_BUTTON_LEFT)
            button = BUTTON_LEFT;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            button = BUTTON_MIDDLE;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            button = BUTTON_RIGHT;
        if (button < 0)
            break;
        int state = e.type == SDL_MOUSEBUTTONUP ? 0 : 1;
        if (state == 1 && e.button.clicks >= 2 && e.button.clicks % 2 == 0)
            state = 2;
        MouseButton(button, state, ShiftHeld(), ControlHeld());
        break;
    }
    case SDL_MOUSEWHEEL: {
        float notches = e.wheel.preciseY;
        if (notches == 0.0f)
            break;  // a sideways wheel: the window knows only the vertical one
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        MouseWheel(static_cast<int>(std::lround(notches * 120.0f)), ShiftHeld(), ControlHeld());
        break;
    }
    default: break;
    }
}

// The event joins the end of the queue, so input that came before it is still dispatched.
void CWndSDL::PostLoopEnd()
{
    SDL_Event e = {};
    e.type = loopEnd;
    SDL_PushEvent(&e);
}

// Clearing running makes a second call return false without queueing another end event.
bool CWndSDL::Close()
{
    if (!window || !running)
        return false;
    running = false;
    PostLoopEnd();
    return true;
}

void CWndSDL::ApplyTitle()
{
    if (window)
        SDL_SetWindowTitle(window, title ? title : "");
}

// Leaves the window alone, so it can be called from inside a frame. Because running stays true,
// Run rebuilds the window in the other mode.
void CWndSDL::RequestFullscreenToggle()
{
    PostLoopEnd();
    toggleRequested = true;
}

void CWndSDL::ApplyPlacement()
{
    const int w = PixelWidth();
    const int h = PixelHeight();
    // The lower limit is applied last, so a window wider than the screen starts at 0. On a 1920
    // pixel screen a 750 pixel window asked to go to 1300 stops at 1170.
    posX = std::max(0, std::min(posX, screenWidth - w));
    posY = std::max(0, std::min(posY, screenHeight - h));
    if (!window)
        return;
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, posX, posY);
}

void CWndSDL::Swap()
{
    if (window)
        SDL_GL_SwapWindow(window);
}

// Keeps motion events coming when the pointer leaves the window in a drag. The flag also makes
// PointerLeft keep the last position.
void CWndSDL::Capture()
{
    SDL_CaptureMouse(SDL_TRUE);
    captured = true;
}

void CWndSDL::Release()
{
    captured = false;
    SDL_CaptureMouse(SDL_FALSE);
}

// Creates each cursor on first use and keeps it until the destructor. An id outside the table
// gives the blank cursor.
void CWndSDL::ApplyCursor()
{
    if (cursorShape >= 0 && cursorShape < 13) {
        if (!cursors[cursorShape])
            cursors[cursorShape] = SDL_CreateSystemCursor(kCursorOfShape[cursorShape]);
        if (cursors[cursorShape])
            SDL_SetCursor(cursors[cursorShape]);
        return;
    }
    if (!blankCursor) {
        // Zero bits in both the data and the mask make all eight pixels transparent.
        const Uint8 bits[1] = {0};
        blankCursor = SDL_CreateCursor(bits, bits, 8, 1, 0, 0);
    }
    if (blankCursor)
        SDL_SetCursor(blankCursor);
}

void CWndSDL::SetCursorShape(int id)
{
    // Called on each windowed frame, so an unchanged shape costs nothing; ResetInput has to alter
    // the stored shape to get past this test.
    if (id == cursorShape)
        return;
    cursorShape = id;
    if (videoReady)
        ApplyCursor();
}

void CWndSDL::ShowPointer(bool show)
{
    if (show == pointerShown)
        return;
    if (videoReady)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    pointerShown = show;
}

void CWndSDL::BringToTop()
{
    if (window)
        SDL_RaiseWindow(window);
}

// Gives screen coordinates in real pixels, unlike pointerX and pointerY, which are layout pixels
// within the window.
void CWndSDL::GetPointerPos(int& x, int& y)
{
    if (!QueryX11Pointer(window, x, y))
        SDL_GetGlobalMouseState(&x, &y);
}

void CWndSDL::SetPointerPos(int x, int y)
{
    // Where SDL cannot move the pointer across the screen, it is moved within the window instead:
    // 300 for a window at 100 becomes 200.
    if (SDL_WarpMouseGlobal(x, y) != 0 && window) {
        int wx = 0;
        int wy = 0;
        SDL_GetWindowPosition(window, &wx, &wy);
        SDL_WarpMouseInWindow(window, x - wx, y - wy);
    }
}

bool CWndSDL::IsForeground()
{
    return window && SDL_GetKeyboardFocus() == window;
}
