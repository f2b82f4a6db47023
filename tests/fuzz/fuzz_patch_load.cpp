// Feeds arbitrary text to the patch loader, then runs a loaded graph for a few samples, once
// with the pull evaluation and once with the plan: any output of any operator that differs
// between the two is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/COpGraph.h"
#include "core/COpSys.h"

namespace {

void IgnoreQuit() {}

std::vector<uint64_t> Run(const std::string& text, COpGraph::EEval eval)
{
    std::vector<uint64_t> trace;
    gOpGraph.SetEvaluation(eval);
    // Update() and Reset() may pull at the current tick: both runs start from the same one.
    gOpGraph.tick = 1000;
    if (!gOpGraph.Load(text.c_str()))
        return trace;
    // The same draws from the C generator in both runs.
    std::srand(1);
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();
    for (int k = 0; k < 64; ++k) {
        gOpGraph.ComputeSample();
        for (const COp* op : gOpGraph.Ops())
            for (uint32_t j = 0; j < op->outCount; ++j) {
                uint64_t bits;
                std::memcpy(&bits, &op->out[j], sizeof bits);
                trace.push_back(bits);
            }
        trace.push_back(gOpGraph.stopCount);
    }
    gOpGraph.Clear();
    return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gOpQuitHandler = &IgnoreQuit;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint64_t> pull = Run(text, COpGraph::EEval::kPull);
    std::vector<uint64_t> plan = Run(text, COpGraph::EEval::kPlan);
    if (pull != plan) {
        std::fprintf(stderr, "the planned evaluation differs from the pull evaluation\n");
        std::abort();
    }
    return 0;
}
