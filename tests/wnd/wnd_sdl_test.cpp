// The SDL window with the shell stage, under a real X display.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CGmStage.h"
#include "CGmStageTestAccess.h"
#include "CWndSDL.h"
#include "GameIcon.h"
#include "outside_pointer.h"
#include "window_icon.h"

namespace {

using Rgb = std::array<int, 3>;

// OpenGL counts rows from the bottom, so y = 797 is the top row of a window 798 pixels high. The
// read needs a current context, which is why the tests call this from a step inside OnFrame.
Rgb ReadPixel(int x, int y)
{
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// SDL copies the event into its queue, so the caller's object may change or go away right after
// the call.
void PushEvent(SDL_Event e)
{
    SDL_PushEvent(&e);
}

SDL_Event WindowEvent(CWndSDL& wnd, Uint8 event)
{
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    // Looked up on each call, because a fullscreen toggle replaces the window and its ID with it.
    e.window.windowID = SDL_GetWindowID(wnd.Native());
    e.window.event = event;
    return e;
}

// Coordinates are real pixels relative to the window, so in a scaled window they differ from
// layout pixels. Button events describe a single click of the left button.
SDL_Event MouseEvent(Uint32 type, int x, int y)
{
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

SDL_Event KeyEvent(SDL_Keycode key)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // The scancode stays zero, so this suits keys recognised by their key code, such as F2, and
    // not letters that go by their place.
    e.key.keysym.sym = key;
    return e;
}

// The shell stage, watched from outside: each frame can run a step of the test.
class WatchedStage : public CGmStage {
public:
    using CGmStage::CGmStage;
    bool OnInit() override
    {
        calls.push_back("init");
        return CGmStage::OnInit();
    }
    void OnRefresh() override
    {
        calls.push_back(CGmStageTestAccess(*this).window.font ? "refresh with font" : "refresh");
        CGmStage::OnRefresh();
    }
    bool OnFrame() override
    {
        if (frames == 0)
            calls.push_back("first frame");
        CGmStage::OnFrame();
        ++frames;
        if (step)
            step(frames);
        return true;
    }
    void OnResize() override
    {
        if (frames == 0)
            calls.push_back("resize");
        CGmStage::OnResize();
        ++resizes;
        framesAtResize = frames;
    }
    void OnMouseButton(int button, int state) override
    {
        CGmStage::OnMouseButton(button, state);
        ++buttons;
    }
    void OnChar(char c) override
    {
        CGmStage::OnChar(c);
        typed += c;
    }
    bool OnExit() override
    {
        exited = true;
        calls.push_back("exit");
        return CGmStage::OnExit();
    }

    std::function<void(int frame)> step;
    std::vector<std::string> calls;  // set-up and teardown, in order
    int frames = 0;
    int resizes = 0;
    int framesAtResize = -1;
    int buttons = 0;
    bool exited = false;
    std::string typed;  // every character the handler was given
};

struct GameWindow : ::testing::Test {
    // wnd is declared before stage, because the stage is built on it and has to be destroyed
    // first.
    GameWindow() : stage(wnd)
    {
        wnd.title = "vornik";
        wnd.width = 376;
        wnd.height = 798;
        wnd.posX = wnd.posY = 120;
        wnd.fontWarning = [this](const char*, const char*) { ++warnings; };
    }

    CWndSDL wnd;
    WatchedStage stage;
    int warnings = 0;
};

TEST_F(GameWindow, FirstFramesShowTheClearColourAndTheFrame)
{
    std::vector<std::pair<const char*, Rgb>> seen;
    int w = 0;
    int h = 0;
    stage.step = [&](int frame) {
        if (frame < 2)
            return;
        SDL_GetWindowSize(wnd.Native(), &w, &h);
        seen = {{"bottom-left", ReadPixel(0, 0)},    {"left edge", ReadPixel(0, 400)},
                {"right edge", ReadPixel(375, 400)}, {"top edge", ReadPixel(188, 797)},
                {"bottom edge", ReadPixel(188, 0)},  {"inside left", ReadPixel(1, 400)},
                {"inside top", ReadPixel(188, 796)}, {"centre", ReadPixel(188, 400)}};
        wnd.Close();
    };
    ASSERT_TRUE(wnd.Run());
    // Proves that the step ran; an empty list would pass the colour loop below without checking a
    // pixel.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(w, 376);
    EXPECT_EQ(h, 798);
    EXPECT_TRUE(stage.exited);
    EXPECT_EQ(warnings, 0) << "the face for \"Arial\" is not TrueType";

    const Rgb frame = {102, 102, 102};
    for (const auto& [where, rgb] : seen) {
        // The label decides the expected colour: names with "edge" and the bottom-left corner lie
        // on the frame, one pixel wide, and the others on the background. The frame must match
        // exactly, while the background may be one level off per channel.
        const bool onFrame = std::string(where).find("edge") != std::string::npos ||
                             std::string(where) == "bottom-left";
        if (onFrame) {
            EXPECT_EQ(rgb, frame) << where;
        } else {
            EXPECT_NEAR(rgb[0], 242, 1) << where;
            EXPECT_NEAR(rgb[1], 242, 1) << where;
            EXPECT_NEAR(rgb[2], 230, 1) << where;
        }
    }
}

// The icon as the desktop reads it from the window: _NET_WM_ICON holds its width, its height and
// then one ARGB pixel in each long.
TEST_F(GameWindow, TheWindowCarriesTheGamesIcon)
{
    std::vector<unsigned long> icon;
    stage.step = [&](int frame) {
        if (frame < 2)
            return;
        icon = WindowIcon(wnd.Native());
        wnd.Close();
    };
    ASSERT_TRUE(wnd.Run());
    ASSERT_GE(icon.size(), 2u);
    const unsigned long w = icon[0], h = icon[1];
    ASSERT_EQ(icon.size(), 2 + w * h);
    const std::vector<unsigned char> drawn = GameIcon::Draw(static_cast<int>(w));
    ASSERT_EQ(w, h);
    // The middle is the green block, a corner the transparent ground, as the theme's files have.
    for (const auto& [px, py] :
         {std::pair{w / 2, h / 2}, std::pair{0ul, 0ul}, std::pair{w / 4, h / 2}}) {
        const unsigned long argb = icon[2 + py * w + px];
        const unsigned char* rgba = &drawn[(py * w + px) * 4];
        EXPECT_EQ(argb & 0xffffffff, static_cast<unsigned long>(rgba[3]) << 24 | rgba[0] << 16 |
                                         rgba[1] << 8 | rgba[2])
            << px << "," << py;
    }
    EXPECT_EQ(drawn[(h / 2 * w + w / 2) * 4 + 1], 255) << "green in the middle";
    EXPECT_EQ(drawn[3], 0) << "a clear corner";
}

TEST_F(GameWindow, F2WritesABitmapOfTheWindow)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("vornik_f2_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    Rgb bottomLeft{};
    stage.step = [&](int frame) {
        if (frame == 2)
            PushEvent(KeyEvent(SDLK_F2));
        if (frame == 3) {
            bottomLeft = ReadPixel(0, 0);
            wnd.Close();
        }
    };
    ASSERT_TRUE(wnd.Run());
    std::filesystem::current_path(previous);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "OUT"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("vornik_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 8), "_000.bmp") << name;
    EXPECT_EQ(name.size(), std::string("vornik_2024-01-31_12.00.00_000.bmp").size()) << name;

    std::vector<unsigned char> bmp;
    {
        // Closed before the folder goes: Windows keeps an open file.
        std::ifstream in(files[0], std::ios::binary);
        bmp.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t stride = (376 * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), 54 + 798 * stride);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 376);
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 798);
    // Blue, green, red of the window's bottom-left pixel.
    EXPECT_EQ((Rgb{bmp[56], bmp[55], bmp[54]}), bottomLeft);
    std::filesystem::remove_all(dir);
}

TEST_F(GameWindow, DragInTheBandMovesTheWindowWithThePointer)
{
    int x = 0;
    int y = 0;
    stage.step = [&](int frame) {
        if (frame == 1) {
            // Both the real pointer and the events are needed: the press starts the drag, and the
            // drag then follows the screen pointer.
            WarpPointerFromOutside(120 + 100, 120 + 5);
            PushEvent(MouseEvent(SDL_MOUSEMOTION, 100, 5));
            PushEvent(MouseEvent(SDL_MOUSEBUTTONDOWN, 100, 5));
        }
        // Moving the pointer from (220, 125) to (260, 145) shifts the window by (40, 20), from
        // (120, 120) to (160, 140). The frames left between the steps give the loop time to act on
        // one before the next.
        if (frame == 3)
            WarpPointerFromOutside(120 + 140, 120 + 25);
        if (frame == 5)
            PushEvent(MouseEvent(SDL_MOUSEBUTTONUP, 100, 5));
        if (frame == 7) {
            SDL_GetWindowPosition(wnd.Native(), &x, &y);
            wnd.Close();
        }
    };
    ASSERT_TRUE(wnd.Run());
    EXPECT_EQ(wnd.posX, 160);
    EXPECT_EQ(wnd.posY, 140);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 140);
    EXPECT_FALSE(wnd.moving);
    EXPECT_EQ(stage.buttons, 0);
}

TEST_F(GameWindow, OnlyTheVerticalWheelReachesTheHandler)
{
    stage.step = [&](int frame) {
        if (frame == 1) {
            // One event object serves twice: first as a purely horizontal turn, which must be
            // dropped, then with x cleared as one step down. SDL_PushEvent's copy makes the reuse
            // possible.
            SDL_Event e = {};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.x = 1;
            e.wheel.preciseX = 1.0f;
            PushEvent(e);
            e.wheel.x = 0;
            e.wheel.preciseX = 0.0f;
            e.wheel.y = -1;
            e.wheel.preciseY = -1.0f;
            PushEvent(e);
        }
        if (frame == 2)
            wnd.Close();
    };
    ASSERT_TRUE(wnd.Run());
    EXPECT_EQ(stage.buttons, 1);
    EXPECT_EQ(wnd.wheel, -1);
}

TEST_F(GameWindow, CloseRequestEndsTheLoopLikeQuit)
{
    stage.step = [&](int frame) {
        if (frame == 1)
            PushEvent(WindowEvent(wnd, SDL_WINDOWEVENT_CLOSE));
    };
    EXPECT_TRUE(wnd.Run());
    EXPECT_FALSE(wnd.running);
    EXPECT_TRUE(stage.exited);
    // A further frame may be drawn before the close request is handled, so this is a bound and not
    // an exact count.
    EXPECT_LE(stage.frames, 2);
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"init", "resize", "refresh with font",
                                                     "first frame", "exit"}));
    EXPECT_FALSE(wnd.Close()) << "the native window is gone";
}

TEST_F(GameWindow, FullscreenToggleRecreatesWindowAndContextAndUploadsTexturesAgain)
{
    // The one path that re-creates GL objects: the pass ends, the window and its context are
    // destroyed, OnExit, and a new window and context get OnInit and every texture again.
    CGTex2* tex = nullptr;
    struct Pass {
        Uint32 windowId = 0;
        bool fullscreen = false;
        int w = 0, h = 0;
        unsigned name = 0;
        bool isTexture = false;
    };
    std::vector<Pass> passes;
    // Must run inside a step: glIsTexture asks the current context, so a true answer means that
    // the name is valid in this pass's context and not just left over from a destroyed one.
    auto record = [&] {
        Pass p;
        p.windowId = SDL_GetWindowID(wnd.Native());
        p.fullscreen = wnd.fullscreen;
        SDL_GetWindowSize(wnd.Native(), &p.w, &p.h);
        p.name = tex->name;
        p.isTexture = tex->name != 0 && glIsTexture(tex->name) == GL_TRUE;
        passes.push_back(p);
    };
    stage.step = [&](int frame) {
        if (frame == 1) {
            // After the first frame loaded the resources, which replace the texture list.
            auto texture = std::make_unique<CGTex2>();
            texture->width = texture->height = 4;
            texture->SetPixels(nullptr);
            tex = texture.get();
            stage.AddTexture(std::move(texture));
            tex->Upload();
        }
        // Frame numbers run on across the passes. Four toggles, at frames 2 to 5, and the last
        // record at frame 6 make five passes, with fullscreen at the odd indexes.
        if (frame >= 2 && frame <= 5) {
            record();
            wnd.RequestFullscreenToggle();
        }
        if (frame == 6) {
            record();
            wnd.Close();
        }
    };
    ASSERT_TRUE(wnd.Run());
    ASSERT_EQ(passes.size(), 5u);
    // The first pass has two extra entries, "resize" and "first frame", because WatchedStage logs
    // those while frames is 0.
    std::vector<std::string> calls = {"init", "resize", "refresh with font", "first frame", "exit"};
    for (int toggle = 0; toggle < 4; ++toggle)
        calls.insert(calls.end(), {"init", "refresh with font", "exit"});
    EXPECT_EQ(stage.calls, calls);
    for (size_t k = 0; k < passes.size(); ++k) {
        EXPECT_TRUE(passes[k].isTexture) << "pass " << k << ": texture " << passes[k].name;
        if (k > 0) {
            EXPECT_NE(passes[k].windowId, passes[k - 1].windowId) << "pass " << k;
        }
        // Fullscreen and windowed alternate; fullscreen covers the screen.
        EXPECT_EQ(passes[k].fullscreen, k % 2 == 1) << "pass " << k;
        if (passes[k].fullscreen) {
            EXPECT_EQ(passes[k].w, wnd.screenWidth);
            EXPECT_EQ(passes[k].h, wnd.screenHeight);
        } else {
            EXPECT_EQ(passes[k].w, 376);
            EXPECT_EQ(passes[k].h, 798);
        }
    }
    EXPECT_FALSE(wnd.fullscreen);
}

// A two-byte sequence folds into one character: C3 A9 gives (3 << 6) | 0x29 = 0xE9. Larger code
// points, overlong forms and broken sequences vanish without taking valid neighbours along.
TEST_F(GameWindow, TypedTextReachesTheHandlerAsLatin1)
{
    // One literal below is split between \xC3 and A, because a hex escape would otherwise take the
    // A as a further digit.
    struct Case {
        const char* utf8;
        std::string latin1;
    } cases[] = {
        {"abc", "abc"},
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},  // é: two bytes, one character
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},  // the ends of Latin-1's upper half
        {"\xE2\x82\xAC=\xF0\x9F\x98\x80!", "=!"},  // beyond Latin-1: dropped whole
        {"\xC3"
         "A",
         "A"},  // a lead byte without its follower
        {"\xC0\x80\xC1\xBFz", "z"},  // overlong forms of NUL and DEL
        {"\x80\xBFq\xC3", "q"},  // stray followers, a cut-off lead
    };
    stage.step = [&](int frame) {
        if (frame == 1)
            for (const Case& c : cases) {
                SDL_Event e = {};
                e.type = SDL_TEXTINPUT;
                // The event's text field is a small fixed array, so the copy is bounded and ends
                // with a NUL.
                std::snprintf(e.text.text, sizeof e.text.text, "%s", c.utf8);
                PushEvent(e);
            }
        if (frame == 2)
            wnd.Close();
    };
    ASSERT_TRUE(wnd.Run());
    std::string expected;
    for (const Case& c : cases)
        expected += c.latin1;
    EXPECT_EQ(stage.typed, expected);
}

// SDL runs this callback on its timer thread, from which pushing an event is allowed. Returning 0
// keeps the timer from firing again. param must point to an event that still exists when the delay
// is over.
Uint32 PushRestore(Uint32, void* param)
{
    PushEvent(*static_cast<SDL_Event*>(param));
    return 0;
}

TEST_F(GameWindow, MinimisedWindowRendersNoFrameUntilRestored)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    // Declared outside the step, because the timer reads it after the step that filled it has
    // returned.
    SDL_Event restore{};
    stage.step = [&](int frame) {
        if (frame == 1) {
            restore = WindowEvent(wnd, SDL_WINDOWEVENT_RESTORED);
            PushEvent(WindowEvent(wnd, SDL_WINDOWEVENT_MINIMIZED));
            // Only the timer's event can wake a loop that waits.
            SDL_AddTimer(200, PushRestore, &restore);
        }
        if (frame == 2)
            wnd.Close();
    };
    const int resizesBefore = stage.resizes;
    ASSERT_TRUE(wnd.Run());
    EXPECT_EQ(stage.resizes, resizesBefore + 2);  // after OnInit, and on the restore
    // The resize from the restore came when one frame had been counted, so none was drawn during
    // the 200 ms wait.
    EXPECT_EQ(stage.framesAtResize, 1) << "frames were drawn while minimised";
    EXPECT_EQ(stage.frames, 2);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

SDL_Event PadButton(Uint8 button, bool down)
{
    SDL_Event e = {};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = 0;
    e.cbutton.button = button;
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Down and up are queued together, so a whole press can be handled between two frames.
void PadPress(Uint8 button)
{
    PushEvent(PadButton(button, true));
    PushEvent(PadButton(button, false));
}

// Controller events through the window's loop: the name confirmed, the menu moved, a game
// started, steered once per press, paused with Start and left with B.
TEST_F(GameWindow, GamepadButtonsConfirmMoveSteerAndPause)
{
    struct Seen {
        bool nameEntry;
        int menuIndex;
        StageState state;
        int direction;
        bool paused;
    };
    std::vector<Seen> seen;
    stage.step = [&](int frame) {
        const CGmStageTestAccess in(stage);
        seen.push_back({in.nameEntry, in.menuIndex, in.play.state, in.play.direction, in.Paused()});
        switch (frame) {
        case 1:
            in.play.playerName = "pad";
            PadPress(SDL_CONTROLLER_BUTTON_A);
            break;
        case 2:
            PadPress(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
            PadPress(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
            break;
        case 3:
            PadPress(SDL_CONTROLLER_BUTTON_DPAD_UP);
            PadPress(SDL_CONTROLLER_BUTTON_DPAD_UP);
            break;
        case 4: PadPress(SDL_CONTROLLER_BUTTON_A); break;  // New Game
        case 5:
            // Left held, then right pressed while it is: only the first steers.
            PushEvent(PadButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true));
            PushEvent(PadButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true));
            break;
        case 6:
            PushEvent(PadButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false));
            PushEvent(PadButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false));
            PadPress(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
            break;
        case 7: PadPress(SDL_CONTROLLER_BUTTON_START); break;
        case 8: PadPress(SDL_CONTROLLER_BUTTON_B); break;  // resumes, nothing else
        case 9: PushEvent(WindowEvent(wnd, SDL_WINDOWEVENT_FOCUS_LOST)); break;
        case 10: PadPress(SDL_CONTROLLER_BUTTON_START); break;
        case 11: PadPress(SDL_CONTROLLER_BUTTON_B); break;  // back to the menu
        case 12: wnd.Close(); break;
        default: break;
        }
    };
    ASSERT_TRUE(wnd.Run());
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_FALSE(seen[1].nameEntry) << "A confirmed the name";
    EXPECT_EQ(seen[2].menuIndex, 2);
    EXPECT_EQ(seen[3].menuIndex, 0);
    EXPECT_EQ(seen[4].state, StageState::Play);
    EXPECT_EQ(seen[5].direction, CGmPlay::DIR_SW);
    EXPECT_EQ(seen[6].direction, CGmPlay::DIR_SE);
    EXPECT_TRUE(seen[7].paused) << "Start pauses";
    EXPECT_FALSE(seen[8].paused);
    EXPECT_EQ(seen[8].state, StageState::Play) << "the B that resumed did not leave";
    EXPECT_TRUE(seen[9].paused) << "the focus went away";
    EXPECT_FALSE(seen[10].paused);
    EXPECT_EQ(seen[11].state, StageState::Menu);
}

// F2's file, of a window drawn at a scale, and the window's real size.
struct Shot {
    std::vector<unsigned char> bmp;
    int width = 0;
    int height = 0;
};

// Runs a whole window at the given scale in a directory of its own. When no file appears, bmp
// stays empty, so a caller has to check its size before reading pixels from it.
Shot ShotAtScale(double scale)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("vornik_f2_scaled_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    Shot shot;
    CWndSDL wnd;
    WatchedStage stage(wnd);
    wnd.title = "vornik";
    wnd.width = 376;
    wnd.height = 798;
    wnd.posX = wnd.posY = 120;
    wnd.scaleRequest = scale;
    // Closed once the screenshot is on disk (or after a bounded number of frames), so a slow
    // machine is waited for rather than raced.
    stage.step = [&](int frame) {
        if (frame == 2)
            PushEvent(KeyEvent(SDLK_F2));
        if (frame > 2 && (std::filesystem::exists("OUT") || frame > 600)) {
            SDL_GetWindowSize(wnd.Native(), &shot.width, &shot.height);
            wnd.Close();
        }
    };
    const bool ran = wnd.Run();
    // The current directory belongs to the whole process, so it is put back before the checks and
    // before the temporary directory is removed.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(ran) << "at scale " << scale << ": " << SDL_GetError();
    EXPECT_TRUE(std::filesystem::exists(dir / "OUT"))
        << "at scale " << scale << " after " << stage.frames << " frames";
    if (!std::filesystem::exists(dir / "OUT")) {
        std::filesystem::remove_all(dir);
        return shot;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir / "OUT")) {
        std::ifstream in(entry.path(), std::ios::binary);
        shot.bmp.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove_all(dir);
    return shot;
}

TEST(ScaledWindow, F2WritesTheLayoutAtAnyScale)
{
    const Shot one = ShotAtScale(1.0);
    const size_t stride = (376 * 3 + 3) / 4 * 4;
    ASSERT_EQ(one.bmp.size(), 54 + 798 * stride);
    // y counts from the bottom, as the rows in the file do, and the stored order of blue, green,
    // red is turned around.
    auto at = [&](const std::vector<unsigned char>& bmp, int x, int y) {
        const size_t k = 54 + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
        return Rgb{bmp[k + 2], bmp[k + 1], bmp[k]};
    };
    // Real sizes are rounded: 798 * 0.75 = 598.5 gives 599. The file is still expected to have the
    // 376 by 798 pixels of the layout.
    const struct {
        double scale;
        int width, height;
    } cases[] = {{2.0, 752, 1596}, {1.25, 470, 998}, {0.75, 282, 599}};
    for (const auto& c : cases) {
        const Shot shot = ShotAtScale(c.scale);
        EXPECT_EQ(shot.width, c.width) << c.scale;
        EXPECT_EQ(shot.height, c.height) << c.scale;
        ASSERT_EQ(shot.bmp.size(), one.bmp.size()) << c.scale;
        EXPECT_TRUE(std::equal(one.bmp.begin(), one.bmp.begin() + 54, shot.bmp.begin()))
            << "header at " << c.scale;
        // The frame along every edge, and the background and frame wherever the layout at 1
        // has them with the same colour all around.
        int wrong = 0;
        for (int x = 0; x < 376; ++x)
            wrong += (at(shot.bmp, x, 0) != Rgb{102, 102, 102}) +
                     (at(shot.bmp, x, 797) != Rgb{102, 102, 102});
        for (int y = 0; y < 798; ++y)
            wrong += (at(shot.bmp, 0, y) != Rgb{102, 102, 102}) +
                     (at(shot.bmp, 375, y) != Rgb{102, 102, 102});
        EXPECT_EQ(wrong, 0) << "frame pixels missing at " << c.scale;
        int checked = 0;
        wrong = 0;
        for (int y = 1; y < 797; ++y)
            for (int x = 1; x < 375; ++x) {
                const Rgb c1 = at(one.bmp, x, y);
                bool uniform = true;
                // k walks the 3 by 3 block around the pixel: 0 is (x - 1, y - 1), 4 the pixel
                // itself and 8 is (x + 1, y + 1). The loops leave out the outermost rows and
                // columns, which keeps the block inside the image. Pixels beside a colour change
                // are skipped, since scaling may blend them.
                for (int k = 0; k < 9 && uniform; ++k)
                    uniform = at(one.bmp, x - 1 + k % 3, y - 1 + k / 3) == c1;
                if (!uniform)
                    continue;
                ++checked;
                const Rgb cs = at(shot.bmp, x, y);
                // The three channel differences are added up, so a total of 3 still passes and 4
                // counts as wrong.
                wrong +=
                    std::abs(cs[0] - c1[0]) + std::abs(cs[1] - c1[1]) + std::abs(cs[2] - c1[2]) > 3;
            }
        // More than 270043 of the 300048 pixels must have been compared; otherwise a count of zero
        // wrong pixels would prove little.
        EXPECT_GT(checked, 376 * 798 * 9 / 10);
        EXPECT_EQ(wrong, 0) << "pixels off the layout at " << c.scale;
    }
}

TEST(ScaledWindow, PointerAndDragBandInLayoutPixels)
{
    CWndSDL wnd;
    WatchedStage stage(wnd);
    wnd.title = "vornik";
    wnd.width = 376;
    wnd.height = 798;
    wnd.posX = wnd.posY = 120;
    wnd.scaleRequest = 1.25;
    // Real pixels in the window; the X pointer is put there too, so real motion agrees.
    auto pointAt = [&](int x, int y) {
        WarpPointerFromOutside(wnd.posX + x, wnd.posY + y);
        PushEvent(MouseEvent(SDL_MOUSEMOTION, x, y));
    };
    std::array<int, 2> last{};
    // The opening position is kept because the drag changes posX and posY, and the later pointer
    // target is computed from where the window started.
    int opened[2] = {};
    int x = 0;
    int y = 0;
    int buttonsBeforeDrag = -1;
    stage.step = [&](int frame) {
        if (frame == 1) {
            opened[0] = wnd.posX;
            opened[1] = wnd.posY;
            // 469 / 1.25 is 375.2 and 997 / 1.25 is 797.6. The fraction is dropped, giving (375,
            // 797); rounding would put y at 798, one row outside the layout.
            pointAt(469, 997);
        }
        if (frame == 2) {
            last = {wnd.pointerX, wnd.pointerY};
            // Real x 450 is layout x 360: past the band's right end. Real y 25 is layout 20:
            // below the band.
            pointAt(450, 12);
            PushEvent(MouseEvent(SDL_MOUSEBUTTONDOWN, 450, 12));
            PushEvent(MouseEvent(SDL_MOUSEBUTTONUP, 450, 12));
            pointAt(125, 25);
            PushEvent(MouseEvent(SDL_MOUSEBUTTONDOWN, 125, 25));
            PushEvent(MouseEvent(SDL_MOUSEBUTTONUP, 125, 25));
        }
        if (frame == 3) {
            // Read before the drag starts, when the two presses and two releases of frame 2 have
            // been handled. Real (125, 12) is layout (100, 9), inside the band, so the count must
            // not grow after this.
            buttonsBeforeDrag = stage.buttons;
            pointAt(125, 12);
            PushEvent(MouseEvent(SDL_MOUSEBUTTONDOWN, 125, 12));
        }
        // The window's position is in screen pixels and is not scaled: 60 right and 10 up take it
        // from (120, 26) to (180, 16).
        if (frame == 4)
            WarpPointerFromOutside(opened[0] + 125 + 60, opened[1] + 12 - 10);
        if (frame == 6)
            PushEvent(MouseEvent(SDL_MOUSEBUTTONUP, 125, 12));
        if (frame == 8) {
            SDL_GetWindowPosition(wnd.Native(), &x, &y);
            wnd.Close();
        }
    };
    ASSERT_TRUE(wnd.Run());
    // The test screen is 1024 high: a 998-pixel window opens moved up to fit.
    EXPECT_EQ(opened[0], 120);
    EXPECT_EQ(opened[1], 26);
    EXPECT_EQ(last, (std::array<int, 2>{375, 797})) << "the last real pixel, in layout pixels";
    EXPECT_EQ(buttonsBeforeDrag, 4) << "presses outside the band reach the handler";
    EXPECT_EQ(stage.buttons, 4) << "a press in the band drags instead";
    EXPECT_EQ(wnd.posX, 180);
    EXPECT_EQ(wnd.posY, 16);
    EXPECT_EQ(x, 180);
    EXPECT_EQ(y, 16);
}

}  // namespace
