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

bool CGmStage::IsVolumeKey(KeyCode key)
{
    return key == KEY_M || key == KEY_MINUS || key == KEY_PLUS || key == KEY_F5 || key == KEY_F6 ||
           key == KEY_F7 || key == KEY_F8;
}

void CGmStage::ChangeVolume(KeyCode key)
{
    if (key == KEY_M) {
        settings.mute = !settings.mute;
    } else {
        // A step is heard: it ends a mute.
        settings.mute = false;
        switch (key) {
        case KEY_F5: CSettings::Step(settings.music, -1); break;
        case KEY_F6: CSettings::Step(settings.music, 1); break;
        case KEY_F7: CSettings::Step(settings.effects, -1); break;
        case KEY_F8: CSettings::Step(settings.effects, 1); break;
        default: settings.StepVolume(key == KEY_PLUS ? 1 : -1); break;
        }
    }
    ApplyVolumes();
    volumeShownAt = Now();
    volumeKey = key;
    SaveSettings();
}

void CGmStage::ApplyVolumes()
{
    sound->SetVolume(settings.Gain());
    sound->SetMixVolumes(settings.music / 100.0, settings.effects / 100.0);
}

void CGmStage::SaveSettings()
{
    settingsFile.Save(settings);
}
