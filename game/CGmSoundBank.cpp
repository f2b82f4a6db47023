// The stage's sound on the sound bank and the audio output.
#include "CGmSound.h"

namespace {

class CGmSoundBank : public CGmSound {
public:
    // A device that does not open leaves the game silent; it still runs.
    CGmSoundBank() { bank.Open(); }
    explicit CGmSoundBank(CAudioDevice& device) : bank(device) { bank.Open(); }
    ~CGmSoundBank() override { bank.Close(); }

    void Start() override { bank.Start(); }
    void StartLoading() override { bank.StartLoading(); }
    void LoadSounds() override { bank.LoadSounds(); }
    void ReleaseSounds() override { bank.ReleaseSounds(); }
    void PlayEffect(int k) override { bank.PlayEffect(k); }
    void StopAllEffects() override { bank.StopAllEffects(); }
    void StreamAudio(CHandler& handler) override { bank.StreamAudio(handler); }
    void QueueMusicRestart() override { bank.musicTrigger[1] = true; }
    void SetMasterGain(double gain) override { bank.masterGain = gain; }
    double MasterGain() const override { return bank.masterGain; }
    void SetVolume(double volume) override { bank.volume = volume; }
    void SetMixVolumes(double music, double effects) override
    {
        bank.musicVolume = music;
        bank.effectsVolume = effects;
    }
    bool EffectsSounding() const override { return bank.EffectsPlaying(); }
    uint64_t MusicSamples() const override { return bank.musicSamples; }

private:
    CSoundBank bank;
};

}  // namespace

std::unique_ptr<CGmSound> MakeSoundBank()
{
    return std::make_unique<CGmSoundBank>();
}

std::unique_ptr<CGmSound> MakeSoundBank(CAudioDevice& device)
{
    return std::make_unique<CGmSoundBank>(device);
}
