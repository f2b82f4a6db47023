#include "CGmStage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EmbeddedFile.h"
#include "GlState.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The colours of the drawing, RGBA.
const CVector4<float> kBlockColours[4] = {CVector4<float>(0.2f, 0.2f, 0.2f, 1.0f),
                                          CVector4<float>(1.0f, 0.7f, 0.0f, 1.0f),
                                          CVector4<float>(0.5f, 1.0f, 0.0f, 1.0f), gBlockColour3};
const CVector4<float> kEmptyColour(0.2f, 0.2f, 0.2f, 1.0f);
const CVector4<float> kFrameColour(0.4f, 0.4f, 0.4f, 1.0f);
const CVector4<float> kBackgroundColour(0.95f, 0.95f, 0.9f, 1.0f);

constexpr double kHighscoreKeyDelay = 1.0;  // seconds the table ignores keys other than Escape
constexpr double kLineReveal = 1.4 / 20;  // seconds per revealed table line
constexpr double kBlinkPeriod = 0.35;
constexpr double kCursorPeriod = 0.7;
constexpr double kVolumeShown = 1.0;  // seconds the new volume stays on screen

const EmbeddedFile* FontFile(const char* name)
{
    for (size_t k = 0; k < kFontFilesCount; ++k)
        if (std::string_view(name) == kFontFiles[k].name)
            return &kFontFiles[k];
    return nullptr;
}

const CVector4<float>& BlockColour(int color)
{
    return color >= 1 && color <= 3 ? kBlockColours[color] : kEmptyColour;
}

void Colour(const CVector4<float>& c, float alpha)
{
    glColor4f(c.x, c.y, c.z, alpha);
}
void Colour(const CVector4<float>& c)
{
    glColor4f(c.x, c.y, c.z, c.w);
}

float Clamp01(double v)
{
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

void Quad(const CVector4<float> (&v)[4])
{
    static const float tex[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(tex[k][0], tex[k][1]);
        glVertex3f(v[k].x, v[k].y, 0.0f);
    }
    glEnd();
}

using TextLine = CGmStage::TextLine;
const TextLine kManualLines[] = {
    {"Handling:", 4.5f},
    {" left right Arrows: move", 6.0f},
    {" Escape: abort", 7.0f},
    {"Game:", 9.5f},
    {" Try to make loops with", 11.0f},
    {" blocks of the same color.", 12.0f},
    {" The bigger the better!", 13.0f},
    {" If there are other colored", 14.0f},
    {" blocks inside a loop, they", 15.0f},
    {" will multiply your score.", 16.0f},
};
const TextLine kCreditLines[] = {
    {"VORNIK, 2026", 7.2f},
    {"made for a game competition", 8.2f},
    {"Thanks to:", 10.7f},
    {" the open source community", 12.2f},
    {" Lee Thomason for TinyXML", 13.2f},
    {" Lode Vandevenne for LodePNG", 14.2f},
    {" the DejaVu Sans font", 15.2f},
};

}  // namespace

CGmStage::CGmStage(CWnd& window_, std::unique_ptr<CGmSound> sound_, FrameClock& clock_)
    : window(window_),
      sound(sound_ ? std::move(sound_) : MakeSoundBank()),
      clock(clock_),
      play(*this)
{
    window.handler = this;
    const char* items[kMenuItems] = {"New Game", "Highscore", "Manual", "Credits", "Quit"};
    for (int i = 0; i < kMenuItems; ++i)
        menuItems[i] = items[i];
    settings = settingsFile.Load();
    // The last confirmed name waits in the prompt: Return takes it, Backspace edits it.
    play.playerName = settings.name;
    sound->SetVolume(settings.Gain());
}

CGmStage::~CGmStage()
{
    sound->ReleaseSounds();
    font.ForgetTexture();
    textures.DeleteAll();
}

bool CGmStage::OnInit()
{
    InitGlState();
    sound->Start();
    textures.UploadAll();
    clock.Restart();
    return true;
}

void CGmStage::OnResize()
{
    if (window.fullscreen)
        SetupProjection(window.screenWidth, window.screenHeight);
    else
        SetupProjection(window.width, window.height);
}

void CGmStage::OnRefresh()
{
    txtFont = window.font;
    textures.UploadAll();
}

bool CGmStage::OnExit()
{
    // The context is gone: the texture names died with it.
    textures.ForgetNames();
    txtFont = nullptr;
    return true;
}

void CGmStage::LoadResources()
{
    font.ForgetTexture();
    textures.DeleteAll();
    sound->ReleaseSounds();
    if (const EmbeddedFile* atlas = FontFile("atlas"))
        font.LoadAtlas(atlas->data, atlas->size, textures);
    sound->LoadSounds();
    clock.Restart();
    if (const EmbeddedFile* metrics = FontFile("metrics"))
        font.LoadMetrics(metrics->Text());
    // Building the board again also empties the trail ring, whose cells are gone.
    play.board.Build();
    textures.UploadAll();
    clock.Restart();
    loaded = true;
}

bool CGmStage::OnFrame()
{
    if (!loaded) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window.Swap();
        LoadResources();
    }

    sound->StreamAudio(*this);
    highscore.Poll();
    if (paused) {
        ShiftGameTimes(FrameTime() - pauseMark);
        pauseMark = FrameTime();
    }
    // Once the last effect has ended a paused game has nothing to feed or move.
    window.quiet = paused && !sound->EffectsSounding();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    DrawBackground();

    if (nameEntry && play.state == StageState::Menu) {
        DrawNamePrompt();
    } else {
        switch (play.state) {
        case StageState::Play: DrawPlay(); break;
        case StageState::Highscore: DrawHighscore(); break;
        case StageState::Menu: DrawMenu(); break;
        case StageState::Manual: DrawManual(); break;
        case StageState::Credits: DrawCredits(); break;
        }
    }

    DrawVolume();
    HoldPointer();
    clock.Advance();
    glGetError();
    glFlush();
    glFinish();
    return true;
}

// ---- Flow ------------------------------------------------------------------------------------

void CGmStage::StartGame()
{
    play.NewGame(StageState::Play);
    sound->QueueMusicRestart();
    readyStage = 0;
}

void CGmStage::BackToMenu()
{
    if (play.state == StageState::Manual)
        StopAllEffects();
    play.state = StageState::Menu;
    sound->SetMasterGain(1.0);
    play.ResetStateCounters();
    menuIndex = 0;
}

void CGmStage::SetState(StageState s)
{
    const StageState previous = play.state;
    play.state = s;
    switch (s) {
    case StageState::Play:
    case StageState::Manual:
        play.ResetBoardMarks();
        play.score = 0;
        play.color = 0;
        play.phase = Phase::Moving;
        play.NewTrail();
        sound->QueueMusicRestart();
        play.lastBeatTime = ClockTime();
        break;
    case StageState::Highscore:
        play.ResetBoardMarks();
        sound->SetMasterGain(1.0);
        break;
    case StageState::Menu:
        if (previous == StageState::Manual)
            StopAllEffects();
        sound->SetMasterGain(1.0);
        break;
    case StageState::Credits: break;
    }
    play.ResetStateCounters();
}

void CGmStage::OnGameEnd(bool submit)
{
    if (submit)
        RequestHighscores(true);
    else
        sound->QueueMusicRestart();  // the play state began the new game itself
}

// The request runs on a worker thread; the frame polls it, so drawing and sound go on.
void CGmStage::RequestHighscores(bool submit)
{
    highscore.StartRequest(*this, submit);
}

void CGmStage::OnHighscoreShown()
{
    play.phaseTime = FrameTime();
    play.state = StageState::Highscore;
    play.ResetBoardMarks();
    sound->SetMasterGain(1.0);
    play.ResetStateCounters();
}

bool CGmStage::CanPause() const
{
    return play.state == StageState::Play && play.phase != Phase::GameOver && !highscore.Busy();
}

void CGmStage::Pause()
{
    if (paused || !CanPause())
        return;
    paused = true;
    pauseMark = FrameTime();
    steered = false;
}

void CGmStage::Resume()
{
    if (!paused)
        return;
    // Up to now, not to the last frame: paused frames are far apart, and the beat's timing
    // must not count that gap.
    ShiftGameTimes(ClockTime() - pauseMark);
    paused = false;
    window.quiet = false;
}

void CGmStage::OnFocus(bool focused)
{
    if (!focused)
        Pause();
}

void CGmStage::ShiftGameTimes(double dt)
{
    if (dt == 0.0)
        return;
    play.stateTime += dt;
    play.lastBeatTime += dt;
    play.phaseTime += dt;
    play.dissolveTime += dt;
    for (auto& cell : play.board.cells)
        cell->animStart += dt;
}

void CGmStage::ChangeVolume(KeyCode key)
{
    if (key == KEY_M) {
        settings.mute = !settings.mute;
    } else {
        // A step is heard: it ends a mute.
        settings.mute = false;
        settings.StepVolume(key == KEY_PLUS ? 1 : -1);
    }
    sound->SetVolume(settings.Gain());
    volumeShownAt = FrameTime();
    SaveSettings();
}

void CGmStage::SaveSettings()
{
    settingsFile.Save(settings);
}

void CGmStage::MenuMove(int step)
{
    menuIndex = (menuIndex + step) % kMenuItems;
    PlayEffect(CGmPlay::EFFECT_BEAT);
}

void CGmStage::Steer(int d)
{
    if (play.state == StageState::Play) {
        if (!steered) {
            PlayEffect(CGmPlay::EFFECT_STEER);
            play.direction = d;
            steered = true;
        }
    } else if (play.state == StageState::Menu && !nameEntry) {
        MenuMove(d == CGmPlay::DIR_SW ? kMenuItems - 1 : 1);
    }
}

void CGmStage::RunMenuEntry()
{
    switch (menuIndex) {
    case MENU_NEW_GAME: StartGame(); break;
    case MENU_HIGHSCORE: RequestHighscores(false); break;
    case MENU_MANUAL:
        play.NewGame(StageState::Manual);
        sound->QueueMusicRestart();
        break;
    case MENU_CREDITS:
        play.state = StageState::Credits;
        play.ResetStateCounters();
        break;
    case MENU_QUIT: window.Close(); break;
    }
}

void CGmStage::OnKeyDown(KeyCode key)
{
    // While the table is on its way the game waits for it; only a screenshot can be taken.
    if (highscore.Busy() && key != KEY_F2)
        return;
    const bool menu = play.state == StageState::Menu;
    // The volume keys act on every screen but the name prompt, where they are characters; they
    // are no game keys, so they neither resume a pause nor leave a screen.
    if ((key == KEY_M || key == KEY_MINUS || key == KEY_PLUS) && !(menu && nameEntry)) {
        ChangeVolume(key);
        return;
    }
    if (paused) {
        // The key that ends a pause does nothing else; a modifier alone (as in a window
        // manager's shortcut) does not end it.
        if (key == KEY_F2)
            Screenshot();
        else if (key != KEY_SHIFT && key != KEY_CONTROL && key != KEY_ALT && key != KEY_CAPS_LOCK &&
                 key != KEY_NUM_LOCK)
            Resume();
        return;
    }
    if (key == KEY_P && CanPause()) {
        Pause();
        return;
    }
    switch (key) {
    case KEY_LEFT:
    case KEY_A: Steer(CGmPlay::DIR_SW); break;
    case KEY_RIGHT:
    case KEY_D: Steer(CGmPlay::DIR_SE); break;
    case KEY_DOWN:
    case KEY_S:
        if (menu && !nameEntry)
            MenuMove(1);
        break;
    case KEY_UP:
    case KEY_W:
        if (menu && !nameEntry)
            MenuMove(kMenuItems - 1);
        break;
    case KEY_ESCAPE:
        if ((play.state == StageState::Play || play.state == StageState::Highscore) &&
            play.phase != Phase::GameOver)
            BackToMenu();
        break;
    case KEY_RETURN:
        if (menu && nameEntry) {
            if (!play.playerName.empty()) {
                PlayEffect(CGmPlay::EFFECT_LOOP);
                nameEntry = false;
                settings.name = play.playerName;
                SaveSettings();
            }
        } else if (menu) {
            const int entry = menuIndex;
            RunMenuEntry();
            // These entries open a screen that the same key must not leave again.
            if (entry == MENU_HIGHSCORE || entry == MENU_MANUAL || entry == MENU_CREDITS)
                return;
        }
        break;
    case KEY_F2: Screenshot(); break;
    case KEY_F9: LoadResources(); break;
    default: break;
    }

    switch (play.state) {
    case StageState::Highscore:
        if (ClockTime() - play.stateTime > kHighscoreKeyDelay) {
            SetState(play.score != 0 ? StageState::Play : StageState::Menu);
            menuIndex = 0;
            if (play.state == StageState::Play)
                readyStage = 0;
        }
        break;
    case StageState::Manual:
    case StageState::Credits: BackToMenu(); break;
    default: break;
    }
}

void CGmStage::OnKeyUp(KeyCode key)
{
    if (key == KEY_LEFT || key == KEY_RIGHT || key == KEY_A || key == KEY_D)
        steered = false;
}

void CGmStage::OnChar(char c)
{
    if (play.state != StageState::Menu || !nameEntry)
        return;
    const int code = static_cast<unsigned char>(c);
    if (code == '\b') {
        PlayEffect(CGmPlay::EFFECT_BEAT);
        if (!play.playerName.empty())
            play.playerName.pop_back();
    } else if (code > 32 && code < 127 && play.playerName.size() < kMaxNameChars) {
        // The printable ASCII characters: the font has glyphs for them and the service takes
        // them. Space and control characters are refused.
        play.playerName += static_cast<char>(code);
        PlayEffect(CGmPlay::EFFECT_BEAT);
    }
}

void CGmStage::OnMouseButton(int button, int state)
{
    // A press captures the mouse and a release releases it.
    if (button > CWnd::BUTTON_RIGHT)
        return;
    if (paused && state != 0) {
        Resume();  // and nothing else: no steer, no capture
        return;
    }
    if (state != 0)
        window.Capture();
    else
        window.Release();
    if (button == CWnd::BUTTON_MIDDLE)
        return;
    if (state != 0)
        Steer(button == CWnd::BUTTON_LEFT ? CGmPlay::DIR_SW : CGmPlay::DIR_SE);
    else
        steered = false;
}

void CGmStage::HoldPointer()
{
    if (window.buttonState[CWnd::BUTTON_RIGHT] == 0) {
        pointerHeld = false;
        return;
    }
    if (!pointerHeld) {
        window.GetPointerPos(holdX, holdY);
        pointerHeld = true;
    }
    if (window.IsForeground() && !window.keyState[KEY_CONTROL])
        window.SetPointerPos(holdX, holdY);
}

void CGmStage::Screenshot()
{
    screenshot.Grab();
    screenshot.Save();
}

std::vector<std::string> CGmStage::TableLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool CGmStage::TableNamesPlayer() const
{
    return play.highscoreText.find('\n' + play.playerName + '\n') != std::string::npos;
}

// The start banners with the fade-in, and the game-over fade with its banner.
void CGmStage::BannersAndGain(std::string& banner, float& strength)
{
    banner.clear();
    strength = 0.0f;
    if (play.beatsInState < CGmPlay::kFirstMoveBeat) {
        const double t = std::max(0.0, ClockTime() - play.stateTime);
        longestBeat = std::max(longestBeat, play.beatInterval);
        const double T = 3.0 * longestBeat;
        sound->SetMasterGain(std::min(1.5 * t, 1.0));
        if (play.beatsInState < CGmPlay::kGoBeat) {
            banner = "Ready?";
            strength = 1.0f;
            if (readyStage == 0) {
                PlayEffect(CGmPlay::EFFECT_READY);
                readyStage = 1;
            }
        } else {
            if (readyStage == 1) {
                PlayEffect(CGmPlay::EFFECT_GO);
                readyStage = 2;
            }
            banner = "Go!";
            // Before any beat interval is known the banner stands at full strength.
            strength = T > 0.0 ? Clamp01(2.0 - 3.0 * (t - T) / T) : 1.0f;
        }
    } else {
        readyStage = 0;
    }

    if (play.phase == Phase::GameOver) {
        const double p = play.gameOverProgress;
        sound->SetMasterGain(std::max(0.0, std::cos(p * kPi / 2)));
        if (p > 0.3) {
            const double a = std::clamp((p - 0.3) * 0.7 * 6, 0.0, 1.0);
            strength = static_cast<float>(std::sin(a * kPi / 2));
            if (play.score != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "%s _ %d\n", play.playerName.c_str(), play.score);
                banner = text;
            } else {
                banner = "Game Over";
            }
        }
    }
}

void CGmStage::HighscoreFlow(int& shownLines, bool& veryGood, float& veryGoodStrength)
{
    double t = ClockTime() - play.stateTime;
    if (t < 0.0) {
        play.stateTime = ClockTime();
        t = 0.0;
    }
    const int n = static_cast<int>(std::floor(t / 1.4 * 20));
    const int count = static_cast<int>(TableLines(play.highscoreText).size());
    if (n < count && n != linesAnnounced) {
        PlayEffect(CGmPlay::EFFECT_FILL);
        linesAnnounced = n;
    }
    shownLines = std::min(n + 1, count);
    veryGood = false;
    veryGoodStrength = 0.0f;

    if (shownLines < count || !TableNamesPlayer()) {
        blinkCount = 0;
        sound->SetMasterGain(1.0);
        return;
    }
    const double now = FrameTime();
    if (blinkCount == 0) {
        blinkCount = 1;
        blinkStart = now;
    }
    const double tb = now - blinkStart;
    veryGood = std::fmod(tb, kBlinkPeriod) >= kBlinkPeriod / 2;
    veryGoodStrength = static_cast<float>(std::min(tb / 2, 1.0));
    sound->SetMasterGain(veryGood ? 0.35 * std::min(tb / 2, 1.0) : 1.0);
    if (veryGood != blinkShown) {
        blinkShown = veryGood;
        ++blinkCount;
        PlayEffect(blinkCount % 3 == 1 ? CGmPlay::EFFECT_LOOP : CGmPlay::EFFECT_READY);
    }
}

// ---- Drawing ---------------------------------------------------------------------------------

void CGmStage::DrawBackground()
{
    Colour(kFrameColour);
    DrawFrame(0.0f, 0.0f, 376.0f, 798.0f, 2.0f, 2.0f);
}

void CGmStage::DrawCell(CGmCell& cell, bool basePass)
{
    const auto& v = play.board.vertices;
    const CVector4<float> S = v[cell.south], E = v[cell.east], N = v[cell.north], W = v[cell.west];
    const double now = FrameTime();
    glDisable(GL_TEXTURE_2D);

    if (cell.color != 0 && cell.fixed == CGmCell::kLeaving) {
        const double t = cell.RemovalProgress(now);
        const float f = static_cast<float>(0.5 + 0.5 * std::cos(kPi * t));
        const CVector4<float>& block = BlockColour(cell.color);
        if (basePass) {
            const CVector4<float> c = block * f + kEmptyColour * (1.0f - f);
            Colour(c, 1.0f);
            Quad({S, E, N, W});
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            Colour(block, f);
            const float s = static_cast<float>(1.0 + 7.0 * t);
            const float theta = static_cast<float>(12.0 * (now - cell.animStart) * cell.spin);
            const CVector4<float>& m = cell.center;
            auto flown = [&](const CVector4<float>& p) { return m + ((p - m) * s).RotateZ(theta); };
            Quad({flown(S), flown(E), flown(N), flown(W)});
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        return;
    }

    if (cell.sliding) {
        if (basePass) {
            Colour(kEmptyColour);
            Quad({S, E, N, W});
            return;
        }
        const double p = cell.SlideProgress(now);
        const float e = Clamp01((std::sin(kPi * p - kPi / 2) + 1.0) / 2.0);
        Colour(BlockColour(cell.slideColor));
        switch (cell.slideSide) {
        case CGmCell::SLIDE_IN_FROM_NE: Quad({E + (S - E) * e, E, N, N + (S - E) * e}); break;
        case CGmCell::SLIDE_IN_FROM_NW: Quad({W + (S - W) * e, N + (S - W) * e, N, W}); break;
        case CGmCell::SLIDE_OUT_ONTO_SW:
            Quad({S, S + (E - S) * (1.0f - e), W + (E - S) * (1.0f - e), W});
            break;
        case CGmCell::SLIDE_OUT_ONTO_SE:
            Quad({S, E, E + (W - S) * (1.0f - e), S + (W - S) * (1.0f - e)});
            break;
        default: break;
        }
        return;
    }

    if (basePass) {
        Colour(BlockColour(cell.color));
        Quad({S, E, N, W});
    }
}

void CGmStage::Strength(float a)
{
    glColor4f(1.0f, 1.0f, 1.0f, a);
}

void CGmStage::PrintAt(const char* text, float x, float y, int align)
{
    font.align = align;
    font.pos = CVector4<float>(x, y, 0.0f);
    font.Print(text);
    font.align = 0;
}

void CGmStage::PrintCentred(const char* text, float x, float y)
{
    PrintAt(text, x - font.Width(text) / font.unitX / 2, y);
}

void CGmStage::DrawBanner(const char* text, float a)
{
    const CVector4<float> corner = font.TransformPoint(1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.7f * a);
    DrawRect(0.0f, 0.0f, corner.x, corner.y);
    if (text[0] != '\0') {
        glColor4f(1.0f, 1.0f, 1.0f, 0.75f * a);
        DrawRect(0.0f, 0.47f * corner.y, corner.x, 0.53f * corner.y);
    }
    glEnable(GL_TEXTURE_2D);
    Strength(a);
    PrintCentred(text, 0.5f, 0.5f - L() / 2);
}

void CGmStage::DrawPlay()
{
    for (auto& cell : play.board.cells)
        DrawCell(*cell, true);
    for (auto& cell : play.board.cells)
        DrawCell(*cell, false);
    if (!highscore.Busy() && !paused)
        play.Update();

    std::string banner;
    float strength = 0.0f;
    if (paused) {
        // The gain stays where the game left it.
        banner = "paused";
        strength = 1.0f;
    } else {
        BannersAndGain(banner, strength);
    }

    font.Begin();
    char text[64];
    std::snprintf(text, sizeof text, "score %d", play.score);
    PrintAt(text, 0.07f, 0.01f);
    PrintAt(play.playerName.c_str(), 0.93f, 0.01f, 1);

    if (play.phase == Phase::Scored) {
        const double dt = FrameTime() - play.phaseTime;
        // Past half a second the cosine would rise again: the popup stays gone.
        if (dt < 0.5) {
            if (play.loopOthers != 0)
                std::snprintf(text, sizeof text, "%d + %d", play.loopBlocks / 3,
                              play.loopOthers / 3);
            else
                std::snprintf(text, sizeof text, "+ %d", play.loopBlocks / 3);
            const float w =
                static_cast<float>(window.fullscreen ? window.screenWidth : window.width);
            const float h =
                static_cast<float>(window.fullscreen ? window.screenHeight : window.height);
            Strength(static_cast<float>(std::cos(kPi * dt)));
            PrintCentred(text, play.popupPos.x / w, play.popupPos.y / h - L() / 2);
        }
    }

    if (play.phase == Phase::GameOver && play.score != 0 && play.gameOverProgress > 0.3f) {
        BeginOverlay();
        glDisable(GL_TEXTURE_2D);
        Colour(kBackgroundColour, strength);
        DrawRect(-1.0f, -1.0f, 1.0f, 1.0f);
        EndOverlay();
    }
    if (!banner.empty())
        DrawBanner(banner.c_str(), strength);
    font.End();
}

void CGmStage::DrawVolume()
{
    const double dt = FrameTime() - volumeShownAt;
    if (volumeShownAt < 0.0 || dt < 0.0 || dt >= kVolumeShown)
        return;
    char text[32];
    if (settings.mute)
        std::snprintf(text, sizeof text, "muted");
    else
        std::snprintf(text, sizeof text, "volume %d%%", settings.volume);
    font.Begin();
    Strength(1.0f);
    // Above every screen's title; in play over the top row of cells, for a second.
    PrintCentred(text, 0.5f, VolumeLineY());
    font.End();
}

void CGmStage::DrawNamePrompt()
{
    font.Begin();
    PrintAt("your name:", 0.1f, 0.5f);
    PrintAt(play.playerName.c_str(), 0.1f, 0.5f - H1());
    if (std::fmod(FrameTime(), kCursorPeriod) >= kCursorPeriod / 2)
        PrintAt("_", 0.1f + font.Width(play.playerName.c_str()) / font.unitX, 0.5f - H1());
    font.End();
}

void CGmStage::DrawMenu()
{
    font.Begin();
    PrintAt("VORNIK", 0.9f, 0.9f, 1);
    font.scale = CVector4<float>(0.7f, 0.7f, 1.0f);
    font.origin = CVector4<float>(0.0f, 0.0f, 0.0f);
    const float l = L();
    for (int i = 0; i < kMenuItems; ++i) {
        const float y = 0.5f - static_cast<float>(i) * l;
        PrintAt(menuItems[i].c_str(), 0.1f, y);
        if (i != menuIndex)
            continue;
        PrintAt(menuItems[i].c_str(), 0.1f, y);
        const float px = 0.7f * font.unitX * (0.1f - 0.05f);
        const float py = 0.7f * font.unitY * y;
        glDisable(GL_TEXTURE_2D);
        Colour(kEmptyColour);
        DrawRect(px, py + 0.25f * l, px + 0.01f, py + 0.75f * l);
        glEnable(GL_TEXTURE_2D);
        Strength(1.0f);
    }
    font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    font.End();
}

void CGmStage::DrawHighscore()
{
    int shown = 0;
    bool veryGood = false;
    float veryGoodStrength = 0.0f;
    HighscoreFlow(shown, veryGood, veryGoodStrength);

    font.Begin();
    const float h1 = H1();
    PrintCentred("VORNIK HIGHSCORE", 0.5f, 1.0f - 2.0f * h1);
    float y = 1.0f - 4.2f * h1;
    const std::vector<std::string> lines = TableLines(play.highscoreText);
    for (int i = 0; i < shown; ++i) {
        PrintAt(lines[i].c_str(), i % 2 == 0 ? 0.17f : 0.4625f, y);
        if (i % 2 == 1)
            y -= h1;
    }
    if (veryGood) {
        // A table of odd length leaves its last row open: the line goes below it.
        if (shown % 2 == 1)
            y -= h1;
        Strength(veryGoodStrength);
        PrintCentred("Very good!", 0.5f, y - h1 / 2);
    }
    font.End();
}

// A heading at the top right and lines of text at 0.7 of the font's size: the manual and the
// credits.
void CGmStage::DrawTextPage(const char* heading, std::span<const TextLine> lines)
{
    font.Begin();
    PrintAt(heading, 0.9f, 0.9f, 1);
    font.scale = CVector4<float>(0.7f, 0.7f, 1.0f);
    font.origin = CVector4<float>(0.0f, 0.0f, 0.0f);
    const float h1 = H1();
    for (const TextLine& line : lines)
        PrintAt(line.text, 0.1f, 1.0f - line.rows * h1);
    font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    font.End();
}

void CGmStage::DrawManual()
{
    DrawTextPage("Manual", kManualLines);
}

void CGmStage::DrawCredits()
{
    DrawTextPage("Credits", kCreditLines);
}
