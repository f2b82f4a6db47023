/*
 * Runs the operators that remember past samples (delay, chorus, reverb, flanger, all-pass and comb
 * filters, phaser and table buffer) in small text patches and checks their outputs tick by tick.
 * Two test signals do most of the work. A ramp holds the tick number, so an output of n - age
 * reveals how old the value read is; a one-tick pulse shows where echoes land and how strong they
 * are. `PatchRun` loads a patch into the one shared graph, `Set` changes a constant between ticks,
 * and `Trace` or `Out` reads the result, so tests with several patches scope each run.
 */
#include <cmath>
#include <limits>

#include "PatchHarness.h"

using namespace test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A ramp at operator `id`: 1, 2, 3, ... on the ticks 1, 2, 3, ... (uses id + 1 and 0xf0).
std::string Ramp(uint32_t id)
{
    // The adder and the Nop form a loop in which the adder sees its own value of the previous
    // tick. Starting from 0 after a reset it gives 0 + 1, 1 + 1 and so on, so tick n holds n.
    return ValueLine(0xf0, 1) + OpLine("Add", id, 16, {{id + 1}, {0xf0}}, {0}) +
           OpLine("Nop", id + 1, 0, {{id}}, {0});
}

// A one-tick pulse of 1 on the first tick: output 2 of a COpSys 0xf8.
const Slot kPulse = {0xf8, 2};
const Slot kFree = {0, 0, 1};  // unconnected, optional
// Each patch that uses `kPulse` must include this line; otherwise the slot stays unconnected and
// the operator reading it is invalid. The seven zeros are there because the class insists on its 7
// outputs.
const std::string kSys =
    OpLine("Sys", 0xf8, 0, {kFree, kFree, kFree, kFree}, std::vector<double>(7, 0.0));

// Ticks (1-based) on which a trace is not 0.
std::vector<int> NonZero(const std::vector<double>& trace)
{
    std::vector<int> ticks;
    for (size_t k = 0; k < trace.size(); ++k)
        if (trace[k] != 0)
            ticks.push_back(static_cast<int>(k) + 1);
    return ticks;
}

}  // namespace

TEST(Delay, DelaysTheRamp)
{
    // `age` is how many ticks old the value read must be for the delay input `d`.
    struct Case {
        uint32_t mode;
        double d;
        double age;  // samples
    };
    // Mode 0 rounds to whole samples (2.5 gives 3), mode 1 interpolates. Both drop the sign, and
    // neither goes below one whole sample: 0.4 becomes 1 in mode 0, and in mode 1 the whole part
    // of 0.5 is raised to 1 while the fraction stays, giving 1.5.
    const Case cases[] = {{0, 3, 3}, {0, 0.4, 1},   {0, -3, 3},    {0, 2.5, 3},   {0, 44100, 44100},
                          {1, 3, 3}, {1, 2.5, 2.5}, {1, 0.5, 1.5}, {1, -2.5, 2.5}};
    for (const Case& c : cases) {
        std::string body = Ramp(0x10) + ValueLine(0x2, c.d) +
                           OpLine("Delay", 0x20, 0, {{0x10}, {0x2}}, {0}, {}, {c.mode});
        PatchRun run(WithTaps(0x20, 0, body));
        int ticks = static_cast<int>(c.age) + 20;
        std::vector<double> trace = run.Trace(0x20, 0, ticks);
        // Starts late enough that the line's initial zeros are out of reach. For age 2.5 the first
        // tick checked is 3 + 2 = 5, which must read 5 - 2.5 = 2.5.
        for (int n = static_cast<int>(std::ceil(c.age)) + 2; n <= ticks; ++n)
            ASSERT_EQ(trace[n - 1], n - c.age) << "mode " << c.mode << " d " << c.d << " n " << n;
        // The shortest delay is one sample, so the first tick can only read the empty line.
        EXPECT_EQ(trace[0], 0);
    }
}

TEST(Delay, ZeroKeepsTheDelayAndGrowingClears)
{
    std::string body =
        Ramp(0x10) + ValueLine(0x2, 3) + OpLine("Delay", 0x20, 0, {{0x10}, {0x2}}, {0}, {}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    run.Ticks(10);
    // A delay of 0 is not taken as a new length: tick 11 still reads three ticks back and gives 8.
    run.Set(0x2, 0);
    run.Tick();
    EXPECT_EQ(run.Out(0x20), 11 - 3);
    run.Set(0x2, 5);  // within the ring: the history stays
    run.Tick();
    EXPECT_EQ(run.Out(0x20), 12 - 5);

    run.Set(0x2, 1000);  // beyond the ring: it grows empty
    // The growth empties the ring on tick 13, which also stores the ramp's 13. That value comes
    // out 1000 ticks later, as the 1001st entry of this trace, with zeros before it.
    std::vector<double> trace = run.Trace(0x20, 0, 1001);
    EXPECT_EQ(NonZero(trace).front(), 1001);
    EXPECT_EQ(trace.back(), 13);
}

TEST(Delay, RingsGrowWithTheirSlack)
{
    // The constructed rings hold 257 (integer) and 258 (interpolated) values; a delay that needs
    // more regrows the ring with 256 or 257 values of slack and empties it.
    struct Case {
        uint32_t mode;
        double first, second;
        bool cleared;  // by the second change
    };
    // Mode 0 needs as many values as the delay: 258 grows the ring to 258 + 256 = 514, so 514
    // still fits and 515 does not. Mode 1 needs one more than the whole part: 257.5 needs 258 and
    // fits, 258 needs 259 and grows the ring to 258 + 257 = 515, which holds 514.9 but not 515.
    const Case cases[] = {
        {0, 3, 257, false},   {0, 3, 258, true}, {0, 258, 514, false},   {0, 258, 515, true},
        {1, 3, 257.5, false}, {1, 3, 258, true}, {1, 258, 514.9, false}, {1, 258, 515, true},
    };
    for (const Case& c : cases) {
        std::string body = Ramp(0x10) + ValueLine(0x2, c.first) +
                           OpLine("Delay", 0x20, 0, {{0x10}, {0x2}}, {0}, {}, {c.mode});
        PatchRun run(WithTaps(0x20, 0, body));
        // More ticks than the longest ring here holds, so a ring that was kept has ramp values at
        // every place and a 0 can only mean it was emptied.
        run.Ticks(600);
        run.Set(0x2, c.second);
        run.Tick();
        EXPECT_EQ(run.Out(0x20), c.cleared ? 0 : 601 - c.second)
            << "mode " << c.mode << " " << c.first << " then " << c.second;
    }
}

TEST(Delay, FeedbackPeriodDependsOnWhereTheLoopIsEntered)
{
    // 0x30 = delay * 1 + pulse, fed back into the delay of 4.
    std::string loop = kSys + ValueLine(0x1, 1) + ValueLine(0x2, 4) +
                       OpLine("MAD", 0x30, 0, {{0x20}, {0x1}, kPulse}, {0}) +
                       OpLine("Delay", 0x20, 0, {{0x30}, {0x2}}, {0}, {}, {0});
    {
        // Pulled from the delay, the MAD sees the delay's output of the same tick, so one round
        // takes the plain 4 ticks.
        PatchRun run(WithTaps(0x20, 0, loop));
        EXPECT_EQ(NonZero(run.Trace(0x30, 0, 14)), (std::vector<int>{1, 5, 9, 13}));
    }
    {
        // Pulled from the MAD, the delay finds it still computing and stores its value of the
        // previous tick. That adds one tick to each round, giving a period of 5. Moving a tap in
        // such a patch therefore changes the sound.
        PatchRun run(WithTaps(0x30, 0, loop));
        EXPECT_EQ(NonZero(run.Trace(0x30, 0, 16)), (std::vector<int>{1, 6, 11, 16}));
    }
}

TEST(Delay, WildLengthsStayBounded)
{
    std::string body = Ramp(0x10) + ValueLine(0x2, 3) +
                       OpLine("Delay", 0x20, 0, {{0x10}, {0x2}}, {0}, {}, {0}) +
                       OpLine("Delay", 0x21, 0, {{0x10}, {0x2}}, {0}, {}, {1}) +
                       OpLine("Mix", 0x22, 1, {{0x20}, kFree, {0x21}, kFree}, {0, 0}, {}, {0});
    // The mixer adds both delays so that one tap pulls them both; a NaN or infinity from either
    // one makes the sum non-finite. The free second slots count as a factor of 1.
    PatchRun run(WithTaps(0x22, 1, body));
    // Ends with an ordinary length, so the delays must also work on after the wild ones.
    for (double d : {1e300, kNaN, -1e300, kInf, -kInf, 7.0}) {
        run.Set(0x2, d);
        run.Ticks(3);
        EXPECT_TRUE(std::isfinite(run.Out(0x22, 1))) << d;
    }
}

TEST(Chorus, TapsAtFractionsOfTheLength)
{
    // The music's chorus, with a fourth tap beyond the length.
    std::string body = Ramp(0x10) + ValueLine(0x2, 260) + ValueLine(0x3, 0.1646222325070994) +
                       ValueLine(0x4, 0.4837333627656335) + ValueLine(0x5, 0.8803111388697289) +
                       ValueLine(0x6, 1.5) +
                       OpLine("Chorus", 0x20, 3, {{0x10}, kFree, {0x2}, {0x3}, {0x4}, {0x5}, {0x6}},
                              {0, 0, 0, 0, 0}, {}, {0});
    PatchRun run(WithTaps(0x20, 1, body));
    // Output 0 is the number of taps, here 7 slots less the first 3. It is already there before
    // the first tick.
    EXPECT_EQ(run.Out(0x20, 0), 4);
    run.Ticks(400);
    EXPECT_EQ(run.Out(0x20, 0), 4);
    // An integer tap reads round(length * fraction) + 1 ticks back, but no further than the
    // length. 260 * 0.1646 is about 42.8, so the age is 43 + 1 = 44; the fourth tap would want 390
    // and is held at 260.
    EXPECT_EQ(run.Out(0x20, 1), 400 - 44);
    EXPECT_EQ(run.Out(0x20, 2), 400 - 127);
    EXPECT_EQ(run.Out(0x20, 3), 400 - 230);
    EXPECT_EQ(run.Out(0x20, 4), 400 - 260);

    gOpGraph.ResetAll();
    EXPECT_EQ(run.Out(0x20, 0), 0);
    // The tap count comes back without a tick, so it is set by the update and not by computing.
    gOpGraph.UpdateAll();
    EXPECT_EQ(run.Out(0x20, 0), 4);
}

TEST(Chorus, InterpolatedTapsAndClear)
{
    std::string body = Ramp(0x10) + ValueLine(0x1, 0) + ValueLine(0x2, 10) + ValueLine(0x3, 0.25) +
                       ValueLine(0x4, 1.5) + ValueLine(0x5, 0) +
                       OpLine("Chorus", 0x20, 3, {{0x10}, {0x1, 0, 1}, {0x2}, {0x3}, {0x4}, {0x5}},
                              {0, 0, 0, 0}, {}, {1});
    PatchRun run(WithTaps(0x20, 1, body));
    run.Ticks(30);
    // The position is 10 * 0.25 = 2.5, and the age is one more, 3.5, because the newest value in
    // the line is that of the previous tick.
    EXPECT_EQ(run.Out(0x20, 1), 30 - 3.5);  // t = 2.5
    EXPECT_EQ(run.Out(0x20, 2), 30 - 10);  // t = 15, held at the length
    EXPECT_EQ(run.Out(0x20, 3), 30 - 1);  // t = 0, the newest value

    run.Set(0x1, 1);
    // The clear takes effect before the taps read, so even the newest value is gone on this tick.
    run.Tick();
    EXPECT_EQ(run.Out(0x20, 3), 0);
    run.Set(0x1, 0);
    run.Tick();
    // On tick 32 the newest tap finds the 31 stored during the clearing tick, so the clear empties
    // the line before the new input goes in. The held tap looks further back and still meets
    // zeros.
    EXPECT_EQ(run.Out(0x20, 3), 31);
    EXPECT_EQ(run.Out(0x20, 2), 0);

    // A fractional length: a tap beyond it takes the line's own fraction, not its own.
    run.Set(0x2, 10.5);
    // Twenty ticks outlast the length of 10.5, so the places emptied by the clear have been
    // refilled before the checks on tick 52.
    run.Ticks(20);
    EXPECT_EQ(run.Out(0x20, 1), 52 - 3.625);  // t = 2.625
    EXPECT_EQ(run.Out(0x20, 2), 52 - 10.5);  // t = 15.75, held at 10.5
}

TEST(Chorus, NegativeTapsWrapRoundTheRing)
{
    // Length 10 grows the rings to 266 (integer) and 267 (interpolated) values on the first tick;
    // after the next Update() each holds exactly 10. A tap of -3 reads three places past the
    // newest value, which is as old as the ring is long, less three.
    for (uint32_t mode : {0u, 1u}) {
        std::string body =
            Ramp(0x10) + ValueLine(0x2, 10) + ValueLine(0x3, -0.3) +
            OpLine("Chorus", 0x20, 3, {{0x10}, kFree, {0x2}, {0x3}}, {0, 0}, {}, {mode});
        PatchRun run(WithTaps(0x20, 1, body));
        run.Ticks(300);
        // The position is 10 * -0.3 = -3 and the age -3 + 1 = -2, which wraps to the ring size
        // less 2: 266 - 2 = 264 or 267 - 2 = 265. The 300 ticks before it fill the whole ring.
        EXPECT_EQ(run.Out(0x20, 1), 300 - (mode ? 265 : 264)) << mode;

        // The reset also restarts the ramp, so 30 ticks later it stands at 30. With a ring of 10
        // the same tap is 10 - 2 = 8 ticks old.
        gOpGraph.ResetAll();
        gOpGraph.UpdateAll();
        run.Ticks(30);
        EXPECT_EQ(run.Out(0x20, 1), 30 - 8) << mode;
    }
}

TEST(Chorus, OpenShapesStaySafe)
{
    // Two slots only: nothing to compute.
    {
        // Without a length slot there are no taps either, and even the tap count stays 0.
        std::string body = Ramp(0x10) + OpLine("Chorus", 0x20, 3, {{0x10}, kFree}, {0, 0}, {}, {0});
        PatchRun run(WithTaps(0x20, 1, body));
        run.Ticks(5);
        EXPECT_EQ(run.Out(0x20, 0), 0);
        EXPECT_EQ(run.Out(0x20, 1), 0);
    }
    // Three taps but two outputs, and lengths of every kind.
    for (uint32_t mode : {0u, 1u}) {
        std::string body = Ramp(0x10) + ValueLine(0x2, 10) + ValueLine(0x3, 0.5) +
                           OpLine("Chorus", 0x20, 3, {{0x10}, kFree, {0x2}, {0x3}, {0x3}, {0x3}},
                                  {0, 0}, {}, {mode});
        PatchRun run(WithTaps(0x20, 1, body));
        run.Ticks(20);
        // The count reports the three taps although there is room for just one of them; that one
        // sits at 10 * 0.5 = 5 and is 6 ticks old.
        EXPECT_EQ(run.Out(0x20, 0), 3);
        EXPECT_EQ(run.Out(0x20, 1), 20 - 6);
        for (double d : {1e300, kNaN, -1e300, -kInf, 3.0}) {
            run.Set(0x2, d);
            run.Ticks(3);
            EXPECT_TRUE(std::isfinite(run.Out(0x20, 1))) << d;
        }
        // With the length back at 3, this puts the tap positions themselves far below zero, which
        // the wrapping has to bring back into the ring.
        run.Set(0x3, -1e300);
        run.Ticks(2);
        EXPECT_TRUE(std::isfinite(run.Out(0x20, 1)));
    }
}

namespace {

// A reverb 0x20 fed by the pulse, with size 0x2, decay 0x3 and both gains 0x4.
std::string Reverb(double size, double decay, double gain, bool gains = true)
{
    // Slots in order: input, size, decay, two gains, clear. With `gains` false both gain slots
    // stay free and the class uses its own 0.7, as the first test checks.
    std::vector<Slot> slots = {kPulse, {0x2}, {0x3}, kFree, kFree, kFree};
    if (gains)
        slots[3] = slots[4] = {0x4};
    return kSys + ValueLine(0x2, size) + ValueLine(0x3, decay) + ValueLine(0x4, gain) +
           OpLine("Reverb", 0x20, 0, slots, {0});
}

}  // namespace

TEST(Reverb, FirstSampleThroughTheAllpassChain)
{
    {
        PatchRun run(WithTaps(0x20, 0, Reverb(0.4, 1, 0.5)));
        run.Tick();
        // On the first tick the lines are empty, so each of the three all-pass stages multiplies
        // by minus its gain: (-0.5)³ = -0.125.
        EXPECT_EQ(run.Out(0x20), -0.125);
    }
    {
        PatchRun run(WithTaps(0x20, 0, Reverb(0.4, 1, 0.5, false)));
        run.Tick();
        // The comparison is exact and floating-point products depend on their grouping, so the
        // brackets must stay as they are.
        EXPECT_EQ(run.Out(0x20), -(0.7 * (0.7 * 0.7)));
    }
}

TEST(Reverb, LoopLengths)
{
    // Gains 0 make the all-pass lines plain delays, a tiny decay makes the combs pass through.
    struct Case {
        double size;
        int tick;
    };
    // The pulse passes three lines of 2, 3 and 5 times a base length b, so it arrives 10 * b ticks
    // after tick 1. b is 1, 3 and 25200 in the first three rows. In the last row, three updates
    // take one value each off three lines, which makes it 9 ticks earlier.
    const Case cases[] = {
        {0.4, 1 + 2 + 3 + 5},
        {1.6, 1 + 3 * (2 + 3 + 5)},
        {176401, 1 + 252000},  // b held at 25200
        {176400, 1 + 252000 - 9},  // the constructed size: three updates shortened each line
    };
    for (const Case& c : cases) {
        PatchRun run(WithTaps(0x20, 0, Reverb(c.size, 1e-300, 0)));
        // One tick more than the arrival, so that a second output right behind the pulse would
        // show up in the list.
        std::vector<double> trace = run.Trace(0x20, 0, c.tick + 1);
        EXPECT_EQ(NonZero(trace), std::vector<int>{c.tick}) << c.size;
        EXPECT_EQ(trace[c.tick - 1], 1) << c.size;
    }
}

TEST(Reverb, MusicCombGains)
{
    // The pulse reaches the combs on tick 11. The four combs each add a quarter, and their echoes
    // return after 2, 3, 5 and 7 ticks.
    PatchRun run(WithTaps(0x20, 0, Reverb(0.4983110660687089, 1, 0)));
    std::vector<double> trace = run.Trace(0x20, 0, 18);
    EXPECT_EQ(trace[11 - 1], 1);
    EXPECT_EQ(trace[12 - 1], 0);
    // The ticks checked are those where a single comb answers: 13, 14, 16 and 18. Tick 17 is left
    // out because the third echo of the shortest comb and the second echo of the next one fall
    // together there.
    EXPECT_NEAR(trace[13 - 1], 0.25e-3, 1e-18);
    EXPECT_NEAR(trace[14 - 1], 0.25e-6, 1e-21);
    EXPECT_NEAR(trace[16 - 1], 0.25e-12, 1e-27);
    EXPECT_NEAR(trace[18 - 1], 0.25e-18, 1e-33);
}

TEST(Reverb, NewSizeKeepsTheCombGains)
{
    // Gains 0.6 and 0.3, decay 30; the size goes from 1.2 to 2.2 on tick 21, and the combs keep
    // the gains of the first lengths.
    std::string body = kSys + ValueLine(0x2, 1.2) + ValueLine(0x3, 30) + ValueLine(0x4, 0.6) +
                       ValueLine(0x5, 0.3) +
                       OpLine("Reverb", 0x20, 0, {kPulse, {0x2}, {0x3}, {0x4}, {0x5}, kFree}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    // The first value is -(0.3)³ = -0.027, so on the first tick only the gain from 0x5 shows; the
    // gain 0.6 enters with the later echoes.
    const double expected[] = {-0.027,
                               0,
                               0,
                               0,
                               0.0704169861730159,
                               0,
                               0.07166546257938633,
                               0,
                               0.051831381119154196,
                               0,
                               -0.11368846790952727,
                               0,
                               0.08534020077243867,
                               0,
                               -0.32866047989339686,
                               0,
                               -0.2992019388335348,
                               0,
                               -0.2036823976035974,
                               0,
                               -0.04615009093012475,
                               -0.23855421154830933,
                               -0.02208463790661544,
                               -0.21666635555351044,
                               -0.04406482810331436,
                               0.4493788318256983,
                               -0.023129836404916292,
                               -0.2600943079801503,
                               -0.008925047032289116,
                               0.17621413239479933,
                               -0.06701634233388813,
                               0.18993827910058486,
                               -0.07819210617567068,
                               0.005773352126404922,
                               -0.04349410696162824,
                               0.010064186752253158,
                               -0.054721195678109714,
                               0.0027412288332596263,
                               0.12526985353234446,
                               -0.04130245638576147};
    for (int n = 0; n < 40; ++n) {
        // `n` counts from 0, so the new size is in place before tick 21 is computed.
        if (n == 20)
            run.Set(0x2, 2.2);
        run.Tick();
        ASSERT_DOUBLE_EQ(run.Out(0x20), expected[n]) << "tick " << n + 1;
    }
}

TEST(Reverb, DecayZeroAndWildInputsStayFinite)
{
    PatchRun run(WithTaps(0x20, 0, Reverb(0.4, 0, 0.5)));
    for (int n = 0; n < 50; ++n) {
        run.Tick();
        ASSERT_TRUE(std::isfinite(run.Out(0x20))) << n;
    }
    gOpGraph.UpdateAll();  // shortens the lines once more, down to zero delays
    gOpGraph.UpdateAll();
    // Decay and size take the same wild value together, and the lines they meet have just been
    // shortened.
    for (double v : {0.0, kNaN, 1e300, -kInf}) {
        run.Set(0x3, v);
        run.Set(0x2, v);
        run.Ticks(3);
        EXPECT_TRUE(std::isfinite(run.Out(0x20))) << v;
    }
}

TEST(Reverb, ClearEmptiesTheLines)
{
    std::string body =
        kSys + ValueLine(0x2, 0.4) + ValueLine(0x3, 1e-300) + ValueLine(0x4, 0) +
        ValueLine(0x5, 0) +
        OpLine("Reverb", 0x20, 0, {kPulse, {0x2}, {0x3}, {0x4}, {0x4}, {0x5, 0, 1}}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    run.Ticks(5);
    // The clear acts on tick 6, while the pulse is still inside the all-pass lines; with this size
    // it would come out on tick 11.
    run.Set(0x5, 1);
    run.Tick();
    run.Set(0x5, 0);
    // Covers ticks 7 to 16, so an empty list means the pulse was wiped and not merely late.
    EXPECT_EQ(NonZero(run.Trace(0x20, 0, 10)), std::vector<int>{});
}

TEST(Flanger, DelayFeedbackAndMix)
{
    // Slots: x, mix, feedback, base, modulation, depth, clear.
    auto flanger = [](double mix, double feedback, double base) {
        return kSys + ValueLine(0x1, mix) + ValueLine(0x2, feedback) + ValueLine(0x3, base) +
               ValueLine(0x4, 0.5) + ValueLine(0x5, 2) +
               OpLine("Flanger", 0x20, 0, {kPulse, {0x1}, {0x2}, {0x3}, {0x4}, {0x5}, kFree}, {0});
    };
    {
        // Delay 2 + 0.5 * 2 = 3, echoes halving.
        PatchRun run(WithTaps(0x20, 0, flanger(1, 0.5, 2)));
        std::vector<double> trace = run.Trace(0x20, 0, 10);
        // With a mix of 1 the dry pulse is left out, so tick 1 is absent. The echoes follow every
        // 3 ticks, each multiplied by the feedback 0.5.
        EXPECT_EQ(NonZero(trace), (std::vector<int>{4, 7, 10}));
        EXPECT_EQ(trace[3], 1);
        EXPECT_EQ(trace[6], 0.5);
        EXPECT_EQ(trace[9], 0.25);
    }
    {
        PatchRun run(WithTaps(0x20, 0, flanger(0.5, 0, 2)));
        std::vector<double> trace = run.Trace(0x20, 0, 5);
        EXPECT_EQ(trace[0], 0.5);  // dry half of the pulse
        EXPECT_EQ(trace[3], 0.5);  // wet half
    }
}

TEST(FltAllpass, ImpulseResponse)
{
    std::string body = kSys + ValueLine(0x1, 0.5) + ValueLine(0x2, 3) +
                       OpLine("FltAllpass", 0x20, 0, {kPulse, {0x1}, {0x2}}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    // With gain 0.5 and delay 3 the pulse gives -0.5 at once, 1 - 0.5² = 0.75 on tick 4 and 0.75 *
    // 0.5 = 0.375 on tick 7.
    std::vector<double> trace = run.Trace(0x20, 0, 7);
    EXPECT_EQ(trace, (std::vector<double>{-0.5, 0, 0, 0.75, 0, 0, 0.375}));
}

TEST(FltComb, FeedForwardAndFeedback)
{
    struct Case {
        double a, b, df, db;
        std::vector<double> expected;
    };
    // `a` and `df` belong to the input's echo, `b` and `db` to the output's. A delay of -3 works
    // as 3, and each round through the feedback multiplies by -0.5: -0.5, then 0.25. A delay of
    // 1.5 spreads the echo evenly over lags 1 and 2.
    const Case cases[] = {
        {0, 0, 2, 3, {1, 0, 0, 0, 0, 0, 0}},
        {0.5, 0, 2, 3, {1, 0, 0.5, 0, 0, 0, 0}},
        {0, 0.5, 2, -3, {1, 0, 0, -0.5, 0, 0, 0.25}},
        {1, 0, 1.5, 3, {1, 0.5, 0.5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string body =
            kSys + ValueLine(0x1, c.a) + ValueLine(0x2, c.b) + ValueLine(0x3, c.df) +
            ValueLine(0x4, c.db) +
            OpLine("FltComb", 0x20, 0, {kPulse, {0x1}, {0x2}, {0x3}, {0x4}, kFree}, {0});
        PatchRun run(WithTaps(0x20, 0, body));
        EXPECT_EQ(run.Trace(0x20, 0, 7), c.expected) << c.a << " " << c.b << " " << c.df;
    }
}

namespace {

// A phaser 0x20 on the pulse: wet mix 1, feedback 0x2, stages 0x3, coefficient 0x4; no modulation.
std::string Phaser(double feedback, double stages, double coef)
{
    // 0x5 is 0 and feeds both the modulation and its range, so the coefficient stays at `coef`.
    // The last slot, left free, is the clear.
    return kSys + ValueLine(0x1, 1) + ValueLine(0x2, feedback) + ValueLine(0x3, stages) +
           ValueLine(0x4, coef) + ValueLine(0x5, 0) +
           OpLine("Phaser", 0x20, 0, {kPulse, {0x1}, {0x2}, {0x3}, {0x4}, {0x5}, {0x5}, kFree},
                  {0});
}

}  // namespace

TEST(Phaser, StagesAndFeedback)
{
    struct Case {
        double feedback, stages;
        std::vector<double> expected;
    };
    // Coefficient 1000 makes every stage a unit delay.
    const Case cases[] = {
        {0.5, 0, {1, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125}},
        {0.5, 3, {0, 0, 0, 1, 0, 0, 0, 0.5}},
        {1, 3, {0, 0, 0, 1, 0, 0, 0, 0}},  // feedback of 1 or more is left out
        {-2, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0, 2.5, {0, 0, 0, 1, 0, 0, 0, 0}},  // 2.5 rounds to 3 stages
        {0, 1.4, {0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PatchRun run(WithTaps(0x20, 0, Phaser(c.feedback, c.stages, 1000)));
        EXPECT_EQ(run.Trace(0x20, 0, 8), c.expected) << c.feedback << " " << c.stages;
    }
}

TEST(Phaser, CoefficientFromModulation)
{
    // Two stages, feedback 0.5, mix 0.5; k 500, modulation 1 and range 0 give d = 0.25, a = 0.6.
    std::string body =
        kSys + ValueLine(0x1, 0.5) + ValueLine(0x2, 0.5) + ValueLine(0x3, 2) + ValueLine(0x4, 500) +
        ValueLine(0x5, 1) + ValueLine(0x6, 0) +
        OpLine("Phaser", 0x20, 0, {kPulse, {0x1}, {0x2}, {0x3}, {0x4}, {0x5}, {0x6}, kFree}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    // a is (1 - 0.25) / (1 + 0.25) = 0.6. On the first tick two stages give 0.6² = 0.36, and the
    // mix gives 0.5 * 1 + 0.5 * 0.36 = 0.68. On the second the stages give -0.768 plus 0.36 times
    // the fed-back 0.18, which is -0.7032, and half of that is -0.3516.
    const double expected[] = {0.6799999999999999,  -0.3516,      -0.15800799999999998,
                               0.20948496000000005, 0.2649769248, 0.08555859462399998};
    for (double y : expected) {
        run.Tick();
        EXPECT_DOUBLE_EQ(run.Out(0x20), y);
    }
}

TEST(Phaser, WildStageCountsStayBounded)
{
    PatchRun run(WithTaps(0x20, 0, Phaser(0.5, 3, 1000)));
    run.Ticks(2);
    // The closing 3 makes sure that an ordinary count works again after the wild ones.
    for (double n : {1e300, kNaN, -1e9, 3.0}) {
        run.Set(0x3, n);
        run.Ticks(3);
        EXPECT_TRUE(std::isfinite(run.Out(0x20))) << n;
    }
    // Grown again, the added stages start from rest.
    run.Set(0x3, 1);
    run.Ticks(1);
    run.Set(0x3, 3);
    run.Ticks(1);
    // A unit-delay stage puts out what it stored a tick ago. The third stage has just been added
    // again, so it must give 0 and not a remainder from before the count was cut.
    EXPECT_EQ(run.Out(0x20), 0);
}

namespace {

// A buffer 0x20: read position 0x1, length 0x2, clear 0x3, pairs (0x4, 0x5) and (0x6, 0x7).
std::string Buffer(uint32_t interpolate, uint32_t ops, uint32_t slots = 7)
{
    std::vector<Slot> all = {{0x1},       {0x2},       {0x3, 0, 1}, {0x4, 0, 1},
                             {0x5, 0, 1}, {0x6, 0, 1}, {0x7, 0, 1}};
    // Cuts the slot list: 5 leaves one write pair, 6 leaves the second pair without its position,
    // 7 keeps both.
    all.resize(slots);
    std::string text;
    // Defines all seven constants even when fewer slots read them, so a test can set any of them
    // whatever the slot count.
    for (uint32_t id = 1; id <= 7; ++id)
        text += ValueLine(id, 0);
    return text + OpLine("Buffer", 0x20, 1, all, {0}, {}, {interpolate, ops});
}

}  // namespace

TEST(Buffer, ReadsInterpolatedAcrossTheEnd)
{
    PatchRun run(WithTaps(0x20, 0, Buffer(1, 0, 5)));
    run.Set(0x2, 8);
    run.Set(0x4, 2);
    run.Set(0x5, 7);
    run.Tick();
    run.Set(0x4, 6);
    run.Set(0x5, 8);  // wraps to 0
    run.Tick();
    // Halfway between entry 7, which holds 2, and the entry after the last, which is entry 0 with
    // 6: the result is 4.
    run.Set(0x1, 7.5);
    run.Tick();
    EXPECT_EQ(run.Out(0x20), 4);
    // The position is cut toward zero, so the weights are 1 + 0.5 for entry 0 and -0.5 for entry
    // 1. This extrapolates to 9 instead of reading back across the start.
    run.Set(0x1, -0.5);  // i = 0, fraction -0.5
    run.Tick();
    EXPECT_EQ(run.Out(0x20), 1.5 * 6 - 0.5 * 0);
}

TEST(Buffer, PositionsRoundHalfAwayFromZeroAndWrap)
{
    // Entries 0..7 hold 10..17, written through positions k + 8.
    for (uint32_t interpolate : {0u, 1u}) {
        PatchRun run(WithTaps(0x20, 0, Buffer(interpolate, 0, 5)));
        run.Set(0x2, 8);
        // Position k + 8 wraps to entry k, so filling the table also tests the wrap for writes.
        for (int k = 0; k < 8; ++k) {
            run.Set(0x4, 10 + k);
            run.Set(0x5, k + 8);
            run.Tick();
        }
        run.Set(0x4, 99);
        run.Set(0x5, -0.5);  // rounds to -1: no write
        struct Case {
            double p, rounded, interpolated;
        };
        // For -2.5 rounding gives -3, which wraps to entry 5 and its 15. Interpolating cuts to -2,
        // entry 6, and takes 1.5 * 16 - 0.5 * 17 = 15.5. For 7.5 rounding reaches 8, which is
        // entry 0 again.
        const Case cases[] = {
            {2.5, 13, 12.5},
            {-2.5, 15, 15.5},
            {7.5, 10, 13.5},
            {-0.4, 10, 1.4 * 10 - 0.4 * 11},
            {9.4, 11, 11.4},
            {-8, 10, 10},
            {-1.5, 16, 1.5 * 17 - 0.5 * 10},
        };
        for (const Case& c : cases) {
            run.Set(0x1, c.p);
            run.Tick();
            EXPECT_DOUBLE_EQ(run.Out(0x20), interpolate ? c.interpolated : c.rounded)
                << "interpolate " << interpolate << " p " << c.p;
        }
    }
}

TEST(Buffer, WriteOperationsPerPair)
{
    struct Case {
        uint32_t ops;
        double expected;  // entry 3 after two ticks of pair 0 (5) then pair 1 (2)
    };
    // Each pair takes two bits of `ops`, the first pair the lowest: 0 stores, 1 adds, 2
    // multiplies. So 4 stores 5 and adds 2, 8 stores 5 and doubles it, and 5 lets both pairs add,
    // 7 a tick and 14 after two. In the row with 3 the second pair's store decides the result.
    const Case cases[] = {{0, 2}, {4, 7}, {5, 14}, {8, 10}, {3, 2}};
    for (const Case& c : cases) {
        PatchRun run(WithTaps(0x20, 0, Buffer(0, c.ops)));
        run.Set(0x2, 8);
        run.Set(0x4, 5);
        run.Set(0x5, 3);
        run.Set(0x6, 2);
        run.Set(0x7, 11);  // 11 mod 8 = 3
        run.Set(0x1, 2.6);  // rounds to 3
        run.Tick();
        EXPECT_EQ(run.Out(0x20), 0) << "writes land after the read";
        // Reads come before writes, so the third tick is the one that shows what two ticks have
        // written.
        run.Ticks(2);
        EXPECT_EQ(run.Out(0x20), c.expected) << "ops " << c.ops;
    }
}

TEST(Buffer, OpenCasesStaySafe)
{
    // Length 0: every write and every read meets the one entry.
    {
        PatchRun run(WithTaps(0x20, 0, Buffer(0, 0, 5)));
        run.Set(0x4, 9);
        run.Set(0x5, 4);
        run.Set(0x1, 5);
        // The first tick writes the entry and the second reads it.
        run.Ticks(2);
        EXPECT_EQ(run.Out(0x20), 9);
    }
    // An incomplete last pair is ignored; the complete one still writes.
    {
        PatchRun run(WithTaps(0x20, 0, Buffer(0, 0, 6)));
        run.Set(0x2, 4);
        run.Set(0x4, 3);
        run.Set(0x5, 1);
        run.Set(0x1, 1);
        // The sixth slot has a value but no position, so only the first pair's 3 reaches the
        // table.
        run.Ticks(2);
        EXPECT_EQ(run.Out(0x20), 3);
    }
    // Negative and non-finite write positions skip; wild lengths and read positions stay finite.
    {
        PatchRun run(WithTaps(0x20, 0, Buffer(1, 0, 5)));
        run.Set(0x2, 4);
        run.Set(0x4, 3);
        // The value 3 is ready to be written each time, so any position that was not skipped would
        // leave a 3 for the reads below to find.
        for (double position : {-1.0, kNaN, kInf}) {
            run.Set(0x5, position);
            run.Tick();
        }
        // Visits each of the four entries and one negative position. 0x5 still holds infinity, so
        // these ticks write nothing either.
        for (double p : {0.0, 1.0, 2.0, 3.0, -1.0}) {
            run.Set(0x1, p);
            run.Tick();
            EXPECT_EQ(run.Out(0x20), 0) << p;
        }
        for (double length : {1e300, kNaN, -kInf, 2.0}) {
            run.Set(0x2, length);
            // Read and write position take the same value, so each wild number goes through both
            // paths under each length.
            for (double p : {kNaN, 1e300, -1e300, kInf, 0.5}) {
                run.Set(0x1, p);
                run.Set(0x5, p);
                run.Tick();
                EXPECT_TRUE(std::isfinite(run.Out(0x20))) << length << " " << p;
            }
        }
    }
}

TEST(Buffer, ResetSizesTheTableFromTheLength)
{
    PatchRun run(WithTaps(0x20, 0, Buffer(0, 0)));
    run.Set(0x2, 4);
    run.Set(0x4, 7);
    run.Set(0x5, 2);
    run.Set(0x1, 2);
    run.Ticks(2);
    EXPECT_EQ(run.Out(0x20), 7);
    // Moves the write away from entry 2, so that nothing but the clear touches the entry being
    // read.
    run.Set(0x4, 0);
    run.Set(0x5, 0);
    run.Set(0x3, 1);  // clear
    // Without the clear this read would still give 7, since writes land after the read; the 0
    // shows that the table is emptied before it is read.
    run.Tick();
    EXPECT_EQ(run.Out(0x20), 0);
}
