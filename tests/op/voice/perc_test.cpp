#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/COpConst.h"
#include "PatchHarness.h"

using namespace test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A failed ASSERT leaves only this helper, not the test that called it, so the caller's loop goes
// on to its next tick.
void ExpectFinite(PatchRun& run, uint32_t id, int tick)
{
    COp* op = run.Op(id);
    for (uint32_t j = 0; j < op->outCount; ++j)
        ASSERT_TRUE(std::isfinite(op->out[j])) << "tick " << tick << " output " << j;
}

// A COpMix whose slots read `ids`: the taps read it, so that every one of them is computed on
// every tick.
constexpr uint32_t kPullAll = 0x40;

std::string PullAll(const std::vector<uint32_t>& ids)
{
    std::vector<Slot> slots;
    for (uint32_t id : ids)
        slots.push_back({id, 0, 1});
    return OpLine("Mix", kPullAll, 1, slots, {0, 0}, {}, {0}, {});
}

// ---- the percussion voice ----

constexpr uint32_t kDrum = 0x10;
// Slot k of the voice reads constant k + 1 (the mix, constant 3, is read only by the voice).
constexpr uint32_t kTrigger = 0x1, kDuration = 0x2, kSeed = 0x4, kSmooth = 0x5, kFreq = 0x6,
                   kDepth = 0x7, kResonance = 0x8, kReset = 0xf;
// The same sound from the operators the voice is made of.
constexpr uint32_t kPitchEnv = 0x20, kAmpEnv = 0x21, kPitchFreq = 0x22, kTone = 0x23,
                   kAlways = 0x24, kNoise = 0x25, kFilter = 0x26;

struct DrumSetup {
    double duration = 200, mix = 0, smooth = 0, freq = 440, depth = 0, resonance = 0.5;
    double pitchShape[3] = {0.1, 2, 3};
    double ampShape[3] = {0.05, -1, 4};
    bool seedSlot = false;
    double seed = 12;
    bool resetSlot = false;
    uint32_t filterMode = 0, noiseMode = 0, waveform = 0;
    int32_t storedSeed = 40692;
};

// Writes the voice with its fifteen input constants. With reference set it adds the separate
// operators, wired to the same constants, and taps the mixer in place of the voice.
std::string DrumPatch(const DrumSetup& s, bool reference = false)
{
    // The order here is the slot order: the pitch shape lands on constants 0x9 to 0xb, the
    // amplitude shape on 0xc to 0xe and the reset on 0xf.
    std::vector<double> inputs = {0,
                                  s.duration,
                                  s.mix,
                                  s.seed,
                                  s.smooth,
                                  s.freq,
                                  s.depth,
                                  s.resonance,
                                  s.pitchShape[0],
                                  s.pitchShape[1],
                                  s.pitchShape[2],
                                  s.ampShape[0],
                                  s.ampShape[1],
                                  s.ampShape[2],
                                  0};
    std::string body;
    std::vector<Slot> slots;
    for (uint32_t k = 0; k < inputs.size(); ++k) {
        body += ValueLine(k + 1, inputs[k]);
        // Seed (k = 3) and reset (k = 14) are the optional slots. Their constants are written even
        // when the slot is unconnected, so a test can set them and show that nothing changes.
        bool optional = k == 3 || k == 14;
        bool connected = !optional || (k == 3 ? s.seedSlot : s.resetSlot);
        slots.push_back({connected ? k + 1 : 0, 0, optional ? 1u : 0u});
    }
    body +=
        OpLine("PercDrum", kDrum, 0, slots, {0, 0, 0}, {s.storedSeed, 40692, 2147483399, 0},
               {0, 0, 0, 0, s.filterMode, s.noiseMode, s.waveform}, std::vector<double>(16, 0.0));
    if (reference) {
        body += OpLine("Env2Exp", kPitchEnv, 0, {{kTrigger}, {kDuration}, {0x9}, {0xa}, {0xb}}, {0},
                       {}, {0, 0}, std::vector<double>(6, 0.0));
        body += OpLine("Env2Exp", kAmpEnv, 0, {{kTrigger}, {kDuration}, {0xc}, {0xd}, {0xe}}, {0},
                       {}, {0, 0}, std::vector<double>(6, 0.0));
        body += OpLine("MAD", kPitchFreq, 0, {{kDepth}, {kPitchEnv}, {kFreq}}, {0});
        body += OpLine("OscVar", kTone, 0, {{kPitchFreq}, {0, 0, 1}, {kTrigger, 0, 1}}, {0, 0}, {0},
                       {s.waveform}, {0});
        // The noise generator steps when its first slot is high, so a constant 1 gives a new value
        // on each tick. The drum trigger goes to its last slot, where it restarts the sequence.
        body += ValueLine(kAlways, 1);
        body +=
            OpLine("SeqRand", kNoise, 0,
                   {{kAlways}, {kSmooth, 0, 1}, {s.seedSlot ? kSeed : 0, 0, 1}, {kTrigger, 0, 1}},
                   {0}, {s.storedSeed, 40692, 2147483399}, {s.noiseMode}, {});
        body += OpLine("FltHighLow", kFilter, 0,
                       {{kNoise}, {kPitchFreq}, {kResonance}, {kTrigger, 0, 1}}, {0}, {},
                       {s.filterMode}, {0, 0, 0, 0});
        return WithTaps(kPullAll, 0,
                        body + PullAll({kDrum, kPitchEnv, kAmpEnv, kTone, kNoise, kFilter}));
    }
    return WithTaps(kDrum, 0, body);
}

// Holds the trigger high for exactly one tick. It is lowered without another tick, so the outputs
// still show the trigger tick when this returns.
void Fire(PatchRun& run)
{
    run.Set(kTrigger, 1);
    run.Tick();
    run.Set(kTrigger, 0);
}

std::vector<double> Burst(PatchRun& run, int n)
{
    Fire(run);
    // The trigger tick has already run inside Fire, so its sample is read directly and Trace adds
    // the other n - 1.
    std::vector<double> values{run.Out(kDrum)};
    std::vector<double> rest = run.Trace(kDrum, 0, n - 1);
    values.insert(values.end(), rest.begin(), rest.end());
    return values;
}

// Maps -1 (tone only) to 0 and 1 (noise only) to 1. The lower limit is -1 and not 0: a mix of -4
// gives -1.5, held at -1, which turns the blend t + m(y - t) into 2t - y.
double MixOf(double mix)
{
    double m = (mix + 1) * 0.5;
    return m < -1 ? -1 : (m > 1 ? 1 : m);
}

// The voice against its parts: a pitch and an amplitude COpEnv2Exp, the tone of a COpOscVar
// at depth·e + base, noise from a COpSeqRand restarted by the trigger, filtered by a
// COpFltHighLow at the same frequency and cleared by the trigger.
struct ComposeCase {
    const char* name;
    DrumSetup setup;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const ComposeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrumCompose : public testing::TestWithParam<ComposeCase> {};

TEST_P(DrumCompose, EqualsItsParts)
{
    const DrumSetup& s = GetParam().setup;
    PatchRun run(DrumPatch(s, true));
    ASSERT_TRUE(run.Loaded());
    double m = MixOf(s.mix);
    run.Ticks(7);  // free-running before the first trigger
    for (int tick = 0; tick < 700; ++tick) {
        if (tick == 0 || tick == 250 || tick == 300) {
            if (tick == 300)  // a longer burst from a changed cache, retriggered mid-burst
                run.Set(kDuration, s.duration * 1.5);
            Fire(run);
        } else {
            run.Tick();
        }
        // The outputs are compared exactly, so this expression must keep the voice's order of
        // operations; an algebraically equal form could differ in the last bit.
        double t = run.Out(kTone), y = run.Out(kFilter), a = run.Out(kAmpEnv);
        ASSERT_EQ(run.Out(kDrum, 0), (t + m * (y - t)) * a) << "tick " << tick;
        ASSERT_EQ(run.Out(kDrum, 1), a) << "tick " << tick;
        ASSERT_EQ(run.Out(kDrum, 2), run.Out(kPitchEnv)) << "tick " << tick;
    }
}

DrumSetup Make(double mix, double depth, uint32_t waveform, uint32_t filterMode, uint32_t noiseMode,
               double smooth, bool seedSlot)
{
    DrumSetup s;
    s.mix = mix;
    s.depth = depth;
    s.waveform = waveform;
    s.filterMode = filterMode;
    s.noiseMode = noiseMode;
    s.smooth = smooth;
    s.seedSlot = seedSlot;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrumCompose,
    testing::Values(ComposeCase{"SineTone", Make(-1, 0, 0, 0, 0, 0, false)},
                    ComposeCase{"SquareSweep", Make(-1, 600, 1, 0, 0, 0, false)},
                    ComposeCase{"SawSweep", Make(-0.3, -300, 2, 1, 0, 0, false)},
                    ComposeCase{"LowPassNoise", Make(1, 900, 3, 0, 0, 0.3, true)},
                    ComposeCase{"PinkHighPass", Make(0.4, 200, 0, 1, 1, 0.6, true)},
                    ComposeCase{"SmoothingClamped", Make(0, 50, 0, 0, 1, 7, false)},
                    ComposeCase{"MixBeyondTone", Make(-4, 100, 0, 0, 0, 0, false)}),
    [](const testing::TestParamInfo<ComposeCase>& info) { return info.param.name; });

TEST(PercDrum, PureToneIsAnEnvelopedSineAndThenSilence)
{
    DrumSetup s = Make(-1, 0, 0, 0, 0, 0, false);
    s.duration = 100;
    PatchRun run(DrumPatch(s));
    std::vector<double> burst = Burst(run, 130);
    // The phase step per sample in radians. The tone starts at phase 0 on the trigger tick, so
    // sample k is sin(k * inc) times the envelope.
    double inc = s.freq * op::kTwoPi / op::kSampleRate;
    for (int k = 0; k < 100; ++k) {
        double sine = std::sin(k * inc);
        // An envelope between 0 and 1 can neither enlarge the sine nor flip its sign, so these two
        // checks hold without knowing its curve.
        EXPECT_LE(std::fabs(burst[k]), std::fabs(sine) + 1e-12) << k;
        EXPECT_GE(burst[k] * sine, 0.0) << k;
    }
    // An attack share of 0.05 of 100 samples is five steps, 0 to 4, so at sample 4 the bare sine
    // shows.
    EXPECT_NEAR(burst[4], std::sin(4 * inc), 1e-12);  // the attack's last step is 1.0
    EXPECT_EQ(std::vector<double>(burst.begin() + 100, burst.end()), std::vector<double>(30, 0.0));
    EXPECT_EQ(run.Out(kDrum, 1), 0.0);
}

TEST(PercDrum, RetriggerReplaysTheBurstUntilTheSeedChanges)
{
    for (bool seedSlot : {false, true}) {
        DrumSetup s = Make(0.2, 300, 0, 0, 1, 0.2, seedSlot);
        PatchRun run(DrumPatch(s));
        std::vector<double> first = Burst(run, 150);
        // An extra stretch of odd length moves the oscillator, noise and filter on, so the second
        // burst matches only if the trigger restarts all of them.
        run.Ticks(37);
        EXPECT_EQ(Burst(run, 150), first) << seedSlot;
        // The constant changes in both passes but reaches the voice only when the seed slot is
        // connected; otherwise the stored seed stays in force and the burst repeats.
        run.Set(kSeed, 13);
        run.Ticks(5);
        std::vector<double> third = Burst(run, 150);
        if (seedSlot)
            EXPECT_NE(third, first);
        else
            EXPECT_EQ(third, first);
    }
}

TEST(PercDrum, ResetSlotSilencesUntilTheNextTrigger)
{
    DrumSetup s = Make(0, 200, 0, 0, 0, 0, false);
    s.resetSlot = true;
    PatchRun run(DrumPatch(s));
    std::vector<double> burst = Burst(run, 150);
    Fire(run);
    // Twenty ticks into a 200-sample burst the envelopes are still running, so the zeros below
    // come from the reset and not from the burst's end.
    run.Ticks(20);
    run.Set(kReset, 1);
    run.Tick();
    run.Set(kReset, 0);
    // The reset is low again here, so the silence has to last without it being held.
    for (int k = 0; k < 5; ++k) {
        run.Tick();
        EXPECT_EQ(run.Out(kDrum, 0), 0.0);
        EXPECT_EQ(run.Out(kDrum, 1), 0.0);
        EXPECT_EQ(run.Out(kDrum, 2), 0.0);
    }
    EXPECT_EQ(Burst(run, 150), burst);
}

TEST(PercDrum, DegenerateInputsStayFinite)
{
    struct Case {
        const char* name;
        double duration, freq, depth, resonance, mix, smooth;
        uint32_t filterMode;
    };
    const Case cases[] = {
        {"NoDuration", 0, 440, 0, 0.5, 0, 0, 0},
        {"NegativeDuration", -50, 440, 0, 0.5, 0, 0, 1},
        {"NaNDuration", kNaN, 440, 0, 0.5, 0, 0, 0},
        {"HugeDuration", 1e30, 440, 0, 0.5, 0, 0, 0},
        {"ZeroFrequency", 300, 0, 0, 0.5, 0, 0, 0},
        {"ZeroFrequencyHighPass", 300, 0, 0, 0.5, 0, 0, 1},
        {"Nyquist", 300, 22050, 0, 0.5, 0, 0, 1},
        {"NegativeFrequency", 300, -900, 0, 0.5, 0, 0, 0},
        {"HugeFrequency", 300, 1.7e308, 0, 0.5, 0, 0, 0},
        {"InfiniteDepth", 300, 440, kInf, 0.5, 0, 0, 0},
        {"NaNFrequency", 300, kNaN, 0, 0.5, 0, 0, 1},
        {"UnstableFilter", 3000, 440, 0, 5, 1, 0, 0},
        {"UnstableHighPass", 3000, 9000, 0, -8, 1, 0, 1},
        {"NaNMixAndSmoothing", 300, 440, 0, 0.5, kNaN, kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrumSetup s;
        s.duration = c.duration;
        s.freq = c.freq;
        s.depth = c.depth;
        s.resonance = c.resonance;
        s.mix = c.mix;
        s.smooth = c.smooth;
        s.filterMode = c.filterMode;
        s.waveform = 2;  // the saw's fmod is the first to fail on a bad phase
        PatchRun run(DrumPatch(s));
        // The second trigger at tick 1500 starts from whatever state the first burst left, so a
        // bad phase or filter memory that survives would show up there. For the 3000-sample cases
        // it also interrupts a running burst.
        for (int tick = 0; tick < 3000; ++tick) {
            if (tick == 0 || tick == 1500)
                Fire(run);
            else
                run.Tick();
            ExpectFinite(run, kDrum, tick);
        }
    }
}

// ---- the gate ----

constexpr uint32_t kGate = 0x10;
constexpr uint32_t kSignal = 0x1, kThreshold = 0x2, kAttack = 0x3, kRelease = 0x4,
                   kAttackCurve = 0x5, kReleaseCurve = 0x6, kWindow = 0x7;
constexpr uint32_t kOpenTrigger = 0x8, kCloseTrigger = 0x9, kOpenEnv = 0x20, kCloseEnv = 0x21;

// Writes the gate and, with reference set, two COpEnv1Exp that trace its attack and release. Their
// triggers are separate constants, which the test must raise on the very tick the signal crosses
// the threshold.
std::string GatePatch(double threshold, double attack, double release, double attackCurve,
                      double releaseCurve, double window, bool reference = false)
{
    std::string body = ValueLine(kSignal, 0) + ValueLine(kThreshold, threshold) +
                       ValueLine(kAttack, attack) + ValueLine(kRelease, release) +
                       ValueLine(kAttackCurve, attackCurve) +
                       ValueLine(kReleaseCurve, releaseCurve) + ValueLine(kWindow, window);
    body += OpLine("Gate", kGate, 0,
                   {{kSignal},
                    {kThreshold},
                    {kAttack},
                    {kRelease},
                    {kAttackCurve},
                    {kReleaseCurve},
                    {kWindow}},
                   {0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0}, {0, 0, 0, 0});
    if (reference) {
        // Constants 0xa and 0xb are the levels 0 and 1. The opening envelope runs from 0xa to 0xb,
        // the closing one from 0xb to 0xa with the negated curvature in 0xc.
        body += ValueLine(kOpenTrigger, 0) + ValueLine(kCloseTrigger, 0) + ValueLine(0xa, 0) +
                ValueLine(0xb, 1) + ValueLine(0xc, -releaseCurve);
        body += OpLine("Env1Exp", kOpenEnv, 0,
                       {{kOpenTrigger}, {kAttack}, {0xa}, {0xb}, {kAttackCurve}, {0, 0, 1}}, {0, 0},
                       {}, {0, 0}, {0, 0});
        body += OpLine("Env1Exp", kCloseEnv, 0,
                       {{kCloseTrigger}, {kRelease}, {0xb}, {0xa}, {0xc}, {0, 0, 1}}, {0, 0}, {},
                       {0, 0}, {0, 0});
        return WithTaps(kPullAll, 0, body + PullAll({kGate, kOpenEnv, kCloseEnv}));
    }
    return WithTaps(kGate, 0, body);
}

// Each tick shows the gain decided on the tick before, applied to the sample before. After 0.2 and
// -0.7, the tick that receives 0.5 plays -0.7 at gain 1, since -0.7 opened the gate by its
// magnitude.
TEST(Gate, WindowZeroComparesMagnitudeAndDelaysOneTick)
{
    PatchRun run(GatePatch(0.5, 0, 0, 0, 0, 0));
    const double x[] = {0.2, -0.7, 0.5, -0.5, 0.49, 0.1, 3, -2, 0.0, 0.8};
    double previous = 0, gain = 0;
    for (double v : x) {
        run.Set(kSignal, v);
        run.Tick();
        EXPECT_EQ(run.Out(kGate, 2), std::fabs(v)) << v;
        EXPECT_EQ(run.Out(kGate, 1), gain) << v;
        EXPECT_EQ(run.Out(kGate, 0), gain * previous) << v;
        // The comparison includes the threshold: 0.5 and -0.5 open the gate, 0.49 closes it. The
        // update comes after the checks because it counts for the next tick.
        gain = std::fabs(v) >= 0.5 ? 1.0 : 0.0;  // durations 0 open and close at once
        previous = v;
    }
}

TEST(Gate, OpensAlongTheAttackAndClosesAlongTheRelease)
{
    PatchRun run(GatePatch(0.5, 40, 60, 3, 2, 0, true));
    run.Set(kSignal, 0.1);
    run.Ticks(5);
    EXPECT_EQ(run.Out(kGate, 3), 0.0);

    // Rising above the threshold: gain on the next tick follows a COpEnv1Exp from 0 to 1.
    run.Set(kSignal, 0.9);
    run.Set(kOpenTrigger, 1);
    run.Tick();
    run.Set(kOpenTrigger, 0);
    EXPECT_EQ(run.Out(kGate, 3), 1.0);
    for (int k = 0; k < 60; ++k) {
        // The envelope is read before the tick because the gate's gain runs one tick behind it.
        // Sixty ticks cover the 40-tick attack and the hold at 1 after it.
        double expected = run.Out(kOpenEnv);
        run.Tick();
        ASSERT_EQ(run.Out(kGate, 1), expected) << k;
        ASSERT_EQ(run.Out(kGate, 0), expected * 0.9) << k;
        ASSERT_EQ(run.Out(kGate, 3), 1.0) << k;
    }
    EXPECT_EQ(run.Out(kGate, 1), 1.0);

    // Falling below: a release from 1 to 0 with the curvature negated.
    run.Set(kSignal, 0.2);
    run.Set(kCloseTrigger, 1);
    run.Tick();
    run.Set(kCloseTrigger, 0);
    // The closing flag shows on the tick that starts the release, while the opened flag is still
    // up; both are down from the next tick on.
    EXPECT_EQ(run.Out(kGate, 4), 1.0);
    EXPECT_EQ(run.Out(kGate, 3), 1.0);
    for (int k = 0; k < 80; ++k) {
        double expected = run.Out(kCloseEnv);
        run.Tick();
        ASSERT_EQ(run.Out(kGate, 1), expected) << k;
        ASSERT_EQ(run.Out(kGate, 3), 0.0) << k;
        ASSERT_EQ(run.Out(kGate, 4), 0.0) << k;
    }
    EXPECT_EQ(run.Out(kGate, 1), 0.0);
    EXPECT_EQ(run.Out(kGate, 0), 0.0);
}

TEST(Gate, InterruptedShapesStartFromTheCurrentGain)
{
    PatchRun run(GatePatch(0.5, 100, 100, 1, 1, 0));
    run.Set(kSignal, 1);
    // Thirty ticks into a 100-tick attack the gain lies strictly between 0 and 1, which the
    // asserts confirm. Otherwise the release would start from an end level and prove nothing.
    run.Ticks(30);
    double held = run.Out(kGate, 1);
    ASSERT_GT(held, 0.0);
    ASSERT_LT(held, 1.0);
    run.Set(kSignal, 0);
    run.Tick();  // the release starts; the gain shown is still the attack's last
    double from = run.Out(kGate, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kGate, 1), from);  // the release's first step is its start level
    run.Ticks(10);
    double falling = run.Out(kGate, 1);
    EXPECT_LT(falling, from);
    run.Set(kSignal, 1);
    run.Tick();  // the attack starts again, from the release's gain
    double again = run.Out(kGate, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kGate, 1), again);
    run.Tick();
    EXPECT_GT(run.Out(kGate, 1), again);
    // Longer than a whole attack, so the restarted shape must have reached 1 and be holding it.
    run.Ticks(200);
    EXPECT_EQ(run.Out(kGate, 1), 1.0);
}

TEST(Gate, FlagsHoldUntilATickBelowTheThresholdWhileClosingOrClosed)
{
    PatchRun run(GatePatch(0.5, 100, 100, 1, 1, 0));
    struct Step {
        double signal, opened, closing;
    };
    // The first tick below the threshold starts the release and sets closing, with opened kept.
    // Reopening clears neither flag. In the second release, the next tick that is still below
    // drops both.
    const Step steps[] = {
        {0.1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 1},  // opening, then the release starts
        {1, 1, 1},   {1, 1, 1},  // opening again from the release
        {0, 1, 1},   {0, 0, 0}, {0, 0, 0},  // a second release, then below it
    };
    int k = 0;
    for (const Step& s : steps) {
        run.Set(kSignal, s.signal);
        run.Tick();
        EXPECT_EQ(run.Out(kGate, 3), s.opened) << k;
        EXPECT_EQ(run.Out(kGate, 4), s.closing) << k;
        ++k;
    }
}

TEST(Gate, WindowSetsTheDelayAndTheLevel)
{
    struct Case {
        double window;
        int n;  // samples summed and ticks of delay: round(|window|), at least 1
        double divisor;  // window + 1; |window| + 1 from -1 down
    };
    // Count and divisor come from the window separately: 2.6 sums 3 samples but divides by 3.6,
    // and 0.4 rounds to 0, is raised to 1 sample and divides by 1.4. At -1 the sum window + 1
    // would be 0, so the magnitude is used from there down.
    const Case cases[] = {{3, 3, 4},      {2.6, 3, 3.6},  {1, 1, 2},      {600, 600, 601},
                          {0.4, 1, 1.4},  {-0.4, 1, 0.6}, {-0.6, 1, 0.4}, {-1, 1, 2},
                          {-1.4, 1, 2.4}, {-3, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Threshold 0 opens at once; attack 0 gives gain 1.0 from the second tick.
        PatchRun run(GatePatch(0, 0, 0, 0, 0, c.window));
        std::vector<double> x;
        for (int tick = 0; tick < c.n + 40; ++tick) {
            double v = std::sin(tick * 0.7) * (tick % 5 + 1);
            x.push_back(v);
            run.Set(kSignal, v);
            run.Tick();
            double sum = 0;
            // Early ticks have fewer than n samples behind them; the missing ones count as zero
            // while the divisor stays the same.
            for (int k = std::max(0, tick - c.n + 1); k <= tick; ++k)
                sum += x[k] * x[k];
            ASSERT_NEAR(run.Out(kGate, 2), std::sqrt(sum / c.divisor), 1e-9) << tick;
            double delayed = tick >= c.n ? x[tick - c.n] : 0.0;
            ASSERT_EQ(run.Out(kGate, 0), tick == 0 ? 0.0 : delayed) << tick;
        }
    }
}

TEST(Gate, AChangedWindowRestartsTheGateAndGrowsTheRing)
{
    PatchRun run(GatePatch(0, 0, 0, 0, 0, 4));
    // The first window equals the loaded one; then it grows, shrinks and grows again. The last
    // step would reveal old samples left in the ring from the earlier 700.
    for (double window : {4.0, 700.0, 2.0, 700.0}) {
        run.Set(kWindow, window);
        int n = static_cast<int>(window);
        for (int tick = 0; tick < n + 20; ++tick) {
            // A rising count makes each sample recognisable and nonzero. With window 2 the output
            // is 0 on ticks 0 and 1, then 1 on tick 2; any other value would be a sample from
            // before the restart.
            run.Set(kSignal, tick + 1);
            run.Tick();
            if (tick == 0) {
                ASSERT_EQ(run.Out(kGate, 1), 0.0);  // closed again by the restart
            }
            double delayed = tick >= n ? tick + 1 - n : 0.0;
            ASSERT_EQ(run.Out(kGate, 0), tick == 0 ? 0.0 : delayed) << window << " " << tick;
        }
    }
}

TEST(Gate, DegenerateInputsStayFinite)
{
    struct Case {
        const char* name;
        double signal, threshold, attack, release, attackCurve, releaseCurve, window;
    };
    const Case cases[] = {
        {"MinusOneWindow", 0.3, 0.2, 10, 10, 1, 1, -1},
        {"NegativeWindow", 0.3, 0.2, 10, 10, 1, 1, -2.5},
        {"NaNWindow", 0.3, 0.2, 10, 10, 1, 1, kNaN},
        {"InfiniteWindow", 0.3, 0.2, 10, 10, 1, 1, kInf},
        {"NegativeDurations", 0.3, 0.2, -10, -10, 1, 1, 8},
        {"InfiniteDurations", 0.3, 0.2, kInf, kInf, 1, 1, 8},
        {"InfiniteCurvatures", 0.3, 0.2, 10, 10, kInf, -kInf, 8},
        {"NaNThreshold", 0.3, kNaN, 10, 10, 1, 1, 8},
        {"HugeSamples", 1e200, 0.2, 10, 10, 1, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchRun run(
            GatePatch(c.threshold, c.attack, c.release, c.attackCurve, c.releaseCurve, c.window));
        for (int tick = 0; tick < 400; ++tick) {
            // Twenty ticks of alternating sign, then thirty of silence, repeated eight times, so
            // that usable settings take the gate through attack and release more than once.
            run.Set(kSignal, tick % 50 < 20 ? c.signal * (tick % 2 ? 1 : -1) : 0.0);
            run.Tick();
            ExpectFinite(run, kGate, tick);
        }
    }
}

// The square of 1e300 exceeds the range of a double, yet the level has to come out as sqrt(1e600 /
// 4), which is 0.5e300.
TEST(Gate, LevelRecoversAfterAnOverflowingSample)
{
    PatchRun run(GatePatch(0.5, 0, 0, 0, 0, 3));
    run.Set(kSignal, 1e300);
    run.Tick();
    EXPECT_TRUE(std::isfinite(run.Out(kGate, 2)));
    EXPECT_NEAR(run.Out(kGate, 2) / 1e300, 0.5, 1e-12);
    run.Set(kSignal, 0.25);
    // Three ticks fill the window with 0.25 and push the huge sample out. The level must then be
    // exact, so no remainder of the large square may stay in the sum.
    run.Ticks(3);
    EXPECT_EQ(run.Out(kGate, 2), std::sqrt(3 * 0.0625 / 4));
    EXPECT_EQ(run.Out(kGate, 0), 1e300);  // the big sample leaves, delayed, at full gain
}

}  // namespace
