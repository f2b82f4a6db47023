// What a desktop player expects besides the game: a pause when the window loses the focus, a
// volume and mute shown for a second, and the settings kept from one run to the next.
#include "CGmStage.h"

bool CGmStage::CanPause() const
{
    return play.state == StageState::Play && play.phase != Phase::GameOver && !highscore.Busy();
}

void CGmStage::Pause()
{
    if (Paused() || !CanPause())
        return;
    gameClock.Hold();
    steered = false;
}

void CGmStage::Resume()
{
    if (!Paused())
        return;
    gameClock.Release();
    window.quiet = false;
}

void CGmStage::OnFocus(bool focused)
{
    if (!focused)
        Pause();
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
    volumeShownAt = Now();
    SaveSettings();
}

void CGmStage::SaveSettings()
{
    if (!settingsPath.empty())
        settings.Save(settingsPath);
}
