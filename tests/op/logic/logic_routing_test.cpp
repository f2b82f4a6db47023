#include "LogicPatch.h"

using namespace test;

namespace {

// COpSelector 0x10 with K = 1, its position from 0x1 and sources 10, 20, 30 (0x2 ... 0x4).
std::string SelectorPatch(double position)
{
    return Patch(
        ValueLine(0x1, position) + ValueLine(0x2, 10) + ValueLine(0x3, 20) + ValueLine(0x4, 30) +
            OpLine("Selector", 0x10, 3, {{1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}}, {0, 0}, {}, {1}),
        1);
}

}  // namespace

TEST(Selector, PicksAndInterpolatesWithWrap)
{
    struct Case {
        double position, expected;
    };
    const Case cases[] = {
        {0, 10},
        {1.25, 22.5},
        {-0.5, 20},  // -0.5: halfway between sources 0 and 2
        {4, 20},
        {2.5, 20},
        {-1, 30},
        {-4.75, 22.5},
        {9007199254740992.0, 30},  // 2^53 mod 3 = 2, exactly
        {-9007199254740992.0, 20},
        {kNaN, 10},
        {kInf, 10},
        {-kInf, 10},  // no position of its own: source 0
    };
    for (const Case& c : cases) {
        PatchRun run(SelectorPatch(c.position));
        EXPECT_EQ(run.Out(0x10, 0), 3);
        run.Tick();
        EXPECT_EQ(run.Out(0x10, 1), c.expected) << "position " << c.position;
    }
}

TEST(Selector, SeveralPositionsUnconnectedSourcesAndPulls)
{
    // K = 2: positions 0x1 and 0x2; sources: 0x3, unconnected, counter 0x20.
    std::string body = ValueLine(0x1, 0.5) + ValueLine(0x2, 1) + ValueLine(0x3, 8) + Counter(0x20) +
                       OpLine("Selector", 0x10, 3, {{1}, {2}, {3, 0, 1}, {0, 0, 1}, {0x20, 0, 1}},
                              {0, 0, 0}, {}, {2});
    PatchRun run(Patch(body, 1));
    EXPECT_EQ(run.Out(0x10, 0), 3);
    run.Tick();
    // Position 0.5 leans towards the unconnected source: no blend. Position 1 selects it: 0.
    EXPECT_EQ(Outs(run, 0x10, 1, 3), (std::vector<double>{8, 0}));
    run.Ticks(2);
    EXPECT_EQ(run.Out(0x20), 2);  // never selected, still computed on every tick
    run.Set(0x1, -0.25);  // source 0 blended with source 2 (the counter, now 3)
    run.Tick();
    EXPECT_EQ(run.Out(0x10, 1), 8 + (3 - 8) * 0.25);
}

TEST(Selector, CountsThatCannotBeServed)
{
    // No source at all (K = inCount), K beyond the slots, and K above the outputs.
    PatchRun none(
        Patch(ValueLine(0x1, 0) + OpLine("Selector", 0x10, 3, {{1}, {1}}, {0, 0}, {}, {2}), 1));
    none.Tick();
    EXPECT_TRUE(none.Op(0x10)->invalid);
    EXPECT_EQ(none.Out(0x10, 0), 0);

    PatchRun beyond(
        Patch(ValueLine(0x1, 0) + OpLine("Selector", 0x10, 3, {{1}, {1}}, {0, 0}, {}, {7}), 1));
    beyond.Tick();
    EXPECT_TRUE(beyond.Op(0x10)->invalid);
    EXPECT_EQ(beyond.Out(0x10, 0), 0);

    PatchRun narrow(
        Patch(ValueLine(0x1, 1) + ValueLine(0x2, 6) +
                  OpLine("Selector", 0x10, 3, {{1}, {1}, {2, 0, 1}, {2, 0, 1}}, {0, 0}, {}, {2}),
              1));
    narrow.Tick();
    EXPECT_EQ(Outs(narrow, 0x10, 0, 2), (std::vector<double>{2, 6}));
}

namespace {

// COpRouter 0x10 with `outputs` outputs, position 0x1, signal 0x2 = 8.
std::string RouterPatch(double position, uint32_t outputs)
{
    return Patch(ValueLine(0x1, position) + ValueLine(0x2, 8) +
                 OpLine("Router", 0x10, 2, {{1}, {2}}, std::vector<double>(outputs, 0), {0}));
}

}  // namespace

TEST(Router, PansAcrossDestinationsWithWrap)
{
    struct Case {
        double position;
        uint32_t outputs;
        std::vector<double> destinations;
    };
    const Case cases[] = {
        {3.5, 6, {4, 0, 0, 4}},  // half to destination 3, half to destination 0
        {1, 6, {0, 8, 0, 0}},
        {1.25, 6, {0, 6, 2, 0}},
        {-0.5, 6, {4, 0, 0, 4}},
        {-1.75, 6, {0, 0, 6, 2}},
        {-6, 6, {0, 0, 8, 0}},
        {kNaN, 6, {8, 0, 0, 0}},  // no position of its own: destination 0
        {1e300, 4, {8, 0}},
        {0.25, 3, {2}},  // one destination is its own neighbour: the neighbour's share wins
    };
    for (const Case& c : cases) {
        PatchRun run(RouterPatch(c.position, c.outputs));
        EXPECT_EQ(run.Out(0x10, 0), c.outputs - 2);
        run.Tick();
        EXPECT_EQ(Outs(run, 0x10, 2, c.outputs), c.destinations) << "position " << c.position;
    }
}

TEST(Router, ChangedFlagFollowsTheDestination)
{
    PatchRun run(RouterPatch(2, 6));
    std::vector<double> flags;
    for (double position : {2.0, 2.0, 2.75, 3.0, -1.0}) {
        run.Set(0x1, position);
        run.Tick();
        flags.push_back(run.Out(0x10, 1));
    }
    EXPECT_EQ(flags, (std::vector<double>{1, 0, 0, 1, 0}));
}

TEST(Router, FewerThanThreeOutputsHolds)
{
    for (uint32_t outputs : {1u, 2u}) {
        PatchRun run(RouterPatch(1, outputs));
        run.Ticks(2);
        EXPECT_TRUE(run.Op(0x10)->invalid);
        EXPECT_EQ(run.Out(0x10, 0), 0);
    }
}

TEST(Demux, CyclesDestinationsAndFlagsTheWrap)
{
    std::string body =
        Counter(0x20) + ValueLine(0x1, 0) +
        OpLine("Demux", 0x10, 2, {{0x20}, {1, 0, 1}}, std::vector<double>(6, 0), {}, {3});
    PatchRun run(Patch(body));
    EXPECT_EQ(run.Out(0x10, 0), 3);
    const std::vector<double> expected[] = {
        // M, index, wrap, destinations
        {3, 0, 0, 0, 0, 0},
        {3, 1, 0, 0, 1, 0},
        {3, 2, 1, 0, 1, 2},
        {3, 0, 0, 3, 1, 2},
    };
    for (int t = 0; t < 4; ++t) {
        run.Tick();
        EXPECT_EQ(Outs(run, 0x10, 0, 6), expected[t]) << "tick " << t;
    }
    // A clear restarts at the first destination and zeroes every output, the count included.
    run.Set(0x1, 1);
    run.Tick();
    EXPECT_EQ(Outs(run, 0x10, 0, 6), (std::vector<double>{0, 0, 0, 4, 0, 0}));
}

TEST(Demux, NoDestinationHolds)
{
    PatchRun run(
        Patch(ValueLine(0x1, 5) + OpLine("Demux", 0x10, 2, {{1}, {0, 0, 1}}, {0, 0, 0}, {}, {9})));
    run.Ticks(2);
    EXPECT_TRUE(run.Op(0x10)->invalid);
}

namespace {

// COpSH 0x10 sampling a tick counter (0x20) with the period from 0x1 and a clear from 0x2.
std::string SHPatch(double period)
{
    return Patch(Counter(0x20) + ValueLine(0x1, period) + ValueLine(0x2, 0) +
                 OpLine("SH", 0x10, 0, {{0x20}, {1}, {2, 0, 1}}, {0}, {0, 0}, {}, {0, 0, 0, 0}));
}

}  // namespace

TEST(SH, FractionalPeriodAlternatesIntervals)
{
    PatchRun run(SHPatch(2.5));
    // Tick 1 takes the new period and outputs 0; then samples at ticks 3, 5, 7, 10, 12, 15.
    EXPECT_EQ(run.Trace(0x10, 0, 15),
              (std::vector<double>{0, 0, 2, 2, 4, 4, 6, 6, 6, 9, 9, 11, 11, 11, 14}));
    int changes = 0;
    double last = run.Out(0x10);
    for (int t = 0; t < 1000; ++t) {
        run.Tick();
        changes += run.Out(0x10) != last;
        last = run.Out(0x10);
    }
    EXPECT_EQ(changes, 400);
}

TEST(SH, PeriodChangesClearAndShortPeriods)
{
    PatchRun run(SHPatch(0.5));  // below 1: a new value on every tick
    EXPECT_EQ(run.Trace(0x10, 0, 4), (std::vector<double>{0, 1, 2, 3}));
    run.Set(0x1, 2);
    EXPECT_EQ(run.Trace(0x10, 0, 4), (std::vector<double>{0, 0, 6, 6}));
    run.Set(0x2, 1);  // a held clear restarts the countdown every tick
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{0, 0}));
    run.Set(0x2, 0);
    EXPECT_EQ(run.Trace(0x10, 0, 3), (std::vector<double>{10, 10, 12}));
}

TEST(SH, PeriodsOutsideTheIntegerRange)
{
    for (double period : {kNaN, kInf, -kInf, 1e30, -1e30}) {
        PatchRun run(SHPatch(2));
        run.Ticks(5);
        run.Set(0x1, period);
        std::vector<double> outs = run.Trace(0x10, 0, 50);
        EXPECT_EQ(outs, std::vector<double>(50, 0)) << "period " << period;
    }
    PatchRun negative(SHPatch(-3));  // the magnitude counts
    EXPECT_EQ(negative.Trace(0x10, 0, 5), (std::vector<double>{0, 0, 0, 3, 3}));
}
