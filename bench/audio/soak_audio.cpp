// An hour of game audio streamed as fast as it goes: the music in and out of play, beats,
// restarts, fades and every effect. Prints the non-finite mix frames and the resident memory
// along the way. Run: build/bench/audio/soak_audio [SECONDS]   (default 3600)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "DrainDevice.h"
#include "core/COpGraph.h"

namespace {

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A game in miniature: plays, steers, scores now and then, ends a game every few hundred
// beats and spends a while in the menu.
struct Game : CSoundBank::CHandler {
    explicit Game(CSoundBank& bank) : bank(bank) {}

    bool MusicRuns() override { return inPlay; }
    bool OnBeat() override
    {
        ++beats;
        uint32_t r = Next();
        if (r % 5 == 0)
            bank.PlayEffect(1 + static_cast<int>(r / 5 % 9));
        if (beats % 400 == 0) {
            bank.musicTrigger[1] = true;
            bank.masterGain = 0.0;
        }
        return true;
    }
    int RandomState() override { return 987654321; }

    // Once per streamed block, like the stage's frame.
    void Frame()
    {
        uint64_t seconds = bank.streamedFrames / 44100;
        bool menu = seconds % 300 >= 270;  // 30 s of menu every 5 minutes
        if (menu != !inPlay) {
            inPlay = !menu;
            if (inPlay)
                bank.musicTrigger[1] = true;
            bank.masterGain = 1.0;
        }
        if (bank.masterGain < 1.0)
            bank.masterGain = std::min(1.0, bank.masterGain + 0.02);
        if (menu && Next() % 50 == 0)
            bank.PlayEffect(0);
    }

    uint32_t Next() { return state = state * 1664525u + 1013904223u; }

    CSoundBank& bank;
    bool inPlay = true;
    uint64_t beats = 0;
    uint32_t state = 1;
};

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3600.0;
    const uint64_t total = static_cast<uint64_t>(seconds * 44100);

    CBenchPatches patches;
    patches.Read();
    CDrainDevice device;
    CSoundBank bank(device);
    bank.Open();
    bank.Start();
    patches.Load(bank);
    std::printf("patches %d, music %s\n", patches.Count(),
                bank.MusicLoaded() ? "loaded" : "missing");
    Game game(bank);

    const auto start = std::chrono::steady_clock::now();
    uint64_t streamed = 0;
    uint64_t nextReport = 0;
    long firstKiB = 0, peakKiB = 0;
    while (streamed < total) {
        game.Frame();
        streamed += bank.StreamAudio(game);
        if (streamed >= nextReport) {
            long kib = ResidentKiB();
            if (nextReport == 60 * 44100)
                firstKiB = kib;
            peakKiB = std::max(peakKiB, kib);
            std::printf("%6.0f s of audio: resident %ld KiB, beats %llu, non-finite frames %llu\n",
                        streamed / 44100.0, kib, static_cast<unsigned long long>(game.beats),
                        static_cast<unsigned long long>(bank.nonFiniteFrames));
            std::fflush(stdout);
            nextReport += nextReport < 60 * 44100 ? 60 * 44100 : 600 * 44100;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long lastKiB = ResidentKiB();
    std::printf("streamed %.0f s of audio in %.1f s (%.0fx real time), %llu beats\n",
                streamed / 44100.0, wall, streamed / 44100.0 / wall,
                static_cast<unsigned long long>(game.beats));
    std::printf("non-finite frames: %llu\n", static_cast<unsigned long long>(bank.nonFiniteFrames));
    std::printf(
        "resident memory: %ld KiB after the first minute, %ld KiB at the end, peak %ld KiB\n",
        firstKiB, lastKiB, peakKiB);
    gOpGraph.Clear();
    bool flat = firstKiB == 0 || lastKiB <= firstKiB + 256;
    return bank.nonFiniteFrames == 0 && flat ? 0 : 1;
}
