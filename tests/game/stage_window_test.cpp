// The stage on the real SDL window: what the window tells of its focus reaches the game as the
// player meant it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CGmStage.h"
#include "CGmStageTestAccess.h"
#include "CWndSDL.h"
#include "StageFixture.h"

namespace stagetest {
namespace {

// The stage, with a step of the test after each of its frames.
class SteppedStage : public CGmStage {
public:
    using CGmStage::CGmStage;
    bool OnFrame() override
    {
        CGmStage::OnFrame();
        step(++frames);
        return true;
    }

    std::function<void(int frame)> step;
    int frames = 0;
};

void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym)
{
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

// F11 makes the window and its context again, and SDL tells that the old window lost the focus
// as it went: the player did not leave the game, which goes on. The focus lost by the window
// that is shown still pauses it.
TEST(StageWindow, TheFullScreenSwitchKeepsTheGameGoingAndAFocusLossPausesIt)
{
    CWndSDL wnd;
    wnd.title = "vornik";
    wnd.width = 376;
    wnd.height = 798;
    std::vector<std::string> log;
    auto sound = std::make_unique<FakeSound>();
    sound->log = &log;
    SteppedStage stage(wnd, std::move(sound));
    CGmStageTestAccess s(stage);

    int switchedAt = 0;  // the first frame in the full screen
    bool pausedAfterSwitch = true;
    bool pausedAfterLoss = false;
    stage.step = [&](int frame) {
        if (frame == 1) {
            for (char c : std::string("fs"))
                stage.OnChar(c);
            stage.OnKeyDown(KEY_RETURN);
            s.menuIndex = CGmStage::MENU_NEW_GAME;
            stage.OnKeyDown(KEY_RETURN);
            stage.OnKeyUp(KEY_RETURN);
            ASSERT_EQ(s.play.state, StageState::Play);
            PushKey(SDL_KEYDOWN, SDL_SCANCODE_F11, SDLK_F11);
            PushKey(SDL_KEYUP, SDL_SCANCODE_F11, SDLK_F11);
        } else if (wnd.fullscreen && switchedAt == 0) {
            switchedAt = frame;
        } else if (switchedAt > 0 && frame == switchedAt + 10) {
            // Whatever the old window left in the queue has been told by now.
            pausedAfterSwitch = s.Paused();
            SDL_Event e = {};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = SDL_GetWindowID(wnd.Native());
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            SDL_PushEvent(&e);
        } else if (switchedAt > 0 && frame == switchedAt + 12) {
            pausedAfterLoss = s.Paused();
            wnd.Close();
        }
        if (frame > 600)
            wnd.Close();
    };
    ASSERT_TRUE(wnd.Run());
    ASSERT_GT(switchedAt, 0) << "F11 did not switch to the full screen";
    EXPECT_FALSE(pausedAfterSwitch) << "the switch paused the game";
    EXPECT_TRUE(pausedAfterLoss) << "a focus loss did not pause the game";
}

}  // namespace
}  // namespace stagetest
