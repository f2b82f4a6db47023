// The system, constant, output, host-interface, arithmetic and mathematical operators.
#include <cmath>
#include <limits>

#include <gtest/gtest-spi.h>

#include "core/COpInter.h"
#include "PatchHarness.h"

using namespace test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A one-input operator `key` (with an optional mode) reading constant 0x1, tapped.
std::string Unary(const std::string& key, double x, const std::vector<uint32_t>& mode = {})
{
    // An empty `mode` leaves the unsigned settings out of the line altogether. Classes without a
    // mode need this, because the loader refuses a line whose count of settings differs from the
    // class's own.
    return WithTaps(0x10, 0, ValueLine(0x1, x) + OpLine(key, 0x10, 0, {{0x1}}, {0}, {}, mode));
}

// A two-input operator reading constants 0x1 and 0x2.
std::string Binary(const std::string& key, double a, double b, uint32_t flags = 0)
{
    // Both slots are mandatory here, so each constant must be defined ahead of the operator's line
    // or the operator would be invalid and hold its 0.
    return WithTaps(0x10, 0,
                    ValueLine(0x1, a) + ValueLine(0x2, b) +
                        OpLine(key, 0x10, flags, {{0x1}, {0x2}}, {0}));
}

}  // namespace

TEST(CoreOps, SysPublishesConstantsAndOneStartPulse)
{
    // The tap sits on output 2, the start pulse, so `Tick().first` shows the pulse directly: 1 on
    // the first tick and 0 afterwards.
    PatchRun run(WithTaps(0x10, 2,
                          OpLine("Sys", 0x10, 0, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                                 {0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(run.Tick().first, 1);
    EXPECT_EQ(run.Tick().first, 0);
    EXPECT_EQ(run.Out(0x10, 0), 44100);
    EXPECT_GE(run.Out(0x10, 1), 0);
    EXPECT_LE(run.Out(0x10, 1), 32767);
    EXPECT_EQ(run.Out(0x10, 3), 3.141592653589793);
    EXPECT_EQ(run.Out(0x10, 4), 6.283185307179586);
    EXPECT_EQ(run.Out(0x10, 5), 1.0594630943592953);
    EXPECT_EQ(run.Out(0x10, 6), 0);
    // A reset arms the pulse again, so the next tick counts as a first tick.
    gOpGraph.ResetAll();
    EXPECT_EQ(run.Tick().first, 1);
}

TEST(CoreOps, SysCountsEveryTickOfAPositiveStop)
{
    // The values above 0 are 1, 0.5 and 2, which gives 3. Ticks are counted, not rising edges: 0.5
    // straight after 1 still adds one, while -1 and NaN add nothing.
    PatchRun run(WithTaps(0x10, 6,
                          ValueLine(0x1, 0) + OpLine("Sys", 0x10, 0,
                                                     {{0, 0, 1}, {0x1, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                                                     {0, 0, 0, 0, 0, 0, 0})));
    // The comma operator makes the setting and the tick one loop body; each stop value lives for
    // exactly one tick.
    for (double stop : {0.0, 1.0, 0.5, 2.0, -1.0, kNaN, 0.0})
        run.Set(0x1, stop), run.Tick();
    EXPECT_EQ(gOpGraph.stopCount, 3u);
}

// The quit input asks the host to quit in every tick in which it is above 0.
std::string QuitPatch()
{
    // The tap on 0x10 is what gets the operator computed at all, since an operator nothing pulls
    // keeps its values. The constant starts at 0, so no tick asks to quit until a test raises it.
    return WithTaps(0x10, 6,
                    ValueLine(0x1, 0) + OpLine("Sys", 0x10, 0,
                                               {{0x1, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                                               {0, 0, 0, 0, 0, 0, 0}));
}

TEST(CoreOps, TheTestsQuitWatchIsTheHandler)
{
    // The counts below mean something only while the watch is the installed handler; this catches
    // a run in which it is not.
    EXPECT_TRUE(QuitWatch::Active());
}

TEST(CoreOps, SysQuitInputAsksToQuitWhileAboveZero)
{
    PatchRun run(QuitPatch());
    // Announces that quits are wanted. Without it a quit request fails the test, as
    // `RunQuittingPatchUnexpectedly` shows.
    QuitWatch::Expect(true);
    std::vector<int> quitsAfter;
    for (double quit : {0.0, 1.0, 0.5, -1.0, kNaN, 0.0, 3.0}) {
        run.Set(0x1, quit);
        run.Tick();
        quitsAfter.push_back(QuitWatch::Count());
    }
    // The count is cumulative: it rises after 1, 0.5 and 3 and stands still for 0, -1 and NaN.
    EXPECT_EQ(quitsAfter, (std::vector<int>{0, 1, 2, 2, 2, 2, 3}));
    // The rest of the tick still runs where the host lets it: the start pulse came and went.
    EXPECT_EQ(run.Out(0x10, 2), 0);
}

void RunQuittingPatchUnexpectedly()
{
    // Leaves out `QuitWatch::Expect(true)` on purpose, so that the single tick at 1 has to produce
    // a test failure.
    PatchRun run(QuitPatch());
    run.Set(0x1, 1);
    run.Tick();
}

TEST(CoreOps, AnUnexpectedQuitFailsTheTest)
{
    // Passes only if the call yields exactly one non-fatal failure containing this text; that
    // failure is caught here and does not count against the test.
    EXPECT_NONFATAL_FAILURE(RunQuittingPatchUnexpectedly(), "asked the program to quit");
}

TEST(CoreOps, ArithmeticTable)
{
    struct Case {
        const char* key;
        double a, b, expected;
    } cases[] = {
        {"Add", 2, 3, 5},           {"Sub", 2, 3, -1},        {"Mul", 2, 3, 6},
        {"Div", 3, 2, 1.5},         {"MathPow", 2, 10, 1024}, {"MathFmod", -7, 3, -1},
        {"MathFmod", 7.5, -2, 1.5},
    };
    // The `MathFmod` rows fix the sign rule: the result follows the dividend, so -7 by 3 gives -1
    // and 7.5 by -2 gives 1.5.
    for (const Case& c : cases) {
        // `rfind("Math", 0) == 0` asks whether the key starts with "Math"; those classes get flags
        // 0, the plain arithmetic ones 16.
        PatchRun run(Binary(c.key, c.a, c.b, std::string(c.key).rfind("Math", 0) == 0 ? 0 : 16));
        EXPECT_EQ(run.Tick().first, c.expected) << c.key;
    }
}

TEST(CoreOps, MadAndAmuOrder)
{
    // The same three inputs tell the two orders apart: MAD gives 2 * 3 + 4 = 10 and AMU gives (2 +
    // 3) * 4 = 20.
    std::string consts = ValueLine(0x1, 2) + ValueLine(0x2, 3) + ValueLine(0x3, 4);
    PatchRun mad(WithTaps(0x10, 0, consts + OpLine("MAD", 0x10, 0, {{1}, {2}, {3}}, {0})));
    EXPECT_EQ(mad.Tick().first, 10);
    // The graph is shared by the whole process, so this empties it for the next patch; `mad` must
    // not be read after this line although it is still in scope.
    gOpGraph.Clear();
    PatchRun amu(WithTaps(0x10, 0, consts + OpLine("AMU", 0x10, 0, {{1}, {2}, {3}}, {0})));
    EXPECT_EQ(amu.Tick().first, 20);
}

TEST(CoreOps, DivisionByZeroHoldsAndLeavesTheDividendUnpulled)
{
    // The dividend counts ticks (0x20 = 0x21 + 1); it must not advance while the divisor is 0.
    for (const char* key : {"Div", "MathFmod"}) {
        PatchRun run(WithTaps(0x10, 0,
                              ValueLine(0x1, 1) + ValueLine(0x2, 1000) +
                                  OpLine("Add", 0x20, 16, {{0x21}, {0x1}}, {0}) +
                                  OpLine("Nop", 0x21, 0, {{0x20}}, {0}) +
                                  OpLine(key, 0x10, 0, {{0x20}, {0x2}}, {0})));
        run.Tick();
        // The dividend is 1 on this tick, so `Div` gives 0.001 and `MathFmod` gives 1. The large
        // divisor keeps both away from 0, which makes a held value distinguishable from a cleared
        // one.
        double first = run.Out(0x10);
        EXPECT_NE(first, 0) << key;
        run.Set(0x2, 0);
        run.Ticks(3);
        EXPECT_EQ(run.Out(0x10), first) << key;
        EXPECT_EQ(run.Out(0x20), 1) << key;
        // The counter moves from 1 to 2 and not to 5, which proves that the three ticks with
        // divisor 0 never pulled it.
        run.Set(0x2, 1000);
        run.Tick();
        EXPECT_EQ(run.Out(0x20), 2) << key;
    }
}

// The remainder follows every change of either operand, down to the sign of a zero dividend.
TEST(CoreOps, RemainderFollowsItsOperandsWhileRunning)
{
    PatchRun run(Binary("MathFmod", 0, 1));
    struct Case {
        double a, b, expected;
    } cases[] = {{7, 3, 1},     {7, 3, 1},       {7, 4, 3},       {-7, 4, -3},
                 {0.0, 4, 0.0}, {-0.0, 4, -0.0}, {-0.0, 0, -0.0}, {5, 0, -0.0},
                 {5, 0.5, 0},   {kInf, 4, kNaN}, {7, 4, 3}};
    for (const Case& c : cases) {
        run.Set(0x1, c.a);
        run.Set(0x2, c.b);
        double r = run.Tick().first;
        EXPECT_EQ(std::isnan(r), std::isnan(c.expected)) << c.a << " " << c.b;
        if (!std::isnan(c.expected)) {
            EXPECT_EQ(r, c.expected) << c.a << " " << c.b;
            EXPECT_EQ(std::signbit(r), std::signbit(c.expected)) << c.a << " " << c.b;
        }
    }
}

TEST(CoreOps, MixModes)
{
    std::string consts = ValueLine(0x1, 2) + ValueLine(0x2, 3) + ValueLine(0x3, 5);
    auto mix = [&](std::vector<Slot> slots, uint32_t mode) {
        // Marks each slot optional, because an unconnected mandatory slot would make the mixer
        // invalid and stop it from computing.
        for (Slot& s : slots)
            s.flags = 1;
        PatchRun run(WithTaps(0x10, 1, consts + OpLine("Mix", 0x10, 1, slots, {0, 0}, {}, {mode})));
        run.Tick();
        return std::make_pair(run.Out(0x10, 0), run.Out(0x10, 1));
    };
    // Output 0 is the number of slots halved, output 1 the mixed value. In the first pair the
    // missing second factor counts as 1, so the pair adds 2.
    EXPECT_EQ(mix({{1}, {0}, {2}, {3}}, 0), std::make_pair(2.0, 2 + 3 * 5.0));
    EXPECT_EQ(mix({{0}, {2}, {1}, {1}}, 0),
              std::make_pair(2.0, 4.0));  // a pair without its first slot adds nothing
    EXPECT_EQ(mix({{1}, {2}, {3}}, 0),
              std::make_pair(1.0, 6 + 5.0));  // an odd last slot stands alone
    // Modes other than 0 multiply the pairs. With nothing connected the product stays at its
    // starting value 1; mode 7 below gives 2 * 5 = 10.
    EXPECT_EQ(mix({{0}, {0}}, 1), std::make_pair(1.0, 1.0));
    EXPECT_EQ(mix({{1}, {0}, {3}}, 7), std::make_pair(1.0, 10.0));
}

TEST(CoreOps, MathFunctions)
{
    // Mode 1 of `MathNum` rounds half away from zero by adding 0.5 and cutting. At
    // 4503599627370497 doubles are 1 apart, so adding 0.5 is a tie that goes to the even
    // neighbour, and the result ends in 498. From mode 3 up the result is the floor.
    struct Case {
        const char* key;
        uint32_t mode;  // ~0u: no mode setting
        double x, expected;
    } cases[] = {
        {"MathNum", 0, -2.5, 2.5},
        {"MathNum", 1, 2.5, 3},
        {"MathNum", 1, -2.5, -3},
        {"MathNum", 1, 0, 0},
        {"MathNum", 1, -0.4, 0},
        {"MathNum", 2, 1.2, 2},
        {"MathNum", 3, -1.2, -2},
        {"MathNum", 9, -1.2, -2},
        {"MathNum", 1, 1e300, 1e300},
        {"MathNum", 1, -1e300, -1e300},
        {"MathNum", 1, 4503599627370497.0, 4503599627370498.0},
        {"MathTrigo", 0, 0.5, std::sin(0.5)},
        {"MathTrigo", 1, 0.5, std::cos(0.5)},
        {"MathTrigo", 2, 0.5, std::tan(0.5)},
        {"MathArcus", 0, 0.5, std::asin(0.5)},
        {"MathArcus", 1, 0.5, std::acos(0.5)},
        {"MathArcus", 2, 5, std::atan(5.0)},
        {"MathExp", ~0u, 1, std::exp(1.0)},
        {"MathLog", ~0u, 8, std::log(8.0)},
        {"MathSqrt", ~0u, 0, 0},
        {"MathSqrt", ~0u, 9, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> mode;
        if (c.mode != ~0u)
            mode.push_back(c.mode);
        PatchRun run(Unary(c.key, c.x, mode));
        EXPECT_EQ(run.Tick().first, c.expected) << c.key << " mode " << c.mode << " x " << c.x;
    }
}

TEST(CoreOps, OutOfDomainHoldsThePreviousOutput)
{
    struct Case {
        const char* key;
        std::vector<uint32_t> mode;
        double bad;
    } cases[] = {
        {"MathLog", {}, 0},       {"MathLog", {}, -1},    {"MathLog", {}, kNaN},
        {"MathSqrt", {}, -1},     {"MathSqrt", {}, kNaN}, {"MathArcus", {0}, 1.5},
        {"MathArcus", {1}, -1.5},
    };
    for (const Case& c : cases) {
        PatchRun run(Unary(c.key, 0.25, c.mode));
        // The input 0.25 lies inside the domain of every function listed and gives a result other
        // than 0, so a held output cannot be mistaken for a cleared one.
        double good = run.Tick().first;
        run.Set(0x1, c.bad);
        EXPECT_EQ(run.Tick().first, good) << c.key << " " << c.bad;
    }
}

TEST(CoreOps, ModfSplitsTowardZero)
{
    PatchRun run(
        WithTaps(0x10, 0, ValueLine(0x1, -2.75) + OpLine("MathModf", 0x10, 0, {{0x1}}, {0, 0})));
    // Both parts carry the sign of the input and are exact in binary, so plain equality is enough.
    run.Tick();
    EXPECT_EQ(run.Out(0x10, 0), -2);
    EXPECT_EQ(run.Out(0x10, 1), -0.75);
}

TEST(CoreOps, ValueSurvivesResetNopDoesNot)
{
    // Nothing ticks here: the outputs show what the reset during loading left, which is the
    // constant's 4 and, for the Nop, 0 instead of the 9 in its line.
    PatchRun run(WithTaps(0x1, 0, ValueLine(0x1, 4) + OpLine("Nop", 0x10, 0, {{0x1}}, {9})));
    EXPECT_EQ(run.Out(0x1), 4);
    EXPECT_EQ(run.Out(0x10), 0);
}

TEST(CoreOps, FileWavPassesConnectedChannels)
{
    PatchRun run(
        WithTaps(0x10, 1,
                 ValueLine(0x1, 0.5) +
                     OpLine("FileWav", 0x10, 0, {{0x1, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 0})));
    run.Tick();
    EXPECT_EQ(run.Out(0x10, 0), 0.5);
    EXPECT_EQ(run.Out(0x10, 1), 0);
}

TEST(CoreOps, InterExchangesValuesWithTheHost)
{
    // The operator's two slots and three outputs set the sizes of the host's two arrays, which is
    // what the assertions check before indexing them.
    PatchRun run(WithTaps(0x10, 1,
                          ValueLine(0x1, 3) +
                              OpLine("Inter", 0x10, 35, {{0x1, 0, 1}, {0, 0, 1}}, {0, 0, 0})));
    ASSERT_EQ(gOpInterface.PatchToHostCount(), 2u);
    ASSERT_EQ(gOpInterface.HostToPatchCount(), 3u);
    gOpInterface.patchToHost[1] = 0;
    gOpInterface.hostToPatch[1] = 7;
    run.Tick();
    EXPECT_EQ(gOpInterface.patchToHost[0], 3);
    EXPECT_EQ(gOpInterface.patchToHost[1], 0);  // unconnected: left as it was
    EXPECT_EQ(run.Out(0x10, 1), 7);
    // Destroying the operator releases the interface again, so the arrays must not be indexed
    // after this.
    gOpGraph.Clear();
    EXPECT_FALSE(gOpInterface.interExists);
    EXPECT_EQ(gOpInterface.PatchToHostCount(), 0u);
}
