// What the player expects of a desktop game: a pause when the window loses the focus, a volume
// and mute, and the name and volume remembered from one run to the next.
#include <fstream>
#include <functional>
#include <sstream>

#include "FakeAudio.h"
#include "StageFixture.h"

namespace stagetest {
namespace {

constexpr double kFrame = 1.0 / 60;

class PlayerTest : public StageTest {
protected:
    std::filesystem::path SettingsFile() const { return configHome / "vornik" / "settings"; }

    // What is on the disk once the stage's writer has caught up.
    std::string SettingsText() const
    {
        S().settingsFile.Flush();
        std::ifstream in(SettingsFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A new run of the program: a new stage (and sound) on the same settings folder.
    void Restart()
    {
        stage.reset();
        auto fake = std::make_unique<FakeSound>();
        sound = fake.get();
        sound->log = &log;
        stage = std::make_unique<CGmStage>(window, std::move(fake), *clock);
        ASSERT_TRUE(stage->OnInit());
        stage->OnResize();
        stage->OnRefresh();
        FirstFrame();
    }

    struct TextBox {
        int x0, y0, x1, y1;
    };
    // Where the volume line stands, in pixels.
    TextBox VolumeBox(const char* text) const
    {
        const CGLTexFont& f = S().font;
        const float scale = CGmStageTestAccess::kVolumeScale;
        const float w = f.Width(text) / f.unitX * scale;
        const float h = (f.metrics.ascent + f.metrics.descent) * 512.0f * scale;
        const float left = (0.5f - w / 2) * kWidth;
        const float bottom = S().VolumeLineY() * kHeight;
        return {static_cast<int>(left), static_cast<int>(bottom),
                static_cast<int>(left + w * kWidth),
                std::min(kHeight, static_cast<int>(bottom + h))};
    }
    // Pixels far darker than the pale background: the glyphs of the text.
    static int DarkIn(const TextBox& b)
    {
        const int w = b.x1 - b.x0;
        const int h = b.y1 - b.y0;
        if (w <= 0 || h <= 0)
            return 0;
        std::vector<unsigned char> p(static_cast<size_t>(w * h * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(b.x0, b.y0, w, h, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        int dark = 0;
        for (size_t k = 0; k < p.size(); k += 3)
            dark += p[k] + p[k + 1] + p[k + 2] < 3 * 100;
        return dark;
    }

    // The banner's marks: the window veiled and the white band across its middle.
    static bool BannerShown() { return Pixel(4, 399)[0] > 190 && Pixel(4, 300)[0] < 90; }

    // Three seconds of frames with a beat queued in each: how many reached the game.
    unsigned BeatsOverThreeSeconds(double& now)
    {
        const unsigned before = Play().beatsInState;
        for (int f = 0; f < 180; ++f) {
            now += kFrame;
            Frame(now, 1);
        }
        return Play().beatsInState - before;
    }
};

TEST_F(PlayerTest, FocusLossInPlayHoldsTheGameUntilAKeyWhichDoesNothingElse)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    Frame(now += 0.32, 1);
    const CGmCell* head = Play().head;
    const unsigned trail = Play().beatsInTrail;
    const double gain = sound->masterGain;
    Play().direction = CGmPlay::DIR_SE;

    stage->OnFocus(false);
    ASSERT_TRUE(S().Paused());
    sound->effects.clear();
    sound->sounding = true;
    Frame(now += kFrame);
    EXPECT_FALSE(window.quiet) << "an effect still sounds: the frames keep feeding it";
    sound->sounding = false;
    EXPECT_EQ(BeatsOverThreeSeconds(now), 0u);
    EXPECT_EQ(Play().head, head) << "the trail stands";
    EXPECT_EQ(Play().beatsInTrail, trail);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_BEAT), 0);
    EXPECT_DOUBLE_EQ(sound->masterGain, gain);
    EXPECT_TRUE(window.quiet) << "nothing sounds or moves: the window may draw slowly";
    EXPECT_TRUE(BannerShown());

    // Focus back alone does not resume; the first key does, and only that.
    stage->OnFocus(true);
    EXPECT_TRUE(S().Paused());
    Key(KEY_LEFT);
    EXPECT_FALSE(S().Paused());
    EXPECT_FALSE(window.quiet);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SE) << "the resuming key did not steer";
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_STEER), 0);
    EXPECT_EQ(Play().state, StageState::Play);

    // The game goes on as if no time had passed: the next beat's interval is a beat's.
    Frame(now += 0.32, 1);
    EXPECT_EQ(Play().beatsInTrail, trail + 1);
    EXPECT_NEAR(Play().beatInterval, 0.32, 0.05);
    EXPECT_FALSE(BannerShown());
    Key(KEY_LEFT);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SW) << "the next key steers";
}

// Paused frames are far apart and the resuming key comes later than the last of them: the game's
// time goes on from where it stood, never back, and the first beat after the resume is the game
// time since the last beat before the pause.
TEST_F(PlayerTest, AResumeLaterThanTheLastPausedFrameRunsNoTimeBackwards)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    Frame(now += kFrame);
    Frame(now += kFrame, 1);  // a beat one frame before the pause
    Key(KEY_P);
    ASSERT_TRUE(S().Paused());
    std::vector<double> seen = {S().GameFrameTime()};
    for (int f = 0; f < 3; ++f) {
        Frame(now += 0.25);  // quiet frames
        seen.push_back(S().GameFrameTime());
    }
    At(now + 0.2);
    Key(KEY_LEFT);
    ASSERT_FALSE(S().Paused());
    seen.push_back(S().GameFrameTime());
    Frame(now + 0.2 + kFrame, 1);  // the next beat in the first frame after the resume
    seen.push_back(S().GameFrameTime());
    EXPECT_GE(Play().beatInterval, 0.0);
    EXPECT_NEAR(Play().beatInterval, kFrame, 1e-5);
    Frame(now + 0.2 + 2 * kFrame);
    seen.push_back(S().GameFrameTime());
    for (size_t k = 1; k < seen.size(); ++k)
        EXPECT_GE(seen[k], seen[k - 1]) << "the game's frame time went back at " << k;
    EXPECT_NEAR(seen.back() - seen.front(), 2 * kFrame, 1e-5) << "only the unpaused frames count";
}

// A held key repeats; a toggle or a settings key acts on its press only, while the menu keeps
// moving with the repeats.
TEST_F(PlayerTest, HeldKeysToggleAndSaveOncePerPress)
{
    ToMenu();
    struct Case {
        const char* what;
        KeyCode key;
        bool inPlay;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"P pauses and stays paused", KEY_P, true, [this] { EXPECT_TRUE(S().Paused()); }},
        {"M mutes once", KEY_M, false,
         [this] {
             EXPECT_TRUE(S().settings.mute);
             EXPECT_EQ(SettingsText(), "name=tester\nvolume=100\nmute=1\n");
         }},
        {"minus steps once", KEY_MINUS, false, [this] { EXPECT_EQ(S().settings.volume, 90); }},
        {"down moves with every repeat", KEY_DOWN, false, [this] { EXPECT_EQ(S().menuIndex, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Key(KEY_RETURN);  // the remembered name
        double now = 0.0;
        if (c.inPlay)
            StartPlaying(now);
        window.Key(c.key, true);
        window.Key(c.key, true);  // held: the window repeats it
        window.Key(c.key, false);
        c.check();
    }
}

TEST_F(PlayerTest, MinimisingPausesAndAClickResumesWithoutSteering)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    window.FocusChanged(false);
    EXPECT_TRUE(S().Paused());
    stage->OnMouseButton(CWnd::BUTTON_LEFT, 1);
    EXPECT_FALSE(S().Paused());
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_STEER), 0);
    stage->OnMouseButton(CWnd::BUTTON_LEFT, 0);

    window.Minimised();
    EXPECT_TRUE(S().Paused());
    // The wheel and a lone modifier (a window manager's shortcut) do not resume.
    stage->OnMouseButton(CWnd::BUTTON_WHEEL, 1);
    Key(KEY_ALT);
    Key(KEY_SHIFT);
    EXPECT_TRUE(S().Paused());
    Key(KEY_ESCAPE);
    EXPECT_FALSE(S().Paused());
    EXPECT_EQ(Play().state, StageState::Play) << "the resuming Escape did not leave the game";
}

TEST_F(PlayerTest, PauseOnlyInPlayAndNotDuringTheDissolve)
{
    ToMenu();
    stage->OnFocus(false);
    Key(KEY_P);
    EXPECT_FALSE(S().Paused()) << "in the menu";
    EXPECT_EQ(S().menuIndex, 0);

    double now = 0.0;
    StartPlaying(now);
    Play().phase = Phase::GameOver;
    stage->OnFocus(false);
    Key(KEY_P);
    EXPECT_FALSE(S().Paused()) << "during the dissolve";
    Play().phase = Phase::Moving;

    // P by hand, during the start banners as well.
    S().menuIndex = CGmStage::MENU_NEW_GAME;
    Key(KEY_ESCAPE);
    Key(KEY_RETURN);
    Frame(now += 0.32, 1);
    Key(KEY_P);
    EXPECT_TRUE(S().Paused());
    EXPECT_EQ(BeatsOverThreeSeconds(now), 0u);
    EXPECT_TRUE(BannerShown());
    Key(KEY_P);
    EXPECT_FALSE(S().Paused());
    EXPECT_EQ(BeatsOverThreeSeconds(now), 180u);
}

TEST_F(PlayerTest, VolumeKeysStepMuteShowAndSave)
{
    ToMenu();
    sound->effects.clear();
    struct Case {
        KeyCode key;
        int volume;
        bool mute;
        double level;
    };
    const Case cases[] = {
        {KEY_MINUS, 90, false, 0.9}, {KEY_MINUS, 80, false, 0.8}, {KEY_M, 80, true, 0.0},
        {KEY_M, 80, false, 0.8},     {KEY_PLUS, 90, false, 0.9},  {KEY_PLUS, 100, false, 1.0},
        {KEY_PLUS, 100, false, 1.0}, {KEY_M, 100, true, 0.0},     {KEY_MINUS, 90, false, 0.9},
    };
    for (const Case& c : cases) {
        Key(c.key);
        EXPECT_EQ(S().settings.volume, c.volume) << c.key;
        EXPECT_EQ(S().settings.mute, c.mute) << c.key;
        EXPECT_DOUBLE_EQ(sound->volume, c.level) << c.key;
        EXPECT_EQ(SettingsText(), "name=tester\nvolume=" + std::to_string(c.volume) +
                                      "\nmute=" + (c.mute ? "1" : "0") + "\n");
    }
    for (int k = 0; k < 12; ++k)
        Key(KEY_MINUS);
    EXPECT_EQ(S().settings.volume, 0);
    EXPECT_EQ(sound->volume, 0.0);
    EXPECT_EQ(S().menuIndex, 0) << "the volume keys are no menu keys";
    EXPECT_TRUE(sound->effects.empty()) << "and make no sound of their own";

    // The new volume stands below the board for a second.
    Frame(0.5);
    Key(KEY_PLUS);
    S().font.Begin();
    const TextBox shown = VolumeBox("volume 10%");
    S().font.End();
    Frame(0.6);
    EXPECT_GT(DarkIn(shown), 40);
    Frame(1.4);
    EXPECT_GT(DarkIn(shown), 40);
    Frame(1.6);  // drawn at the frame time of the frame before, 1.4 s
    Frame(1.7);
    EXPECT_EQ(DarkIn(shown), 0);
}

// F5 and F6 step the music, F7 and F8 the effects, apart from the whole mix: each reaches the
// sound, is saved and is shown by its name.
TEST_F(PlayerTest, MusicAndEffectsHaveVolumeKeysOfTheirOwn)
{
    ToMenu();
    sound->effects.clear();
    const struct {
        KeyCode key;
        int music, effects;
        const char* shown;
    } cases[] = {
        {KEY_F5, 90, 100, "music 90%"},    {KEY_F5, 80, 100, "music 80%"},
        {KEY_F8, 80, 100, "effects 100%"}, {KEY_F7, 80, 90, "effects 90%"},
        {KEY_F6, 90, 90, "music 90%"},     {KEY_MINUS, 90, 90, "volume 90%"},
    };
    double now = 0.0;
    for (const auto& c : cases) {
        Key(c.key);
        EXPECT_EQ(S().settings.music, c.music) << c.shown;
        EXPECT_EQ(S().settings.effects, c.effects) << c.shown;
        EXPECT_DOUBLE_EQ(sound->musicVolume, c.music / 100.0) << c.shown;
        EXPECT_DOUBLE_EQ(sound->effectsVolume, c.effects / 100.0) << c.shown;
        Frame(now += 0.1);
        S().font.Begin();
        const TextBox shown = VolumeBox(c.shown);
        S().font.End();
        Frame(now += 0.1);
        EXPECT_GT(DarkIn(shown), 30) << c.shown;
    }
    EXPECT_EQ(S().settings.volume, 90);
    EXPECT_EQ(SettingsText(), "name=tester\nvolume=90\nmute=0\nmusic=90\neffects=90\n");
    EXPECT_EQ(S().menuIndex, 0) << "the volume keys are no menu keys";
    EXPECT_TRUE(sound->effects.empty()) << "and make no sound of their own";
}

// In play the volume line stands between the board and the score line: it covers no cell,
// and no text.
TEST_F(PlayerTest, TheVolumeLineCoversNothingOfTheBoard)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    float lowestVertex = kHeight;
    for (const CVector4<float>& v : Play().board.vertices)
        lowestVertex = std::min(lowestVertex, v.y);
    S().font.Begin();
    const TextBox line = VolumeBox("volume 100%");
    const float scoreTop = (0.01f + S().font.LineHeight()) * kHeight;
    S().font.End();
    EXPECT_LE(line.y1, lowestVertex);
    EXPECT_GE(line.y0, scoreTop);
}

TEST_F(PlayerTest, VolumeKeysAreCharactersOfTheNameAndWorkWhilePaused)
{
    FirstFrame();
    Play().playerName.clear();
    for (KeyCode key : {KEY_M, KEY_MINUS, KEY_PLUS})
        stage->OnKeyDown(key);
    for (char c : {'m', '-', '+', 'p'})
        stage->OnChar(c);
    EXPECT_EQ(Play().playerName, "m-+p");
    EXPECT_EQ(S().settings.volume, 100);
    EXPECT_FALSE(S().settings.mute);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << "nothing changed, nothing saved";
    Key(KEY_RETURN);

    double now = 0.0;
    StartPlaying(now);
    Key(KEY_P);
    Key(KEY_M);
    Key(KEY_MINUS);
    EXPECT_TRUE(S().Paused()) << "the volume keys do not resume";
    EXPECT_EQ(S().settings.volume, 90);
}

TEST_F(PlayerTest, ARestartKeepsTheVolumeTheMuteAndTheName)
{
    ToMenu("player1");
    Key(KEY_MINUS);
    Key(KEY_MINUS);
    Key(KEY_M);
    Restart();
    EXPECT_EQ(S().settings.volume, 80);
    EXPECT_TRUE(S().settings.mute);
    EXPECT_EQ(sound->volume, 0.0) << "muted from the start";
    EXPECT_TRUE(S().nameEntry);
    EXPECT_EQ(Play().playerName, "player1") << "the prompt is pre-filled";

    // Return takes the name as it stands; Backspace edits it first.
    stage->OnChar('\b');
    stage->OnChar('2');
    Key(KEY_RETURN);
    EXPECT_FALSE(S().nameEntry);
    EXPECT_EQ(Play().playerName, "player2");
    Key(KEY_M);
    EXPECT_DOUBLE_EQ(sound->volume, 0.8);
    Restart();
    EXPECT_EQ(Play().playerName, "player2");
    EXPECT_FALSE(S().settings.mute);
    Key(KEY_RETURN);
    EXPECT_FALSE(S().nameEntry);
}

TEST_F(PlayerTest, AGarbledSettingsFileStartsWithTheDefaults)
{
    const std::string texts[] = {
        std::string("\x01\xff garbage\0\n=\nvolume=loud\nmute=2\nname=far too long a name\n", 56),
        "",
        "volume=100000000000000000000\n",
    };
    for (const std::string& text : texts) {
        std::filesystem::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile(), std::ios::binary) << text;
        Restart();
        EXPECT_EQ(S().settings.volume, 100);
        EXPECT_FALSE(S().settings.mute);
        EXPECT_EQ(Play().playerName, "");
        EXPECT_DOUBLE_EQ(sound->volume, 1.0);
        EXPECT_TRUE(S().nameEntry);
    }
    // The next change writes a good file over the bad one.
    Key(KEY_RETURN);
    ToMenu("again");
    Key(KEY_MINUS);
    EXPECT_EQ(SettingsText(), "name=again\nvolume=90\nmute=0\n");
}

// The real sound bank on a recording device: what reaches the output follows the volume.
TEST_F(PlayerTest, TheVolumeScalesTheStreamedSound)
{
    test::FakeAudioDevice device;
    UseSoundBank(device);
    ASSERT_FALSE(HasFailure());
    ToMenu();
    // The loudest sample of effect 0 (a menu move) over its whole length.
    auto peak = [&] {
        S().StopAllEffects();
        Key(KEY_DOWN);
        int loudest = 0;
        for (int block = 0; block < 5; ++block) {
            test::FakeStream& out = device.Last();
            out.Consume(out.queued);
            const size_t from = out.written.size();
            stage->OnFrame();
            for (size_t k = from; k < out.written.size(); ++k)
                loudest = std::max(loudest, std::abs(static_cast<int>(out.written[k])));
        }
        return loudest;
    };
    const int full = peak();
    ASSERT_GT(full, 3000);
    Key(KEY_M);
    EXPECT_EQ(peak(), 0) << "muted";
    Key(KEY_M);
    EXPECT_EQ(peak(), full);
    for (int k = 0; k < 5; ++k)
        Key(KEY_MINUS);
    EXPECT_NEAR(peak(), full * 0.5, 1.0);
    Key(KEY_PLUS);
    EXPECT_NEAR(peak(), full * 0.6, 1.0);
    stage.reset();  // its sound bank plays on the device, which ends here
}

}  // namespace
}  // namespace stagetest
