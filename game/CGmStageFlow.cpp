// The stage's flow: the states and the entering of each, the keys, the menu, the name prompt,
// and the per-frame update of the play and table screens.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CGmStage.h"
#include "PlayerName.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHighscoreKeyDelay = 1.0;  // seconds the table ignores keys other than Escape
constexpr double kBlinkPeriod = 0.35;

float Clamp01(double v)
{
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// A key that only toggles or sets something (or takes a picture) acts once per press; a held
// key's repeats move the menu, and nothing else.
bool RepeatMoves(KeyCode key)
{
    return key == KEY_DOWN || key == KEY_S || key == KEY_UP || key == KEY_W;
}

}  // namespace

// ---- Entering the states ---------------------------------------------------------------------

void CGmStage::EnterMenu()
{
    recorder.Abandon();
    if (play.state == StageState::Manual)
        sound->StopAllEffects();
    play.state = StageState::Menu;
    sound->SetMasterGain(1.0);
    play.ResetStateCounters();
    menuIndex = 0;
}

void CGmStage::EnterPlay()
{
    recorder.Begin(play.rng, sound->MusicSamples());
    play.NewGame(StageState::Play);
    sound->QueueMusicRestart();
    readyStage = 0;
    menuIndex = 0;
}

// The manual runs a game of its own behind its text, with the music.
void CGmStage::EnterManual()
{
    play.NewGame(StageState::Manual);
    sound->QueueMusicRestart();
}

void CGmStage::EnterCredits()
{
    play.state = StageState::Credits;
    play.ResetStateCounters();
}

void CGmStage::EnterHighscore()
{
    play.phaseTime = FrameTime();
    play.state = StageState::Highscore;
    play.ResetBoardMarks();
    sound->SetMasterGain(1.0);
    play.ResetStateCounters();
}

void CGmStage::OnGameEnd(bool submit)
{
    if (submit)
        RequestTable(true, recorder.Finish(play.score, sound->MusicSamples()));
    else
        sound->QueueMusicRestart();  // the play state began the new game itself
}

// The request runs on a worker thread; the frame polls it, so drawing and sound go on.
void CGmStage::RequestTable(bool submit, std::vector<uint8_t> record)
{
    highscore.StartRequest(play.playerName, play.score, submit, std::move(record));
}

// Only a table is shown as it came; every other reply gets the game's own words, never the
// service's text, and a score that could not go says that it will.
void CGmStage::TakeAnswer(const CHighscoreClient::CAnswer& answer)
{
    tableReply = answer.reply;
    if (answer.reply == EServiceReply::kTable && answer.text)
        play.highscoreText = *answer.text;
    else
        play.highscoreText = ReplyMessage(answer.reply);
    tableNote = TableNote(answer);
    // The service ranks a submitted score in the whole table; a rank past the entries shown
    // tells the player where the score stands.
    const long long entries = static_cast<long long>(TableLines(play.highscoreText).size()) / 2 - 1;
    tableRank.clear();
    if (answer.reply == EServiceReply::kTable && answer.rank > std::max(entries, 0ll))
        tableRank =
            "your " + std::to_string(play.score) + " is number " + std::to_string(answer.rank);
    EnterHighscore();
}

const char* CGmStage::ReplyMessage(EServiceReply reply)
{
    switch (reply) {
    case EServiceReply::kLimited: return "too many scores just now";
    case EServiceReply::kRefused: return "the score was not taken";
    default: return CHighscoreClient::kNotAvailable;
    }
}

std::string CGmStage::TableNote(const CHighscoreClient::CAnswer& answer)
{
    if (answer.keptScore > 0)
        return "your " + std::to_string(answer.keptScore) + " will be sent later";
    if (answer.sentEarlier == 1)
        return "your earlier score is on the table";
    if (answer.sentEarlier > 1)
        return "your " + std::to_string(answer.sentEarlier) + " earlier scores are on the table";
    return {};
}

// ---- Keys and the menu -----------------------------------------------------------------------

void CGmStage::ToggleBoardLook()
{
    settings.colourBlind = !settings.colourBlind;
    PlayEffect(CGmPlay::EFFECT_BEAT);
    SaveSettings();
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
    case MENU_NEW_GAME: EnterPlay(); break;
    case MENU_HIGHSCORE: RequestTable(false); break;
    case MENU_MANUAL: EnterManual(); break;
    case MENU_CREDITS: EnterCredits(); break;
    case MENU_QUIT: window.Close(); break;
    }
}

// Any key past the table's first second: the next game after a score, else the menu.
void CGmStage::LeaveTable()
{
    if (ClockTime() - play.stateTime <= kHighscoreKeyDelay)
        return;
    if (play.score != 0)
        EnterPlay();
    else
        EnterMenu();
}

void CGmStage::OnKeyDown(KeyCode key)
{
    // The window marks a key as down after this call: a key marked already is held.
    if (window.keyState[key] != 0 && !RepeatMoves(key))
        return;
    // While the table is on its way the game waits for it; only a screenshot can be taken.
    if (highscore.Busy() && key != KEY_F2)
        return;
    const bool menu = play.state == StageState::Menu;
    // The volume keys act on every screen but the name prompt, where they are characters; they
    // are no game keys, so they neither resume a pause nor leave a screen.
    if (IsVolumeKey(key) && !(menu && nameEntry)) {
        ChangeVolume(key);
        return;
    }
    // A screenshot never changes the screen.
    if (key == KEY_F2) {
        Screenshot();
        return;
    }
    if (Paused()) {
        // The key that ends a pause does nothing else; a modifier alone (as in a window
        // manager's shortcut) does not end it.
        if (key != KEY_SHIFT && key != KEY_CONTROL && key != KEY_ALT && key != KEY_CAPS_LOCK &&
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
    case KEY_C:
        if (menu && !nameEntry)
            ToggleBoardLook();
        break;
    case KEY_ESCAPE:
        if ((play.state == StageState::Play || play.state == StageState::Highscore) &&
            play.phase != Phase::GameOver)
            EnterMenu();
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
    case KEY_F9: Reload(); break;
    default: break;
    }

    switch (play.state) {
    case StageState::Highscore: LeaveTable(); break;
    case StageState::Manual:
    case StageState::Credits: EnterMenu(); break;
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
    } else if (IsPlayerNameChar(c) && play.playerName.size() < kPlayerNameMaxChars) {
        play.playerName += c;
        PlayEffect(CGmPlay::EFFECT_BEAT);
    } else if (IsPlayerNameChar(c)) {
        ShowNameHint(kNameHintFull);
    } else if (code == ' ' || code >= 127) {
        // The window's own control characters (Return, Tab, Escape) are keys, not a refusal.
        ShowNameHint(kNameHintRefused);
    }
}

void CGmStage::ShowNameHint(const char* hint)
{
    nameHint = hint;
    nameHintAt = Now();
}

void CGmStage::OnMouseButton(int button, int state)
{
    // A press captures the mouse and a release releases it.
    if (button > CWnd::BUTTON_RIGHT)
        return;
    if (Paused() && state != 0) {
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

// ---- The screens' update ---------------------------------------------------------------------

void CGmStage::UpdatePlay()
{
    // The cells are drawn as they stood before the game's update, as the frame has always shown
    // them: what the update ends or starts shows from the next frame.
    shownCells.clear();
    for (const auto& cell : play.board.cells)
        shownCells.push_back(*cell);
    if (!highscore.Busy() && !Paused()) {
        recorder.Update();
        play.Update();
    }
    if (Paused()) {
        // The gain stays where the game left it.
        banner = "paused";
        bannerStrength = 1.0f;
    } else {
        UpdateBanners();
    }
}

// The start banners with the fade-in, and the game-over fade with its banner.
void CGmStage::UpdateBanners()
{
    banner.clear();
    bannerStrength = 0.0f;
    if (play.beatsInState < CGmPlay::kFirstMoveBeat) {
        const double t = std::max(0.0, ClockTime() - play.stateTime);
        longestBeat = std::max(longestBeat, play.beatInterval);
        const double T = 3.0 * longestBeat;
        sound->SetMasterGain(std::min(1.5 * t, 1.0));
        if (play.beatsInState < CGmPlay::kGoBeat) {
            banner = "Ready?";
            bannerStrength = 1.0f;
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
            bannerStrength = T > 0.0 ? Clamp01(2.0 - 3.0 * (t - T) / T) : 1.0f;
        }
    } else {
        readyStage = 0;
    }

    if (play.phase == Phase::GameOver) {
        const double p = play.gameOverProgress;
        sound->SetMasterGain(std::max(0.0, std::cos(p * kPi / 2)));
        if (p > 0.3) {
            const double a = std::clamp((p - 0.3) * 0.7 * 6, 0.0, 1.0);
            bannerStrength = static_cast<float>(std::sin(a * kPi / 2));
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

// The table's lines appear one by one, each with a sound; a table that names the player then
// blinks "Very good!" with the gain dipping in time.
void CGmStage::UpdateTable()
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
    const double now = Now();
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

bool CGmStage::TableNamesPlayer() const
{
    return play.highscoreText.find('\n' + play.playerName + '\n') != std::string::npos;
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
