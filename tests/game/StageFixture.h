// The stage with its window, sound and clock faked, drawing into a real GL context under a
// private X display: the flow runs frame by frame at times the test chooses, and the pixels
// of each frame can be read back before any swap.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CGmStage.h"
#include "ClosedPort.h"
#include "CGmStageTestAccess.h"
#include "GlFixture.h"
#include "Os.h"
#include "TempConfigHome.h"

namespace stagetest {

// The hand-driven time of the stage's clock, in microseconds.
inline uint64_t gMicroseconds = 0;

inline ClockSource& FakeClockSource()
{
    static ClockSource source{[] { return gMicroseconds; }, [] { return uint64_t{1000000}; },
                              [] { return static_cast<uint32_t>(gMicroseconds / 1000); }};
    return source;
}

struct FakeWindow : CWnd {
    using CWnd::FocusChanged;
    using CWnd::Key;
    using CWnd::Minimised;
    bool Run() override { return false; }
    bool Close() override
    {
        ++closes;
        return true;
    }
    void ApplyTitle() override {}
    void RequestFullscreenToggle() override {}
    void ApplyPlacement() override {}
    void Swap() override { log->push_back("swap"); }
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
        ++pointerMoves;
    }
    bool IsForeground() override { return foreground; }

    std::vector<std::string>* log = nullptr;
    int closes = 0;
    int screenX = 0;
    int screenY = 0;
    int pointerMoves = 0;
    bool foreground = true;
};

// Records what the stage asks of the sound; StreamAudio hands over the beats the test queued,
// as the bank does: only while the music runs, each one a Step, effect 0 when it returns true.
struct FakeSound : CGmSound {
    void Start() override { log->push_back("start"); }
    void StartLoading() override { log->push_back("start loading"); }
    void LoadSounds() override
    {
        log->push_back("load sounds");
        loaded = true;
        if (whileLoading)
            whileLoading();
    }
    void ReleaseSounds() override
    {
        log->push_back("release sounds");
        loaded = false;
    }
    void PlayEffect(int k) override { effects.push_back(k); }
    void StopAllEffects() override { log->push_back("stop effects"); }
    void StreamAudio(CHandler& handler) override
    {
        log->push_back("stream");
        if (!seeded) {
            seed = handler.RandomState();
            seeded = true;
        }
        if (!handler.MusicRuns())
            return;
        for (; beats > 0; --beats) {
            beatsSeenLoaded = beatsSeenLoaded && loaded;
            if (handler.OnBeat())
                PlayEffect(0);
        }
    }
    void QueueMusicRestart() override { ++restarts; }
    void SetMasterGain(double gain) override { masterGain = gain; }
    double MasterGain() const override { return masterGain; }
    void SetVolume(double v) override { volume = v; }
    void SetMixVolumes(double m, double e) override
    {
        musicVolume = m;
        effectsVolume = e;
    }
    bool EffectsSounding() const override { return sounding; }

    int Count(int k) const
    {
        return static_cast<int>(std::count(effects.begin(), effects.end(), k));
    }

    std::vector<std::string>* log = nullptr;
    // Runs inside LoadSounds: the time the rendering takes, say.
    std::function<void()> whileLoading;
    std::vector<int> effects;
    int beats = 0;
    bool loaded = false;
    bool beatsSeenLoaded = true;
    bool seeded = false;
    int seed = 0;
    int restarts = 0;
    double masterGain = 1.0;
    double volume = 1.0;
    double musicVolume = 1.0;
    double effectsVolume = 1.0;
    bool sounding = false;
};

class StageTest : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        setenv(CHighscoreClient::kEndpointVariable, endpoint.c_str(), 1);
        // Each test starts with no settings: no name remembered, full volume.
        const char* previous = std::getenv(kUserConfigVariable);
        previousConfigHome = previous ? previous : "";
        configHome = TempConfigHome::MakeFolder("stage");
        setenv(kUserConfigVariable, configHome.string().c_str(), 1);
        gMicroseconds = 0;
        clock = std::make_unique<FrameClock>(FakeClockSource());
        window.width = kWidth;
        window.height = kHeight;
        window.log = &log;
        auto fake = std::make_unique<FakeSound>();
        sound = fake.get();
        sound->log = &log;
        stage = std::make_unique<CGmStage>(window, std::move(fake), *clock);
        ASSERT_TRUE(stage->OnInit());
        stage->OnResize();
        stage->OnRefresh();
    }

    void TearDown() override
    {
        stage.reset();
        clock.reset();
        unsetenv(CHighscoreClient::kEndpointVariable);
        std::error_code ignored;
        std::filesystem::remove_all(configHome, ignored);
        if (previousConfigHome.empty())
            unsetenv(kUserConfigVariable);
        else
            setenv(kUserConfigVariable, previousConfigHome.c_str(), 1);
        GlFixture::TearDown();
    }

    // The stage again, on the real sound bank playing to `device` (which must outlive it).
    void UseSoundBank(CAudioDevice& device)
    {
        stage.reset();
        sound = nullptr;
        stage = std::make_unique<CGmStage>(window, MakeSoundBank(device), *clock);
        EXPECT_TRUE(stage->OnInit());
        stage->OnResize();
        stage->OnRefresh();
    }

    // One frame at `seconds` past the clock's last restart (the first frame's loading restarts
    // it); beats are handed over in its audio step.
    void Frame(double seconds, int beats = 0)
    {
        At(seconds);
        sound->beats = beats;
        stage->OnFrame();
    }

    void At(double seconds)
    {
        // The clock counts from its last restart; keep the test's times relative to it.
        gMicroseconds = restartMark + static_cast<uint64_t>(seconds * 1e6 + 0.5);
    }

    // The first frame, then the name prompt passed with `name`: the menu at time `now`.
    void ToMenu(const char* name = "tester")
    {
        FirstFrame();
        for (const char* c = name; *c; ++c)
            stage->OnChar(*c);
        stage->OnKeyDown(KEY_RETURN);
    }

    void FirstFrame()
    {
        restartMark = gMicroseconds;
        stage->OnFrame();
    }

    void Key(KeyCode key)
    {
        stage->OnKeyDown(key);
        stage->OnKeyUp(key);
    }

    // Starts a game from the menu at `now` and plays beats until the banners are over.
    void StartPlaying(double& now)
    {
        S().menuIndex = CGmStage::MENU_NEW_GAME;
        Key(KEY_RETURN);
        for (unsigned b = 0; b < CGmPlay::kFirstMoveBeat; ++b) {
            now += 0.32;
            Frame(now, 1);
        }
    }

    // Ends the game being played with a score: the trail ends on its start cell, and the game
    // is over (the dissolve, then the table's request, follow in the frames).
    void EndTheTrail(int score)
    {
        Play().score = score;
        Play().head->trailNo = Play().trailCount;
        Play().startLeft->trailNo = Play().trailCount;
        Play().startRight->trailNo = Play().trailCount;
        Play().NewTrail();
    }

    // From the menu into a new game whose trail ends at once with a score: the game is over
    // and the dissolve starts.
    void StartAGameThatEnds(double& now, int score)
    {
        ToMenu();
        StartPlaying(now);
        EndTheTrail(score);
        ASSERT_EQ(Play().phase, Phase::GameOver);
    }

    // Ends the game being played at `now` with a score, through the dissolve, until the table's
    // request has been answered (or `frames` frames have passed).
    void EndGameWithScore(double& now, int score, int frames = 3000)
    {
        EndTheTrail(score);
        for (int f = 0; f < frames && Play().state != StageState::Highscore; ++f) {
            now += 0.01;
            if (S().highscore.Busy())
                SDL_Delay(1);
            Frame(now, f % 32 == 0 ? 1 : 0);  // the music goes on beating under the dissolve
        }
    }

    CGmStageTestAccess S() const { return CGmStageTestAccess(*stage); }
    CGmPlay& Play() { return S().play; }

    std::vector<std::string> log;
    FakeWindow window;
    FakeSound* sound = nullptr;
    std::unique_ptr<FrameClock> clock;
    std::unique_ptr<CGmStage> stage;
    uint64_t restartMark = 0;
    std::filesystem::path configHome;
    std::string previousConfigHome;
    // A port the test holds bound and never listens on: the table comes back "not available"
    // at once, whatever else runs on the machine.
    kit::CClosedPort closedPort;
    std::string endpoint = "http://127.0.0.1:" + std::to_string(closedPort.Port());
};

}  // namespace stagetest
