#include "PatchHarness.h"

using namespace test;

TEST(Graph, FeedbackLoopLagsOneSample)
{
    // 0x10 = 0x11 + 1, 0x11 = 0x10: a cycle without a delay operator.
    PatchRun run(WithTaps(0x10, 0,
                          ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x11}, {0x1}}, {0}) +
                              OpLine("Nop", 0x11, 0, {{0x10}}, {0})));
    EXPECT_EQ(run.Trace(0x10, 0, 4), (std::vector<double>{1, 2, 3, 4}));
}
