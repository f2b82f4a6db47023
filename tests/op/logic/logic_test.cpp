#include <cmath>
#include <memory>

#include "LogicPatch.h"

using namespace test;

TEST(Combiner, SumsInSlotOrderOrMultiplies)
{
    // acc = value + acc in slot order: 1, then 1e16 swallows it, then -1e16 leaves 0.
    std::string values = ValueLine(0x1, 1) + ValueLine(0x2, 1e16) + ValueLine(0x3, -1e16);
    PatchRun sum(Patch(values + OpLine("Combiner", 0x10, 1, {{1}, {2}, {3}}, {0, 0}, {}, {0}), 1));
    sum.Tick();
    EXPECT_EQ(sum.Out(0x10, 0), 3);
    EXPECT_EQ(sum.Out(0x10, 1), 0);
}

TEST(Combiner, ProductAndCount)
{
    std::string values =
        ValueLine(0x1, 2) + ValueLine(0x2, 3) + ValueLine(0x3, -4) + ValueLine(0x4, 0.5);
    PatchRun run(
        Patch(values + OpLine("Combiner", 0x10, 1, {{1}, {2}, {3}, {4}}, {0, 0}, {}, {7}), 1));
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
    const Case cases[] = {
        {0, 2, 1, 1},       {0, 1, 1, 0},     {1, 1, 1, 1},      {1, 0, 1, 0},     {2, 0, 1, 1},
        {2, 1, 1, 0},       {3, 100, 100, 1}, {3, kNaN, 100, 0}, {3, 101, 100, 0}, {4, 3, 3, 1},
        {4, kNaN, kNaN, 0}, {5, 3, 3, 0},     {5, kNaN, 3, 1},   {0, kNaN, 0, 0},  {1, 0, kNaN, 0},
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
        PatchRun run(
            Patch(OpLine("Accum", 0x10, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {c.mode}, {123})));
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
    PatchRun doubling(Patch(OpLine("Accum", 0x10, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {1}, {0})));
    doubling.Ticks(1100);
    EXPECT_EQ(doubling.Out(0x10), std::ldexp(1.0, 1023));

    PatchRun adding(Patch(ValueLine(0x1, 2) +
                          OpLine("Accum", 0x10, 0, {{1, 0, 1}, {0, 0, 1}}, {0}, {}, {0}, {0})));
    adding.Ticks(2);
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
    EXPECT_EQ(run.Trace(0x10, 0, 5), (std::vector<double>{0, 0, 0, 1, 1}));
}

TEST(Logic, KindsReadAboveZeroAsTrue)
{
    struct Case {
        uint32_t kind;
        double a, b, expected;
    };
    const Case cases[] = {
        {0, 1, 1, 1}, {0, 1, 0, 0},    {0, kNaN, 1, 0},    {0, 0.5, 2, 1},
        {1, 0, 0, 0}, {1, -1, 3, 1},   {1, kNaN, kNaN, 0}, {2, 0, 5, 1},
        {2, 3, 5, 0}, {2, kNaN, 0, 1}, {7, 0, 1, 1},  // beyond the table: the last operation, NOT a
    };
    for (const Case& c : cases) {
        PatchRun run(Patch(ValueLine(0x1, c.a) + ValueLine(0x2, c.b) +
                           OpLine("Logic", 0x10, 0, {{1}, {2}}, {0}, {}, {c.kind})));
        run.Tick();
        EXPECT_EQ(run.Out(0x10), c.expected) << "kind " << c.kind << " a " << c.a << " b " << c.b;
    }
}

TEST(Logic, NotStillPullsB)
{
    PatchRun run(Patch(ValueLine(0x1, 0) + Counter(0x20) +
                       OpLine("Logic", 0x10, 0, {{1}, {0x20}}, {0}, {}, {2})));
    run.Ticks(3);
    EXPECT_EQ(run.Out(0x10), 1);
    EXPECT_EQ(run.Out(0x20), 2);
}

TEST(If, PullsOnlyTheChosenBranch)
{
    std::string counters = ValueLine(0x1, 0) + Counter(0x20) + Counter(0x21);
    PatchRun noElse(Patch(counters + OpLine("If", 0x10, 0, {{1}, {0x20}, {0, 0, 1}}, {0})));
    noElse.Ticks(3);
    EXPECT_EQ(noElse.Out(0x10), 0);
    noElse.Set(0x1, 1);
    EXPECT_EQ(noElse.Trace(0x10, 0, 2), (std::vector<double>{0, 1}));  // first pull shows 0

    PatchRun withElse(Patch(counters + OpLine("If", 0x10, 0, {{1}, {0x20}, {0x21, 0, 1}}, {0})));
    EXPECT_EQ(withElse.Trace(0x10, 0, 3), (std::vector<double>{0, 1, 2}));
    withElse.Set(0x1, 2);
    EXPECT_EQ(withElse.Trace(0x10, 0, 2), (std::vector<double>{0, 1}));
    withElse.Set(0x1, kNaN);
    EXPECT_EQ(withElse.Trace(0x10, 0, 1), (std::vector<double>{3}));
}

namespace {

// COpSwitch 0x10 with one gate 0x1 and W value slots reading 0x2, 0x3, ...
std::string SwitchPatch(uint32_t width, uint32_t inputs, uint32_t outputs)
{
    std::string body = ValueLine(0x1, 0);
    std::vector<Slot> slots;
    const uint64_t stride = uint64_t(width) + 1;
    for (uint32_t k = 0; k < inputs; ++k) {
        uint32_t j = static_cast<uint32_t>(k % stride);
        slots.push_back({j == 0 ? 1u : 1 + j});
        if (k == j && j > 0)
            body += ValueLine(1 + j, 0);
    }
    return Patch(body +
                 OpLine("Switch", 0x10, 3, slots, std::vector<double>(outputs, 0), {}, {width}));
}

}  // namespace

TEST(Switch, AssignsLeastRecentlyUsedSlot)
{
    // W = 1, two slots: outputs 0 S, 1 gate 0, 2 value 0, 3 gate 1, 4 value 1.
    PatchRun run(SwitchPatch(1, 2, 5));
    EXPECT_EQ(run.Out(0x10, 0), 2);
    const double values[] = {10, 20, 30};
    const std::vector<double> expected[] = {{2, 1, 10, 0, 0}, {2, 0, 10, 1, 20}, {2, 1, 30, 0, 20}};
    for (int t = 0; t < 3; ++t) {
        run.Set(0x1, 1);
        run.Set(0x2, values[t]);
        run.Tick();
        EXPECT_EQ(Outs(run, 0x10, 0, 5), expected[t]) << "tick " << t;
        run.Set(0x1, 0);
        run.Set(0x2, -1);  // ignored while the gate is low
        run.Tick();
        EXPECT_EQ(run.Out(0x10, 1) + run.Out(0x10, 3), 0);
    }
}

TEST(Switch, WidthTwoKeepsEachSlotsValuesTogether)
{
    // W = 2, two slots: outputs 0 S, 1 gate 0, 2 3 values 0, 4 gate 1, 5 6 values 1.
    PatchRun run(SwitchPatch(2, 3, 7));
    EXPECT_EQ(run.Out(0x10, 0), 2);
    run.Set(0x1, 1);
    run.Set(0x2, 4);
    run.Set(0x3, 5);
    run.Tick();
    run.Set(0x2, 6);
    run.Set(0x3, 7);
    run.Tick();
    EXPECT_EQ(Outs(run, 0x10, 0, 7), (std::vector<double>{2, 0, 4, 5, 1, 6, 7}));
}

TEST(Switch, TwoGatesInOneTickTakeTwoSlots)
{
    // Two groups of W = 1 and three slots; both gates fire on the same tick.
    std::string body =
        ValueLine(0x1, 1) + ValueLine(0x2, 7) + ValueLine(0x3, 8) +
        OpLine("Switch", 0x10, 3, {{1}, {2}, {1}, {3}}, std::vector<double>(7, 0), {}, {1});
    PatchRun run(Patch(body));
    run.Tick();
    EXPECT_EQ(Outs(run, 0x10, 0, 7), (std::vector<double>{3, 1, 7, 1, 8, 0, 0}));
    run.Tick();  // the gates stay high: slot 2, then slot 0 again
    EXPECT_EQ(Outs(run, 0x10, 0, 7), (std::vector<double>{3, 1, 8, 0, 8, 1, 7}));
}

TEST(Switch, CountsOutsideTheGroupRulesStaySafe)
{
    struct Case {
        uint32_t width, inputs, outputs;
        std::vector<double> expected;  // after one tick with every gate high
    };
    const Case cases[] = {
        {1, 3, 5, {2, 1, 5, 1, 0}},  // a last group without its value gives 0
        {1, 2, 2, {0, 0}},  // no slot to assign
        {0, 2, 3, {2, 1, 1}},  // W = 0: gates only
        {0xffffffffu, 2, 3, {0, 0, 0}},  // W + 1 would wrap to 0
        {1, 2, 4, {1, 1, 5, 0}},  // an output left over after the slots
    };
    for (const Case& c : cases) {
        PatchRun run(SwitchPatch(c.width, c.inputs, c.outputs));
        run.Set(0x1, 1);
        if (c.width > 0 && c.width < 0xffffffffu)
            run.Set(0x2, 5);
        run.Tick();
        EXPECT_EQ(Outs(run, 0x10, 0, c.outputs), c.expected)
            << "W " << c.width << " in " << c.inputs << " out " << c.outputs;
    }
}

TEST(Switch, CloneContinuesTheRotation)
{
    PatchRun run(SwitchPatch(1, 2, 5));
    run.Set(0x1, 1);
    run.Set(0x2, 4);
    run.Tick();  // slot 0 taken
    std::unique_ptr<COp> copy(run.Op(0x10)->Clone());
    gOpGraph.ComputeSample();
    copy->Proc();
    EXPECT_EQ(copy->out[3], 1);  // slot 1, as the original chose
    EXPECT_EQ(run.Out(0x10, 3), 1);
}

TEST(Sto, LatchesOnTriggerWithPrevious)
{
    // Without a value input every trigger stores 1.
    PatchRun plain(Patch(ValueLine(0x1, 0) + OpLine("Sto", 0x10, 0, {{1}, {0, 0, 1}, {0, 0, 1}},
                                                    {0, 0}, {}, {}, {0, 0})));
    const double triggers[] = {1, 0, 1};
    const std::vector<double> expected[] = {{1, 0}, {1, 0}, {1, 1}};
    for (int t = 0; t < 3; ++t) {
        plain.Set(0x1, triggers[t]);
        plain.Tick();
        EXPECT_EQ(Outs(plain, 0x10, 0, 2), expected[t]) << "tick " << t;
    }

    PatchRun valued(
        Patch(ValueLine(0x1, 1) + ValueLine(0x2, 5) + ValueLine(0x3, 0) +
              OpLine("Sto", 0x10, 0, {{1}, {2, 0, 1}, {3, 0, 1}}, {0, 0}, {}, {}, {0, 0})));
    valued.Tick();
    valued.Set(0x2, 7);
    valued.Tick();
    EXPECT_EQ(Outs(valued, 0x10, 0, 2), (std::vector<double>{7, 5}));
    valued.Set(0x1, 0);
    valued.Set(0x2, 9);
    valued.Tick();
    EXPECT_EQ(Outs(valued, 0x10, 0, 2), (std::vector<double>{7, 5}));
    valued.Set(0x3, 1);  // clear before the trigger of the same tick
    valued.Set(0x1, 1);
    valued.Tick();
    EXPECT_EQ(Outs(valued, 0x10, 0, 2), (std::vector<double>{9, 0}));
}

TEST(Diff, FirstDifference)
{
    PatchRun run(Patch(ValueLine(0x1, 0) + OpLine("Diff", 0x10, 16, {{1}}, {0}, {}, {}, {42})));
    std::vector<double> diffs;
    for (double x : {1.0, 4.0, 9.0, 9.0, -1.0}) {
        run.Set(0x1, x);
        run.Tick();
        diffs.push_back(run.Out(0x10));
    }
    EXPECT_EQ(diffs, (std::vector<double>{1, 3, 5, 0, -10}));
}

TEST(Detect, Crossings)
{
    struct Case {
        bool reference;
        std::vector<double> signal, expected;
    };
    const Case cases[] = {
        // A fall reports on the tick it happens; a rise on that tick and, since the value two
        // ticks earlier is still not positive, the next one.
        {false, {1, 2, -1, -2, 1, 2, 3}, {1, 1, 1, 0, 1, 1, 0}},
        {false, {0, 0, 0}, {1, 1, 1}},
        {false, {-1, -2, -3}, {1, 0, 0}},
        {false, {kNaN, kNaN, 1}, {0, 0, 0}},
        // Against a reference of 4: the same differences as the first row.
        {true, {5, 6, 3, 2, 5, 6, 7}, {1, 1, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        Slot reference = c.reference ? Slot{2, 0, 1} : Slot{0, 0, 1};
        PatchRun run(Patch(ValueLine(0x1, 0) + ValueLine(0x2, 4) +
                           OpLine("Detect", 0x10, 0, {{1}, reference}, {0}, {}, {}, {7, 7})));
        std::vector<double> flags;
        for (double x : c.signal) {
            run.Set(0x1, x);
            run.Tick();
            flags.push_back(run.Out(0x10));
        }
        EXPECT_EQ(flags, c.expected) << "row starting " << c.signal[0];
    }
}

TEST(LogicClasses, SlotsReadWithoutTestStayRequiredWhenMarkedOptional)
{
    // Each line leaves a slot that its class reads unconditionally unconnected but flagged
    // optional in the text: the operator must not run (and must not crash).
    const std::string lines[] = {
        OpLine("Combiner", 0x10, 1, {{1}, {0, 0, 1}}, {0, 0}, {}, {0}),
        OpLine("Cmp", 0x10, 0, {{0, 0, 1}, {1}}, {0}, {}, {0}),
        OpLine("Logic", 0x10, 0, {{1}, {0, 0, 1}}, {0}, {}, {0}),
        OpLine("If", 0x10, 0, {{1}, {0, 0, 1}, {0, 0, 1}}, {0}),
        OpLine("Switch", 0x10, 3, {{1}, {0, 0, 1}}, {0, 0, 0}, {}, {1}),
        OpLine("Selector", 0x10, 3, {{0, 0, 1}, {1, 0, 1}}, {0, 0}, {}, {1}),
        OpLine("Router", 0x10, 2, {{1}, {0, 0, 1}}, {0, 0, 0}, {0}),
        OpLine("Demux", 0x10, 2, {{0, 0, 1}, {0, 0, 1}}, {0, 0, 0, 0}, {}, {3}),
        OpLine("SH", 0x10, 0, {{1}, {0, 0, 1}, {0, 0, 1}}, {0}, {0, 0}, {}, {0, 0, 0, 0}),
        OpLine("Sto", 0x10, 0, {{0, 0, 1}, {1, 0, 1}, {0, 0, 1}}, {0, 0}, {}, {}, {0, 0}),
        OpLine("Diff", 0x10, 16, {{0, 0, 1}}, {0}, {}, {}, {0}),
        OpLine("Detect", 0x10, 0, {{0, 0, 1}, {1, 0, 1}}, {0}, {}, {}, {0, 0}),
        OpLine("Bit", 0x10, 0, {{1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0}, {}, {0}),
        OpLine("BitSplit", 0x10, 3, {{1}, {0, 0, 1}}, {0}),
    };
    for (const std::string& line : lines) {
        PatchRun run(Patch(ValueLine(0x1, 1) + line));
        run.Ticks(2);
        EXPECT_TRUE(run.Op(0x10)->invalid) << line;
    }
}

TEST(LogicClasses, NewOperatorsAndTheirOwnOptionalSlots)
{
    struct Case {
        const char* key;
        uint32_t flags;
        uint32_t optional;  // bit k: slot k optional
        size_t ints, uints, reals;
        std::vector<double> outs;
    };
    const double note0 = 440 * 0.03125 * std::pow(2.0, -9.0 / 12);
    const Case cases[] = {
        {"Combiner", 1, 0b0, 0, 1, 0, {1, 0}},
        {"Cmp", 0, 0b00, 0, 1, 0, {0}},
        {"Accum", 0, 0b11, 0, 1, 1, {0}},
        {"Logic", 0, 0b00, 0, 1, 0, {0}},
        {"If", 0, 0b100, 0, 0, 0, {0}},
        {"Switch", 3, 0b00, 0, 1, 0, {1, 0, 0}},
        {"Selector", 3, 0b10, 0, 1, 0, {1, 0}},
        {"Router", 2, 0b00, 1, 0, 0, {1, 0, 0}},
        {"Demux", 2, 0b10, 0, 1, 0, {1, 0, 0, 0}},
        {"SH", 0, 0b100, 2, 0, 4, {0}},
        {"Sto", 0, 0b110, 0, 0, 2, {0, 0}},
        {"Diff", 16, 0b0, 0, 0, 1, {0}},
        {"Detect", 0, 0b10, 0, 0, 2, {0}},
        {"Bit", 0, 0b1100, 0, 1, 0, {0}},
        {"BitSplit", 3, 0b00, 0, 0, 0, {0}},
        {"Converter", 0, 0b111, 0, 0, 0, {0, note0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<COp> op(gOpGraph.Create(("COp" + std::string(c.key)).c_str()));
        ASSERT_NE(op, nullptr) << c.key;
        EXPECT_EQ(op->flags, c.flags) << c.key;
        uint32_t optional = 0;
        for (uint32_t k = 0; k < op->inCount; ++k)
            optional |= (op->in[k].flags & COp::CInput::FLAG_OPTIONAL) << k;
        EXPECT_EQ(optional, c.optional) << c.key;
        EXPECT_EQ(op->intParams.size(), c.ints) << c.key;
        EXPECT_EQ(op->uintParams.size(), c.uints) << c.key;
        EXPECT_EQ(op->realParams.size(), c.reals) << c.key;
        EXPECT_EQ(std::vector<double>(op->out.get(), op->out.get() + op->outCount), c.outs)
            << c.key;

        // The same shape in a patch: the mandatory slots read 1, the class's own optional
        // slots stay unconnected, the settings keep their defaults. Such an operator runs.
        std::vector<Slot> slots;
        for (uint32_t k = 0; k < op->inCount; ++k)
            slots.push_back((c.optional >> k) & 1 ? Slot{0, 0, 1} : Slot{1});
        std::vector<int32_t> ints;
        for (int32_t* p : op->intParams)
            ints.push_back(*p);
        std::vector<uint32_t> uints;
        for (uint32_t* p : op->uintParams)
            uints.push_back(*p);
        std::vector<double> reals;
        for (double* p : op->realParams)
            reals.push_back(*p);
        PatchRun run(Patch(ValueLine(0x1, 1) +
                           OpLine(c.key, 0x10, c.flags, slots, c.outs, ints, uints, reals)));
        run.Ticks(2);
        EXPECT_FALSE(run.Op(0x10)->invalid) << c.key;
        for (uint32_t k = 0; k < run.Op(0x10)->outCount; ++k)
            EXPECT_TRUE(std::isfinite(run.Out(0x10, k))) << c.key << " output " << k;
    }
}

TEST(LogicClasses, PullOrderDecidesWhoSeesThePreviousTick)
{
    // 0x30 and 0x31 add 1 to each other: the one pulled first re-enters the other, which then
    // reads the first's previous value, so on tick 1 the one pulled first shows 2, the other 1.
    const std::string pair = ValueLine(0x1, 1) + OpLine("Add", 0x30, 16, {{0x31}, {1}}, {0}) +
                             OpLine("Add", 0x31, 16, {{0x30}, {1}}, {0});
    const Slot first{0x30}, second{0x31}, firstOpt{0x30, 0, 1}, secondOpt{0x31, 0, 1};
    const Slot none{0, 0, 1};
    struct Case {
        std::string line;
        uint32_t out;
        double expected;
    };
    const Case cases[] = {
        {OpLine("Cmp", 0x10, 0, {second, first}, {0}, {}, {2}), 0, 1},  // b, then a
        {OpLine("If", 0x10, 0, {first, second, none}, {0}), 0, 1},
        {OpLine("Switch", 0x10, 3, {first, second}, {0, 0, 0}, {}, {1}), 2, 1},
        {OpLine("Selector", 0x10, 3, {first, secondOpt}, {0, 0}, {}, {1}), 1, 1},
        // The signal, then the position 1: destination 1 takes 2.
        {OpLine("Router", 0x10, 2, {second, first}, std::vector<double>(6, 0), {0}), 3, 2},
        {OpLine("Demux", 0x10, 2, {second, firstOpt}, {0, 0, 0, 0}, {}, {3}), 3, 1},
        // The signal, then the clear (held high, so a period of 1 samples every tick).
        {OpLine("SH", 0x10, 0, {first, {1}, secondOpt}, {0}, {1, 0}, {}, {0, 0, 0, 1}), 0, 2},
        {OpLine("Sto", 0x10, 0, {second, firstOpt, none}, {0, 0}, {}, {}, {0, 0}), 0, 2},
        {OpLine("Bit", 0x10, 0, {first, second, none, none}, {0}, {}, {5}), 0, 1},  // 2 >> 1
        {OpLine("BitSplit", 0x10, 3, {first, second}, {0}), 0, 1},  // bit 1 of 2
        {OpLine("Converter", 0x10, 0, {firstOpt, secondOpt, none}, {0, 0}), 0, 1323000},
    };
    for (const Case& c : cases) {
        PatchRun run(Patch(pair + c.line));
        run.Tick();
        EXPECT_EQ(run.Out(0x10, c.out), c.expected) << c.line;
    }
}
