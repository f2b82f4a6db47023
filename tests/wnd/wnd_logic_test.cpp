// The window's platform-independent rules, on a window without a native side.
#include <gtest/gtest.h>
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keycode.h>

#include <string>
#include <vector>

#include "CWnd.h"
#include "CWndSDL.h"
#include "Gamepad.h"

namespace {

// Calls are turned into text so that a test can compare their order and arguments in one step.
// Button lines give the button, then its state; wheel movement arrives as button 3 with the step
// count as the state. Frame, refresh and character calls leave no trace.
class RecordingHandler : public CWnd::CHandler {
public:
    bool OnInit() override { return true; }
    void OnRefresh() override {}
    bool OnExit() override { return true; }
    bool OnFrame() override { return true; }
    void OnKeyUp(KeyCode k) override { log.push_back("up " + std::to_string(k)); }
    void OnKeyDown(KeyCode k) override { log.push_back("down " + std::to_string(k)); }
    void OnChar(char) override {}
    void OnMouseButton(int b, int s) override
    {
        log.push_back("button " + std::to_string(b) + " " + std::to_string(s));
    }
    void OnResize() override { log.push_back("resize"); }
    void OnSpare() override {}
    void OnPointerHidden(bool h) override { log.push_back(h ? "hidden" : "shown"); }
    void OnFocus(bool f) override { focus.push_back(f); }

    std::vector<std::string> log;
    // Kept apart from the log, because minimising reports a focus loss while the tests still
    // expect the log to stay empty.
    std::vector<bool> focus;
};

class FakeWnd : public CWnd {
public:
    FakeWnd()
    {
        width = 376;
        height = 798;
        screenWidth = 1024;
        screenHeight = 1024;
        posX = posY = 120;
    }
    bool Run() override { return false; }
    bool Close() override { return false; }
    void ApplyTitle() override {}
    void RequestFullscreenToggle() override { ++toggles; }
    void ApplyPlacement() override { ++placements; }
    void Swap() override {}
    void Capture() override { captured = true; }
    void Release() override { captured = false; }
    void SetCursorShape(int id) override { cursorShape = id; }
    void ShowPointer(bool show) override { pointerShown = show; }
    void BringToTop() override {}
    void GetPointerPos(int& x, int& y) override
    {
        x = screenX;
        y = screenY;
    }
    void SetPointerPos(int x, int y) override
    {
        screenX = x;
        screenY = y;
    }
    bool IsForeground() override { return true; }

    // The pointer at client (x, y) of a window whose client area is at (posX, posY).
    void Point(int x, int y)
    {
        // A drag follows the screen pointer, not the coordinates of the last event. Setting both
        // here keeps the two views of the pointer in agreement.
        screenX = posX + x;
        screenY = posY + y;
        PointerMoved(x, y, false, false);
    }

    using CWnd::FocusChanged;
    using CWnd::Key;
    using CWnd::Minimised;
    using CWnd::MouseButton;
    using CWnd::MouseWheel;
    using CWnd::PointerLeft;
    using CWnd::PointerMoved;
    using CWnd::Restored;
    using CWnd::UpdatePointerBand;

    int screenX = 0;
    int screenY = 0;
    int placements = 0;
    int toggles = 0;
};

struct WndLogic : ::testing::Test {
    // The handler is declared before the window, so it is built first and outlives the object that
    // holds its address.
    WndLogic() { wnd.handler = &handler; }
    RecordingHandler handler;
    FakeWnd wnd;
};

// Keys form runs that can be computed: keypad digits start at 23, function keys at 33, digits at
// 63 and letters at 73, so d is 73 + 3 = 76. Left and right modifiers share a code, as do both
// cases of a letter, and -1 means that the key has no code.
TEST(KeyTable, MapsSdlKeysOntoTheWindowNumbering)
{
    struct Case {
        int sdl;
        int code;
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, 0},    {SDLK_TAB, 1},
        {SDLK_CLEAR, 2},        {SDLK_RETURN, 3},
        {SDLK_KP_ENTER, 3},     {SDLK_PAUSE, 4},
        {SDLK_SCROLLLOCK, 5},   {SDLK_ESCAPE, 6},
        {SDLK_DELETE, 7},       {SDLK_HOME, 8},
        {SDLK_LEFT, 9},         {SDLK_UP, 10},
        {SDLK_RIGHT, 11},       {SDLK_DOWN, 12},
        {SDLK_PAGEUP, 13},      {SDLK_PAGEDOWN, 14},
        {SDLK_END, 15},         {SDLK_SELECT, 16},
        {SDLK_PRINTSCREEN, 17}, {SDLK_EXECUTE, 18},
        {SDLK_INSERT, 19},      {SDLK_CANCEL, 20},
        {SDLK_HELP, 21},        {SDLK_NUMLOCKCLEAR, 22},
        {SDLK_KP_0, 23},        {SDLK_KP_1, 24},
        {SDLK_KP_9, 32},        {SDLK_F1, 33},
        {SDLK_F2, 34},          {SDLK_F9, 41},
        {SDLK_F12, 44},         {SDLK_F13, 45},
        {SDLK_F24, 56},         {SDLK_LSHIFT, 57},
        {SDLK_RSHIFT, 57},      {SDLK_LCTRL, 58},
        {SDLK_RCTRL, 58},       {SDLK_CAPSLOCK, 59},
        {SDLK_LALT, 60},        {SDLK_RALT, 60},
        {SDLK_MODE, 60},        {SDLK_KP_PERIOD, -1},
        {SDLK_SPACE, 61},       {SDLK_SLASH, 62},
        {SDLK_0, 63},           {SDLK_9, 72},
        {SDLK_a, 73},           {'A', 73},
        {SDLK_d, 76},           {'D', 76},
        {SDLK_z, 98},           {'Z', 98},
        {SDLK_LGUI, -1},        {SDLK_MINUS, -1},
        {SDLK_KP_PLUS, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWndSDL::TranslateKey(c.sdl), c.code) << "SDL key " << c.sdl;

    // Num Lock off: the keypad's second labels; the other keys do not change.
    const Case keypad[] = {
        {SDLK_KP_0, 19}, {SDLK_KP_1, 15}, {SDLK_KP_2, 12},     {SDLK_KP_3, 14},
        {SDLK_KP_4, 9},  {SDLK_KP_5, 2},  {SDLK_KP_6, 11},     {SDLK_KP_7, 8},
        {SDLK_KP_8, 10}, {SDLK_KP_9, 13}, {SDLK_KP_PERIOD, 7}, {SDLK_KP_ENTER, 3},
        {SDLK_LEFT, 9},  {SDLK_5, 68},    {SDLK_KP_PLUS, -1},
    };
    for (const Case& c : keypad)
        EXPECT_EQ(CWndSDL::TranslateKey(c.sdl, false), c.code) << "SDL key " << c.sdl;
}

// The scancode names the place of a key, the SDL key what the layout prints there. A, D, W and S
// follow the place, so they work on a Russian layout too, while P, M, plus and minus follow the
// print: on Dvorak the key at R prints p and gives KEY_P. The keypad's plus gets a code here
// although TranslateKey alone gives it -1.
TEST(KeyTable, SteeringLettersGoByPlaceAndVolumeKeysByWhatTheyPrint)
{
    struct Case {
        const char* layout;
        int scancode;
        int sdl;
        int code;
    };
    const Case cases[] = {
        {"QWERTY", SDL_SCANCODE_A, SDLK_a, KEY_A},
        {"QWERTY", SDL_SCANCODE_D, SDLK_d, KEY_D},
        {"QWERTY", SDL_SCANCODE_P, SDLK_p, KEY_P},
        {"AZERTY", SDL_SCANCODE_A, SDLK_q, KEY_A},  // steers left where A is on QWERTY
        {"AZERTY", SDL_SCANCODE_Q, SDLK_a, KEY_A + ('q' - 'a')},  // prints a: not a steering key
        {"AZERTY", SDL_SCANCODE_W, SDLK_z, KEY_W},
        {"AZERTY", SDL_SCANCODE_Z, SDLK_w, KEY_A + ('z' - 'a')},
        {"AZERTY", SDL_SCANCODE_SEMICOLON, SDLK_m, KEY_M},  // M goes by what it prints
        {"AZERTY", SDL_SCANCODE_6, SDLK_MINUS, KEY_MINUS},
        {"AZERTY", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KEY_PLUS},
        {"Dvorak", SDL_SCANCODE_S, SDLK_o, KEY_S},
        {"Dvorak", SDL_SCANCODE_H, SDLK_d, KEY_A + ('h' - 'a')},
        {"Dvorak", SDL_SCANCODE_SEMICOLON, SDLK_s, KEY_NONE},  // a letter on no letter's place
        {"Dvorak", SDL_SCANCODE_R, SDLK_p, KEY_P},
        {"Russian", SDL_SCANCODE_D, 0x432, KEY_D},
        {"Russian", SDL_SCANCODE_W, 0x446, KEY_W},
        {"QWERTZ", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, KEY_PLUS},
        {"QWERTZ", SDL_SCANCODE_SLASH, SDLK_MINUS, KEY_MINUS},
        {"any", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KEY_PLUS},
        {"any", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KEY_MINUS},
        {"any", SDL_SCANCODE_LEFT, SDLK_LEFT, KEY_LEFT},
        {"any", SDL_SCANCODE_RETURN, SDLK_RETURN, KEY_RETURN},
        {"any", SDL_SCANCODE_KP_4, SDLK_KP_4, KEY_PAD_0 + 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWndSDL::TranslateKeyEvent(c.scancode, c.sdl), c.code)
            << c.layout << " scancode " << c.scancode << " key " << c.sdl;
    EXPECT_EQ(CWndSDL::TranslateKeyEvent(SDL_SCANCODE_KP_4, SDLK_KP_4, false), KEY_LEFT);
}

// The directional pad and the shoulder buttons both steer, so two buttons can share one key code.
// Buttons without a role give KEY_NONE, which Key does not pass on to the handler.
TEST(Gamepad, ButtonsStandForTheGameKeys)
{
    struct Case {
        int button;
        int code;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KEY_LEFT},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KEY_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KEY_RIGHT},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KEY_RIGHT},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KEY_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KEY_DOWN},
        {SDL_CONTROLLER_BUTTON_A, KEY_RETURN},
        {SDL_CONTROLLER_BUTTON_B, KEY_ESCAPE},
        {SDL_CONTROLLER_BUTTON_START, KEY_P},
        {SDL_CONTROLLER_BUTTON_X, KEY_NONE},
        {SDL_CONTROLLER_BUTTON_BACK, KEY_NONE},
        {SDL_CONTROLLER_BUTTON_GUIDE, KEY_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GamepadButtonKey(c.button), c.code) << "button " << c.button;
}

// The first false comes from Minimised alone, without a FocusChanged call, so a handler that acts
// on focus loss also hears about minimising.
TEST_F(WndLogic, MinimiseAndFocusLossReachTheHandler)
{
    wnd.Minimised();
    wnd.FocusChanged(true);
    wnd.FocusChanged(false);
    EXPECT_EQ(handler.focus, (std::vector<bool>{false, true, false}));
}

// keyState holds a level, not a count: two presses in a row followed by one release leave it at 0.
// KEY_NONE leaves no line in the log.
TEST_F(WndLogic, KeysReachTheHandlerAndTheKeyState)
{
    wnd.Key(KEY_A, true);
    EXPECT_EQ(wnd.keyState[KEY_A], 1);
    wnd.Key(KEY_A, true);  // auto-repeat
    wnd.Key(KEY_A, false);
    EXPECT_EQ(wnd.keyState[KEY_A], 0);
    wnd.Key(KEY_NONE, true);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"down 73", "down 73", "up 73"}));
}

// F11 and Alt+Return belong to the window: one switch per press, auto-repeat or not, and the
// handler sees nothing of them; Return alone and Alt itself still reach it.
TEST_F(WndLogic, F11AndAltReturnSwitchTheFullScreenOncePerPress)
{
    struct Step {
        KeyCode key;
        bool down;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int toggles;
        std::vector<std::string> log;
    };
    const std::string altDown = "down " + std::to_string(KEY_ALT),
                      altUp = "up " + std::to_string(KEY_ALT),
                      returnDown = "down " + std::to_string(KEY_RETURN),
                      returnUp = "up " + std::to_string(KEY_RETURN);
    const Case cases[] = {
        {"F11", {{KEY_F11, true}, {KEY_F11, false}}, 1, {}},
        {"F11 held", {{KEY_F11, true}, {KEY_F11, true}, {KEY_F11, true}, {KEY_F11, false}}, 1, {}},
        {"F11 twice",
         {{KEY_F11, true}, {KEY_F11, false}, {KEY_F11, true}, {KEY_F11, false}},
         2,
         {}},
        {"Alt+Return",
         {{KEY_ALT, true}, {KEY_RETURN, true}, {KEY_RETURN, false}, {KEY_ALT, false}},
         1,
         {altDown, altUp}},
        {"Alt let go before Return",
         {{KEY_ALT, true}, {KEY_RETURN, true}, {KEY_ALT, false}, {KEY_RETURN, false}},
         1,
         {altDown, altUp}},
        {"Return alone", {{KEY_RETURN, true}, {KEY_RETURN, false}}, 0, {returnDown, returnUp}},
        {"Alt pressed while Return is held",
         {{KEY_RETURN, true}, {KEY_ALT, true}, {KEY_ALT, false}, {KEY_RETURN, false}},
         0,
         {returnDown, altDown, altUp, returnUp}},
    };
    for (const Case& c : cases) {
        RecordingHandler h;
        FakeWnd w;
        w.handler = &h;
        for (const Step& step : c.steps)
            w.Key(step.key, step.down);
        EXPECT_EQ(w.toggles, c.toggles) << c.name;
        EXPECT_EQ(h.log, c.log) << c.name;
        EXPECT_EQ(w.keyState[KEY_F11], 0) << c.name;
        EXPECT_EQ(w.keyState[KEY_RETURN], 0) << c.name;
    }
}

// With a width of 376, x runs from 16 to 359, since 16 pixels at each end are left out. y must be
// below 16, and -1 still counts as inside.
TEST(MoveBand, IsTheTopBandWithoutItsEnds)
{
    struct Case {
        int x, y;
        bool in;
    };
    const Case cases[] = {{16, 0, true},   {359, 15, true},  {188, 8, true},  {15, 0, false},
                          {360, 0, false}, {188, 16, false}, {188, -1, true}, {188, 400, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CWnd::InMoveBand(c.x, c.y, 376), c.in) << c.x << ", " << c.y;
}

TEST_F(WndLogic, LeftPressInTheBandDragsTheWindowWithoutAButtonEvent)
{
    wnd.Point(100, 5);
    wnd.MouseButton(CWnd::BUTTON_LEFT, 1, false, false);
    EXPECT_TRUE(wnd.moving);
    EXPECT_TRUE(wnd.captured);
    EXPECT_EQ(wnd.grabX, 100);
    EXPECT_EQ(wnd.grabY, 5);

    // The grab point stays under the pointer: the screen pointer goes from (220, 125) to (250,
    // 135), and taking off the grab offset (100, 5) puts the window at (150, 130). One update asks
    // for one placement.
    wnd.screenX += 30;  // the pointer drags the window 30 right, 10 down
    wnd.screenY += 10;
    wnd.UpdatePointerBand();
    EXPECT_EQ(wnd.posX, 150);
    EXPECT_EQ(wnd.posY, 130);
    EXPECT_EQ(wnd.placements, 1);

    // The release ends the drag and is swallowed like the press; a handler that saw one of the two
    // without the other would be left with an unmatched button event.
    wnd.MouseButton(CWnd::BUTTON_LEFT, 0, false, false);
    EXPECT_FALSE(wnd.moving);
    EXPECT_FALSE(wnd.captured);
    EXPECT_TRUE(handler.log.empty());
}

// The log gives the left button as 0, the middle one as 1 and the right one as 2. The two flags
// after the state are Shift and Control, and a button event rewrites both key states, so Shift
// drops back to 0 with the second event.
TEST_F(WndLogic, ButtonsOutsideTheBandReachTheHandler)
{
    wnd.Point(8, 5);  // the band's left end
    wnd.MouseButton(CWnd::BUTTON_LEFT, 1, true, false);
    EXPECT_EQ(wnd.keyState[KEY_SHIFT], 1);
    EXPECT_EQ(wnd.buttonState[0], 1);
    wnd.Point(100, 400);
    wnd.MouseButton(CWnd::BUTTON_LEFT, 0, false, true);
    EXPECT_EQ(wnd.keyState[KEY_SHIFT], 0);
    EXPECT_EQ(wnd.keyState[KEY_CONTROL], 1);
    wnd.Point(100, 5);  // only a press starts a drag
    wnd.MouseButton(CWnd::BUTTON_LEFT, 2, false, false);
    wnd.MouseButton(CWnd::BUTTON_RIGHT, 1, false, false);
    EXPECT_EQ(wnd.buttonState[2], 1);
    wnd.MouseButton(CWnd::BUTTON_MIDDLE, 2, false, false);
    wnd.fullscreen = true;  // no band
    wnd.MouseButton(CWnd::BUTTON_LEFT, 1, false, false);
    EXPECT_FALSE(wnd.moving);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"button 0 1", "button 0 0", "button 0 2",
                                                     "button 2 1", "button 1 2", "button 0 1"}));
}

// 120 units make one step and the rest is dropped: -119 gives 0, not -1. An event worth no step
// still reaches the handler, as "button 3 0", and wheel holds the steps of the latest event, not a
// running total.
TEST_F(WndLogic, WheelStepsTruncateTowardZero)
{
    const int deltas[] = {120, 60, 240, -120, -119, -360};
    const int steps[] = {1, 0, 2, -1, 0, -3};
    for (size_t k = 0; k < 6; ++k) {
        handler.log.clear();
        wnd.MouseWheel(deltas[k], false, false);
        EXPECT_EQ(wnd.wheel, steps[k]);
        EXPECT_EQ(handler.log, std::vector<std::string>{"button 3 " + std::to_string(steps[k])});
    }
}

// OnPointerHidden reports changes. Leaving from the band adds no line because the pointer was
// already shown there, hence three log entries for four updates.
TEST_F(WndLogic, PointerLeaveShowsTheArrowAndReEnterHidesThePointer)
{
    wnd.Point(100, 400);
    wnd.UpdatePointerBand();
    EXPECT_EQ(wnd.cursorShape, CWnd::CURSOR_CROSS);
    EXPECT_FALSE(wnd.pointerShown);

    wnd.Point(100, 5);  // into the band: the move cursor, shown
    wnd.UpdatePointerBand();
    EXPECT_TRUE(wnd.inMoveBand);
    EXPECT_EQ(wnd.cursorShape, CWnd::CURSOR_MOVE);
    EXPECT_TRUE(wnd.pointerShown);

    wnd.PointerLeft();
    EXPECT_EQ(wnd.pointerX, -1);
    EXPECT_EQ(wnd.pointerY, -1);
    wnd.UpdatePointerBand();
    EXPECT_EQ(wnd.cursorShape, CWnd::CURSOR_ARROW);

    wnd.Point(200, 300);  // back over the client area
    wnd.UpdatePointerBand();
    EXPECT_EQ(wnd.cursorShape, CWnd::CURSOR_CROSS);
    EXPECT_FALSE(wnd.pointerShown);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"hidden", "shown", "hidden"}));
}

// Without the capture, PointerLeft would set the position to (-1, -1). During a capture the window
// goes on following the pointer outside its area, so the last position has to survive.
TEST_F(WndLogic, LeavingWhileCapturedKeepsThePosition)
{
    wnd.Point(100, 400);
    wnd.Capture();
    wnd.PointerLeft();
    EXPECT_EQ(wnd.pointerX, 100);
    EXPECT_EQ(wnd.pointerY, 400);
}

TEST_F(WndLogic, MinimiseStopsFramesAndRestoreResizes)
{
    wnd.active = true;
    wnd.Minimised();
    EXPECT_FALSE(wnd.active);
    EXPECT_TRUE(handler.log.empty());
    wnd.Restored(300, 600);
    EXPECT_TRUE(wnd.active);
    EXPECT_EQ(wnd.width, 300);
    EXPECT_EQ(wnd.height, 600);
    EXPECT_EQ(handler.log, std::vector<std::string>{"resize"});

    wnd.fullscreen = true;  // a fullscreen window keeps its windowed size
    // The fullscreen size passed here must not overwrite width and height, or the windowed size
    // would be lost.
    wnd.Restored(1024, 1024);
    EXPECT_EQ(wnd.width, 300);
}

// width and height hold layout pixels, so a size reported in real pixels is converted back and
// rounded: 998 / 1.25 is 798.4 and gives 798. The window is reused across the cases, so an error
// in one would carry into the next.
TEST_F(WndLogic, ScaledWindowKeepsItsLayoutSize)
{
    const struct {
        double scale;
        int realWidth, realHeight;
    } cases[] = {{1.0, 376, 798}, {1.25, 470, 998}, {2.0, 752, 1596}, {768.0 / 798, 362, 768}};
    for (const auto& c : cases) {
        wnd.scale = c.scale;
        EXPECT_EQ(wnd.PixelWidth(), c.realWidth) << c.scale;
        EXPECT_EQ(wnd.PixelHeight(), c.realHeight) << c.scale;
        // The size change the window system reports after the window opens.
        wnd.Restored(c.realWidth, c.realHeight);
        EXPECT_EQ(wnd.width, 376) << c.scale;
        EXPECT_EQ(wnd.height, 798) << c.scale;
    }
}

}  // namespace
