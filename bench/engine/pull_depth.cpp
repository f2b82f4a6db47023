// How much of a thread's stack the pull evaluation takes per operator of a chain, class by
// class: each class in chains of its own of two lengths (every slot reads the next operator's
// first output), prepared and pulled on a thread whose stack is painted first; the difference
// is the chains' own. Prints the bytes per operator and the longest chain of that class a stack
// of the given size holds. The chains are short: a reverb's delay lines take megabytes each.
// Run: build/bench/engine/pull_depth [STACK_MIB [CLASS [CHAIN]]]
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/COpGraph.h"
#include "core/COpSys.h"

namespace {

constexpr size_t kStackBytes = size_t(64) << 20;
constexpr unsigned char kPaint = 0xa5;

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// Operators 1 and 2 are the taps, 3 to chain + 2 the chain, the last a constant 0.
std::string ChainText(const std::string& key, uint32_t inputs, bool varIn, uint32_t chain)
{
    std::string text;
    const uint32_t last = chain + 3;
    text += " :COpNop::1::1:3:::1:::::\n:COpNop::2::1:3:::1:::::\n";
    for (uint32_t id = 3; id < last; ++id) {
        const uint32_t n = varIn && inputs == 0 ? 1 : inputs;
        text += ":COp" + key + "::" + Hex(id) + "::" + Hex(n);
        for (uint32_t slot = 0; slot < n; ++slot)
            text += ":" + Hex(id + 1) + "::";
        text += ":\n";
    }
    text += ":COpValue::" + Hex(last) + ":c::1:0::::\n";
    return text;
}

struct CRun {
    const std::string* text;
    bool loaded = false;
};

void* Pull(void* argument)
{
    CRun& run = *static_cast<CRun*>(argument);
    gOpGraph.SetEvaluation(COpGraph::EEval::kPull);
    run.loaded = gOpGraph.Prepare(run.text->c_str());
    for (int tick = 0; run.loaded && tick < 4; ++tick)
        gOpGraph.ComputeSample();
    gOpGraph.Clear();
    return nullptr;
}

void Quiet() {}

}  // namespace

// The stack one chain's preparation and pulls take, or 0 if it does not load.
size_t StackTaken(const std::string& text, unsigned char* stack)
{
    std::memset(stack, kPaint, kStackBytes);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, kStackBytes);
    CRun run{&text};
    pthread_t thread;
    pthread_create(&thread, &attributes, &Pull, &run);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    size_t untouched = 0;
    while (untouched < kStackBytes && stack[untouched] == kPaint)
        ++untouched;
    return run.loaded ? kStackBytes - untouched : 0;
}

int main(int argc, char** argv)
{
    const double stackMiB = argc > 1 ? std::atof(argv[1]) : 8.0;
    const uint32_t chain = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 32;
    gOpQuitHandler = &Quiet;
    std::unique_ptr<unsigned char[]> stack(new unsigned char[kStackBytes]);
    size_t worst = 0;
    std::string worstKey;
    for (const auto& [key, creator] : gOpGraph.Registry()) {
        std::unique_ptr<COp> probe(creator());
        if (!probe || (argc > 2 && key != argv[2]))
            continue;
        const uint32_t inputs = probe->inCount;
        const bool varIn = (probe->flags & COp::FLAG_VARIN) != 0;
        probe.reset();
        const size_t shorter = StackTaken(ChainText(key, inputs, varIn, chain), stack.get());
        const size_t longer = StackTaken(ChainText(key, inputs, varIn, 2 * chain), stack.get());
        if (shorter == 0 || longer == 0) {
            std::printf("%-14s does not load as a chain\n", key.c_str());
            continue;
        }
        const size_t perOp = longer > shorter ? (longer - shorter) / chain : 0;
        std::printf("%-14s %5zu bytes per operator, %8.0f operators in %.1f MiB\n", key.c_str(),
                    perOp, stackMiB * 1048576.0 / std::max<size_t>(perOp, 1), stackMiB);
        std::fflush(stdout);
        if (perOp > worst) {
            worst = perOp;
            worstKey = key;
        }
    }
    std::printf("deepest frame: %s, %zu bytes per operator: %.0f operators in %.1f MiB\n",
                worstKey.c_str(), worst, stackMiB * 1048576.0 / std::max<size_t>(worst, 1),
                stackMiB);
    return 0;
}
