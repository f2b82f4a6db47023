// Computing a sample allocates nothing: every operator allocates in its constructor or Update().
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "core/COpGraph.h"
#include "EmbeddedFile.h"

namespace {
const auto& allocations = test::Allocations();
}  // namespace

TEST(ComputeSample, AllocatesNothingForAnyBuiltinPatch)
{
    int loaded = 0;
    for (size_t k = 0; k < kBuiltinPatchesCount; ++k) {
        if (!gOpGraph.Prepare(kBuiltinPatches[k].Text()))
            continue;
        ++loaded;
        long before = allocations;
        for (int tick = 0; tick < 20000; ++tick)
            gOpGraph.ComputeSample();
        EXPECT_EQ(allocations - before, 0) << kBuiltinPatches[k].name;
    }
    gOpGraph.Clear();
    // With no patch loaded the loop has checked nothing, so the test reports a skip instead of a
    // pass.
    if (loaded == 0)
        GTEST_SKIP() << "no built-in patch loads yet";
}

TEST(ComputeSample, AllocatesNothingForTheCoreOperators)
{
    // Ids are hexadecimal. Add 10 reads itself through Nop 11 and adds constant 3, a feedback ramp
    // in steps of 0.01 that drives 20; Mix 30 gathers 20, 21 and 22 for taps 1 and 2.
    const char* patch =
        " :COpNop::1::1:30:1::1:::::\n:COpNop::2::1:30:1::1:::::\n"
        ":COpValue::3:c::1:0.01::::\n:COpAdd::10:10:2:11:::3:::1:::::\n:COpNop::11::1:10:::1:::::\n"
        ":COpMathTrigo::20::1:10:::1:::1:::\n:COpInter::21:23:2:20::1:::1:2:::::::\n"
        ":COpSys::22::4:::1:::1:::1:::1:7:::::::::::\n"
        ":COpMix::30:1:6:20::1:21:1:1:22:6:1:::1:::1:::1:2::::1:::\n";
    ASSERT_TRUE(gOpGraph.Prepare(patch)) << gOpGraph.lastError.reason;
    long before = allocations;
    for (int tick = 0; tick < 20000; ++tick)
        gOpGraph.ComputeSample();
    EXPECT_EQ(allocations - before, 0);
    gOpGraph.Clear();
}
