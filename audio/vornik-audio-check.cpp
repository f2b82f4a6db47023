// vornik-audio-check [SECONDS]: plays the built-in music through the default audio device,
// with the ten effects in turn on its beats, and reports the beats it counted against the wall
// clock. Without a sound card it must still count them at the music's pace.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CSoundBank.h"
#include "core/COpGraph.h"

namespace {

struct Listener : CSoundBank::CHandler {
    explicit Listener(CSoundBank& bank) : bank(bank) {}
    bool MusicRuns() override { return true; }
    bool OnBeat() override
    {
        if (++beats % 2 == 0)
            bank.PlayEffect(static_cast<int>(beats / 2 % CSoundBank::kEffects));
        return true;
    }
    int RandomState() override { return 1; }

    CSoundBank& bank;
    unsigned beats = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0.0) || seconds > 3600.0) {
        std::fprintf(stderr, "usage: vornik-audio-check [SECONDS]   (0 < SECONDS <= 3600)\n");
        return 2;
    }
    CSoundBank bank;
    bool sound = bank.Open();
    bank.LoadSounds();
    int effects = 0;
    for (const auto& effect : bank.effects)
        effects += effect != nullptr;
    std::printf("sound %s, %d effects, music %s\n", sound ? "on" : "off", effects,
                bank.MusicLoaded() ? "loaded" : "missing");
    bank.Start();

    Listener listener(bank);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    while (elapsed < seconds) {
        bank.StreamAudio(listener);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("%u beats in %.2f s of wall time; %.2f s of music streamed; sound %s at the end\n",
                listener.beats, elapsed, bank.streamedFrames / 44100.0,
                bank.audio.Silent() ? "off" : "on");
    bank.Close();
    gOpGraph.Clear();
    return 0;
}
