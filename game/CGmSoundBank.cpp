// The stage's sound on the sound bank and the audio output.
#include "CGmSound.h"
#include "CSoundBank.h"

namespace {

// Joins the two interfaces: calls from the stage go down to the bank, and the bank's questions
// during streaming go back up to the stage's handler. The second base is private, so users see a
// CGmSound alone.
class CGmSoundBank : public CGmSound, private CSoundBank::CHandler {
public:
    // A device that does not open leaves the game silent; it still runs.
    CGmSoundBank() { bank.Open(); }
    explicit CGmSoundBank(CAudioDevice& device) : bank(device) { bank.Open(); }
    ~CGmSoundBank() override { bank.Close(); }

    void Start() override { bank.Start(); }
    void LoadSounds() override { bank.LoadSounds(); }
    void ReleaseSounds() override { bank.ReleaseSounds(); }
    void PlayEffect(int k) override { bank.PlayEffect(k); }
    void StopAllEffects() override { bank.StopAllEffects(); }
    // The handler is held just for the length of this call. MusicRuns, OnBeat and RandomState
    // follow the pointer without a test, so the bank may ask them only from within StreamAudio.
    void StreamAudio(CGmSound::CHandler& handler) override
    {
        game = &handler;
        bank.StreamAudio(*this);
        game = nullptr;
    }
    // Sets a flag and returns; the restart itself happens when audio is next streamed.
    void QueueMusicRestart() override { bank.musicTrigger[1] = true; }
    void SetMasterGain(double gain) override { bank.masterGain = gain; }
    double MasterGain() const override { return bank.masterGain; }
    void SetVolume(double volume) override { bank.volume = volume; }
    bool EffectsSounding() const override { return bank.EffectsPlaying(); }

private:
    bool MusicRuns() override { return game->MusicRuns(); }
    bool OnBeat() override { return game->OnBeat(); }
    int RandomState() override { return game->RandomState(); }

    CSoundBank bank;
    CGmSound::CHandler* game = nullptr;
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
