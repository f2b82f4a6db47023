// The stage's flow: frame order, beats, keys, characters, buttons, the banners and the
// highscore screen, with window, sound and clock faked.
#include <cmath>
#include <functional>

#include <fstream>
#include <iterator>

#include "StageFixture.h"
// After the game's key codes: Windows' headers name a registry right KEY_EXECUTE.
#include "KitSockets.h"

namespace stagetest {
namespace {

TEST_F(StageTest, FirstFrameShowsAClearedWindowThenLoadsBeforeAnyStep)
{
    // The sounds began loading with the stage, before its window came up; the first frame
    // takes them.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "start loading");
    EXPECT_EQ(std::count(log.begin(), log.end(), "start loading"), 1);
    // A beat waiting already: it must not reach the game before the board exists.
    Play().state = StageState::Play;
    sound->beats = 2;
    log.clear();
    FirstFrame();
    const std::vector<std::string> expected = {"swap", "load sounds", "stream"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(sound->beatsSeenLoaded);
    EXPECT_EQ(Play().board.cells.size(), static_cast<size_t>(CGmBoard::kCellCount));
    EXPECT_EQ(Play().beatsInState, 2u);
    EXPECT_EQ(sound->seed, Play().rng) << "the music's seed is the game stream's state";

    // Later frames load nothing and do not swap themselves.
    log.clear();
    Frame(0.02);
    EXPECT_EQ(log, std::vector<std::string>{"stream"});
}

TEST_F(StageTest, BeatsReachTheGameOnlyInPlayAndEachOneSteps)
{
    ToMenu();
    const StageState others[] = {StageState::Menu, StageState::Highscore, StageState::Manual,
                                 StageState::Credits};
    for (StageState s : others) {
        Play().state = s;
        // The loop writes the state directly instead of going through a key, so the counter is
        // compared with its value just before the frame and not with zero.
        const unsigned before = Play().beatsInState;
        Frame(0.1, 3);
        EXPECT_EQ(Play().beatsInState, before) << static_cast<int>(s);
    }

    Play().state = StageState::Menu;
    Key(KEY_RETURN);  // New Game
    ASSERT_EQ(Play().state, StageState::Play);
    EXPECT_EQ(sound->restarts, 1);
    // Drops whatever the Return key sounded, so the count below comes from the four beats alone. A
    // frame that merged its beats into one step would give 1 here.
    sound->effects.clear();
    Frame(0.5, 4);  // a slow frame with four beats in it
    EXPECT_EQ(Play().beatsInState, 4u);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_BEAT), 4);
}

TEST_F(StageTest, NamePromptTakesPrintableAsciiUpToEightCharacters)
{
    FirstFrame();
    ASSERT_TRUE(S().nameEntry);
    Key(KEY_RETURN);
    EXPECT_TRUE(S().nameEntry) << "an empty name is not confirmed";

    struct Case {
        std::string typed;
        std::string name;
    };
    const Case cases[] = {
        {"ab c", "abc"},  // space refused
        {"a\tb\x1b"
         "c",
         "abc"},  // control characters refused
        {"x\x7f\xe9y", "xy"},  // DEL and codes above 126 refused
        {"!~09AZaz", "!~09AZaz"},  // the ends of the printable range
        {"123456789", "12345678"},  // the ninth character is refused
        {"abc\b\bd", "ad"},  // Backspace removes the last
        {"\b\b", ""},  // and does nothing on an empty name
    };
    for (const Case& c : cases) {
        Play().playerName.clear();
        sound->effects.clear();
        for (char ch : c.typed)
            stage->OnChar(ch);
        EXPECT_EQ(Play().playerName, c.name) << c.typed;
    }
    // Each accepted character and each Backspace sounds effect 0.
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_BEAT), 2);

    Play().playerName = "tester";
    sound->effects.clear();
    Key(KEY_RETURN);
    EXPECT_FALSE(S().nameEntry);
    EXPECT_EQ(sound->effects, std::vector<int>{CGmPlay::EFFECT_LOOP});
    stage->OnChar('x');
    EXPECT_EQ(Play().playerName, "tester") << "the name stays for the run";
}

TEST_F(StageTest, MenuMovesWithArrowsLettersAndSteering)
{
    ToMenu();
    struct Case {
        KeyCode key;
        int index;
    };
    const Case cases[] = {{KEY_DOWN, 1}, {KEY_S, 2}, {KEY_RIGHT, 3}, {KEY_D, 4}, {KEY_DOWN, 0},
                          {KEY_UP, 4},   {KEY_W, 3}, {KEY_LEFT, 2},  {KEY_A, 1}};
    for (const Case& c : cases) {
        sound->effects.clear();
        Key(c.key);
        EXPECT_EQ(S().menuIndex, c.index) << c.key;
        EXPECT_EQ(sound->effects, std::vector<int>{CGmPlay::EFFECT_BEAT});
    }
    S().menuIndex = CGmStage::MENU_QUIT;
    Key(KEY_RETURN);
    EXPECT_EQ(window.closes, 1);
}

TEST_F(StageTest, SteeringIsAcceptedOncePerPress)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    sound->effects.clear();

    // Auto-repeat: three downs, one release.
    stage->OnKeyDown(KEY_RIGHT);
    stage->OnKeyDown(KEY_RIGHT);
    // A different key is refused too while the first press is unreleased: the lock is shared by
    // the steering keys, not kept per key. Releasing KEY_LEFT is then enough to re-arm it, though
    // KEY_RIGHT has had no release.
    stage->OnKeyDown(KEY_LEFT);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SE);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_STEER), 1);
    stage->OnKeyUp(KEY_LEFT);
    stage->OnKeyDown(KEY_A);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SW);
    stage->OnKeyUp(KEY_A);

    // Buttons: left steers left, right steers right, a release re-arms; the middle does not.
    stage->OnMouseButton(CWnd::BUTTON_RIGHT, 1);
    EXPECT_TRUE(window.captured);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SE);
    // A second argument of 0 is a release and a non-zero one a press, so this 2 would steer if the
    // right button had been let go first; further down the same call does steer.
    stage->OnMouseButton(CWnd::BUTTON_LEFT, 2);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SE) << "no release between the two";
    stage->OnMouseButton(CWnd::BUTTON_RIGHT, 0);
    EXPECT_FALSE(window.captured);
    stage->OnMouseButton(CWnd::BUTTON_MIDDLE, 1);
    stage->OnMouseButton(CWnd::BUTTON_MIDDLE, 0);
    stage->OnMouseButton(CWnd::BUTTON_LEFT, 2);
    EXPECT_EQ(Play().direction, CGmPlay::DIR_SW);
    // The four accepted presses are the first KEY_RIGHT, KEY_A, the right button and the last left
    // button. The repeats and the middle button add nothing.
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_STEER), 4);
}

TEST_F(StageTest, ReadyAndGoBannersWithTheFadeIn)
{
    ToMenu();
    Key(KEY_RETURN);
    sound->effects.clear();
    Frame(0.0);
    EXPECT_DOUBLE_EQ(sound->masterGain, 0.0);
    EXPECT_EQ(sound->effects, std::vector<int>{CGmPlay::EFFECT_READY});
    Frame(1.0 / 3.0);
    EXPECT_NEAR(sound->masterGain, 0.5, 1e-5);
    Frame(0.32, 1);
    Frame(0.64, 1);
    Frame(0.7);
    EXPECT_DOUBLE_EQ(sound->masterGain, 1.0);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_READY), 1) << "effect 6 only when first shown";
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_GO), 0);
    Frame(0.96, 1);  // the third beat: "Go!"
    Frame(1.0);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_GO), 1);
    EXPECT_EQ(S().readyStage, 2);
    Frame(1.28, 1);
    Frame(1.6, 1);
    Frame(1.92, 1);  // the sixth beat: the first move, no banner
    EXPECT_EQ(S().readyStage, 0);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_GO), 1);
    EXPECT_GT(S().longestBeat, 0.3);
}

TEST_F(StageTest, EscapeLeavesPlayButNotTheDissolve)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    Play().phase = Phase::GameOver;
    Key(KEY_ESCAPE);
    EXPECT_EQ(Play().state, StageState::Play);

    Play().phase = Phase::Moving;
    S().menuIndex = 3;
    sound->masterGain = 0.2;
    Key(KEY_ESCAPE);
    EXPECT_EQ(Play().state, StageState::Menu);
    EXPECT_EQ(S().menuIndex, 0);
    EXPECT_DOUBLE_EQ(sound->masterGain, 1.0);
    EXPECT_EQ(Play().beatsInState, 0u);
    EXPECT_EQ(Play().board.cells[0]->index, 0);
}

TEST_F(StageTest, HighscoreScreenIgnoresKeysForItsFirstSecond)
{
    struct Case {
        int score;
        StageState next;
    };
    for (const Case& c : {Case{0, StageState::Menu}, Case{120, StageState::Play}}) {
        ToMenu();
        S().menuIndex = CGmStage::MENU_HIGHSCORE;
        Key(KEY_RETURN);
        // The request is on its way: the frame polls it until the answer is there.
        for (int f = 0; f < 2000 && Play().state != StageState::Highscore; ++f) {
            SDL_Delay(1);
            Frame(0.01);
        }
        ASSERT_EQ(Play().state, StageState::Highscore);
        EXPECT_EQ(Play().highscoreText, CHighscoreClient::kNotAvailable);
        Play().score = c.score;
        At(0.9);
        Key(KEY_SPACE);
        EXPECT_EQ(Play().state, StageState::Highscore) << "within the first second";
        At(1.2);
        const int restarts = sound->restarts;
        Key(KEY_SPACE);
        EXPECT_EQ(Play().state, c.next);
        EXPECT_EQ(sound->restarts, restarts + (c.next == StageState::Play ? 1 : 0));
        TearDown();
        SetUp();
    }
}

// F2 takes a picture on every screen and never changes it: not even on the table past its first
// second, where any other key leaves.
TEST_F(StageTest, AScreenshotLeavesNoScreen)
{
    S().screenshot.prefix = (configHome / "shot").string();
    const auto Shots = [&] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(configHome))
            n += entry.path().filename().string().rfind("shot_", 0) == 0;
        return n;
    };
    ToMenu();
    struct Case {
        const char* what;
        std::function<void()> open;
        StageState state;
    };
    const Case cases[] = {
        {"table", [&] { S().EnterHighscore(); }, StageState::Highscore},
        {"manual",
         [&] {
             S().menuIndex = CGmStage::MENU_MANUAL;
             Key(KEY_RETURN);
         },
         StageState::Manual},
        {"credits",
         [&] {
             S().menuIndex = CGmStage::MENU_CREDITS;
             Key(KEY_RETURN);
         },
         StageState::Credits},
    };
    double now = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        Frame(now += 1.5);
        Frame(now += 0.1);
        const size_t shots = Shots();
        Key(KEY_F2);
        EXPECT_EQ(Shots(), shots + 1);
        EXPECT_EQ(Play().state, c.state);
        Key(KEY_RETURN);
        EXPECT_EQ(Play().state, StageState::Menu);
    }
}

TEST_F(StageTest, ManualAndCreditsLeaveOnAnyKeyAndTheManualSilencesItsEffects)
{
    ToMenu();
    S().menuIndex = CGmStage::MENU_MANUAL;
    Key(KEY_RETURN);
    EXPECT_EQ(Play().state, StageState::Manual) << "Return opened it and did not close it";
    log.clear();
    Key(static_cast<KeyCode>(KEY_A + 23));  // X
    EXPECT_EQ(Play().state, StageState::Menu);
    EXPECT_EQ(log, std::vector<std::string>{"stop effects"});

    S().menuIndex = CGmStage::MENU_CREDITS;
    Key(KEY_RETURN);
    EXPECT_EQ(Play().state, StageState::Credits);
    log.clear();
    Key(KEY_LEFT);
    EXPECT_EQ(Play().state, StageState::Menu);
    EXPECT_TRUE(log.empty());
}

// F9 renders the sounds again in the middle of a game, and the game goes on where it stood: its
// board and trail stay, the seconds the rendering takes are not the game's, and every time the
// play state keeps lies in its past.
TEST_F(StageTest, F9ReloadsTheSoundsAndTheGameGoesOnWhereItStood)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    now += 0.32;
    Frame(now, 1);
    const CGmCell* oldFirst = Play().board.cells[0].get();
    const CGmCell* head = Play().head;
    const auto trail = Play().trailCells;
    const double before = S().GameFrameTime();
    log.clear();
    // The effects take five seconds to render.
    sound->whileLoading = [this, &now] { At(now += 5.0); };
    Key(KEY_F9);
    EXPECT_EQ(log, (std::vector<std::string>{"release sounds", "load sounds"}));
    EXPECT_EQ(Play().board.cells[0].get(), oldFirst);
    EXPECT_EQ(Play().head, head);
    EXPECT_EQ(Play().trailCells, trail);
    now += 0.01;
    Frame(now);
    EXPECT_NEAR(S().GameFrameTime(), before + 0.01, 0.02) << "the rendering is no game time";
    for (const double stamp : {Play().phaseTime, Play().stateTime, Play().lastBeatTime})
        EXPECT_LE(stamp, S().GameFrameTime());
    for (const auto& cell : Play().board.cells)
        EXPECT_LE(cell->animStart, S().GameFrameTime());
    // The trail moves on with the next beat.
    now += 0.32;
    Frame(now, 1);
    EXPECT_NE(Play().head, head);
}

// F9 while a finished game dissolves: the dissolve goes on from where it stood and ends as it
// would have, and the table's request follows.
TEST_F(StageTest, F9DuringTheDissolveLeavesTheGameResponsive)
{
    double now = 0.0;
    StartAGameThatEnds(now, 40);
    for (int f = 0; f < 50; ++f)
        Frame(now += 0.01, f % 32 == 0 ? 1 : 0);
    const float progress = Play().gameOverProgress;
    ASSERT_GT(progress, 0.0f);
    // Longer than the program had been running: a clock restarted here would hold the game.
    sound->whileLoading = [this, &now] { At(now += 60.0); };
    Key(KEY_F9);
    Frame(now += 0.01);
    EXPECT_GE(Play().gameOverProgress, progress);
    int frames = 0;
    for (; frames < 2000 && Play().state != StageState::Highscore; ++frames) {
        if (S().highscore.Busy())
            SDL_Delay(1);
        Frame(now += 0.01, frames % 32 == 0 ? 1 : 0);
    }
    EXPECT_EQ(Play().state, StageState::Highscore);
    EXPECT_LT(frames, 600) << "the dissolve took no longer than it would have";
}

// Switching to the full screen makes the window again (OnExit, then OnInit): the game is found
// where it stood, the seconds in between are no game time, and the layout keeps its pixels.
TEST_F(StageTest, AWindowMadeAgainFindsTheGameWhereItStood)
{
    ToMenu();
    double now = 0.0;
    StartPlaying(now);
    now += 0.32;
    Frame(now, 1);
    const CGmCell* head = Play().head;
    const double before = S().GameFrameTime();
    ASSERT_TRUE(stage->OnExit());
    At(now += 3.0);
    window.fullscreen = true;
    window.screenWidth = 1920;
    window.screenHeight = 1080;
    ASSERT_TRUE(stage->OnInit());
    stage->OnResize();
    stage->OnRefresh();
    int w = 0, h = 0;
    LayoutViewport(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    Frame(now += 0.01);
    EXPECT_NEAR(S().GameFrameTime(), before + 0.01, 0.02);
    for (const double stamp : {Play().phaseTime, Play().stateTime, Play().lastBeatTime})
        EXPECT_LE(stamp, S().GameFrameTime());
    EXPECT_EQ(Play().head, head);
    now += 0.32;
    Frame(now, 1);
    EXPECT_NE(Play().head, head) << "the trail moves on";
}

// C on the menu switches the board's look, says so, and keeps it in the settings; in the name
// prompt c is a letter of the name.
TEST_F(StageTest, CSwitchesTheBoardsLookFromTheMenu)
{
    FirstFrame();
    Play().playerName.clear();
    stage->OnKeyDown(KEY_C);
    stage->OnChar('c');
    EXPECT_FALSE(S().settings.colourBlind);
    EXPECT_EQ(Play().playerName, "c");
    Key(KEY_RETURN);
    const auto settingsFile = configHome / "vornik" / "settings";
    // The settings are written by a thread of their own: wait for the disk first.
    auto saved = [&] {
        S().settingsFile.Flush();
        std::ifstream in(settingsFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    sound->effects.clear();
    Key(KEY_C);
    EXPECT_TRUE(S().settings.colourBlind);
    EXPECT_EQ(saved(), "name=c\nvolume=100\nmute=0\nboard=colourblind\n");
    EXPECT_EQ(sound->effects, std::vector<int>{CGmPlay::EFFECT_BEAT});
    Key(KEY_C);
    EXPECT_FALSE(S().settings.colourBlind);
    EXPECT_EQ(saved(), "name=c\nvolume=100\nmute=0\n");
    EXPECT_EQ(S().menuIndex, 0);
}

TEST_F(StageTest, PointerHeldWhileTheRightButtonIsDown)
{
    ToMenu();
    window.screenX = 300;
    window.screenY = 400;
    window.buttonState[CWnd::BUTTON_RIGHT] = 1;
    // This frame, the first with the button down, fixes the position to hold, 300. The next one
    // finds the pointer at 350 and puts it back.
    Frame(0.1);
    window.screenX = 350;  // the player moves the mouse
    Frame(0.2);
    EXPECT_EQ(window.screenX, 300);
    window.keyState[KEY_CONTROL] = 1;
    window.screenX = 360;
    Frame(0.3);
    EXPECT_EQ(window.screenX, 360) << "Control lets the pointer go";
    window.keyState[KEY_CONTROL] = 0;
    window.buttonState[CWnd::BUTTON_RIGHT] = 0;
    Frame(0.4);
    // Counted after one frame with the button up, so the comparison shows that an idle frame
    // leaves the pointer alone.
    const int moves = window.pointerMoves;
    Frame(0.5);
    EXPECT_EQ(window.pointerMoves, moves);
}

TEST_F(StageTest, TableRevealsLineByLineAndBlinksForThePlayer)
{
    ToMenu("bob");
    Play().highscoreText = "\n\nann\n900\nbob\n500";  // six lines
    S().EnterHighscore();
    sound->effects.clear();
    // One line every 0.07 s: lines 1 ... 5 are announced, line 0 is the remembered one.
    double t = 0.0;
    for (int k = 0; k < 6; ++k, t += 0.07)
        Frame(t + 0.001);
    EXPECT_EQ(sound->Count(CGmPlay::EFFECT_FILL), 5);
    EXPECT_EQ(S().linesAnnounced, 5);

    // All lines shown and "\nbob\n" in the text: the blink starts, hidden for 0.175 s.
    sound->effects.clear();
    const double start = t;
    Frame(start);
    Frame(start + 0.01);  // the blink's first frame (frame time is the previous frame's end)
    EXPECT_EQ(S().blinkCount, 1);
    EXPECT_TRUE(sound->effects.empty());
    Frame(start + 0.2);
    Frame(start + 0.21);  // visible
    EXPECT_TRUE(S().blinkShown);
    EXPECT_LT(sound->masterGain, 0.35);
    Frame(start + 0.38);
    Frame(start + 0.39);  // hidden
    EXPECT_FALSE(S().blinkShown);
    EXPECT_DOUBLE_EQ(sound->masterGain, 1.0);
    Frame(start + 0.56);
    Frame(start + 0.57);  // visible
    EXPECT_EQ(sound->effects, (std::vector<int>{CGmPlay::EFFECT_READY, CGmPlay::EFFECT_READY,
                                                CGmPlay::EFFECT_LOOP}));
}

TEST_F(StageTest, TableWithoutThePlayerDoesNotBlink)
{
    ToMenu("bo");
    Play().highscoreText = "\n\nbob\n500";
    S().EnterHighscore();
    for (double t = 0.0; t < 1.0; t += 0.05)
        Frame(t);
    EXPECT_EQ(S().blinkCount, 0);
    EXPECT_FALSE(S().TableNamesPlayer());
    EXPECT_EQ(CGmStage::TableLines("one line").size(), 1u);
    EXPECT_EQ(CGmStage::TableLines("\n\nbob\n500").size(), 4u);
}

TEST_F(StageTest, GameWithAScoreEndsOnTheTable)
{
    double now = 0.0;
    StartAGameThatEnds(now, 40);
    double gain = 1.0;
    for (int f = 0; f < 400 && Play().phase == Phase::GameOver; ++f) {
        now += 0.01;
        Frame(now, f % 32 == 0 ? 1 : 0);  // the music goes on beating under the dissolve
        EXPECT_LE(sound->masterGain, gain + 1e-12) << "the sound fades out";
        gain = sound->masterGain;
        Key(KEY_ESCAPE);
        ASSERT_EQ(Play().state, StageState::Play) << "Escape does nothing in the dissolve";
    }
    ASSERT_EQ(Play().phase, Phase::Moving);
    ASSERT_TRUE(S().highscore.Busy());
    for (int f = 0; f < 2000 && Play().state != StageState::Highscore; ++f) {
        SDL_Delay(1);
        Frame(now, 1);
        EXPECT_EQ(sound->beats, 1) << "no beat while the table is on its way";
    }
    EXPECT_EQ(Play().state, StageState::Highscore);
    EXPECT_DOUBLE_EQ(sound->masterGain, 1.0);
}

TEST_F(StageTest, SilentServiceLeavesTheGameDrawingAndSounding)
{
    // A service that accepts connections and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TearDown();
    endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    SetUp();

    ToMenu();
    S().menuIndex = CGmStage::MENU_HIGHSCORE;
    Key(KEY_RETURN);
    ASSERT_TRUE(S().highscore.Busy());
    log.clear();
    for (int f = 1; f <= 20; ++f) {
        SDL_Delay(10);
        Frame(0.01 * f);
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "stream"), 20) << "every frame streamed";
    EXPECT_TRUE(S().highscore.Busy());
    EXPECT_EQ(Play().state, StageState::Menu);
    Key(KEY_RETURN);
    EXPECT_EQ(Play().state, StageState::Menu) << "the menu waits for the table";
    stage.reset();  // a running request is dropped with the stage
    kit::CloseSocket(listener);
}

}  // namespace
}  // namespace stagetest
