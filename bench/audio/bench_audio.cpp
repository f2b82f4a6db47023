// The sound bank's costs: loading the sounds, and streaming the music (in seconds of audio per
// second of CPU). Run: build/bench/audio/bench_audio; VORNIK_PATCH_DIR=data/patches to measure
// patch files instead of the built-in texts.
#include <benchmark/benchmark.h>

#include "DrainDevice.h"
#include "core/COpGraph.h"

namespace {

struct Player : CSoundBank::CHandler {
    bool MusicRuns() override { return true; }
    bool OnBeat() override { return true; }
    int RandomState() override { return 1234567; }
};

void LoadSounds(benchmark::State& state)
{
    CBenchPatches patches;
    patches.Read();
    CDrainDevice device;
    CSoundBank bank(device);
    for (auto _ : state)
        patches.Load(bank);
    state.counters["patches"] = patches.Count();
    state.counters["music"] = bank.MusicLoaded();
    gOpGraph.Clear();
}
BENCHMARK(LoadSounds)->Unit(benchmark::kMillisecond);

// One iteration is one second of game audio: the music with a beat effect on every beat,
// computed in blocks as the game does (block:1) or by the plan, sample by sample (block:0).
void StreamMusic(benchmark::State& state)
{
    CBenchPatches patches;
    patches.Read();
    CDrainDevice device;
    CSoundBank bank(device);
    bank.Open();
    bank.Start();
    patches.Load(bank);
    if (!bank.MusicLoaded()) {
        state.SkipWithError("no music");
        return;
    }
    if (state.range(0) == 0)
        gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
    Player player;
    for (auto _ : state) {
        uint32_t frames = 0;
        while (frames < 44100)
            frames += bank.StreamAudio(player);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(bank.streamedFrames) / 44100, benchmark::Counter::kIsRate);
    gOpGraph.Clear();
}
BENCHMARK(StreamMusic)->ArgName("block")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
