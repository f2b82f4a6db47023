// Cost per computed sample of a few graphs. Run: build/bench/engine/bench_engine
#include <benchmark/benchmark.h>

#include <string>

#include "core/COpGraph.h"
#include "EmbeddedFile.h"

namespace {

void RunPatch(benchmark::State& state, const std::string& text,
              COpGraph::EEval eval = COpGraph::EEval::kPlan)
{
    gOpGraph.SetEvaluation(eval);
    if (!gOpGraph.Prepare(text.c_str())) {
        state.SkipWithError(gOpGraph.lastError.reason.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gOpGraph.ComputeSample());
    state.SetItemsProcessed(state.iterations());
    gOpGraph.Clear();
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
}

// A noise-free signal through COpFltFFT with N = 1024 and 8 gain slots; the transform runs on
// one tick in 1024, so the per-sample time is the amortised cost.
void FltFFT1024(benchmark::State& state)
{
    std::string text =
        " :COpNop::1::1:20:::1:::::\n:COpNop::2::1:20:::1:::::\n"
        ":COpValue::3:c::1:0.01::::\n:COpAdd::10:10:2:11:::3:::1:::::\n:COpNop::11::1:10:::1:::::\n"
        ":COpMathTrigo::12::1:10:::1:::1:::\n:COpValue::13:c::1:0.5::::\n"
        ":COpFltFFT::20:1:a:12:::::1:13::1:13::1:13::1:13::1:13::1:13::1:13::1:13::1:1:::2:1024:::"
        "\n";
    RunPatch(state, text);
}
BENCHMARK(FltFFT1024);

void Builtin(benchmark::State& state, const char* name)
{
    const EmbeddedFile* file = FindBuiltinPatch(name);
    if (!file) {
        state.SkipWithError("not built in");
        return;
    }
    RunPatch(state, file->Text());
}
BENCHMARK_CAPTURE(Builtin, effect0, "effect0");
BENCHMARK_CAPTURE(Builtin, music, "music");

// The same patches through the pull evaluation, the reference the plan matches bit for bit.
void BuiltinPull(benchmark::State& state, const char* name)
{
    const EmbeddedFile* file = FindBuiltinPatch(name);
    if (!file) {
        state.SkipWithError("not built in");
        return;
    }
    RunPatch(state, file->Text(), COpGraph::EEval::kPull);
}
BENCHMARK_CAPTURE(BuiltinPull, effect0, "effect0");
BENCHMARK_CAPTURE(BuiltinPull, music, "music");

}  // namespace

BENCHMARK_MAIN();
