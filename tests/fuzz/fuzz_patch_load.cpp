// Feeds arbitrary text to the patch loader, then runs a loaded graph for a few samples, with
// the pull evaluation, the plan and the blocks (of lengths drawn from the text): any output of
// any operator that differs between them is a finding.
#include <algorithm>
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

std::vector<uint64_t> Run(const std::string& text, COpGraph::EEval eval, bool blocks = false)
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
    uint32_t draw = uint32_t(text.size());
    for (int k = 0; k < 64;) {
        if (blocks) {
            draw = draw * 1103515245u + 12345u;
            const uint32_t length = std::min<uint32_t>(1 + (draw >> 16) % 40, uint32_t(64 - k));
            double left[COpGraph::kMaxBlock];
            double right[COpGraph::kMaxBlock];
            const uint32_t given = gOpGraph.ComputeBlock(length, left, right);
            k += int(given);
            for (uint32_t i = 0; i < given; ++i)
                for (double v : {left[i], right[i]}) {
                    uint64_t bits;
                    std::memcpy(&bits, &v, sizeof bits);
                    trace.push_back(bits);
                }
        } else {
            gOpGraph.ComputeSample();
            ++k;
        }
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
    if (Run(text, COpGraph::EEval::kPull, true) != Run(text, COpGraph::EEval::kBlock, true)) {
        std::fprintf(stderr, "the block evaluation differs from the pull evaluation\n");
        std::abort();
    }
    return 0;
}
