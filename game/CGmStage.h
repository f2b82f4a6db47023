// The stage: the window's only handler. It owns the play state, the fonts and textures, the
// sound and the screenshot writer, runs the screens (name prompt, menu, play, highscore table,
// manual, credits) and turns keys, characters and mouse buttons into the game's actions.
//
// A frame is two halves: Update changes the world from time, sound and the service's answer;
// Draw reads it and changes nothing. Its parts live in files named for them: CGmStage.cpp (the
// frame and the window's events), CGmStageFlow.cpp (states, keys, menu, the entering of each
// state), CGmStageComfort.cpp (pause, volume, settings) and CGmStageDraw.cpp (the screens).
#pragma once

#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BoardColours.h"
#include "CGLTexFont.h"
#include "CGScreenshot.h"
#include "CGTex2.h"
#include "CGmGameClock.h"
#include "CGmPlay.h"
#include "CGmRecorder.h"
#include "CGmSound.h"
#include "CHighscoreClient.h"
#include "CSettingsFile.h"
#include "CWnd.h"
#include "Startup.h"

class CGLTxtFont;

class CGm : public CWnd::CHandler {};

class CGmStage : public CGm, private CGmPlay::CHandler, private CGmSound::CHandler {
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

    void AddTexture(std::unique_ptr<CGTex2> texture) { textures.AddTexture(std::move(texture)); }

    // What the name prompt says of a character it did not take, for a moment.
    static constexpr const char* kNameHintRefused = "letters, digits and marks only, no space";
    static constexpr const char* kNameHintFull = "8 characters at most";

    // The lines of the table text, cut at line feeds.
    static std::vector<std::string> TableLines(const std::string& text);

    // The game is paused: its clock stands, no beat comes, the effects playing finish.
    bool Paused() const { return gameClock.Held(); }

private:
    friend struct CGmStageTestAccess;

    // CGmPlay::CHandler: the game's clock, which stands while the game is paused.
    double FrameTime() override { return gameClock.FrameTime(); }
    double ClockTime() override { return gameClock.Seconds(); }
    void PlayEffect(int effect) override { sound->PlayEffect(effect); }
    void OnGameEnd(bool submit) override;

    // CGmSound::CHandler
    // The music holds still while a finished game waits for its table.
    // A paused game holds it too.
    bool MusicRuns() override
    {
        return play.state == StageState::Play && !highscore.Busy() && !Paused();
    }
    bool OnBeat() override
    {
        recorder.Beat(sound->MusicSamples(), play.direction);
        return play.Step(play.direction);
    }
    int RandomState() override { return play.rng; }
    void OnMusicRestart() override { recorder.Restart(sound->MusicSamples()); }

    // The frame's halves, in this order.
    void Update();
    void Draw() const;
    // The first frame's loading.
    void LoadResources();
    void Reload();
    void LoadFontAndSounds(bool again);
    void Screenshot();

    // ---- Flow (CGmStageFlow.cpp) ----
    // Each state is entered here and nowhere else.
    void EnterMenu();
    void EnterPlay();
    void EnterManual();
    void EnterCredits();
    void EnterHighscore();
    // Submits (or only fetches) the table, with the game's record when it has one; the answer
    // arrives through the frame's update.
    void RequestTable(bool submit, std::vector<uint8_t> record = {});
    void TakeAnswer(const CHighscoreClient::CAnswer& answer);
    void Steer(int d);
    void MenuMove(int step);
    void RunMenuEntry();
    void LeaveTable();
    // The per-frame parts of the update that belong to a screen.
    void UpdatePlay();
    void UpdateBanners();
    void UpdateTable();
    void HoldPointer();
    // The table names the player: a line feed, the name and a line feed in a row.
    bool TableNamesPlayer() const;
    // The text that stands in the table's place when the reply was no table.
    static const char* ReplyMessage(EServiceReply reply);
    static std::string TableNote(const CHighscoreClient::CAnswer& answer);

    // ---- Player comfort (CGmStageComfort.cpp) ----
    // Pause: only in Play and not during the game-over dissolve.
    bool CanPause() const;
    void Pause();
    void Resume();
    // The player's volume and mute: applied to the sound, shown for a second, saved.
    void ChangeVolume(KeyCode key);
    void ApplyVolumes();
    void SaveSettings();
    // Small, below the board and just above the score line, where it covers no cell.
    static constexpr float kVolumeScale = 0.7f;
    float VolumeLineY() const { return 0.01f + 1.02f * font.LineHeight(); }
    // The keys that change a volume: the whole mix, the music, the effects.
    static bool IsVolumeKey(KeyCode key);

    // ---- Drawing (CGmStageDraw.cpp) ----
    void DrawBackground() const;
    void DrawCell(const CGmCell& cell, bool basePass) const;
    void DrawCellOutlines() const;
    EBoardColours Look() const
    {
        return settings.colourBlind ? EBoardColours::kColourBlind : EBoardColours::kStandard;
    }
    // C on the menu: the board's look for colour-blind players, or the standard one.
    void ToggleBoardLook();
    void ShowNameHint(const char* hint);
    void DrawPlay() const;
    void DrawBanner(const char* text, float a) const;
    void DrawNamePrompt() const;
    void DrawMenu() const;
    void DrawHighscore() const;
    void DrawTextPage(const char* heading, std::span<const TextLine> lines) const;
    // Where the table's names and scores start, as fractions of the width: the usual columns,
    // moved apart and then to the left as far as the widest name and score of the table need.
    struct TableColumns {
        float name, score;
    };
    TableColumns ColumnsFor(const std::vector<std::string>& lines) const;
    void DrawVolume() const;
    void PrintAt(const char* text, float x, float y, int align = 0) const;
    void PrintCentred(const char* text, float x, float y) const;
    void Strength(float a) const;
    float L() const { return font.LineHeight(); }
    float H1() const { return 1.25f * font.LineHeight(); }
    // The stage's own displays (the cursor, the volume line, the table's blink) run on the frame
    // clock, paused or not.
    double Now() const { return clock.frameTime; }

    CWnd& window;
    std::unique_ptr<CGmSound> sound;
    FrameClock& clock;
    CGmGameClock gameClock;
    // The window's bitmap font. No screen draws it, every text is the texture font's; the stage
    // keeps the pointer the window hands it, as the window keeps the font and its warning.
    CGLTxtFont* txtFont = nullptr;
    CGTexList textures;
    // The texture font's atlas, decoded while the window comes up, for the first load.
    std::future<CGLTexFont::CDecodedAtlas> atlasAhead;
    // Drawing moves the font's pen (position, alignment, scale); the pen is no part of the game.
    mutable CGLTexFont font;
    CGScreenshot screenshot;
    CHighscoreClient highscore;
    // The play state's handler: the stage, behind the recorder that writes each game's record.
    CGmRecorder recorder{static_cast<CGmPlay::CHandler&>(*this)};
    CGmPlay play;
    bool loaded = false;
    bool windowMade = false;  // OnInit has run once
    bool heldForWindow = false;  // the game clock stands because the window was destroyed

    // Flow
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
    double volumeShownAt = -1.0;  // the frame time of the last volume change; < 0: none yet
    KeyCode volumeKey = KEY_NONE;  // the key of that change: which volume is shown
    const char* nameHint = nullptr;  // said below the name for a moment; null: nothing
    double nameHintAt = -1.0;

    // What the update leaves for the draw.
    std::vector<CGmCell> shownCells;  // the board as it stood before the frame's game update
    std::string banner;
    float bannerStrength = 0.0f;
    int shownLines = 0;
    // The table's own words: whether the service's last reply was a table, and one line below
    // it on a score kept for later or sent late (empty: nothing to say).
    EServiceReply tableReply = EServiceReply::kTable;
    std::string tableNote;
    // The player's own place below the entries, when the score is not among them (empty: none).
    std::string tableRank;
    bool veryGood = false;
    float veryGoodStrength = 0.0f;

    // Settings: read at construction from CSettings::DefaultPath(), saved on every change.
    CSettingsFile settingsFile{CSettings::DefaultPath()};
    CSettings settings;
};
