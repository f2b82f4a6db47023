// Degenerate durations and shape values: no envelope may put a NaN or an infinity into the
// graph, whatever finite or infinite duration it is given.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EnvHarness.h"

using namespace test;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(EnvDegenerate, EveryClassStaysFinite)
{
    const double durations[] = {0, 0.3, 0.5, 0.6, 1, 1.4, 1.5, 2, 3, 7, -7, 1e12, kInf, kNaN};
    struct Case {
        const char* key;
        std::vector<std::vector<double>> shapes;  // the slots after trigger and duration
    };
    const Case cases[] = {
        {"Env1Exp", {{0, 1, 0}, {1, 0, 1e-17}, {0, 1, 800}, {2, -1, -800}, {1, 1, 5}}},
        {"Env1Lin", {{0, 1}, {1, 1}}},
        {"Env1Sin", {{0, 1, 0.5}, {1, 0, 0}, {0, 1, -2}}},
        {"Env1Bzr", {{0, 1, 3}, {1, 0, -5}}},
        {"Env2Exp",
         {{0.5, 0, 0}, {0, 800, -800}, {1, 1e-17, 0}, {0.999, 3, 17}, {-3, 1, 1}, {7, 1, 1}}},
        {"Env2Lin", {{0.5}, {0}, {1}, {0.999}}},
        {"Env2Sin", {{0.5, 0.5, 0.5}, {0, 0, 0.3}, {1, 2, 2}, {0.999, 0.5, 0.5}}},
        {"Env2Bzr", {{0.5, 2, -2}, {0, 0, 0}, {1, 1, 1}, {0.999, 0.5, 0.5}}},
    };
    for (const Case& c : cases)
        for (const std::vector<double>& shape : c.shapes)
            for (double duration : durations) {
                SCOPED_TRACE(std::string(c.key) + " duration " + std::to_string(duration) +
                             " shape " + std::to_string(shape[0]));
                std::vector<double> inputs{0, duration};
                inputs.insert(inputs.end(), shape.begin(), shape.end());
                PatchRun run(EnvPatch(c.key, inputs));
                std::vector<double> v = Fire(run, 12);
                std::vector<double> again = Fire(run, 12);
                ASSERT_TRUE(AllFinite(v) && AllFinite(again));
            }
}

TEST(EnvDegenerate, AdsrAndGliderStayFinite)
{
    const double durations[] = {0, 0.3, 1, 1.5, 2, -4, 1e12, kInf};
    for (double d : durations) {
        SCOPED_TRACE(d);
        {
            PatchRun run(EnvPatch("EnvAdsr", {0, 0, 0.5, d, d, d, 0, 800, -800}));
            std::vector<double> v = Fire(run, 8);
            std::vector<double> released = Fire(run, 8, 0, 0x2);
            std::vector<double> again = Fire(run, 8);
            ASSERT_TRUE(AllFinite(v) && AllFinite(released) && AllFinite(again));
        }
        for (uint32_t shape = 0; shape < 3; ++shape) {
            std::string text = EnvPatch("EnvGlider", {d, 1, 0.5});
            const std::string uints = ":7:0:0:0:0:0:0:0:";
            text.replace(text.find(uints), uints.size(),
                         ":7:" + std::to_string(shape) + ":0:0:0:0:0:0:");
            PatchRun run(text);
            std::vector<double> v = run.Trace(kEnv, 0, 6);
            run.Set(0x2, -3);
            std::vector<double> w = run.Trace(kEnv, 0, 6);
            ASSERT_TRUE(AllFinite(v) && AllFinite(w));
        }
    }
}

// A segment of one decay step: the scale 1/(a^0 - 1) is infinite, and the step gives the
// decay's first value, 1.0, like the other two-segment shapes.
TEST(EnvDegenerate, Env2ExpWithOneDecayStep)
{
    struct Case {
        double duration;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {3, {0, 1, 1, 0, 0}},  // two attack steps, one decay step
        {2, {1, 1, 0, 0, 0}},  // one attack step, one decay step
        {1, {1, 0, 0, 0, 0}},  // no attack step, one decay step: the forced 1.0 alone
        {0.4, {0, 0, 0, 0, 0}},  // no step at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        PatchRun run(EnvPatch("Env2Exp", {0, c.duration, 0.5, 2, 5}));
        EXPECT_EQ(Fire(run, 5), c.expected);
    }
}

// Durations below 0.5 leave a shape without steps: the trigger sample finds it ended at once.
// A one-segment shape then shows its end level on that sample only if it reports the value
// after the step (the exponential one), and falls back to its start level, as it never took a
// step; a two-segment shape gives 0, the forced 1.0 being an attack step it never takes.
// A duration of 1 gives the single step that is also the last.
TEST(EnvDegenerate, ShapesOfNoStepAndOneStep)
{
    struct Case {
        const char* key;
        std::vector<double> inputs;  // trigger, duration, shape values
        std::vector<double> value;  // output 0 from the trigger sample on
    };
    const Case cases[] = {
        {"Env1Exp", {0, 0.3, 2, 5, 3}, {5, 2, 2}}, {"Env1Lin", {0, 0.3, 2, 5}, {2, 2, 2}},
        {"Env1Sin", {0, 0.3, 2, 5, 2}, {2, 2, 2}}, {"Env1Bzr", {0, 0.3, 2, 5, 1}, {2, 2, 2}},
        {"Env2Exp", {0, 0.3, 0, 2, 3}, {0, 0, 0}}, {"Env2Lin", {0, 0.3, 0}, {0, 0, 0}},
        {"Env2Sin", {0, 0.3, 0, 2, 3}, {0, 0, 0}}, {"Env2Bzr", {0, 0.3, 0, 2, 3}, {0, 0, 0}},
        {"Env1Exp", {0, 1, 2, 5, 3}, {5, 5, 5}},   {"Env1Lin", {0, 1, 2, 5}, {2, 5, 5}},
        {"Env1Sin", {0, 1, 2, 5, 2}, {2, 5, 5}},   {"Env1Bzr", {0, 1, 2, 5, 1}, {2, 5, 5}},
        {"Env2Exp", {0, 1, 0.5, 2, 3}, {1, 0, 0}}, {"Env2Lin", {0, 1, 0.5}, {0, 1, 0}},
        {"Env2Sin", {0, 1, 0.5, 2, 3}, {1, 0, 0}}, {"Env2Bzr", {0, 1, 0.5, 2, 3}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " duration " + std::to_string(c.inputs[1]));
        PatchRun run(EnvPatch(c.key, c.inputs));
        EXPECT_EQ(Fire(run, 3), c.value);
        if (Layout(c.key).outs == 2) {
            // Running on the steps and the sample after them.
            std::vector<double> running = Fire(run, 3, 1);
            EXPECT_EQ(running, (std::vector<double>{1, c.inputs[1] < 0.5 ? 0.0 : 1.0, 0}));
        }
    }
}

// A zero curvature stands in as 1e-11, whose growth per step rounds to exactly 1 over a long
// duration: the curve is then the straight line it tends to.
TEST(EnvDegenerate, FlatCurvatureOverLongDurationsIsStraight)
{
    {
        PatchRun run(EnvPatch("Env1Exp", {0, 200000, 0, 1, 0}));
        std::vector<double> v = Fire(run, 200001);
        ASSERT_TRUE(AllFinite(v));
        for (int i : {0, 1, 50000, 100000, 199998})
            EXPECT_NEAR(v[i], i / 199999.0, 1e-9) << i;
        EXPECT_EQ(v[199999], 1.0);
        EXPECT_EQ(v[200000], 1.0);
    }
    {
        PatchRun run(EnvPatch("Env2Exp", {0, 400000, 0.5, 0, 0}));
        std::vector<double> v = Fire(run, 400001);
        ASSERT_TRUE(AllFinite(v));
        EXPECT_NEAR(v[100000], 100000 / 199999.0, 1e-9);
        EXPECT_EQ(v[199999], 1.0);
        EXPECT_NEAR(v[300000], 1 - 100000 / 199999.0, 1e-9);
        EXPECT_EQ(v[400000], 0.0);
    }
}

// Lengthening a running powered-sine curve twice carries t far past π, where the sine is
// negative: the fractional power counts it as 0, so the curve rests at its start level.
TEST(EnvDegenerate, Env1SinRunningPastPiStaysReal)
{
    PatchRun run(EnvPatch("Env1Sin", {0, 10, 0, 1, 0.5}));
    std::vector<double> v = Fire(run, 9);
    run.Set(0x2, 1000);
    std::vector<double> w = run.Trace(kEnv, 0, 980);
    run.Set(0x2, 100000);
    std::vector<double> x = run.Trace(kEnv, 0, 60000);
    ASSERT_TRUE(AllFinite(v) && AllFinite(w) && AllFinite(x));
    EXPECT_EQ(x.back(), 0.0);
    EXPECT_EQ(run.Out(kEnv, 1), 1.0);
}
