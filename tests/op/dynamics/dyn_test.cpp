/*
 * Builds small patches as text around a single dynamics or waveshaping operator, runs them tick by
 * tick and compares the outputs with worked values. Stateless operators go through Eval, which
 * makes a fresh patch for each case, so table rows can't affect one another. Tests of delay,
 * caching or envelopes keep one PatchRun alive and change its constants with Set between ticks, so
 * their steps depend on order. Exact comparison is used where the result must match bit for bit,
 * and a tolerance of a few units in the last place elsewhere.
 */
#include <cmath>
#include <limits>

#include "PatchHarness.h"

using namespace test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One operator whose slots read constants 0x1, 0x2, ... in slot order; output `out` after one tick.
double Eval(const std::string& key, uint32_t flags, const std::vector<double>& inputs,
            const std::vector<uint32_t>& uints = {}, const std::vector<double>& reals = {},
            uint32_t outs = 1, uint32_t out = 0)
{
    std::string body;
    std::vector<Slot> slots;
    // Ids start at 1, so input k is constant k + 1. They must stay below 0x20, the operator's own
    // id, which limits a case to 31 inputs.
    for (uint32_t k = 0; k < inputs.size(); ++k) {
        body += ValueLine(k + 1, inputs[k]);
        slots.push_back({k + 1});
    }
    // The vector of zeros gives the operator its number of outputs as well as their starting
    // values.
    body += OpLine(key, 0x20, flags, slots, std::vector<double>(outs, 0.0), {}, uints, reals);
    PatchRun run(WithTaps(0x20, out, body));
    run.Tick();
    return run.Out(0x20, out);
}

}  // namespace

TEST(Clip, ClampsAndFolds)
{
    struct Case {
        double a, b;
        uint32_t mode;
        double x, expected;
    };
    // Mode 0 clamps and mode 1 reflects at the bounds until the value lies inside. With bounds 1
    // and -1, 2.5 passes the upper one by 1.5 and comes back to -0.5, while 5 reflects to -3 and
    // then to 1. The bounds may come in either order, equal bounds return that bound, and a
    // non-finite x gives 0.
    const Case cases[] = {
        {1, -1, 0, 1.5, 1},
        {-1, 1, 0, 1.5, 1},
        {-1, 1, 0, -7, -1},
        {1, -1, 0, 0.25, 0.25},
        {1, -1, 1, 1.5, 0.5},
        {-1, 1, 1, 1.5, 0.5},
        {1, -1, 1, 2.5, -0.5},
        {1, -1, 1, 3, -1},
        {1, -1, 1, 5, 1},
        {1, -1, 1, -1.5, -0.5},
        {0.3, 0.3, 1, 5, 0.3},
        {0.3, 0.3, 1, -1e9, 0.3},
        {1, -1, 0, kNaN, 0},
        {1, -1, 1, kInf, 0},
        {1, -1, 0, -kInf, 0},
        // Non-finite bounds never let a non-finite value out.
        {kInf, -kInf, 1, 0.5, 0},
        {kInf, kInf, 0, 0.5, 0},
    };
    // The slots take x first and then the two bounds, while the table lists the bounds first.
    for (const Case& c : cases)
        EXPECT_EQ(Eval("Clip", 0, {c.x, c.a, c.b}, {c.mode}), c.expected)
            << c.a << " " << c.b << " mode " << c.mode << " x " << c.x;
}

TEST(Clip, LoadsTheEffectLine)
{
    // The clip line of the first effect, around a mixer 0xb2 and the bounds 0x3 and 0x4.
    std::string body = ":COpClip::6::3:b2:1::4:::3:::1:0.1983982775838538::1:::\n" +
                       ValueLine(0x3, -1) + ValueLine(0x4, 1) + ValueLine(0x5, 3) +
                       OpLine("Mix", 0xb2, 1, {{0x5}, {0, 0, 1}}, {0, 0}, {}, {0});
    PatchRun run(WithTaps(0x6, 0, body));
    ASSERT_TRUE(run.Loaded());
    run.Tick();
    // An input of 3 tells the modes apart: clamping gives 1, folding would give -1.
    EXPECT_EQ(run.Out(0x6), 1);
    run.Set(0x5, -0.5);
    run.Tick();
    EXPECT_EQ(run.Out(0x6), -0.5);
}

TEST(Reducer, QuantisesTowardZero)
{
    struct Case {
        double x, q, expected;
    };
    // The quotient is truncated, then scaled back: 1.75 / 0.5 = 3.5 becomes 3, giving 1.5. The
    // sign of the step cancels out, and step 0 passes x through instead of dividing by it.
    const Case cases[] = {{2.7, 1, 2},       {-2.7, 1, -2},      {1.75, 0.5, 1.5},
                          {1.75, -0.5, 1.5}, {-1.75, 0.5, -1.5}, {2.7, 0, 2.7}};
    for (const Case& c : cases)
        EXPECT_EQ(Eval("Reducer", 16, {c.x, c.q}), c.expected) << c.x << " step " << c.q;
}

TEST(Fader, CrossfadesWithinTheRange)
{
    struct Case {
        double p, expected;
    };
    // The position is limited to -1..1 and mapped to a weight of (p + 1) / 2 between the inputs 2
    // and 6. Position 0.5 weighs 0.75, so 2 + 4 * 0.75 = 5.
    const Case cases[] = {{-1, 2}, {1, 6}, {0, 4}, {3, 6}, {-5, 2}, {0.5, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(Eval("Fader", 16, {2, 6, c.p}), c.expected) << "position " << c.p;
}

TEST(Ladder, BuildsRowsAroundTheCentre)
{
    struct Case {
        double h, s;
        uint32_t mode;
        std::vector<double> expected;
    };
    // Output k lies k - N / 2 steps from the centre, added in mode 0 and multiplied in mode 1. For
    // 13084 with step 2 and five outputs, the first is 13084 / 4 = 3271.
    const Case cases[] = {
        {122, 2, 1, {61, 122, 244}}, {13084, 2, 1, {3271, 6542, 13084, 26168, 52336}},
        {10, 3, 0, {4, 7, 10, 13}},  // even count: the centre sits at N / 2
        {5, 0, 1, {0, 0, 5, 0, 0}},  // geometric step 0
        {1, -2, 0, {3, 1, -1}},
    };
    for (const Case& c : cases) {
        // The length of the expected row decides how many outputs the operator is built with.
        uint32_t n = static_cast<uint32_t>(c.expected.size());
        std::string body =
            ValueLine(0x1, c.h) + ValueLine(0x2, c.s) +
            OpLine("Ladder", 0x20, 2, {{0x1}, {0x2}}, std::vector<double>(n, 0.0), {}, {c.mode});
        PatchRun run(WithTaps(0x20, 0, body));
        run.Tick();
        for (uint32_t k = 0; k < n; ++k)
            EXPECT_EQ(run.Out(0x20, k), c.expected[k]) << "centre " << c.h << " output " << k;
    }
}

TEST(Ladder, RebuildsOnlyWhenAnInputChanges)
{
    std::string body = ValueLine(0x1, 8) + ValueLine(0x2, 2) +
                       OpLine("Ladder", 0x20, 2, {{0x1}, {0x2}}, {0, 0, 0}, {}, {1});
    PatchRun run(WithTaps(0x20, 0, body));
    EXPECT_EQ(run.Out(0x20, 0), 0);  // prepared from the remembered zeros
    run.Tick();
    EXPECT_EQ(run.Out(0x20, 0), 4);
    // Plants a value the operator would not compute. If it survives the next tick, unchanged
    // inputs caused no rebuild.
    run.Op(0x20)->out[0] = 99;
    run.Tick();
    EXPECT_EQ(run.Out(0x20, 0), 99);
    run.Set(0x2, 4);
    run.Tick();
    // The new step 4 replaces the whole row, planted value included: 8 / 4 = 2 and 8 * 4 = 32.
    EXPECT_EQ(run.Out(0x20, 0), 2);
    EXPECT_EQ(run.Out(0x20, 2), 32);
}

TEST(Distort, SoftClips)
{
    // The values fit x(|x| + k) / (x² + (k - 1)|x| + 1). Here that is 0.5 * 1.5 / 1.25 = 0.6.
    EXPECT_DOUBLE_EQ(Eval("Distort", 0, {0.5, 1}), 0.6);
    EXPECT_DOUBLE_EQ(Eval("Distort", 0, {-0.5, 1}), -0.6);
    EXPECT_EQ(Eval("Distort", 0, {0, 4}), 0);
    EXPECT_NEAR(Eval("Distort", 0, {1e6, 2}), 1, 1e-5);
    // k other than 1 enters the denominator through (k - 1) |x|.
    EXPECT_DOUBLE_EQ(Eval("Distort", 0, {0.5, 3}), 0.7777777777777778);
    EXPECT_DOUBLE_EQ(Eval("Distort", 0, {-0.5, 3}), -0.7777777777777778);
    // With k below 1 the curve can overshoot 1: 2 * 2.25 / 3.5 is about 1.286.
    EXPECT_DOUBLE_EQ(Eval("Distort", 0, {2, 0.25}), 1.2857142857142858);
}

TEST(Shaper, Curves)
{
    struct Case {
        uint32_t curve;
        double x, expected;
    };
    // Curve 0 is 1.5x - 0.5x³, so 0.5 gives 0.75 - 0.0625 = 0.6875, and curve 1 is the cube.
    // Numbers without a curve, such as 5 and 9, return x unchanged.
    const Case cases[] = {
        {0, 1, 1},       {0, -1, -1}, {0, 0.5, 0.6875}, {1, -2, -8}, {2, 0, 0},
        {9, 1.25, 1.25}, {5, -3, -3}, {3, 0, 0},        {4, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval("Shaper", 0, {c.x}, {c.curve}), c.expected) << "curve " << c.curve;

    // Curves 2 to 4 away from 0; curve 4 takes its a from the unscaled x, and far out it is the
    // plain formula for as long as the exponentials stay finite.
    const Case far[] = {
        {2, 1, 0.8414709848078965},      {2, -2, -0.9092974268256817},
        {3, 1, 0.664142769533531},       {3, -2, -2.0431348224130486},
        {4, 1, 0.6515894512995619},      {4, -2, -1.4509583864980398},
        {4, 0.5, 0.39151280230515656},   {4, -1025, -1.0000000262474489},
        {4, -1030, -1.0000000248768404},
    };
    for (const Case& c : far)
        EXPECT_DOUBLE_EQ(Eval("Shaper", 0, {c.x}, {c.curve}), c.expected)
            << "curve " << c.curve << " x " << c.x;
    // Repeats a row of the table with exact equality, since EXPECT_DOUBLE_EQ would accept a result
    // up to 4 units in the last place away.
    EXPECT_EQ(Eval("Shaper", 0, {-1025}, {4}), -1.0000000262474489);

    // Curve 0 is flat at +-1: neighbours stay below 1.
    EXPECT_LT(Eval("Shaper", 0, {1.001}, {0}), 1);
    EXPECT_LT(Eval("Shaper", 0, {0.999}, {0}), 1);
    // Curve 4 saturates instead of overflowing into NaN.
    EXPECT_EQ(Eval("Shaper", 0, {1e300}, {4}), 1);
    EXPECT_EQ(Eval("Shaper", 0, {-1e300}, {4}), -1);
    for (double x : {5.0, 1000.0, 2000.0, -1000.0, -2000.0}) {
        double y = Eval("Shaper", 0, {x}, {4});
        EXPECT_TRUE(std::isfinite(y)) << x;
        EXPECT_LT(std::fabs(y), 2) << x;
    }
}

TEST(Compress, SignalPathCarriesThePreviousInput)
{
    // Threshold 0.101777778880205, slope 1, attack 283, release 1024: the music's settings.
    std::string body =
        ValueLine(0x1, 0) + ValueLine(0x2, 0.101777778880205) + ValueLine(0x3, 1) +
        ValueLine(0x4, 283) + ValueLine(0x5, 1024) +
        OpLine("Compress", 0x20, 0, {{0x1}, {0x2}, {0x3}, {0x4}, {0x5}}, {0, 0}, {}, {}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    double previous = 0;
    double peakEnvelope = 0;
    for (int n = 0; n < 4000; ++n) {
        double x = 0.2 * std::sin(n * 0.05);
        run.Set(0x1, x);
        run.Tick();
        // Exact equality holds only while the gain is exactly 1, so the envelope must stay below
        // the threshold throughout.
        ASSERT_EQ(run.Out(0x20, 0), previous) << n;
        peakEnvelope = std::max(peakEnvelope, run.Out(0x20, 1));
        previous = x;
    }
    // The lower limit shows the envelope really followed the sine. Without it, an envelope stuck
    // at 0 would pass too.
    EXPECT_GT(peakEnvelope, 0.03);
    EXPECT_LT(peakEnvelope, 0.101777778880205);
}

TEST(Compress, FollowsAndCompresses)
{
    // Threshold 0.05, slope 2, attack 0, release 0.
    std::string body =
        ValueLine(0x1, 0.3) + ValueLine(0x2, 0.05) + ValueLine(0x3, 2) + ValueLine(0x4, 0) +
        ValueLine(0x5, 0) +
        OpLine("Compress", 0x20, 0, {{0x1}, {0x2}, {0x3}, {0x4}, {0x5}}, {0, 0}, {}, {}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    // The envelope's target is sqrt((x² + 1e-07) / 9), about 0.1 for an input of 0.3. The small
    // term keeps it slightly above 0 even in silence.
    const double high = std::sqrt((0.3 * 0.3 + 1e-07) * 0.1111111111111111);
    const double low = std::sqrt((0.0 + 1e-07) * 0.1111111111111111);

    run.Tick();
    EXPECT_EQ(run.Out(0x20, 0), 0);
    EXPECT_EQ(run.Out(0x20, 1), high);  // attack 0 follows at once
    run.Tick();
    // The gain is 1 minus the excess over the threshold times the slope: about 1 - 0.05 * 2 = 0.9,
    // so the output is near 0.27.
    EXPECT_EQ(run.Out(0x20, 0), (1 - (high - 0.05) * 2) * 0.3);

    run.Set(0x1, 0);
    run.Tick();
    EXPECT_EQ(run.Out(0x20, 1), low);  // release 0 drops at once
    // The gain comes from this tick's envelope but multiplies the previous input, so the drop to
    // silence already frees the 0.3 sample from compression.
    EXPECT_EQ(run.Out(0x20, 0), 0.3);  // 1 below the threshold

    // A slow release holds the envelope up.
    run.Set(0x5, 1024);
    run.Set(0x1, 0.3);
    // Two ticks are needed because the first still outputs the input from before the change.
    run.Ticks(2);
    run.Set(0x1, 0);
    run.Tick();
    EXPECT_GT(run.Out(0x20, 1), 0.99 * high);

    // A large slope turns the gain negative.
    run.Set(0x3, 100);
    run.Set(0x1, 0.3);
    run.Ticks(2);
    // The gain is about 1 - 0.05 * 100 = -4; it is not limited at 0.
    EXPECT_LT(run.Out(0x20, 0), 0);
}

TEST(Compress, CoefficientsFromTheTimes)
{
    // Threshold 0.02, slope 2, attack -4 (its magnitude counts), release 8.
    std::string body =
        ValueLine(0x1, 0) + ValueLine(0x2, 0.02) + ValueLine(0x3, 2) + ValueLine(0x4, -4) +
        ValueLine(0x5, 8) +
        OpLine("Compress", 0x20, 0, {{0x1}, {0x2}, {0x3}, {0x4}, {0x5}}, {0, 0}, {}, {}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    struct Step {
        double x, y, envelope;
    };
    // Each tick keeps exp(-1 / time) of the distance to the target, using attack when rising and
    // release when falling. From 0 towards 0.1 with attack 4, the first step reaches 0.1 * (1 -
    // exp(-1 / 4)), about 0.0221. The third input, 0.1, has a target near 0.033, below the
    // envelope, so release takes over.
    const Step steps[] = {
        {0.3, 0.0, 0.022119933981701482},
        {0.3, 0.288391826467117, 0.03934695588813837},
        {0.1, 0.2888157862829626, 0.03864035619506225},
        {0, 0.09717752388581863, 0.034112380570906924},
        {0, 0, 0.0301164561076113},
        {0.2, 0, 0.03820135249510617},
        {-0.4, 0.18430220744879172, 0.05924448137802074},
    };
    for (const Step& step : steps) {
        run.Set(0x1, step.x);
        run.Tick();
        EXPECT_DOUBLE_EQ(run.Out(0x20, 0), step.y) << step.x;
        EXPECT_DOUBLE_EQ(run.Out(0x20, 1), step.envelope) << step.x;
    }
}

TEST(Compress, NonFiniteInputDoesNotLatch)
{
    std::string body =
        ValueLine(0x1, 0.3) + ValueLine(0x2, 0.05) + ValueLine(0x3, 1) + ValueLine(0x4, 10) +
        ValueLine(0x5, 10) +
        OpLine("Compress", 0x20, 0, {{0x1}, {0x2}, {0x3}, {0x4}, {0x5}}, {0, 0}, {}, {}, {0});
    PatchRun run(WithTaps(0x20, 0, body));
    run.Ticks(5);
    // The envelope feeds back into itself, so a single non-finite value stored there would
    // persist. Three good ticks also flush the bad sample out of the one-sample delay.
    for (double bad : {kNaN, kInf}) {
        run.Set(0x1, bad);
        run.Tick();
        run.Set(0x1, 0.3);
        run.Ticks(3);
        EXPECT_TRUE(std::isfinite(run.Out(0x20, 0))) << bad;
        EXPECT_TRUE(std::isfinite(run.Out(0x20, 1))) << bad;
    }
    // A NaN time gives an envelope that follows at once rather than NaN.
    run.Set(0x4, kNaN);
    run.Ticks(3);
    EXPECT_TRUE(std::isfinite(run.Out(0x20, 1)));
}
