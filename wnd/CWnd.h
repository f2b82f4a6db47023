// One top-level window with a double-buffered OpenGL context, its message loop and the handler
// it drives. The platform layer (CWndSDL) turns native events into the On... calls below; the
// rules that do not depend on the platform (drag band, pointer leave, buttons, keys) live here.
#pragma once

#include "KeyCode.h"

class CGLTxtFont;

class CWnd {
public:
    class CHandler {
    public:
        virtual ~CHandler() = default;
        virtual bool OnInit() = 0;
        virtual void OnRefresh() = 0;
        virtual bool OnExit() = 0;
        virtual bool OnFrame() = 0;
        virtual void OnKeyUp(KeyCode key) = 0;
        virtual void OnKeyDown(KeyCode key) = 0;
        virtual void OnChar(char c) = 0;
        // button 0 left, 1 middle, 2 right with state 0 up, 1 down, 2 double-click;
        // button 3 is the wheel with state = signed step count.
        virtual void OnMouseButton(int button, int state) = 0;
        virtual void OnResize() = 0;
        virtual void OnSpare() = 0;
        virtual void OnPointerHidden(bool hidden) = 0;
        // The window lost (false) or got back (true) the keyboard focus; minimising counts as
        // a loss.
        virtual void OnFocus(bool /*focused*/) {}
    };

    enum CursorShape {
        CURSOR_ARROW = 0,
        CURSOR_CROSS = 1,
        CURSOR_MOVE = 12
    };
    enum {
        BUTTON_LEFT = 0,
        BUTTON_MIDDLE = 1,
        BUTTON_RIGHT = 2,
        BUTTON_WHEEL = 3
    };
    static constexpr int kMoveBand = 16;  // pixels: height of the drag band and its end margins

    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    virtual bool Run() = 0;
    virtual bool Close() = 0;
    virtual void ApplyTitle() = 0;
    virtual void RequestFullscreenToggle() = 0;
    virtual void ApplyPlacement() = 0;
    virtual void Swap() = 0;
    virtual void Capture() = 0;
    virtual void Release() = 0;
    virtual void SetCursorShape(int id) = 0;
    virtual void ShowPointer(bool show) = 0;
    virtual void BringToTop() = 0;
    virtual void GetPointerPos(int& x, int& y) = 0;
    virtual void SetPointerPos(int x, int y) = 0;
    virtual bool IsForeground() = 0;

    // The drag band: the top 16 pixels of the client area without its first and last 16.
    static bool InMoveBand(int x, int y, int width);

    CHandler* handler = nullptr;
    const char* title = nullptr;
    int width = 500;
    int height = 500;
    int screenWidth = 0;
    int screenHeight = 0;
    int colorBits = 32;
    int depthBits = 24;
    bool fullscreen = false;
    int posX = 100;
    int posY = 100;
    // width and height are layout pixels; the window has round(width·scale) real ones across.
    // scaleRequest > 0 fixes the scale; 0 lets Run choose it for the display the window opens on.
    double scaleRequest = 1.0;
    double scale = 1.0;
    int PixelWidth() const;
    int PixelHeight() const;

    // Input
    int pointerX = -1;
    int pointerY = -1;
    // 1 while a key is held; kKeyWindows while a key the window keeps for itself is held.
    static constexpr unsigned char kKeyWindows = 2;
    unsigned char keyState[256] = {};
    unsigned char buttonState[3] = {};
    int wheel = 0;
    int cursorShape = CURSOR_ARROW;
    bool pointerShown = true;
    bool captured = false;
    bool moving = false;
    int grabX = 0;
    int grabY = 0;
    bool inMoveBand = false;

    CGLTxtFont* font = nullptr;  // owned

    // Loop
    bool running = false;
    bool active = false;
    bool toggleRequested = false;
    // Set by the handler when nothing moves on its screen and no sound is left to feed: the
    // loop then waits for events, drawing only every kQuietFrameMs (four frames a second).
    bool quiet = false;
    static constexpr int kQuietFrameMs = 250;

protected:
    // Platform-independent event rules, called by the platform layer.
    void ResetInput();
    void UpdatePointerBand();
    // x, y in layout pixels of the client area
    void PointerMoved(int x, int y, bool shift, bool control);
    void PointerLeft();
    // state: 0 up, 1 down, 2 double-click
    void MouseButton(int button, int state, bool shift, bool control);
    // delta in 1/120 notches, positive away from the user
    void MouseWheel(int delta, bool shift, bool control);
    void Key(KeyCode key, bool down);
    void Minimised();
    // client size in real pixels
    void Restored(int clientWidth, int clientHeight);
    void Moved(int clientX, int clientY);
    void FocusChanged(bool focused);

private:
    void ModifierStates(bool shift, bool control);
};
