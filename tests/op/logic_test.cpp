/*
 * Runs the Combiner, Cmp and Accum operators in small text patches and checks their outputs as
 * exact doubles. A test joins ValueLine constants and OpLine operators into a body, Patch wraps
 * it, and PatchRun ticks it. Set changes a constant between ticks, while Accum carries its running
 * value over. A slot written {0, 0, 1} is unconnected and optional.
 */
#include <cmath>
#include <limits>

#include "PatchHarness.h"

using namespace test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The operator under test is 0x10; constants start at 0x1.
std::string Patch(const std::string& body, uint32_t out = 0)
{
    // Combiner tests pass 1 for out, because its output 0 holds the input count and output 1 the
    // result.
    return WithTaps(0x10, out, body);
}

}  // namespace

TEST(Combiner, SumsInSlotOrderOrMultiplies)
{
    // acc = value + acc in slot order: 1, then 1e16 swallows it, then -1e16 leaves 0.
    std::string values = ValueLine(0x1, 1) + ValueLine(0x2, 1e16) + ValueLine(0x3, -1e16);
    // Adding the two large values first would give 1, so the exact 0 pins the order.
    PatchRun sum(Patch(values + OpLine("Combiner", 0x10, 1, {{1}, {2}, {3}}, {0, 0}, {}, {0}), 1));
    sum.Tick();
    EXPECT_EQ(sum.Out(0x10, 0), 3);
    EXPECT_EQ(sum.Out(0x10, 1), 0);
}

TEST(Combiner, ProductAndCount)
{
    std::string values = ValueLine(0x1, 2) + ValueLine(0x2, 3) + ValueLine(0x3, -4) +
                         ValueLine(0x4, 0.5);
    // Setting 7 multiplies, where 0 sums: 2 * 3 * -4 * 0.5 = -12.
    PatchRun run(Patch(values + OpLine("Combiner", 0x10, 1, {{1}, {2}, {3}, {4}}, {0, 0}, {}, {7}),
                       1));
    EXPECT_EQ(run.Out(0x10, 0), 4);  // shown after Update, before any tick
    run.Tick();
    EXPECT_EQ(run.Out(0x10, 1), -12);
}

TEST(Cmp, KindsAndNaN)
{
    struct Case {
        uint32_t kind;
        double a, b, expected;
    };
    // Kinds 0 to 5 are >, >=, <, <=, == and !=. With a NaN operand only != gives 1.
    const Case cases[] = {
        {0, 2, 1, 1}, {0, 1, 1, 0}, {1, 1, 1, 1}, {1, 0, 1, 0},       {2, 0, 1, 1},
        {2, 1, 1, 0}, {3, 100, 100, 1}, {3, kNaN, 100, 0}, {3, 101, 100, 0}, {4, 3, 3, 1},
        {4, kNaN, kNaN, 0}, {5, 3, 3, 0}, {5, kNaN, 3, 1}, {0, kNaN, 0, 0}, {1, 0, kNaN, 0},
        {9, 3, 3, 0},  // beyond the table: the last comparison, "not equal"
    };
    for (const Case& c : cases) {
        PatchRun run(Patch(ValueLine(0x1, c.a) + ValueLine(0x2, c.b) +
                           OpLine("Cmp", 0x10, 0, {{1}, {2}}, {0}, {}, {c.kind})));
        run.Tick();
        EXPECT_EQ(run.Out(0x10), c.expected) << "kind " << c.kind << " a " << c.a << " b " << c.b;
    }
}

TEST(Accum, CountsDoublesOrStaysWithoutInputs)
{
    struct Case {
        uint32_t mode;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4}},
        {1, {1, 2, 4, 8, 16}},
        {2, {0, 0, 0, 0, 0}},  // multiply mode other than 1 resets to 0
    };
    for (const Case& c : cases) {
        // The stored 123 never shows, since the first tick restarts the value. An unconnected
        // increment acts as 1 when adding and 2 when multiplying.
        PatchRun run(Patch(OpLine("Accum", 0x10, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {c.mode},
                                  {123})));
        EXPECT_EQ(run.Trace(0x10, 0, 5), c.expected) << "mode " << c.mode;
    }
}

TEST(Accum, ResetHeldThenReleased)
{
    std::string body = ValueLine(0x1, 5) + ValueLine(0x2, 0) +
                       OpLine("Accum", 0x10, 0, {{1, 0, 1}, {2, 0, 1}}, {0}, {}, {0}, {0});
    PatchRun run(Patch(body));
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{0, 5}));
    run.Set(0x2, 1);
    // A tick resets, outputs, then adds: while held it shows 0 but stores 5, so release gives 5 at
    // once.
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{0, 0}));
    run.Set(0x2, 0);
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{5, 10}));
}

TEST(Accum, MultiplyModeAppliesIncrementAfterReset)
{
    std::string body = ValueLine(0x1, 3) + ValueLine(0x2, 1) +
                       OpLine("Accum", 0x10, 0, {{1, 0, 1}, {2, 0, 1}}, {0}, {}, {1}, {0});
    PatchRun run(Patch(body));
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{1, 1}));
    run.Set(0x2, kNaN);  // NaN never fires
    EXPECT_EQ(run.Trace(0x10, 0, 3), (std::vector<double>{3, 9, 27}));
}

TEST(Accum, StaysFiniteWhenTheValueWouldOverflowOrTurnNaN)
{
    // Tick n shows 2^(n-1), so tick 1024 reaches 2^1023. Further doubling would be infinite and is
    // dropped.
    PatchRun doubling(Patch(OpLine("Accum", 0x10, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {1}, {0})));
    doubling.Ticks(1100);
    EXPECT_EQ(doubling.Out(0x10), std::ldexp(1.0, 1023));

    PatchRun adding(Patch(ValueLine(0x1, 2) +
                          OpLine("Accum", 0x10, 0, {{1, 0, 1}, {0, 0, 1}}, {0}, {}, {0}, {0})));
    adding.Ticks(2);
    // Tick 2 showed 2 and already stored 4. Adding NaN is dropped, so 4 survives and shows once
    // more before 5.
    adding.Set(0x1, kNaN);
    adding.Ticks(2);
    adding.Set(0x1, 1);
    EXPECT_EQ(adding.Trace(0x10, 0, 2), (std::vector<double>{4, 5}));
}

TEST(Accum, RunningTotalAgainstLimit)
{
    // A tick counter compared with a limit: 0, 1, 2 stay below 3, then the limit holds.
    std::string body = ValueLine(0x1, 3) +
                       OpLine("Accum", 0x20, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {0}, {0}) +
                       OpLine("Cmp", 0x10, 0, {{0x20}, {1}}, {0}, {}, {1});
    PatchRun run(Patch(body));
    // Kind 1 is >=, so the fourth tick, where the count equals 3, already gives 1.
    EXPECT_EQ(run.Trace(0x10, 0, 5), (std::vector<double>{0, 0, 0, 1, 1}));
}
