#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/COpConst.h"
#include "PatchHarness.h"

using namespace test;

namespace {

constexpr uint32_t kOp = 0x10;  // the operator under test
constexpr uint32_t kA = 0x1, kB = 0x2, kC = 0x3, kD = 0x4, kE = 0x5, kF = 0x6;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string Values(const std::vector<std::pair<uint32_t, double>>& values)
{
    std::string text;
    for (auto [id, v] : values)
        text += ValueLine(id, v);
    return text;
}

// Slots: 0 period (kA), 1 start (kB or unconnected), 2 end (kC or unconnected), 3 reset (kD).
std::string StepLine(bool start, bool end, bool reset = false, uint32_t period = kA)
{
    return OpLine("Step", kOp, 0,
                  {{period}, {start ? kB : 0, 0, 1}, {end ? kC : 0, 0, 1}, {reset ? kD : 0, 0, 1}},
                  {0, 0, 0, 0}, {0, 1}, {1, 0}, {0, 0, 0});
}

std::vector<int> TicksWhere(PatchRun& run, uint32_t out, int n)
{
    std::vector<int> ticks;
    std::vector<double> trace = run.Trace(kOp, out, n);
    for (int t = 0; t < n; ++t)
        if (trace[t] > 0)
            ticks.push_back(t);
    return ticks;
}

void ExpectFinite(PatchRun& run, uint32_t id)
{
    COp* op = run.Op(id);
    for (uint32_t j = 0; j < op->outCount; ++j)
        EXPECT_TRUE(std::isfinite(op->out[j])) << "output " << j << " = " << op->out[j];
}

}  // namespace

// ---- COpStep ----

TEST(Step, DefaultRangeIsAPulseClock)
{
    PatchRun run(WithTaps(kOp, 0, StepLine(false, false) + Values({{kA, 4}})));
    std::vector<double> index, step, wrap, period;
    for (int t = 0; t < 13; ++t) {
        run.Tick();
        index.push_back(run.Out(kOp, 0));
        step.push_back(run.Out(kOp, 1));
        wrap.push_back(run.Out(kOp, 2));
        period.push_back(run.Out(kOp, 3));
    }
    std::vector<double> pulses = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> wraps = pulses;
    wraps[0] = 0;
    EXPECT_EQ(step, pulses);
    EXPECT_EQ(wrap, wraps);
    EXPECT_EQ(index, std::vector<double>(13, 0));
    EXPECT_EQ(period, std::vector<double>(13, 4));
}

struct RangeCase {
    double start, end;
    std::vector<double> index;
    std::vector<int> wraps;
};

class StepRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(StepRange, CountsWithoutShowingEnd)
{
    const RangeCase& c = GetParam();
    PatchRun run(
        WithTaps(kOp, 0, StepLine(true, true) + Values({{kA, 4}, {kB, c.start}, {kC, c.end}})));
    std::vector<double> index;
    std::vector<int> wraps;
    for (int t = 0; t < 25; ++t) {
        run.Tick();
        if (t < static_cast<int>(c.index.size()))
            index.push_back(run.Out(kOp, 0));
        if (run.Out(kOp, 2) > 0)
            wraps.push_back(t);
    }
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(wraps, c.wraps);
}

INSTANTIATE_TEST_SUITE_P(
    Seq, StepRange,
    ::testing::Values(
        RangeCase{0, 3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1}, {12, 24}},
        RangeCase{3, 0, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 3, 3, 3, 3, 2}, {12, 24}},
        // Rounded half away from zero: 0.5 is 1, -2.5 is -3.
        RangeCase{0.5, -2.5, {1, 1, 1, 1, 0, 0, 0, 0, -1, -1, -1, -1, -2, -2, -2, -2, 1}, {16}}));

TEST(Step, FractionalPeriodSpreadsTheCarry)
{
    PatchRun run(WithTaps(kOp, 0, StepLine(false, false) + Values({{kA, 2.5}})));
    EXPECT_EQ(TicksWhere(run, 2, 16), (std::vector<int>{2, 5, 7, 10, 12, 15}));
}

TEST(Step, NewPeriodWaitsForTheNextStep)
{
    PatchRun run(WithTaps(kOp, 0, StepLine(false, false) + Values({{kA, 4}})));
    run.Ticks(2);
    run.Set(kA, 10);
    std::vector<int> steps = TicksWhere(run, 1, 30);
    // Ticks counted from 2: the running interval still ends at tick 4, then 14, 24.
    EXPECT_EQ(steps, (std::vector<int>{2, 12, 22}));
    EXPECT_EQ(run.Out(kOp, 3), 10);
}

TEST(Step, PeriodBelowOneStepsEveryTick)
{
    for (double period : {0.0, 0.5, -0.25}) {
        PatchRun run(WithTaps(kOp, 0, StepLine(false, false) + Values({{kA, period}})));
        EXPECT_EQ(TicksWhere(run, 2, 5), (std::vector<int>{0, 1, 2, 3, 4})) << period;
    }
}

TEST(Step, NegativePeriodUsesItsMagnitude)
{
    PatchRun run(WithTaps(kOp, 0, StepLine(false, false) + Values({{kA, -3}})));
    // The period output shows the magnitude when the value is new, the value itself after.
    EXPECT_EQ(run.Trace(kOp, 3, 4), (std::vector<double>{3, 3, 3, -3}));
    EXPECT_EQ(TicksWhere(run, 2, 6), (std::vector<int>{2, 5}));
}

TEST(Step, ResetRestartsTheInterval)
{
    PatchRun run(WithTaps(
        kOp, 0, StepLine(true, true, true) + Values({{kA, 4}, {kB, 0}, {kC, 3}, {kD, 0}})));
    run.Ticks(6);  // steps at ticks 0 (start) and 4: index 1
    EXPECT_EQ(run.Out(kOp, 0), 1);
    run.Set(kD, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), 0);
    EXPECT_EQ(run.Out(kOp, 1), 1);
    EXPECT_EQ(run.Out(kOp, 2), 0);
    run.Set(kD, 0);
    // The first step follows one period after the reset.
    EXPECT_EQ(TicksWhere(run, 1, 8), (std::vector<int>{3, 7}));
    EXPECT_EQ(run.Out(kOp, 0), 2);
}

TEST(Step, OddPeriodsStayFinite)
{
    PatchRun run(
        WithTaps(kOp, 0, StepLine(true, true) + Values({{kA, kNaN}, {kB, kNaN}, {kC, kInf}})));
    // Not-a-number is a period of 0 and a range bound of 0.
    EXPECT_EQ(TicksWhere(run, 1, 3), (std::vector<int>{0, 1, 2}));
    ExpectFinite(run, kOp);
    run.Set(kA, kInf);
    run.Ticks(2);
    ExpectFinite(run, kOp);
    // An infinite period is the longest one: no further step.
    EXPECT_TRUE(TicksWhere(run, 1, 1000).empty());
    ExpectFinite(run, kOp);
}

// The music's clock: start unconnected, end 2, and a period of 100 times a two-item loop
// (0.5, 1.5) that the clock's own step pulse advances. The loop re-enters the clock after the
// step pulse is written, so each step's period already carries that step's item.
TEST(Step, MainClockTakesTheSwingOfItsOwnStep)
{
    std::string text = WithTaps(
        kOp, 0,
        StepLine(false, true, false, 0x40) + OpLine("Mul", 0x40, 0, {{kA}, {0x30, 7}}, {0}) +
            OpLine("Loop", 0x30, 3,
                   {{kOp, 1}, {0, 0, 1}, {0, 0, 1}, {kB, 0, 1}, {0, 0, 1}, {kE, 0, 1}, {0, 0, 1}},
                   {2, 0, 2, 0, 0, 0, 0, 0, 0, 0}, {0, 0}, {1}) +
            Values({{kA, 100}, {kB, 0.5}, {kC, 2}, {kE, 1.5}}));
    PatchRun run(text);
    std::vector<int> steps, wraps;
    std::vector<double> index;
    for (int t = 0; t < 601; ++t) {
        run.Tick();
        if (run.Out(kOp, 1) > 0)
            steps.push_back(t);
        if (run.Out(kOp, 2) > 0)
            wraps.push_back(t);
        if (t == 149 || t == 150 || t == 199 || t == 200)
            index.push_back(run.Out(kOp, 0));
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 150, 200, 350, 400, 550, 600}));
    EXPECT_EQ(wraps, (std::vector<int>{200, 400, 600}));
    EXPECT_EQ(index, (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(run.Out(kOp, 3), 150);
}

// The stop output of a step sequencer with an upper bound of 1 first fires in tick
// trunc(period) + 1, counted from 1, which ends an effect.
std::string StopPatch(double period)
{
    return OpLine("Nop", 0x1, 0, {{0x7}}, {0}) + OpLine("Nop", 0x2, 0, {{0x7, 1}}, {0}) +
           OpLine("FileWav", 0x7, 0, {{0xb2, 1, 1}, {0xb2, 1, 1}, {0, 0, 1}}, {0, 0}) +
           OpLine("Mix", 0xb2, 1, {{0xb1, 6, 1}, {0, 0, 1}}, {0, 0}, {}, {0}) +
           OpLine("Sys", 0xb1, 0, {{0, 0, 1}, {0x10b, 2, 1}, {0, 0, 1}, {0, 0, 1}},
                  {0, 0, 0, 0, 0, 0, 0}) +
           OpLine("Step", 0x10b, 0, {{0x18b}, {0, 0, 1}, {0x10c, 0, 1}, {0, 0, 1}}, {0, 0, 0, 8306},
                  {0, 1}, {518, 8306}, {0, 8306, 0}) +
           ValueLine(0x10c, 1) + ValueLine(0x18b, period);
}

TEST(Step, StopsAnEffectAfterTruncPeriodPlusOneTicks)
{
    for (double period : {8306.0, 6500.315248289095, 0.5}) {
        PatchRun run(StopPatch(period));
        uint32_t frames = 0;
        do {
            run.Tick();
            ++frames;
        } while (gOpGraph.stopCount == 0 && frames < 20000);
        EXPECT_EQ(frames, static_cast<uint32_t>(period) + 1) << period;
    }
}

TEST(Step, PatchToolRendersUntilTheStop)
{
    std::string path = ::testing::TempDir() + "seq_step_stop.txt";
    std::ofstream(path) << StopPatch(8306);
    std::string command = std::string(VORNIK_PATCH_TOOL) + " dump " + path + " --until-stop";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int lines = 0;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        lines += c == '\n';
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(lines, 1 + 8307);  // the CSV header, then one line per sample
    std::remove(path.c_str());
}

// ---- COpScale ----

// Base unconnected, one index (kA), intervals 2, 3, 2, 2, 3.
std::string ScalePatch(uint32_t outs = 3)
{
    return WithTaps(kOp, 1,
                    OpLine("Scale", kOp, 3, {{0, 0, 1}, {kA}, {kB}, {kC}, {kD}, {kE}, {kF}},
                           std::vector<double>(outs, 0), {}, {1}) +
                        Values({{kA, 0}, {kB, 2}, {kC, 3}, {kD, 2}, {kE, 2}, {kF, 3}}));
}

struct ScaleCase {
    double index;
    double semitones;
    double octave;
};

class ScaleIndex : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleIndex, RatioAndOctave)
{
    const ScaleCase& c = GetParam();
    PatchRun run(ScalePatch());
    run.Set(kA, c.index);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), 5);
    EXPECT_EQ(run.Out(kOp, 1), std::pow(op::kSemitone, c.semitones)) << c.index;
    EXPECT_EQ(run.Out(kOp, 2), c.octave) << c.index;
}

INSTANTIATE_TEST_SUITE_P(
    Seq, ScaleIndex,
    ::testing::Values(ScaleCase{0, 0, 0}, ScaleCase{1, 2, 0}, ScaleCase{4, 9, 0},
                      ScaleCase{5, 12, 1}, ScaleCase{7, 17, 1}, ScaleCase{12, 29, 2},
                      ScaleCase{6.5, 17, 1},  // rounds to 7
                      // Negative indices keep only whole octaves.
                      ScaleCase{-1, 0, -1}, ScaleCase{-3, 0, -1}, ScaleCase{-4, 0, -1},
                      ScaleCase{-5, -12, -2}, ScaleCase{-9, -12, -2}, ScaleCase{-10, -24, -3},
                      // Beyond 32 bits, and the two extremes, count as index 0.
                      ScaleCase{1e12, 0, 0}, ScaleCase{-1e12, 0, 0}, ScaleCase{kNaN, 0, 0},
                      ScaleCase{2147483647.0, 0, 0}));

TEST(Scale, WorkedRatios)
{
    PatchRun run(ScalePatch());
    for (auto [index, ratio] : {std::pair{5.0, 2.000000000000001},
                                {7.0, 2.6696797083400705},
                                {-5.0, 0.4999999999999997}}) {
        run.Set(kA, index);
        run.Tick();
        EXPECT_LIBM_EQ(run.Out(kOp, 1), ratio) << index;
    }
}

TEST(Scale, SeveralIndicesAndAConnectedBase)
{
    PatchRun run(
        WithTaps(kOp, 1,
                 OpLine("Scale", kOp, 3, {{kF}, {kA}, {kB}, {kC}, {kD}}, {0, 0, 0, 0, 0}, {}, {2}) +
                     Values({{kF, 2}, {kA, 3}, {kB, -1}, {kC, 5}, {kD, 7}})));
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), 2);
    EXPECT_EQ(run.Out(kOp, 1), std::pow(2.0, 12.0 + 5.0));  // 3 = one octave + 1 interval
    EXPECT_EQ(run.Out(kOp, 2), 1);
    EXPECT_EQ(run.Out(kOp, 3), 1);
    EXPECT_EQ(run.Out(kOp, 4), -1);
}

// The ratio follows every change of the base and of the note, down to the sign of a zero, and
// holds where the power has no finite value, whichever operands came before.
TEST(Scale, RatioFollowsTheBaseAndTheNoteWhileRunning)
{
    // Intervals 1 and 2: index 1 is one step, index 2 three, index 3 an octave of three.
    PatchRun run(WithTaps(kOp, 1,
                          OpLine("Scale", kOp, 3, {{kB}, {kA}, {kC}, {kD}}, {0, 0, 0}, {}, {1}) +
                              Values({{kA, 0}, {kB, 2}, {kC, 1}, {kD, 2}})));
    struct Case {
        double base, index, ratio;
    } cases[] = {{2, 2, 8},   {2, 2, 8},       {3, 2, 27},    {3, 1, 3},   {2, 1, 2},
                 {0.0, 2, 0}, {-0.0, 2, -0.0}, {-0.0, -1, 1}, {0.0, 2, 0}, {2, 3, 16},
                 {-2, 2, -8}, {kNaN, 2, -8},   {-2, 2, -8}};
    for (const Case& c : cases) {
        run.Set(kB, c.base);
        run.Set(kA, c.index);
        run.Tick();
        double ratio = run.Out(kOp, 1);
        EXPECT_EQ(ratio, c.ratio) << c.base << " " << c.index;
        EXPECT_EQ(std::signbit(ratio), std::signbit(c.ratio)) << c.base << " " << c.index;
    }
}

// Inputs that hold do not keep the outputs where a reset cleared them or a new index count
// reads other slots as indices.
TEST(Scale, SameInputsComputeAgainAfterAResetOrANewIndexCount)
{
    PatchRun run(
        WithTaps(kOp, 1,
                 OpLine("Scale", kOp, 3, {{kB}, {kA}, {kC}, {kD}}, {0, 0, 0, 0, 0}, {}, {1}) +
                     Values({{kA, 2}, {kB, 2}, {kC, 1}, {kD, 2}})));
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 1), 8);
    run.Op(kOp)->Reset();
    EXPECT_EQ(run.Out(kOp, 1), 0);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 1), 8);
    // Two indices, 2 and 1, over the one interval 2.
    *run.Op(kOp)->uintParams[0] = 2;
    run.Op(kOp)->Update();
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 1), 16);
    EXPECT_EQ(run.Out(kOp, 3), 4);
}

// An interval that reads the scale's own first octave: the second index sums it again after
// the first index has set it on this tick, so it follows a change of the first index alone.
TEST(Scale, AnIntervalReadBackFromTheScaleFollowsTheFirstIndex)
{
    PatchRun run(WithTaps(
        kOp, 1,
        OpLine("Scale", kOp, 3, {{kF}, {kA}, {kB}, {kOp, 2}, {kC}}, {0, 0, 0, 0, 0}, {}, {2}) +
            Values({{kF, 2}, {kA, 4}, {kB, 1}, {kC, 1}})));
    std::vector<double> second;
    for (double index : {4, 0, 0, 0, 4}) {
        run.Set(kA, index);
        run.Tick();
        second.push_back(run.Out(kOp, 3));
    }
    EXPECT_EQ(second, (std::vector<double>{4, 1, 1, 1, 4}));
}

TEST(Scale, DegenerateShapesStayInBounds)
{
    // No intervals: no octave folding.
    {
        PatchRun run(WithTaps(kOp, 1,
                              OpLine("Scale", kOp, 3, {{0, 0, 1}, {kA}}, {0, 0, 0}, {}, {1}) +
                                  Values({{kA, 3}})));
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 0), 0);
        EXPECT_EQ(run.Out(kOp, 1), 1);
        EXPECT_EQ(run.Out(kOp, 2), 0);
        run.Set(kA, -2);
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 2), -1);
    }
    // More indices than slots, fewer outputs than indices.
    {
        PatchRun run(
            WithTaps(kOp, 0,
                     OpLine("Scale", kOp, 3, {{0, 0, 1}, {kA}, {kB}}, {0, 0}, {}, {4000000000u}) +
                         Values({{kA, 1}, {kB, 2}})));
        run.Ticks(3);
        EXPECT_EQ(run.Out(kOp, 0), 0);
        EXPECT_EQ(run.Out(kOp, 1), 1);
    }
    // A negative base with a fractional interval has no real power: the ratio holds.
    {
        PatchRun run(
            WithTaps(kOp, 1,
                     OpLine("Scale", kOp, 3, {{kB}, {kA}, {kC}, {kD}}, {0, 0, 0}, {}, {1}) +
                         Values({{kA, 0}, {kB, -2}, {kC, 0.5}, {kD, 1}})));
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 1), 1);
        run.Set(kA, 1);
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 1), 1);
        run.Set(kB, 0);  // 0 to the power -1.5: infinite
        run.Set(kA, -2);
        run.Tick();
        ExpectFinite(run, kOp);
    }
}

// ---- COpLoop ----

struct Item {
    double value;
    double count;  // NaN: count slot unconnected
};

// Width 1: trigger kA, step kB (when `step`), reset kC; item i reads 0x20+i and 0x30+i. The
// total is stored in the patch, as the loader leaves it after the graph is reset.
std::string LoopPatch(const std::vector<Item>& items, bool step, double storedTotal)
{
    std::vector<Slot> slots = {{kA}, {step ? kB : 0, 0, 1}, {kC, 0, 1}};
    std::string values = Values({{kA, 0}, {kB, 1}, {kC, 0}});
    for (uint32_t i = 0; i < items.size(); ++i) {
        slots.push_back({0x20 + i, 0, 1});
        bool counted = !std::isnan(items[i].count);
        slots.push_back({counted ? 0x30 + i : 0, 0, 1});
        values += ValueLine(0x20 + i, items[i].value);
        if (counted)
            values += ValueLine(0x30 + i, items[i].count);
    }
    std::vector<double> outs(8 + items.size(), 0);
    outs[2] = storedTotal;
    return WithTaps(kOp, 7, OpLine("Loop", kOp, 3, slots, outs, {0, 0}, {1}) + values);
}

// Output k of the loop after each of n ticks, with a one-tick trigger on each tick listed.
std::vector<double> LoopTrace(PatchRun& run, uint32_t k, int n, const std::vector<int>& triggers)
{
    std::vector<double> trace;
    for (int t = 0; t < n; ++t) {
        bool fire = std::find(triggers.begin(), triggers.end(), t) != triggers.end();
        run.Set(kA, fire ? 1 : 0);
        run.Tick();
        trace.push_back(run.Out(kOp, k));
    }
    return trace;
}

TEST(Loop, EachTriggerEntersTheNextItem)
{
    PatchRun run(LoopPatch({{1, 1}, {2, 1}, {4, kNaN}}, false, 3));
    std::vector<double> value, wrap, changed, entered0, entered1, entered2;
    for (int t = 0; t < 6; ++t) {
        run.Set(kA, t >= 1 && t <= 4 ? 1 : 0);
        run.Tick();
        value.push_back(run.Out(kOp, 7));
        wrap.push_back(run.Out(kOp, 6));
        changed.push_back(run.Out(kOp, 5));
        entered0.push_back(run.Out(kOp, 8));
        entered1.push_back(run.Out(kOp, 9));
        entered2.push_back(run.Out(kOp, 10));
    }
    EXPECT_EQ(run.Out(kOp, 0), 3);
    EXPECT_EQ(run.Out(kOp, 2), 3);
    EXPECT_EQ(value, (std::vector<double>{1, 2, 4, 1, 2, 2}));
    EXPECT_EQ(wrap, (std::vector<double>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(changed, (std::vector<double>{0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(entered0, (std::vector<double>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(entered1, (std::vector<double>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(entered2, (std::vector<double>{0, 0, 1, 0, 0, 0}));
    // out[1] shows the item as it was before this tick's trigger.
    EXPECT_EQ(run.Out(kOp, 1), 1);
}

TEST(Loop, RepeatCountsAndSkippedItems)
{
    // Item 0 plays twice, item 1 (count 0) is skipped, item 2 once.
    PatchRun run(LoopPatch({{10, 2}, {20, 0}, {30, -1.4}}, false, 3));
    EXPECT_EQ(LoopTrace(run, 7, 5, {1, 2, 3, 4}), (std::vector<double>{10, 10, 30, 10, 10}));
    EXPECT_EQ(run.Out(kOp, 2), 3);
    EXPECT_EQ(run.Out(kOp, 3), 2);  // the count of the item now current
}

struct StepCase {
    double step;
    std::vector<double> values;
};

class LoopStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(LoopStep, StepSlotSetsDirectionAndCount)
{
    PatchRun run(LoopPatch({{1, 1}, {2, 1}, {4, 1}}, true, 3));
    run.Set(kB, GetParam().step);
    EXPECT_EQ(LoopTrace(run, 7, 4, {1, 2, 3}), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Seq, LoopStep,
                         ::testing::Values(StepCase{0, {1, 1, 1, 1}}, StepCase{1, {1, 2, 4, 1}},
                                           StepCase{-1, {1, 4, 2, 1}}, StepCase{2, {1, 4, 2, 1}},
                                           StepCase{-2, {1, 2, 4, 1}},
                                           // More steps than items: one lap at most.
                                           StepCase{100, {1, 1, 1, 1}}));

TEST(Loop, AValueComputedForTheLoopIsThisTicks)
{
    // The one item's value is a sum that only the loop reads, so only its pull computes it.
    PatchRun run(WithTaps(kOp, 7,
                          OpLine("Loop", kOp, 3, {{kB}, {0, 0, 1}, {0, 0, 1}, {0x20}, {0, 0, 1}},
                                 {0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0}, {1}) +
                              OpLine("Add", 0x20, 16, {{kA}, {kC}}, {0}) +
                              Values({{kA, 0}, {kB, 0}, {kC, 0}})));
    std::vector<double> values;
    for (double v : {1, 2, 3}) {
        run.Set(kA, v);
        run.Tick();
        values.push_back(run.Out(kOp, 7));
    }
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3}));
}

TEST(Loop, EveryItemPassedInOneTickPulsesForThatTickOnly)
{
    // A step of 2 passes items 1 and 2 on one trigger, and 3 and 0 on the next.
    PatchRun run(LoopPatch({{1, 1}, {2, 1}, {4, 1}, {8, 1}}, true, 4));
    run.Set(kB, 2);
    std::vector<std::vector<double>> entered(4);
    for (int t = 0; t < 4; ++t) {
        run.Set(kA, t == 1 || t == 2 ? 1 : 0);
        run.Tick();
        for (uint32_t i = 0; i < 4; ++i)
            entered[i].push_back(run.Out(kOp, 8 + i));
    }
    EXPECT_EQ(entered[0], (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(entered[1], (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EQ(entered[2], (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EQ(entered[3], (std::vector<double>{0, 0, 1, 0}));
}

TEST(Loop, BackwardsWrapPulsesOnTheLastItem)
{
    PatchRun run(LoopPatch({{1, 1}, {2, 1}, {4, 1}}, true, 3));
    run.Set(kB, -1);
    EXPECT_EQ(LoopTrace(run, 6, 3, {1}), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(run.Out(kOp, 10), 0);
    EXPECT_EQ(LoopTrace(run, 10, 1, {0}), (std::vector<double>{0}));
}

TEST(Loop, ResetReturnsToTheFirstCountedItemAndEatsTheTrigger)
{
    PatchRun run(LoopPatch({{1, 0}, {2, 1}, {4, 1}}, false, 2));
    // A reset of the graph does not skip the uncounted item 0; the first trigger does.
    EXPECT_EQ(LoopTrace(run, 7, 3, {1, 2}), (std::vector<double>{1, 2, 4}));
    run.Set(kC, 1);
    run.Set(kA, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 7), 2);  // item 0 has count 0
    EXPECT_EQ(run.Out(kOp, 5), 1);
    EXPECT_EQ(run.Out(kOp, 4), 0);
    run.Set(kC, 0);
    EXPECT_EQ(LoopTrace(run, 7, 2, {1}), (std::vector<double>{2, 4}));
}

TEST(Loop, ZeroTotalResetsOnEveryTick)
{
    // Stored total 0: the first tick only computes the total; the trigger is lost.
    {
        PatchRun run(LoopPatch({{1, 1}, {2, 1}}, false, 0));
        EXPECT_EQ(LoopTrace(run, 7, 3, {0, 1}), (std::vector<double>{0, 2, 2}));
    }
    // All counts 0: once the stale stored total is replaced, the outputs stay 0.
    {
        PatchRun run(LoopPatch({{1, 0}, {2, 0}}, false, 5));
        EXPECT_EQ(LoopTrace(run, 7, 4, {0, 1, 2, 3}), (std::vector<double>{1, 0, 0, 0}));
        EXPECT_EQ(run.Out(kOp, 2), 0);
        EXPECT_EQ(run.Out(kOp, 5), 0);
    }
}

TEST(Loop, OddShapesStayInBounds)
{
    struct Shape {
        uint32_t width;
        std::vector<Slot> slots;
        uint32_t outs;
    };
    std::vector<Shape> shapes = {
        {1, {{kA}, {0, 0, 1}, {0, 0, 1}, {kB, 0, 1}, {kB, 0, 1}, {kB, 0, 1}, {kB, 0, 1}}, 4},
        {4294967295u, {{kA}, {0, 0, 1}, {0, 0, 1}, {kB, 0, 1}, {kB, 0, 1}}, 12},
        {0, {{kA}, {kB, 0, 1}, {0, 0, 1}, {kB, 0, 1}, {0, 0, 1}}, 9},
        {1, {{kA}}, 9},
        {1, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {kB, 0, 1}, {kB, 0, 1}}, 9},
    };
    for (const Shape& shape : shapes) {
        std::vector<double> outs(shape.outs, 0);
        outs[std::min<uint32_t>(2, shape.outs - 1)] = 7;
        PatchRun run(WithTaps(kOp, 0,
                              OpLine("Loop", kOp, 3, shape.slots, outs, {0, 0}, {shape.width}) +
                                  Values({{kA, 1}, {kB, kNaN}})));
        run.Ticks(3);
        run.Set(kB, -1e12);
        run.Ticks(3);
        ExpectFinite(run, kOp);
    }
}

// ---- COpSeqRand ----

// Trigger kA, smoothing kB (when `smooth`), seed kC (when `seedSlot`), reset kD.
std::string RandPatch(int32_t seed, uint32_t mode, bool smooth, bool seedSlot, double seedInput = 0)
{
    return WithTaps(kOp, 0,
                    OpLine("SeqRand", kOp, 0,
                           {{kA}, {smooth ? kB : 0, 0, 1}, {seedSlot ? kC : 0, 0, 1}, {kD, 0, 1}},
                           {0}, {seed, 0, 0}, {mode}) +
                        Values({{kA, 1}, {kB, 0}, {kC, seedInput}, {kD, 0}}));
}

struct RandCase {
    int32_t seed;
    uint32_t mode;
    double smoothing;
    std::vector<double> draws;
};

class SeqRandDraws : public ::testing::TestWithParam<RandCase> {};

TEST_P(SeqRandDraws, FollowTheFirstGenerator)
{
    const RandCase& c = GetParam();
    PatchRun run(RandPatch(c.seed, c.mode, true, false));
    run.Set(kB, c.smoothing);
    EXPECT_EQ(run.Trace(kOp, 0, 3), c.draws);
}

INSTANTIATE_TEST_SUITE_P(
    Seq, SeqRandDraws,
    ::testing::Values(
        // The first draw of seed 12 is 2·(40014·12·4.65661305956e-10) − 1.
        RandCase{12, 0, 0, {-0.9995528086840835, 0.8939133076352963, 0.04705643283518457}},
        RandCase{40692, 0, 0, {0.5164257522730591, -0.7399767989469811, -0.4316379088540122}},
        RandCase{-5, 0, 0, {0.9998136712162826, -0.4557972108938749, 0.7303931539941917}},
        RandCase{12, 1, 0, {0.10372436913997363, 0.1382136319914069, 0.21298818907649175}},
        RandCase{12, 0, 0.5, {-0.5113126842399613, 0.19130031169766748, 0.11917837226642591}},
        // Smoothing beyond 1 is 1, below 0 (or not a number) is 0.
        RandCase{12, 0, 7, {-0.02307255979583933, -0.02307255979583933, -0.02307255979583933}},
        RandCase{12, 0, kNaN, {-0.9995528086840835, 0.8939133076352963, 0.04705643283518457}}));

TEST(SeqRand, FirstDrawOfSeedTwelve)
{
    // The stored seed, or the seed slot read by the graph's reset when it is connected.
    for (std::string text : {RandPatch(12, 0, false, false), RandPatch(1, 0, false, true, 11.5)}) {
        PatchRun run(text);
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 0), 2 * (480168 * 4.65661305956e-10) - 1) << text;
    }
}

TEST(SeqRand, SecondGeneratorJoinsOnceMovedOffZero)
{
    // A start leaves the second generator at 0, its fixed point; set elsewhere, it steps too.
    PatchRun run(RandPatch(12, 0, false, false));
    *run.Op(kOp)->intParams[2] = 12345;
    run.Tick();
    int32_t z = 480168 - 40692 * 12345 + 2147483562;
    EXPECT_EQ(run.Out(kOp, 0), 2 * (z * 4.65661305956e-10) - 1);
    EXPECT_EQ(*run.Op(kOp)->intParams[2], 40692 * 12345);
}

TEST(SeqRand, HoldsWithoutTriggerAndReplaysAfterReset)
{
    PatchRun run(RandPatch(1, 0, false, true));
    run.Set(kC, 12.4);  // the seed slot, read by the reset
    run.Set(kD, 1);
    run.Tick();
    run.Set(kD, 0);
    double first = run.Out(kOp, 0);
    EXPECT_EQ(first, -0.9995528086840835);
    run.Set(kA, 0);
    EXPECT_EQ(run.Trace(kOp, 0, 3), std::vector<double>(3, first));
    run.Set(kA, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), 0.8939133076352963);
    run.Set(kD, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), first);
}

// ---- COpSeqLog ----

// Trigger kA, rate kB, start kC, reset kD (or the operator's own divergence flag).
std::string LogPatch(double rate, double x0, bool selfReset)
{
    return WithTaps(kOp, 0,
                    OpLine("SeqLog", kOp, 0,
                           {{kA}, {kB}, {kC, 0, 1}, {selfReset ? kOp : kD, selfReset ? 1u : 0u, 1}},
                           {0, 0}, {}, {}, {0, 0, x0}) +
                        Values({{kA, 1}, {kB, rate}, {kC, x0}, {kD, 0}}));
}

TEST(SeqLog, SettlesIntoTheTwoCycle)
{
    PatchRun run(LogPatch(3.2, 0.5, false));
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), 0.8);
    run.Ticks(300);
    double lo = (4.2 - std::sqrt(0.84)) / 6.4, hi = (4.2 + std::sqrt(0.84)) / 6.4;
    double a = run.Trace(kOp, 0, 1)[0], b = run.Trace(kOp, 0, 1)[0];
    EXPECT_NEAR(std::min(a, b), lo, 1e-12);
    EXPECT_NEAR(std::max(a, b), hi, 1e-12);
    EXPECT_EQ(run.Out(kOp, 1), 0);
}

TEST(SeqLog, DivergenceRaisesTheFlagAndOwnResetRestarts)
{
    PatchRun run(LogPatch(8, 0.5, true));
    std::vector<double> xs = run.Trace(kOp, 0, 4);
    EXPECT_EQ(xs, (std::vector<double>{2, -16, -2176, -37897216}));
    int t = 4;
    while (run.Out(kOp, 1) == 0 && t < 100) {
        run.Tick();
        ++t;
    }
    ASSERT_EQ(run.Out(kOp, 1), 1);
    EXPECT_EQ(run.Out(kOp, 0), 1);
    run.Tick();  // the reset slot sees the flag of the previous tick
    EXPECT_EQ(run.Out(kOp, 0), 2);
    EXPECT_EQ(run.Out(kOp, 1), 0);
}

TEST(SeqLog, DivergedMapStaysFlaggedAndHoldsWithoutTrigger)
{
    PatchRun run(LogPatch(kInf, 0.5, false));
    run.Ticks(3);
    EXPECT_EQ(run.Out(kOp, 0), 1);
    EXPECT_EQ(run.Out(kOp, 1), 1);
    run.Set(kA, 0);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 0), 1);
    EXPECT_EQ(run.Out(kOp, 1), 0);
}

// ---- COpTrigger, COpRetrigger, COpTime, COpEventTable ----

TEST(Trigger, PulsesOnEveryChange)
{
    PatchRun run(
        WithTaps(kOp, 0, OpLine("Trigger", kOp, 0, {{kA}}, {0}, {}, {}, {0}) + ValueLine(kA, 0)));
    std::vector<double> signal = {0, 0, 1, 1, -0.0, 2, kNaN, kNaN, 2}, pulses;
    for (double v : signal) {
        run.Set(kA, v);
        run.Tick();
        pulses.push_back(run.Out(kOp, 0));
    }
    // -0 equals 0; not-a-number differs even from itself.
    EXPECT_EQ(pulses, (std::vector<double>{0, 0, 1, 0, 1, 1, 1, 1, 1}));
}

struct RetriggerCase {
    double delay;
    std::vector<int> triggers;
    std::vector<int> fires;
};

class RetriggerDelay : public ::testing::TestWithParam<RetriggerCase> {};

TEST_P(RetriggerDelay, FiresDelayTicksAfterTheLastTrigger)
{
    const RetriggerCase& c = GetParam();
    PatchRun run(WithTaps(kOp, 0,
                          OpLine("Retrigger", kOp, 0, {{kA}, {kB}}, {0}, {0}) +
                              Values({{kA, 0}, {kB, c.delay}})));
    std::vector<int> fires;
    for (int t = 0; t < 20; ++t) {
        run.Set(kA, std::find(c.triggers.begin(), c.triggers.end(), t) != c.triggers.end());
        run.Tick();
        if (run.Out(kOp, 0) > 0)
            fires.push_back(t);
    }
    EXPECT_EQ(fires, c.fires);
}

INSTANTIATE_TEST_SUITE_P(
    Seq, RetriggerDelay,
    ::testing::Values(RetriggerCase{3, {2}, {5}}, RetriggerCase{0, {2, 3}, {2, 3}},
                      RetriggerCase{-3.4, {2}, {5}}, RetriggerCase{3, {2, 3, 4, 5}, {8}},
                      RetriggerCase{3, {2, 4}, {7}}, RetriggerCase{kNaN, {1}, {1}},
                      RetriggerCase{1e12, {1}, {}}, RetriggerCase{3, {}, {}}));

TEST(Time, CountsSamplePeriodsFromReset)
{
    PatchRun run(WithTaps(
        kOp, 0, OpLine("Time", kOp, 0, {{kA, 0, 1}}, {0}, {}, {}, {0}) + ValueLine(kA, 0)));
    EXPECT_EQ(run.Trace(kOp, 0, 3),
              (std::vector<double>{0, 2.2675736961451248e-05,
                                   2.2675736961451248e-05 + 2.2675736961451248e-05}));
    run.Set(kA, 1);
    EXPECT_EQ(run.Trace(kOp, 0, 2), (std::vector<double>{0, 0}));
    run.Set(kA, 0);
    EXPECT_EQ(run.Trace(kOp, 0, 1), (std::vector<double>{2.2675736961451248e-05}));
}

TEST(EventTable, MatchesRoundedEntriesOnTrigger)
{
    // Event kA, trigger kB, entries 1.6, 2, 3, unconnected, -2.5.
    PatchRun run(
        WithTaps(kOp, 1,
                 OpLine("EventTable", kOp, 3,
                        {{kA}, {kB}, {kC, 0, 1}, {kD, 0, 1}, {kE, 0, 1}, {0, 0, 1}, {kF, 0, 1}},
                        std::vector<double>(7, 0)) +
                     Values({{kA, 2.4}, {kB, 1}, {kC, 1.6}, {kD, 2}, {kE, 3}, {kF, -2.5}})));
    auto outs = [&] {
        return std::vector<double>(run.Op(kOp)->out.get(), run.Op(kOp)->out.get() + 7);
    };
    run.Tick();
    EXPECT_EQ(outs(), (std::vector<double>{5, 1, 1, 1, 0, 0, 0}));
    run.Set(kA, -3);
    run.Tick();
    EXPECT_EQ(outs(), (std::vector<double>{5, 1, 0, 0, 0, 0, 1}));
    run.Set(kB, 0);
    run.Tick();
    EXPECT_EQ(outs(), (std::vector<double>{5, 0, 0, 0, 0, 0, 0}));
}

TEST(EventTable, FlagNeedsAConnectedEntryAndShapesMayDiffer)
{
    // Only an unconnected entry: the trigger raises no flag.
    {
        PatchRun run(WithTaps(kOp, 1,
                              OpLine("EventTable", kOp, 3, {{kA}, {kB}, {0, 0, 1}}, {0, 0, 0}) +
                                  Values({{kA, 0}, {kB, 1}})));
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 1), 0);
        EXPECT_EQ(run.Out(kOp, 2), 0);
    }
    // More outputs than slots: the extra outputs are entries without a slot.
    {
        PatchRun run(
            WithTaps(kOp, 1,
                     OpLine("EventTable", kOp, 3, {{kA}, {kB}, {kA, 0, 1}}, {0, 0, 0, 9, 9}) +
                         Values({{kA, 0}, {kB, 1}})));
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 0), 1);
        EXPECT_EQ(run.Out(kOp, 2), 1);
        EXPECT_EQ(run.Out(kOp, 3), 0);
        EXPECT_EQ(run.Out(kOp, 4), 0);
    }
}

// ---- all classes ----

struct Hostile {
    const char* key;
    uint32_t flags, slots, outs;
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> reals;
    uint32_t passFirst = 0, passEnd = 0;  // outputs that pass an input on unchanged
};

class SeqHostileInputs : public ::testing::TestWithParam<Hostile> {};

// Every slot reads a constant that runs through non-finite, huge and half-way values, shifted
// per slot so that each slot sees each value beside different neighbours.
TEST_P(SeqHostileInputs, OutputsStayFinite)
{
    const Hostile& h = GetParam();
    const std::vector<double> values = {
        kNaN, kInf, -kInf, 1e300, -1e300, 2147483648.0, -2147483649.0, 0, 0.5, -0.5, 1, 3, -7};
    std::vector<Slot> slots;
    std::string constants;
    for (uint32_t k = 0; k < h.slots; ++k) {
        slots.push_back({0x100 + k, 0, 1});
        constants += ValueLine(0x100 + k, 1);
    }
    std::vector<double> outs(h.outs, 1);
    PatchRun run(WithTaps(
        kOp, 0, OpLine(h.key, kOp, h.flags, slots, outs, h.ints, h.uints, h.reals) + constants));
    for (size_t t = 0; t < 4 * values.size() * values.size(); ++t) {
        for (uint32_t k = 0; k < h.slots; ++k)
            run.Set(0x100 + k, values[(t / (k + 1) + k) % values.size()]);
        run.Tick();
        COp* op = run.Op(kOp);
        for (uint32_t j = 0; j < op->outCount; ++j)
            if (j < h.passFirst || j >= h.passEnd) {
                ASSERT_TRUE(std::isfinite(op->out[j])) << h.key << " output " << j << " tick " << t;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Seq, SeqHostileInputs,
                         ::testing::Values(Hostile{"Step", 0, 4, 4, {0, 1}, {1, 0}, {0, 0, 0}},
                                           Hostile{"Scale", 3, 7, 5, {}, {2}, {}},
                                           // The loop passes its items' values on as they are.
                                           Hostile{"Loop", 3, 9, 11, {0, 0}, {1}, {}, 7, 8},
                                           Hostile{"Loop", 3, 9, 11, {0, 0}, {2}, {}, 7, 9},
                                           Hostile{"SeqRand", 0, 4, 1, {12, 0, 0}, {1}, {}},
                                           Hostile{"SeqLog", 0, 4, 2, {}, {}, {0, 0, 0.1}},
                                           Hostile{"Trigger", 0, 1, 1, {}, {}, {0}},
                                           Hostile{"Retrigger", 0, 2, 1, {0}, {}, {}},
                                           Hostile{"Time", 0, 1, 1, {}, {}, {0}},
                                           Hostile{"EventTable", 3, 5, 5, {}, {}, {}}),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.key) + std::to_string(info.index);
                         });

// A patch may shrink any class's slots and outputs through the flags it gives: such an
// operator must neither read nor write beyond them.
TEST(SeqShapes, ShrunkOperatorsStayInBounds)
{
    // Classes of a fixed shape refuse fewer slots at load; the variable ones serve any count.
    struct Case {
        const char* key;
        bool variable;
    } cases[] = {{"Step", false},   {"Scale", true},      {"Loop", true},      {"SeqRand", false},
                 {"SeqLog", false}, {"Retrigger", false}, {"EventTable", true}};
    for (const Case& c : cases) {
        std::string line = OpLine(c.key, kOp, 3, {{kA}}, {0}, {}, {}, {});
        // Keep the class's settings counts: cut the line after the outputs.
        line = line.substr(0, line.find(":0:0:0:\n")) + ":\n";
        std::string text = WithTaps(kOp, 0, line + ValueLine(kA, 1));
        if (!c.variable) {
            EXPECT_FALSE(gOpGraph.Load(text.c_str())) << c.key;
            continue;
        }
        PatchRun run(text);
        run.Ticks(3);
        EXPECT_EQ(run.Op(kOp)->inCount, 1u) << c.key;
        ExpectFinite(run, kOp);
    }
}

TEST(Loop, TotalFollowsCountsAndWidthChangedWhileRunning)
{
    PatchRun run(LoopPatch({{1, 1}, {2, 3}}, false, 3));
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 2), 4);
    run.Set(0x31, -5.4);
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 2), 6);
    // Width 0: the four slots are four counts, 1 1 2 -5.4.
    *run.Op(kOp)->uintParams[0] = 0;
    run.Tick();
    EXPECT_EQ(run.Out(kOp, 2), 9);
}

// Items that share a count constant, one of them twice, and one item without a count: the
// total follows every change of the shared value, to the last bit that rounding sees.
TEST(Loop, TotalFollowsASharedCountChangedWhileRunning)
{
    std::vector<Slot> slots = {{kA}, {0, 0, 1}, {kC, 0, 1}};
    for (uint32_t count : {kD, kE, kD, 0u, kD})
        slots.insert(slots.end(), {{kB, 0, 1}, {count, 0, 1}});
    std::vector<double> outs(8 + 5, 0);
    outs[2] = 1;
    PatchRun run(WithTaps(kOp, 7,
                          OpLine("Loop", kOp, 3, slots, outs, {0, 0}, {1}) +
                              Values({{kA, 0}, {kB, 5}, {kC, 0}, {kD, 2}, {kE, 4}})));
    struct Case {
        double shared, other, total;
    } cases[] = {{2, 4, 11},   {2, 4, 11},   {2.5, 4, 14},  {2.4999999999999996, 4, 11},
                 {-3, 4, 14},  {-3, -7, 17}, {kNaN, -7, 8}, {kInf, 1, 3 * 2147483647.0 + 2},
                 {-0.0, 1, 2}, {0.0, 1, 2}};
    for (const Case& c : cases) {
        run.Set(kD, c.shared);
        run.Set(kE, c.other);
        run.Tick();
        EXPECT_EQ(run.Out(kOp, 2), c.total) << c.shared << " " << c.other;
    }
}
