// A build without the audio library: the game runs silent, and no beat ever comes.
#include "CGmSound.h"

namespace {

class CGmSilentSound : public CGmSound {
public:
    void Start() override {}
    void LoadSounds() override {}
    void ReleaseSounds() override {}
    void PlayEffect(int) override {}
    void StopAllEffects() override {}
    void StreamAudio(CHandler&) override {}
    void QueueMusicRestart() override {}
    void SetMasterGain(double gain) override { masterGain = gain; }
    double MasterGain() const override { return masterGain; }

private:
    double masterGain = 1.0;
};

}  // namespace

std::unique_ptr<CGmSound> MakeSoundBank() { return std::make_unique<CGmSilentSound>(); }
