// Clone() of every class, mid-run: the copy of an operator that has run for a while continues
// exactly as the original does. Each class's seed patch (tests/fuzz/corpus/patch) drives it from
// three constants, which vary here so that the state cloned is not a resting one.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "PatchHarness.h"

using namespace test;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The seed patches' constants: 0x2 a level, 0x3 a frequency, 0x4 a trigger that comes and goes.
void Drive(PatchRun& run, int tick)
{
    run.Set(0x2, 0.5 + 0.45 * std::sin(0.0131 * tick));
    run.Set(0x3, 440 + 300 * std::sin(0.0007 * tick));
    run.Set(0x4, (tick / 97) % 3 == 0 ? 1 : 0);
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(Clone, EveryClassContinuesBitForBitAfterCloningMidRun)
{
    constexpr int kBefore = 1500, kAfter = 3000;
    int classes = 0;
    for (const auto& seed : fs::directory_iterator(VORNIK_SEED_PATCHES)) {
        const std::string key = seed.path().stem().string();
        if (key == "effect0")  // the built-in effect, not a class's seed
            continue;
        ++classes;
        PatchRun run(ReadFile(seed.path()));
        ASSERT_TRUE(run.Loaded()) << key;
        QuitWatch::Expect(key == "Sys");  // its seed holds the quit input high
        COp* original = nullptr;
        for (COp* op : gOpGraph.Ops())
            if (op->key == key)
                original = op;
        ASSERT_NE(original, nullptr) << key;

        // Computed every tick whether or not the taps reach it, so that original and copy
        // pull the same sources in the same tick.
        int tick = 0;
        for (; tick < kBefore; ++tick) {
            Drive(run, tick);
            run.Tick();
            original->Proc();
        }
        std::unique_ptr<COp> copy(original->Clone());
        if (key == "Inter") {
            EXPECT_EQ(copy, nullptr);  // one per process
            continue;
        }
        ASSERT_NE(copy, nullptr) << key;
        EXPECT_NE(copy->id, original->id) << key;
        EXPECT_EQ(copy->key, key);
        ASSERT_EQ(copy->outCount, original->outCount) << key;
        bool same = true;
        for (; tick < kBefore + kAfter && same; ++tick) {
            Drive(run, tick);
            run.Tick();
            original->Proc();
            copy->Proc();
            for (uint32_t k = 0; k < original->outCount && same; ++k)
                if (!SameBits(copy->out[k], original->out[k])) {
                    ADD_FAILURE() << key << ": the copy's output " << k << " is " << copy->out[k]
                                  << " where the original's is " << original->out[k] << ", "
                                  << tick - kBefore << " ticks after cloning";
                    same = false;
                }
        }
    }
    EXPECT_EQ(classes, 105);
}
