#include "CWnd.h"

#include <cmath>

#include "CGLTxtFont.h"
#include "WindowFit.h"

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    delete font;
}

int CWnd::PixelWidth() const
{
    return ScaledLength(width, scale);
}

int CWnd::PixelHeight() const
{
    return ScaledLength(height, scale);
}

bool CWnd::InMoveBand(int x, int y, int width)
{
    return y < kMoveBand && x >= kMoveBand && x < width - kMoveBand;
}

void CWnd::ResetInput()
{
    for (auto& k : keyState)
        k = 0;
    for (auto& b : buttonState)
        b = 0;
    wheel = 0;
    moving = false;
    inMoveBand = false;
    grabX = grabY = 0;
    // Re-apply the shape on the new window: force the comparison in SetCursorShape to differ.
    const int shape = cursorShape;
    cursorShape = shape + 1;
    SetCursorShape(shape);
    ShowPointer(false);
}

void CWnd::UpdatePointerBand()
{
    // During a drag the new origin is the screen pointer less the grab offset: a window at 100
    // pressed at 130 has grabX 30, so a pointer at 180 puts it at 150.
    if (moving) {
        int x = 0;
        int y = 0;
        GetPointerPos(x, y);
        posX = x - grabX;
        posY = y - grabY;
        ApplyPlacement();
        return;
    }
    if (!captured && (pointerX < 0 || pointerY < 0)) {
        SetCursorShape(CURSOR_ARROW);
        return;
    }
    inMoveBand = InMoveBand(pointerX, pointerY, width);
    // Saved before the shape changes, because the pointer is shown again and the handler told only
    // when the cross was the last shape.
    const int previous = cursorShape;
    if (!inMoveBand) {
        if (cursorShape != CURSOR_CROSS) {
            SetCursorShape(CURSOR_CROSS);
            ShowPointer(false);
            if (handler)
                handler->OnPointerHidden(true);
        }
        return;
    }
    SetCursorShape(CURSOR_MOVE);
    if (previous == CURSOR_CROSS) {
        ShowPointer(true);
        if (handler)
            handler->OnPointerHidden(false);
    }
}

void CWnd::ModifierStates(bool shift, bool control)
{
    keyState[KEY_SHIFT] = shift ? 1 : 0;
    keyState[KEY_CONTROL] = control ? 1 : 0;
}

void CWnd::PointerMoved(int x, int y, bool shift, bool control)
{
    pointerX = x;
    pointerY = y;
    ModifierStates(shift, control);
}

void CWnd::PointerLeft()
{
    if (!captured)
        pointerX = pointerY = -1;
}

void CWnd::MouseButton(int button, int state, bool shift, bool control)
{
    if (button < BUTTON_LEFT || button > BUTTON_RIGHT)
        return;
    // A fullscreen window has no band: there the press is the handler's.
    if (button == BUTTON_LEFT && state == 1 && !fullscreen &&
        InMoveBand(pointerX, pointerY, width)) {
        int x = 0;
        int y = 0;
        GetPointerPos(x, y);
        grabX = x - posX;
        grabY = y - posY;
        Capture();
        moving = true;
        return;
    }
    // The handler was not given the press that began the drag, so it does not get this release
    // either.
    if (button == BUTTON_LEFT && state == 0 && moving) {
        Release();
        moving = false;
        return;
    }
    ModifierStates(shift, control);
    buttonState[button] = static_cast<unsigned char>(state);
    if (handler)
        handler->OnMouseButton(button, state);
}

void CWnd::MouseWheel(int delta, bool shift, bool control)
{
    ModifierStates(shift, control);
    // Only whole steps count: 240 gives 2, -60 gives 0.
    wheel = delta / 120;  // C++ division truncates toward zero
    if (handler)
        handler->OnMouseButton(BUTTON_WHEEL, wheel);
}

void CWnd::Key(KeyCode key, bool down)
{
    if (key < 0 || key >= KEY_COUNT)
        return;
    // F11 and Alt+Return switch between the window and the full screen on every screen, once per
    // press; the handler sees neither their press nor their release (nor Return's character).
    if (down && (key == KEY_F11 || (key == KEY_RETURN && keyState[KEY_ALT]))) {
        if (!keyState[key])
            RequestFullscreenToggle();
        keyState[key] = kKeyWindows;
        return;
    }
    if (!down && keyState[key] == kKeyWindows) {
        keyState[key] = 0;
        return;
    }
    if (down) {
        if (handler)
            handler->OnKeyDown(key);
        keyState[key] = 1;
    } else {
        if (handler)
            handler->OnKeyUp(key);
        keyState[key] = 0;
    }
}

void CWnd::Minimised()
{
    active = false;
    if (handler)
        handler->OnFocus(false);
}

void CWnd::FocusChanged(bool focused)
{
    if (handler)
        handler->OnFocus(focused);
}

void CWnd::Restored(int clientWidth, int clientHeight)
{
    active = true;
    if (!fullscreen) {
        // Real pixels back to layout pixels: 750 at scale 1.5 gives 500.
        width = static_cast<int>(std::lround(clientWidth / scale));
        height = static_cast<int>(std::lround(clientHeight / scale));
    }
    if (handler)
        handler->OnResize();
}

void CWnd::Moved(int clientX, int clientY)
{
    if (!fullscreen) {
        posX = clientX;
        posY = clientY;
    }
}
