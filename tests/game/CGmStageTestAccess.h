// The stage's private parts that the tests read and set, by reference.
#pragma once

#include "CGmStage.h"

struct CGmStageTestAccess {
    explicit CGmStageTestAccess(CGmStage& s)
        : stage(s),
          window(s.window),
          font(s.font),
          play(s.play),
          highscore(s.highscore),
          screenshot(s.screenshot),
          settings(s.settings),
          settingsFile(s.settingsFile),
          menuIndex(s.menuIndex),
          nameEntry(s.nameEntry),
          readyStage(s.readyStage),
          longestBeat(s.longestBeat),
          blinkCount(s.blinkCount),
          blinkShown(s.blinkShown),
          linesAnnounced(s.linesAnnounced)
    {
    }

    bool Paused() const { return stage.Paused(); }
    // The time the play state reads.
    double GameFrameTime() const { return stage.gameClock.FrameTime(); }
    float VolumeLineY() const { return stage.VolumeLineY(); }
    static constexpr float kVolumeScale = CGmStage::kVolumeScale;
    bool TableNamesPlayer() const { return stage.TableNamesPlayer(); }
    // The table as the answer to a request brings it: the play state's text, shown.
    void EnterHighscore() { stage.EnterHighscore(); }
    void StopAllEffects() { stage.sound->StopAllEffects(); }
    // An answer of the service, taken as the frame's poll takes it.
    void TakeAnswer(const CHighscoreClient::CAnswer& answer) { stage.TakeAnswer(answer); }
    const std::string& TableNote() const { return stage.tableNote; }
    const std::string& TableRank() const { return stage.tableRank; }

    CGmStage& stage;
    CWnd& window;
    CGLTexFont& font;
    CGmPlay& play;
    CHighscoreClient& highscore;
    CGScreenshot& screenshot;
    CSettings& settings;
    CSettingsFile& settingsFile;
    int& menuIndex;
    bool& nameEntry;
    int& readyStage;
    double& longestBeat;
    int& blinkCount;
    bool& blinkShown;
    int& linesAnnounced;
};
