// The stage: the window's only handler. It owns the play state, the fonts and textures, the
// sound and the screenshot writer, runs the screens (name prompt, menu, play, highscore table,
// manual, credits) and turns keys, characters and mouse buttons into the game's actions.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CGLTexFont.h"
#include "CGScreenshot.h"
#include "CGTex2.h"
#include "CGmPlay.h"
#include "CGmSound.h"
#include "CHighscoreClient.h"
#include "CSettingsFile.h"
#include "CWnd.h"
#include "Startup.h"

class CGLTxtFont;

class CGm : public CWnd::CHandler {};

class CGmStage : public CGm,
                 public CGmPlay::CHandler,
                 public CGmSound::CHandler,
                 public CHighscoreClient::CHandler {
public:
    // A line of the manual or the credits: y = 1 - rows * H1.
    struct TextLine {
        const char* text;
        float rows;
    };

    static constexpr int kMenuItems = 5;
    enum MenuEntry {
        MENU_NEW_GAME = 0,
        MENU_HIGHSCORE,
        MENU_MANUAL,
        MENU_CREDITS,
        MENU_QUIT
    };
    static constexpr std::size_t kMaxNameChars = 8;

    // Without a sound the stage makes the sound bank; the clock is the process's frame clock.
    explicit CGmStage(CWnd& window, std::unique_ptr<CGmSound> sound = nullptr,
                      FrameClock& clock = gClock);
    ~CGmStage() override;

    // CWnd::CHandler
    bool OnInit() override;
    void OnRefresh() override;
    bool OnExit() override;
    bool OnFrame() override;
    void OnKeyUp(KeyCode key) override;
    void OnKeyDown(KeyCode key) override;
    void OnChar(char c) override;
    void OnMouseButton(int button, int state) override;
    void OnResize() override;
    void OnSpare() override {}
    void OnPointerHidden(bool) override {}
    void OnFocus(bool focused) override;

    // CGmPlay::CHandler
    double FrameTime() override { return clock.frameTime; }
    double ClockTime() override { return clock.Seconds(); }
    void PlayEffect(int effect) override { sound->PlayEffect(effect); }
    void OnGameEnd(bool submit) override;

    // CGmSound::CHandler
    // The music holds still while a finished game waits for its table.
    // A paused game holds it too.
    bool MusicRuns() override
    {
        return play.state == StageState::Play && !highscore.Busy() && !paused;
    }
    bool OnBeat() override { return play.Step(play.direction); }
    int RandomState() override { return play.rng; }

    // CHighscoreClient::CHandler
    const std::string& PlayerName() const override { return play.playerName; }
    int Score() const override { return play.score; }
    std::string& HighscoreText() override { return play.highscoreText; }
    void OnHighscoreShown() override;

    void AddTexture(std::unique_ptr<CGTex2> texture) { textures.AddTexture(std::move(texture)); }
    // The first frame's loading; F9 runs it again.
    void LoadResources();
    void Screenshot();
    void SetState(StageState s);
    void StopAllEffects() { sound->StopAllEffects(); }
    // Submits (or only fetches) and shows the table; the one place that talks to the service.
    void RequestHighscores(bool submit);

    // The lines of the table text, cut at line feeds.
    static std::vector<std::string> TableLines(const std::string& text);
    // The table names the player: a line feed, the name and a line feed in a row.
    bool TableNamesPlayer() const;

    // Pause: only in Play and not during the game-over dissolve. While paused no beat comes,
    // the game's time stands still and the effects already playing finish.
    bool CanPause() const;
    void Pause();
    void Resume();
    // The player's volume and mute: applied to the sound, shown for a second, saved.
    void ChangeVolume(KeyCode key);
    void SaveSettings();
    float VolumeLineY() const { return 1.0f - 1.2f * font.LineHeight(); }

    CWnd& window;
    std::unique_ptr<CGmSound> sound;
    FrameClock& clock;
    CGLTxtFont* txtFont = nullptr;  // the window's
    CGTexList textures;
    CGLTexFont font;
    CGScreenshot screenshot;
    CHighscoreClient highscore;
    CGmPlay play;
    bool loaded = false;

    // Flow
    std::string menuItems[kMenuItems];
    int menuIndex = 0;
    bool steered = false;
    bool nameEntry = true;
    int readyStage = 0;
    double longestBeat = 0.0;  // the largest beatInterval seen in the start banners' frames
    int blinkCount = 0;
    double blinkStart = 0.0;
    bool blinkShown = false;  // the last visibility of "Very good!" that was announced
    int linesAnnounced = 0;
    bool pointerHeld = false;
    int holdX = 0;
    int holdY = 0;
    bool paused = false;
    double pauseMark = 0.0;  // the frame time up to which the game's clocks were held back
    double volumeShownAt = -1.0;  // the frame time of the last volume change; < 0: none yet

    // Settings: read at construction from CSettings::DefaultPath(), saved on every change.
    CSettingsFile settingsFile{CSettings::DefaultPath()};
    CSettings settings;

private:
    void StartGame();
    void BackToMenu();
    void Steer(int d);
    void MenuMove(int step);
    void RunMenuEntry();
    void BannersAndGain(std::string& banner, float& strength);
    void HighscoreFlow(int& shownLines, bool& veryGood, float& veryGoodStrength);
    void HoldPointer();
    // Moves every time stamp of the play state by dt: a pause leaves no gap in the game.
    void ShiftGameTimes(double dt);

    // Drawing
    void DrawBackground();
    void DrawCell(CGmCell& cell, bool basePass);
    void DrawPlay();
    void DrawBanner(const char* text, float a);
    void DrawNamePrompt();
    void DrawMenu();
    void DrawHighscore();
    void DrawManual();
    void DrawCredits();
    void DrawTextPage(const char* heading, std::span<const TextLine> lines);
    void DrawVolume();
    void PrintAt(const char* text, float x, float y, int align = 0);
    void PrintCentred(const char* text, float x, float y);
    void Strength(float a);
    float L() const { return font.LineHeight(); }
    float H1() const { return 1.25f * font.LineHeight(); }
};
