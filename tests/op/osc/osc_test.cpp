#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/COpConst.h"
#include "osc/COpTkFltAA44100.h"
#include "PatchHarness.h"

using namespace test;

namespace {

// Ids: the oscillator, and the constants that drive its slots 0 to 3.
constexpr uint32_t kOsc = 0x20;
constexpr uint32_t kFreq = 0x10;
constexpr uint32_t kSlot1 = 0x11;
constexpr uint32_t kSlot2 = 0x12;
constexpr uint32_t kSlot3 = 0x13;

struct Rig {
    std::string key;
    uint32_t slots;  // the class's slot count
    std::vector<uint32_t> on;  // optional slots to connect to their constants
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> reals;
};

// The oscillator with slot 0 on kFreq and each slot in `on` on kSlot<n>; unconnected slots are
// optional. The constants start at `f` and 0.
std::string OscPatch(const Rig& rig, double f, uint32_t tapOut = 0)
{
    std::vector<Slot> slots(rig.slots, Slot{0, 0, 1});
    slots[0] = {kFreq, 0, 0};
    for (uint32_t k : rig.on)
        slots[k] = {kFreq + k, 0, 1};
    uint32_t outs = rig.key == "OscSin" || rig.key == "OscVar" || rig.key == "OscApprox" ? 2 : 1;
    return WithTaps(kOsc, tapOut,
                    ValueLine(kFreq, f) + ValueLine(kSlot1, 0) + ValueLine(kSlot2, 0) +
                        ValueLine(kSlot3, 0) +
                        OpLine(rig.key, kOsc, 0, slots, std::vector<double>(outs, 0), rig.ints,
                               rig.uints, rig.reals));
}

Rig Sin(std::vector<uint32_t> on = {})
{
    return {"OscSin", 3, on, {0}, {}, {0}};
}
Rig Var(uint32_t waveform, std::vector<uint32_t> on = {})
{
    return {"OscVar", 3, on, {0}, {waveform}, {0}};
}
Rig Approx(uint32_t waveform, uint32_t terms, std::vector<uint32_t> on = {})
{
    return {"OscApprox", 4, on, {0}, {waveform, terms}, {0}};
}
Rig Circle(uint32_t quality, std::vector<uint32_t> on = {})
{
    return {"OscCircle", 3, on, {}, {quality}, {0}};
}
Rig Tri(uint32_t quality, std::vector<uint32_t> on = {})
{
    return {"OscTri", 3, on, {}, {1, 0, quality}, {0, 0}};
}
Rig Saw(uint32_t quality, std::vector<uint32_t> on = {})
{
    return {"OscSaw", 3, on, {}, {1, 0, quality}, {0, 0}};
}
Rig Pls(uint32_t quality, std::vector<uint32_t> on = {})
{
    return {"OscPls", 4, on, {}, {0, quality}, {0, 1.0}};
}

// The phase sequence of a direct oscillator: p_k = offset + k * inc, accumulated.
std::vector<double> Phases(double f, int n, double offset = 0)
{
    double inc = f * op::kTwoPi / op::kSampleRate;
    std::vector<double> p;
    double phase = 0;
    for (int k = 0; k < n; ++k) {
        p.push_back(offset + phase);
        phase = phase + inc;
    }
    return p;
}

// The samples at which cos of the phase, accumulated by `inc` per sample, changes sign (from the
// start's sign +1), with the new sign: where the triangle turns and the saw restarts.
std::vector<std::pair<int, bool>> EdgesOfCos(double inc, int n)
{
    std::vector<std::pair<int, bool>> edges;
    bool positive = true;
    double x = 0;
    for (int k = 0; k < n; ++k, x += inc) {
        if ((std::cos(x) >= 0) != positive) {
            positive = !positive;
            edges.push_back({k, positive});
        }
    }
    return edges;
}

}  // namespace

// ---- Layout: slots, outputs and settings are what patch texts are written against ----

TEST(OscLayout, ClassesCreateTheirSlotsOutputsAndSettings)
{
    struct Case {
        const char* name;
        uint32_t inputs;
        uint32_t optionalMask;
        uint32_t outputs;
        std::vector<int32_t> ints;
        std::vector<uint32_t> uints;
        std::vector<double> reals;
    } cases[] = {
        {"COpOscSin", 3, 0b110, 2, {0}, {}, {0}},
        {"COpOscVar", 3, 0b110, 2, {0}, {0}, {0}},
        {"COpOscApprox", 4, 0b1110, 2, {0}, {0, 13}, {0}},
        {"COpOscCircle", 3, 0b110, 1, {}, {0}, {0}},
        {"COpOscTri", 3, 0b110, 1, {}, {1, 0, 0}, {0, 0}},
        {"COpOscSaw", 3, 0b110, 1, {}, {1, 0, 0}, {0, 0}},
        {"COpOscPls", 4, 0b1110, 1, {}, {0, 0}, {0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COp> op(gOpGraph.Create(c.name));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->flags, 0u);
        ASSERT_EQ(op->inCount, c.inputs);
        for (uint32_t k = 0; k < c.inputs; ++k)
            EXPECT_EQ(op->in[k].flags, (c.optionalMask >> k) & 1) << "slot " << k;
        EXPECT_EQ(op->outCount, c.outputs);
        EXPECT_TRUE(op->invalid);  // the frequency slot is mandatory
        ASSERT_EQ(op->intParams.size(), c.ints.size());
        ASSERT_EQ(op->uintParams.size(), c.uints.size());
        ASSERT_EQ(op->realParams.size(), c.reals.size());
        for (size_t k = 0; k < c.ints.size(); ++k)
            EXPECT_EQ(*op->intParams[k], c.ints[k]);
        for (size_t k = 0; k < c.uints.size(); ++k)
            EXPECT_EQ(*op->uintParams[k], c.uints[k]);
        for (size_t k = 0; k < c.reals.size(); ++k)
            EXPECT_EQ(*op->realParams[k], c.reals[k]);
    }
}

// Loaded settings as the preparation (Update, Reset, Update) leaves them: the resets return
// their own settings to the start, quality is taken modulo 5, the rest keeps the patch's value.
TEST(OscLayout, PreparationNormalisesTheLoadedSettings)
{
    struct Case {
        Rig loaded;
        std::vector<int32_t> ints;
        std::vector<uint32_t> uints;
        std::vector<double> reals;
        uint32_t factor;  // 0: not oversampled
        uint32_t taps;
    } cases[] = {
        {{"OscSin", 3, {}, {5}, {}, {1.5}}, {0}, {}, {0}, 0, 0},
        {{"OscVar", 3, {}, {5}, {2}, {1.5}}, {0}, {2}, {0}, 0, 0},
        {{"OscApprox", 4, {}, {5}, {1, 7}, {1.5}}, {0}, {1, 7}, {0}, 0, 0},
        {{"OscCircle", 3, {}, {}, {7}, {1.5}}, {}, {2}, {0}, 8, 64},
        {{"OscTri", 3, {}, {}, {0, 9, 7}, {0.5, 1.5}}, {}, {1, 0, 2}, {0, 0}, 8, 64},
        {{"OscSaw", 3, {}, {}, {0, 9, 9}, {0.5, 1.5}}, {}, {1, 0, 4}, {0, 0}, 32, 256},
        {{"OscPls", 4, {}, {}, {9, 5}, {1.5, -1}}, {}, {0, 0}, {0, 1.0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded.key);
        PatchRun run(OscPatch(c.loaded, 100));
        COp* op = run.Op(kOsc);
        for (size_t k = 0; k < c.ints.size(); ++k)
            EXPECT_EQ(*op->intParams[k], c.ints[k]);
        for (size_t k = 0; k < c.uints.size(); ++k)
            EXPECT_EQ(*op->uintParams[k], c.uints[k]) << "unsigned " << k;
        for (size_t k = 0; k < c.reals.size(); ++k)
            EXPECT_EQ(*op->realParams[k], c.reals[k]) << "real " << k;
        auto* aa = dynamic_cast<COpTkFltAA44100*>(op);
        EXPECT_EQ(aa != nullptr, c.factor != 0);
        if (aa) {
            EXPECT_EQ(aa->factor, c.factor);
            EXPECT_EQ(aa->taps, c.taps);
        }
    }
}

TEST(OscLayout, CircleLineOfTheFirstEffectLoads)
{
    // The effect's own line; 0x9 is its frequency and 0x2c its reset pulse.
    const std::string text =
        WithTaps(0x18d, 0,
                 ValueLine(0x9, 122.33331167698) + ValueLine(0x2c, 1) +
                     ":COpOscCircle::18d::3:9:::::1:2c::1:1:0.7229323350594514::1:1:1:"
                     "5.736627858231138:\n");
    PatchRun run(text);
    ASSERT_TRUE(run.Loaded());
    COp* op = run.Op(0x18d);
    EXPECT_FALSE(op->invalid);
    EXPECT_EQ(op->in[2].op, run.Op(0x2c));
    EXPECT_EQ(*op->uintParams[0], 1u);
    EXPECT_EQ(*op->realParams[0], 0.0);  // the stored phase does not survive the reset
    EXPECT_EQ(op->out[0], 0.7229323350594514);

    // First sample after the reset: the four sub-samples at 0, s, 2s, 3s, the newest weighted
    // with tap 0, the oldest with tap 3; no earlier history.
    run.Tick();
    const double* k = aa44100::kKernel32;
    double s = std::fabs(122.33331167698) * 4.0 * op::kSamplePeriod / 4;
    double x1 = 0 + s, x2 = x1 + s, x3 = x2 + s;
    auto wave = [](double x) { return std::sqrt(1.0 - (x - 1.0) * (x - 1.0)); };  // x < 2
    double expected = 0;
    expected += k[0] * wave(x3);
    expected += k[1] * wave(x2);
    expected += k[2] * wave(x1);
    expected += k[3] * wave(0);
    EXPECT_EQ(run.Out(0x18d), expected);
}

// ---- Direct oscillators ----

TEST(OscSin, SineOfTheAccumulatedPhaseAndOnePulsePerCycle)
{
    for (double f : {441.0, -441.0, 1000.0}) {
        SCOPED_TRACE(f);
        PatchRun run(OscPatch(Sin(), f));
        std::vector<double> p = Phases(f, 2000);
        std::vector<int> pulses;
        for (int k = 0; k < 2000; ++k) {
            run.Tick();
            ASSERT_EQ(run.Out(kOsc, 0), std::sin(p[k])) << k;
            double pulse = run.Out(kOsc, 1);
            ASSERT_TRUE(pulse == 0.0 || pulse == 1.0);
            if (pulse == 1.0)
                pulses.push_back(k);
        }
        double period = op::kSampleRate / std::fabs(f);
        ASSERT_GE(pulses.size(), 2u);
        EXPECT_EQ(pulses.size(), static_cast<size_t>(1999 / period));  // whole cycles reached
        for (size_t j = 1; j < pulses.size(); ++j)
            EXPECT_NEAR(pulses[j] - pulses[j - 1], period, 1.0);
    }
}

TEST(OscSin, HeldResetStaysAtTheOffset)
{
    PatchRun run(OscPatch(Sin({1, 2}), 441));
    run.Set(kSlot1, 0.1);
    run.Set(kSlot2, 1.0);
    for (int k = 0; k < 50; ++k) {
        run.Tick();
        ASSERT_EQ(run.Out(kOsc, 0), std::sin(0.1 * op::kTwoPi));
        ASSERT_EQ(run.Out(kOsc, 1), 0.0);
    }
    // Released, it runs on from the offset.
    double inc = 441 * op::kTwoPi / op::kSampleRate;
    run.Set(kSlot2, 0);
    run.Tick();
    EXPECT_EQ(run.Out(kOsc, 0), std::sin(0.1 * op::kTwoPi + inc));
    run.Tick();
    EXPECT_EQ(run.Out(kOsc, 0), std::sin(0.1 * op::kTwoPi + (inc + inc)));
}

TEST(OscSin, PhaseOffsetJumpsAtOnceAndPulsesOnlyAcrossACycle)
{
    // 441 Hz: 100 samples per cycle. Jump by a quarter cycle at sample 30 (p 0.30 -> 0.55) and
    // at sample 80 (p 0.80 -> 1.05, a whole cycle crossed).
    for (int at : {30, 80}) {
        SCOPED_TRACE(at);
        PatchRun run(OscPatch(Sin({1}), 441));
        std::vector<double> p = Phases(441, at + 1);
        run.Ticks(at);
        run.Set(kSlot1, 0.25);
        run.Tick();
        double jumped = 0.25 * op::kTwoPi + p[at];
        EXPECT_EQ(run.Out(kOsc, 0), std::sin(jumped));
        EXPECT_EQ(run.Out(kOsc, 1), at == 80 ? 1.0 : 0.0);
    }
}

TEST(OscVar, WaveformsAndTheirPulses)
{
    const double f = 441;
    const double inc = f * op::kTwoPi / op::kSampleRate;
    std::vector<double> p = Phases(f, 300);

    {
        PatchRun sine(OscPatch(Var(0), f));
        int pulses = 0;
        for (int k = 0; k < 300; ++k) {
            sine.Tick();
            ASSERT_EQ(sine.Out(kOsc, 0), std::sin(p[k]));
            pulses += sine.Out(kOsc, 1) == 1.0;
        }
        EXPECT_EQ(pulses, 2);
    }
    {
        PatchRun square(OscPatch(Var(1), f));
        std::vector<double> sq = square.Trace(kOsc, 0, 300);
        for (int k = 0; k < 300; ++k)
            ASSERT_EQ(sq[k], std::sin(p[k]) < 0 ? -1.0 : 1.0) << k;
        EXPECT_EQ(sq[0], 1.0);  // sin(0) = 0 counts as positive
    }

    // The saw advances first, then reads; it never pulses. Backwards it falls below -1.
    for (double g : {f, -f}) {
        PatchRun saw(OscPatch(Var(2), g));
        double phase = 0;
        for (int k = 0; k < 300; ++k) {
            saw.Tick();
            phase += g * op::kTwoPi / op::kSampleRate;
            ASSERT_EQ(saw.Out(kOsc, 0), std::fmod(phase, op::kTwoPi) * 0.3183098861837907 - 1.0);
            ASSERT_EQ(saw.Out(kOsc, 1), 0.0);
        }
        if (g < 0) {
            EXPECT_LT(saw.Out(kOsc, 0), -1.0);
        }
    }

    // An unknown waveform is silent and holds its phase: switched to sine it starts at 0.
    PatchRun silent(OscPatch(Var(3), f));
    for (double v : silent.Trace(kOsc, 0, 20))
        ASSERT_EQ(v, 0.0);
    *silent.Op(kOsc)->uintParams[0] = 0;
    silent.Tick();
    EXPECT_EQ(silent.Out(kOsc, 0), 0.0);
    silent.Tick();
    EXPECT_EQ(silent.Out(kOsc, 0), std::sin(inc));
}

TEST(OscApprox, SeriesMatchTheirSums)
{
    // Reference sums in the same order: k from 1 up, then the wave's scale, then 0.82102.
    auto series = [](uint32_t waveform, uint32_t terms, double x) {
        double s = 0;
        for (uint32_t k = 1; k <= (terms < 1 ? 1 : terms); ++k) {
            double n = waveform == 2 ? k : 2.0 * k - 1.0;
            s += waveform == 1 ? std::cos(n * x) / (n * n) : std::sin(n * x) / n;
        }
        double scale[] = {1.2732395447351628, 0.954929658551372, -0.6366197723675814};
        return s * scale[waveform] * 0.82102;
    };
    const double none = NAN;  // order slot unconnected
    struct Case {
        uint32_t waveform;
        uint32_t terms;  // setting
        double order;
        uint32_t used;  // terms in the sum
    } cases[] = {
        {0, 13, none, 13}, {1, 13, none, 13}, {2, 13, none, 13}, {0, 0, none, 1}, {0, 13, 0, 1},
        {1, 13, 2.5, 4},   {2, 13, -2.5, 4},  {0, 13, 12, 13},   {1, 5, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waveform << " " << c.terms << " " << c.order);
        bool connected = !std::isnan(c.order);
        Rig rig = Approx(c.waveform, c.terms,
                         connected ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
        PatchRun run(OscPatch(rig, 220));
        run.Set(kSlot2, c.order);
        std::vector<double> p = Phases(220, 250);
        for (int k = 0; k < 250; ++k) {
            run.Tick();
            ASSERT_EQ(run.Out(kOsc, 0), series(c.waveform, c.used, p[k])) << k;
        }
        EXPECT_EQ(*run.Op(kOsc)->uintParams[1], connected ? c.used : c.terms);
    }
}

TEST(OscApprox, UnknownWaveformIsSilentButRunsAndPulses)
{
    PatchRun run(OscPatch(Approx(3, 13), 441));
    int pulses = 0;
    for (int k = 0; k < 1000; ++k) {
        run.Tick();
        ASSERT_EQ(run.Out(kOsc, 0), 0.0);
        pulses += run.Out(kOsc, 1) == 1.0;
    }
    EXPECT_EQ(pulses, 9);
}

TEST(OscApprox, HugeOrderIsCapped)
{
    for (double order : {1e12, -1e12, double(NAN), 5000.0}) {
        SCOPED_TRACE(order);
        PatchRun run(OscPatch(Approx(0, 13, {2}), 441));
        run.Set(kSlot2, order);
        run.Ticks(3);
        EXPECT_EQ(*run.Op(kOsc)->uintParams[1], 4096u);
        EXPECT_TRUE(std::isfinite(run.Out(kOsc, 0)));
    }
}

// ---- Oversampled oscillators ----

TEST(OscCircle, RawWaveAtQualityZero)
{
    // 11025 Hz advances one wave unit per sample: 0, +1, 0, -1, ... either way round.
    for (double f : {11025.0, -11025.0}) {
        PatchRun run(OscPatch(Circle(0), f));
        std::vector<double> v = run.Trace(kOsc, 0, 9);
        EXPECT_EQ(v, (std::vector<double>{0, 1, 0, -1, 0, 1, 0, -1, 0}));
    }
    // 5512.5 Hz: half units; 1 - u^2 with u = -0.5 is 0.75.
    PatchRun half(OscPatch(Circle(0), 5512.5));
    std::vector<double> v = half.Trace(kOsc, 0, 8);
    double r = std::sqrt(0.75);
    EXPECT_EQ(v, (std::vector<double>{0, r, 1, r, 0, -r, -1, -r}));
}

TEST(OscCircle, NegativePhaseContinuesThePeriod)
{
    // Modulation -0.5 units: the wave at x - 0.5 is the wave at x + 3.5.
    PatchRun run(OscPatch(Circle(0, {1}), 11025));
    run.Set(kSlot1, -0.5);
    double r = std::sqrt(0.75);
    EXPECT_EQ(run.Trace(kOsc, 0, 4), (std::vector<double>{-r, r, r, -r}));

    // Far below 0, oversampled, or not finite: always a finite value within the wave's range.
    for (uint32_t quality : {0u, 1u, 3u, 4u}) {
        for (double m : {-1e9, -3.999999, -1e-300, -double(INFINITY), double(NAN)}) {
            SCOPED_TRACE(testing::Message() << quality << " " << m);
            PatchRun sweep(OscPatch(Circle(quality, {1}), 1234.5));
            sweep.Set(kSlot1, m);
            for (double v : sweep.Trace(kOsc, 0, 40)) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LE(std::fabs(v), 1.01);
            }
        }
    }
}

TEST(OscTri, RampTurnsAtTheEdgesOfCos)
{
    // 441 Hz at quality 0: 100 samples per period, starting at 0 on the way down and turning to
    // exactly +1 or -1 at every sign change of cos, about every 50 samples.
    PatchRun run(OscPatch(Tri(0), 441));
    std::vector<double> v = run.Trace(kOsc, 0, 400);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], -0.04);
    std::vector<std::pair<int, bool>> turns;
    for (int k = 0; k < 400; ++k) {
        ASSERT_LE(std::fabs(v[k]), 1.0 + 1e-12) << k;
        if (std::fabs(v[k]) == 1.0)
            turns.push_back({k, v[k] > 0});
    }
    EXPECT_EQ(turns, EdgesOfCos(441 * op::kTwoPiOverRate, 400));
    EXPECT_EQ(turns.size(), 8u);
}

TEST(OscTri, ModulationAtPhaseZeroStaysFinite)
{
    // The first sample after a reset has phase 0: the ramp then moves at the plain rate.
    PatchRun run(OscPatch(Tri(0, {1}), 441));
    run.Set(kSlot1, 0.1);
    std::vector<double> v = run.Trace(kOsc, 0, 2);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], -2.0 * 2 * 441 / (1 * op::kSampleRate));

    // From the second sample on, the step scales with |x f / phase|: x = phase + 0.1 cycles.
    double inc = 441 * op::kTwoPiOverRate;
    double x = inc + 0.1 * op::kTwoPi;
    run.Tick();
    EXPECT_EQ(run.Out(kOsc), v[1] + -2.0 * 2 * std::fabs(x * 441 / inc) / (1 * op::kSampleRate));

    struct Case {
        double f, m;
        uint32_t quality;
    } cases[] = {{441, 0.1, 0}, {0, 0.25, 0}, {-441, -0.3, 2}, {0, 0, 3}, {3000, 0.5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " " << c.m << " " << c.quality);
        PatchRun sweep(OscPatch(Tri(c.quality, {1, 2}), c.f));
        sweep.Set(kSlot1, c.m);
        for (int k = 0; k < 300; ++k) {
            sweep.Set(kSlot2, k % 100 == 0 ? 1.0 : 0.0);  // reset now and then: phase 0 again
            sweep.Tick();
            ASSERT_TRUE(std::isfinite(sweep.Out(kOsc))) << k;
        }
    }
}

TEST(OscSaw, RampRestartsOncePerPeriod)
{
    // 441 Hz at quality 0: slope 0.02 per sample; from 0 up to the first restart at -1 a half
    // period in, then one restart per 100 samples.
    for (bool modulated : {false, true}) {
        SCOPED_TRACE(modulated);
        PatchRun run(
            OscPatch(Saw(0, modulated ? std::vector<uint32_t>{1} : std::vector<uint32_t>{}), 441));
        std::vector<double> v = run.Trace(kOsc, 0, 400);
        EXPECT_EQ(v[0], 0.0);
        EXPECT_EQ(v[1], 2 * 441 / (1 * op::kSampleRate));
        std::vector<int> restarts, edges;
        for (int k = 0; k < 400; ++k) {
            ASSERT_LE(std::fabs(v[k]), 1.0 + 1e-9) << k;
            if (v[k] == -1.0)
                restarts.push_back(k);
        }
        for (auto [k, positive] : EdgesOfCos(441 * 7.123792865282977e-05, 400))
            edges.push_back(k);
        EXPECT_EQ(restarts, edges);
        EXPECT_EQ(restarts.size(), 4u);
    }
}

TEST(OscPls, HoldOffDelaysTheFirstFlipsAfterAReset)
{
    // -441 Hz at quality 0: sin turns negative at once, but after the reset holdCount starts at
    // 0 against a limit of 50 - 12 = 38, so each flip waits 38 samples until the square has
    // caught up with sin (it goes negative at 200 and the pulse follows one sample later).
    PatchRun run(OscPatch(Pls(0), -441));
    std::vector<double> v = run.Trace(kOsc, 0, 260);
    std::vector<int> flips;
    for (int k = 1; k < 260; ++k)
        if (v[k] != v[k - 1])
            flips.push_back(k);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(flips, (std::vector<int>{38, 76, 114, 152, 201, 251}));
}

TEST(OscPls, SquareFollowsSinAndThresholdSetsTheDuty)
{
    {
        PatchRun plain(OscPatch(Pls(0), 441));
        std::vector<double> v = plain.Trace(kOsc, 0, 300);
        double x = 0;
        for (int k = 0; k < 300; ++k, x += 441 * op::kTwoPiOverRate)
            ASSERT_EQ(v[k], std::sin(x) < 0 ? -1.0 : 1.0) << k;
    }

    // -1 while sin(x) < fmod(threshold, 1): the share of +1 in a period.
    struct Case {
        double threshold;
        int high;
    } cases[] = {{0.5, 33}, {1.5, 33}, {-0.5, 67}, {0, 50}, {3.0, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        PatchRun run(OscPatch(Pls(0, {2}), 441));
        run.Set(kSlot2, c.threshold);
        int high = 0;
        for (double x : run.Trace(kOsc, 0, 100)) {
            ASSERT_TRUE(x == 1.0 || x == -1.0);
            high += x == 1.0;
        }
        EXPECT_NEAR(high, c.high, 1);
    }
}

// ---- Shared behaviour of the oversampled classes ----

TEST(OscOversampled, OutputIsTheKernelOverTheSubSamples)
{
    // Circle at 11025 Hz: sub-samples at x = j / F. Compare with a direct convolution of the
    // sub-sample sequence (newest with tap 0) over several turns of the history.
    for (uint32_t quality : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(quality);
        PatchRun run(OscPatch(Circle(quality), 11025));
        auto* aa = dynamic_cast<COpTkFltAA44100*>(run.Op(kOsc));
        ASSERT_NE(aa, nullptr);
        const uint32_t f = aa->factor, n = aa->taps;
        std::vector<double> subs;
        double phase = 0, inc = 11025 * 4.0 * op::kSamplePeriod, sub = inc / f;
        for (int t = 0; t < 40; ++t) {
            double x = phase;
            for (uint32_t j = 0; j < f; ++j) {
                double u = std::fmod(x, 2.0) - 1.0;
                double r = std::sqrt(1.0 - u * u);
                subs.push_back(std::fmod(x, 4.0) <= 2.0 ? r : -r);
                x += sub;
            }
            phase += inc;
            double expected = 0;
            for (uint32_t k = 0; k < n && k < subs.size(); ++k)
                expected += aa->kernel[k] * subs[subs.size() - 1 - k];
            run.Tick();
            ASSERT_NEAR(run.Out(kOsc), expected, 1e-14) << t;
        }
    }
}

TEST(OscOversampled, SubSamplesAreTheRawWaveAtTheFactorsFrequency)
{
    // At quality q and frequency F f the F sub-samples of a sample are the quality 0 outputs of
    // F samples at f (increments, slopes and hold spans scale exactly by the power of two F),
    // so each output is the kernel over that raw sequence, the newest with tap 0, and the hold
    // count ends equal. -440 Hz keeps the edges away from the sample points and makes the
    // pulse wait out its hold-off after the reset.
    for (const char* key : {"OscTri", "OscSaw", "OscPls"}) {
        for (uint32_t quality : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << key << " q" << quality);
            auto rig = [&](uint32_t q) {
                return std::string(key) == "OscTri"   ? Tri(q)
                       : std::string(key) == "OscSaw" ? Saw(q)
                                                      : Pls(q);
            };
            const uint32_t hold = std::string(key) == "OscPls" ? 0 : 1;  // holdCount's index
            std::vector<double> raw;
            uint32_t firstHold, lastHold;  // after the first sample and at the end
            uint32_t factor = 1u << (quality + 1), taps = 8 * factor;
            {
                PatchRun plain(OscPatch(rig(0), -440));
                raw = plain.Trace(kOsc, 0, factor);
                firstHold = *plain.Op(kOsc)->uintParams[hold];
                std::vector<double> rest = plain.Trace(kOsc, 0, 59 * factor);
                raw.insert(raw.end(), rest.begin(), rest.end());
                lastHold = *plain.Op(kOsc)->uintParams[hold];
            }
            PatchRun run(OscPatch(rig(quality), -440.0 * factor));
            const double* kernel = dynamic_cast<COpTkFltAA44100*>(run.Op(kOsc))->kernel;
            for (uint32_t t = 0; t < 60; ++t) {
                run.Tick();
                double expected = 0;
                for (uint32_t k = 0; k < taps && k <= (t + 1) * factor - 1; ++k)
                    expected += kernel[k] * raw[(t + 1) * factor - 1 - k];
                ASSERT_NEAR(run.Out(kOsc), expected, 1e-14) << t;
                if (t == 0) {
                    EXPECT_EQ(*run.Op(kOsc)->uintParams[hold], firstHold);
                }
            }
            EXPECT_EQ(*run.Op(kOsc)->uintParams[hold], lastHold);
        }
    }
}

TEST(OscOversampled, ResetClearsTheHistory)
{
    for (const Rig& rig : {Circle(2, {2}), Tri(2, {2}), Saw(2, {2}), Pls(2, {3})}) {
        SCOPED_TRACE(rig.key);
        std::vector<double> first;
        {
            PatchRun fresh(OscPatch(rig, 700));
            first = fresh.Trace(kOsc, 0, 12);
        }

        PatchRun run(OscPatch(rig, 700));
        run.Ticks(37);
        uint32_t resetSlot = rig.key == "OscPls" ? kSlot3 : kSlot2;
        run.Set(resetSlot, 1);
        run.Tick();
        EXPECT_EQ(run.Out(kOsc), first[0]);
        run.Set(resetSlot, 0);
        std::vector<double> again = run.Trace(kOsc, 0, 11);
        EXPECT_EQ(again, std::vector<double>(first.begin() + 1, first.end()));
    }
}

TEST(OscOversampled, AllQualitiesAndFrequenciesStayFinite)
{
    for (uint32_t quality = 0; quality < 5; ++quality) {
        for (const Rig& rig : {Circle(quality), Tri(quality), Saw(quality), Pls(quality)}) {
            for (double f : {0.0, 1e-9, 441.0, -441.0, 15000.0, 30000.0}) {
                SCOPED_TRACE(testing::Message() << rig.key << " q" << quality << " f " << f);
                PatchRun run(OscPatch(rig, f));
                for (double v : run.Trace(kOsc, 0, 200)) {
                    ASSERT_TRUE(std::isfinite(v));
                    ASSERT_LE(std::fabs(v), 3.0);
                }
            }
        }
    }
}

// A copy taken mid-run carries the whole state: fed the same inputs, it answers the same.
TEST(OscClone, CopiesTheState)
{
    for (const Rig& rig : {Sin({1}), Var(1, {1}), Approx(1, 5, {1, 2}), Circle(2, {1}), Tri(1),
                           Tri(1, {1}), Saw(2), Pls(3), Pls(1, {1, 2})}) {
        SCOPED_TRACE(rig.key);
        PatchRun run(OscPatch(rig, 1234.5));
        run.Set(kSlot1, 0.125);
        run.Set(kSlot2, 3.25);
        run.Ticks(90);
        std::unique_ptr<COp> copy(run.Op(kOsc)->Clone());
        ASSERT_NE(copy, nullptr);
        for (int n = 90; n < 400; ++n) {
            if (n == 200)
                run.Set(kFreq, 777.0);
            run.Tick();
            copy->Proc();
            for (uint32_t k = 0; k < copy->outCount; ++k)
                ASSERT_EQ(copy->out[k], run.Out(kOsc, k)) << "tick " << n;
        }
    }
}
