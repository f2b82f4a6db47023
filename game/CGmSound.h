// What the stage needs of the sound: the sound bank in the game, a recorder in the tests.
#pragma once

#include <cstdint>
#include <memory>

#include "CSoundBank.h"

class CGmSound {
public:
    // What the mix asks of the game while it streams: the sound bank's own handler.
    using CHandler = CSoundBank::CHandler;

    virtual ~CGmSound() = default;
    virtual void Start() = 0;  // the window exists: start the output playing
    // LoadSounds begun on a thread of its own while the window comes up; the next LoadSounds
    // waits for it and is that load. Until then the stage only sets the volumes and starts the
    // output. Once started, it is not started again.
    virtual void StartLoading() {}
    virtual void LoadSounds() = 0;
    virtual void ReleaseSounds() = 0;
    virtual void PlayEffect(int k) = 0;
    virtual void StopAllEffects() = 0;
    virtual void StreamAudio(CHandler& handler) = 0;
    // The new game's pulse that restarts the music's sequences, in the next streamed block.
    virtual void QueueMusicRestart() = 0;
    virtual void SetMasterGain(double gain) = 0;
    virtual double MasterGain() const = 0;
    // The player's volume (0 ... 1, 0 when muted), on top of the master gain.
    virtual void SetVolume(double /*volume*/) {}
    // The player's volumes of the music and of the effects (0 ... 1), within the mix.
    virtual void SetMixVolumes(double /*music*/, double /*effects*/) {}
    // Some effect is still sounding.
    virtual bool EffectsSounding() const { return false; }
    // The samples the music has computed since it was loaded.
    virtual uint64_t MusicSamples() const { return 0; }
};

// The sound bank on the audio output (or, in a build without audio, silence).
std::unique_ptr<CGmSound> MakeSoundBank();
class CAudioDevice;
// The same on a given device (tests hand in a recording one).
std::unique_ptr<CGmSound> MakeSoundBank(CAudioDevice& device);
