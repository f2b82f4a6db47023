#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EmbeddedFile.h"
#include "EnvHarness.h"

using namespace test;

namespace {

// The slot each class may leave unconnected, -1 for none.
int OptionalSlot(const std::string& key)
{
    if (key == "Env1Exp" || key == "Env1Sin" || key == "Env1Bzr")
        return 5;
    if (key == "Env1Lin")
        return 4;
    if (key == "EnvGlider")
        return 2;
    return -1;
}

}  // namespace

// Patch texts give the settings by position: counts, slots and class flags are part of the
// file format.
TEST(EnvLayout, ClassesMatchThePatchFormat)
{
    for (const EnvLayout& layout : kEnvLayouts) {
        SCOPED_TRACE(layout.key);
        std::unique_ptr<COp> op(gOpGraph.Create((std::string("COp") + layout.key).c_str()));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->flags, 0u);
        EXPECT_EQ(op->inCount, layout.slots);
        EXPECT_EQ(op->outCount, layout.outs);
        EXPECT_TRUE(op->intParams.empty());
        EXPECT_EQ(op->uintParams.size(), layout.uints);
        EXPECT_EQ(op->realParams.size(), layout.reals);
        for (uint32_t k = 0; k < op->inCount; ++k)
            EXPECT_EQ(op->in[k].flags, static_cast<int>(k) == OptionalSlot(layout.key) ? 1u : 0u)
                << "slot " << k;
        EXPECT_TRUE(op->invalid);
    }
}

// Line 16 of the first effect, its envelope, fed by constants under its own source ids and
// loaded without the playback preparation: the curve runs on from the restored step, with the
// shape rebuilt from the restored cache.
TEST(Env2Exp, EffectLineRestoresItsRunningCurve)
{
    const EmbeddedFile* effect = FindBuiltinPatch("effect0");
    ASSERT_NE(effect, nullptr);
    std::istringstream lines(effect->Text());
    std::string line;
    for (int k = 0; k < 16; ++k)
        std::getline(lines, line);
    ASSERT_EQ(line.rfind(":COpEnv2Exp::190::5:2c:::18b:::193:::192:::191:::", 0), 0u) << line;

    const std::string text = WithTaps(0x190, 0,
                                      ValueLine(0x2c, 0) + ValueLine(0x18b, 8306) +
                                          ValueLine(0x193, 0.02177778475743253) +
                                          ValueLine(0x192, 0) + ValueLine(0x191, 17) + line + "\n");
    ASSERT_TRUE(gOpGraph.Load(text.c_str())) << gOpGraph.lastError.reason;
    COp* env = gOpGraph.Find(0x190);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(*env->uintParams[0], 517u);
    EXPECT_EQ(*env->realParams[5], 17.0);

    // 181 attack steps, 8125 decay steps; step 517 is decay step 336.
    const double a2 = std::exp(-17.0 / 8125);
    const double k2 = 1 / (std::pow(a2, 8124) - 1);
    double g = 0.4950901634506139;
    for (int j = 0; j < 3; ++j) {
        gOpGraph.ComputeSample();
        EXPECT_EQ(env->out[0], 1 - (g - 1) * k2) << "step " << 517 + j;
        g = g * a2;
    }
    gOpGraph.Clear();

    // Prepared for playback the same line waits for its trigger.
    PatchRun run(text);
    EXPECT_EQ(run.Trace(0x190, 0, 2), (std::vector<double>{0, 0}));
    run.Set(0x2c, 1);
    EXPECT_EQ(run.Trace(0x190, 0, 1)[0], 0.0);  // first attack step
}

TEST(Env2Exp, InstantAttackThenCurvedDecay)
{
    PatchRun run(EnvPatch("Env2Exp", {0, 100, 0, 0, 17}));
    std::vector<double> v = Fire(run, 103);
    const double a2 = std::exp(-17.0 / 100);
    const double k2 = 1 / (std::pow(a2, 99) - 1);
    EXPECT_EQ(v[0], 1.0);
    for (int j = 0; j <= 98; ++j)
        EXPECT_NEAR(v[1 + j], 1 - (std::pow(a2, j) - 1) * k2, 1e-12) << "decay step " << j;
    EXPECT_EQ(v[1], 1.0);
    EXPECT_NEAR(v[2], 0.8437, 1e-4);
    EXPECT_NEAR(v[99], 9.1e-9, 0.05e-9);
    EXPECT_EQ(v[100], 0.0);
    EXPECT_EQ(v[101], 0.0);
    EXPECT_EQ(v[102], 0.0);
}

TEST(Env2Exp, ZeroCurvaturesGiveStraightLines)
{
    PatchRun run(EnvPatch("Env2Exp", {0, 100, 0.5, 0, 0}));
    std::vector<double> v = Fire(run, 101);
    for (int i = 0; i < 49; ++i)
        EXPECT_NEAR(v[i], i / 49.0, 1e-9) << i;
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[49], 1.0);
    EXPECT_EQ(v[50], 1.0);  // first decay step
    for (int j = 0; j < 50; ++j)
        EXPECT_NEAR(v[50 + j], 1 - j / 49.0, 1e-9) << j;
    EXPECT_EQ(v[100], 0.0);
}

// The two-segment classes read their shape only at a trigger, and a trigger restarts the curve.
TEST(Env2Exp, ShapeChangesWaitForTheNextTrigger)
{
    PatchRun run(EnvPatch("Env2Exp", {0, 100, 0.5, 0, 0}));
    std::vector<double> first = Fire(run, 10);
    run.Set(0x3, 0.1);  // attack fraction
    std::vector<double> rest = run.Trace(kEnv, 0, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(rest[i], (10 + i) / 49.0, 1e-9);

    // Retrigger: 10 attack steps now, from 0 again.
    std::vector<double> again = Fire(run, 12);
    EXPECT_EQ(again[0], 0.0);
    EXPECT_NEAR(again[1], 1 / 9.0, 1e-9);
    EXPECT_EQ(again[9], 1.0);
    EXPECT_EQ(again[10], 1.0);
    EXPECT_LT(again[11], 1.0);
}

TEST(Env2Exp, RetriggerWithInstantAttackRestartsAtOne)
{
    PatchRun run(EnvPatch("Env2Exp", {0, 50, 0, 3, 3}));
    std::vector<double> first = Fire(run, 20);
    std::vector<double> second = Fire(run, 20);
    EXPECT_EQ(second[0], 1.0);
    EXPECT_EQ(second, first);
}

// A trigger in the middle of any two-segment curve rewinds it: the second run repeats the
// first from its first output on, 0, or 1.0 where an instant attack forces it (the linear shape
// shows the value before its step, so it starts from 0 even then).
TEST(Env2, RetriggerRestartsEveryShape)
{
    struct Case {
        const char* key;
        std::vector<double> inputs;  // trigger, duration, attack fraction, shape values
        double first;
    };
    const Case cases[] = {
        {"Env2Exp", {0, 20, 0.5, 2, 3}, 0.0},     {"Env2Exp", {0, 20, 0, 2, 3}, 1.0},
        {"Env2Lin", {0, 20, 0.5}, 0.0},           {"Env2Lin", {0, 20, 0}, 0.0},
        {"Env2Sin", {0, 20, 0.5, 2, 0.5}, 0.0},   {"Env2Sin", {0, 20, 0, 2, 0.5}, 1.0},
        {"Env2Bzr", {0, 20, 0.5, 0.8, 0.2}, 0.0}, {"Env2Bzr", {0, 20, 0, 0.8, 0.2}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " attack " + std::to_string(c.inputs[2]));
        PatchRun run(EnvPatch(c.key, c.inputs));
        std::vector<double> first = Fire(run, 13);
        std::vector<double> second = Fire(run, 12);
        EXPECT_EQ(second[0], c.first);
        EXPECT_NE(first[12], c.first);
        first.resize(12);
        EXPECT_EQ(second, first);
    }
}

TEST(Env1Exp, FallingCurveWithCurvatureFour)
{
    PatchRun run(EnvPatch("Env1Exp", {0, 6500, 1, 0, 4}));
    EXPECT_EQ(run.Trace(kEnv, 0, 3), (std::vector<double>{1, 1, 1}));  // start level before
    EXPECT_EQ(run.Out(kEnv, 1), 0.0);

    std::vector<double> value = Fire(run, 1, 0);
    std::vector<double> running{run.Out(kEnv, 1)};
    for (int i = 1; i < 6600; ++i) {
        run.Tick();
        value.push_back(run.Out(kEnv, 0));
        running.push_back(run.Out(kEnv, 1));
    }
    const double denominator = 1 - std::exp(-4.0 * 6499 / 6500);
    for (int i = 0; i <= 6498; ++i)
        ASSERT_NEAR(value[i], 1 - (1 - std::exp(-4.0 * i / 6500)) / denominator, 1e-12) << i;
    EXPECT_EQ(value[0], 1.0);
    for (int i = 6499; i < 6600; ++i)
        ASSERT_EQ(value[i], 0.0) << i;
    for (int i = 0; i < 6600; ++i)
        ASSERT_EQ(running[i], i < 6501 ? 1.0 : 0.0) << i;
}

TEST(Env1Exp, EndLevelChangeBendsTheRunningCurve)
{
    PatchRun run(EnvPatch("Env1Exp", {0, 100, 0, 1, 2}));
    std::vector<double> before = Fire(run, 50);
    run.Set(0x4, 3);  // end level
    double next = run.Trace(kEnv, 0, 1)[0];
    // Step 50 of the curve set up for end level 3, without a rewind.
    const double a = std::exp(2.0 / 100);
    const double k = 3 / (std::pow(a, 99) - 1);
    EXPECT_NEAR(next, (std::pow(a, 50) - 1) * k, 1e-12);
    EXPECT_GT(next, 2 * before[49]);
    std::vector<double> rest = run.Trace(kEnv, 0, 60);
    EXPECT_EQ(rest.back(), 3.0);
}

TEST(Env1Lin, CountsFromStartToEnd)
{
    PatchRun run(EnvPatch("Env1Lin", {0, 11, 0, 10}));
    EXPECT_EQ(Fire(run, 14), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10}));
}

// Every one-segment class: the start level until the trigger, the running flag on the L steps
// and the tick after them, the end level held, and the reset slot rewinding to the start level.
TEST(Env1, StartLevelBeforeEndLevelAfterAndReset)
{
    struct Case {
        const char* key;
        std::vector<double> inputs;  // trigger, duration, start, end, shape value
    };
    const Case cases[] = {
        {"Env1Exp", {0, 8, 2, -1, 3}},
        {"Env1Lin", {0, 8, 2, -1}},
        {"Env1Sin", {0, 8, 2, -1, 1.5}},
        {"Env1Bzr", {0, 8, 2, -1, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<double> inputs = c.inputs;
        inputs.resize(Layout(c.key).slots, 0);  // the reset slot reads constant 0 for now
        uint32_t reset = Layout(c.key).slots;
        PatchRun run(EnvPatch(c.key, inputs));
        EXPECT_EQ(run.Trace(kEnv, 0, 2), (std::vector<double>{2, 2}));

        run.Set(0x1, 1);
        run.Tick();
        run.Set(0x1, 0);
        std::vector<double> running{run.Out(kEnv, 1)};
        std::vector<double> value{run.Out(kEnv, 0)};
        for (int i = 1; i < 12; ++i) {
            run.Tick();
            running.push_back(run.Out(kEnv, 1));
            value.push_back(run.Out(kEnv, 0));
        }
        EXPECT_EQ(running, (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
        EXPECT_EQ(value.front(), 2.0);
        EXPECT_EQ(value.back(), -1.0);

        run.Set(reset, 1);
        EXPECT_EQ(run.Trace(kEnv, 0, 2), (std::vector<double>{2, 2}));
        EXPECT_EQ(run.Out(kEnv, 1), 0.0);
    }
}

TEST(Env1Sin, PoweredQuarterSine)
{
    PatchRun run(EnvPatch("Env1Sin", {0, 5, 1, 3, 2}));
    std::vector<double> v = Fire(run, 7);
    // Each output is the value before its step: the start level twice, then sin(t)^2 at
    // t = 1/4 ... 3/4 of π/2, then the end level.
    const double dt = 1.5707963267948966 / 4;
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 1.0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(v[1 + i], std::pow(std::sin(i * dt), 2) * 2 + 1, 1e-15);
    EXPECT_EQ(v[5], 3.0);
    EXPECT_EQ(v[6], 3.0);
}

TEST(Env1Bzr, BezierThroughTheControlLevel)
{
    PatchRun run(EnvPatch("Env1Bzr", {0, 5, 0, 1, 1}));
    // t = 0, 1/4, 1/2, 3/4, with control level 1: 2t(1-t) + t².
    EXPECT_EQ(Fire(run, 7), (std::vector<double>{0, 0, 0.4375, 0.75, 0.9375, 1, 1}));
}

TEST(Env2Lin, RampsUpAndDown)
{
    PatchRun run(EnvPatch("Env2Lin", {0, 5, 0.6}));
    EXPECT_EQ(Fire(run, 8), (std::vector<double>{0, 0.5, 1, 1, 0.5, 0, 0, 0}));
}

TEST(Env2Bzr, NegativeDecayControlDipsBelowZero)
{
    PatchRun run(EnvPatch("Env2Bzr", {0, 200, 0, 0, -0.53}));
    std::vector<double> v = Fire(run, 210);
    EXPECT_EQ(v[0], 1.0);
    double lowest = 0;
    for (int i = 0; i < 200; ++i)
        lowest = std::min(lowest, v[i]);
    EXPECT_LT(lowest, -0.1);
    for (int i = 200; i < 210; ++i)
        EXPECT_EQ(v[i], 0.0);
}

TEST(Env2Bzr, AttackAndDecayCurves)
{
    PatchRun run(EnvPatch("Env2Bzr", {0, 6, 0.5, 0, 0.5}));
    // Attack t = 0, 1/2 with control 0 (t²), forced 1.0; decay t = 0, 1/2, 1 with control 0.5.
    EXPECT_EQ(Fire(run, 8), (std::vector<double>{0, 0.25, 1, 1, 0.5, 0, 0, 0}));
}

TEST(Env2Sin, SineAttackAndDecay)
{
    PatchRun run(EnvPatch("Env2Sin", {0, 6, 0.5, 1, 2}));
    std::vector<double> v = Fire(run, 7);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_NEAR(v[1], std::sin(1.5707963267948966 / 2), 1e-15);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[3], 1.0);
    EXPECT_NEAR(v[4], 0.5, 1e-15);
    EXPECT_NEAR(v[5], 0.0, 1e-15);
    EXPECT_EQ(v[6], 0.0);
}

// With 7 decay steps the summed steps carry t past π on the last one: a fractional power of
// the tiny negative sine there has no real value, and the curve lands on 0 instead.
TEST(Env2Sin, LastDecayStepPastPiStaysReal)
{
    PatchRun whole(EnvPatch("Env2Sin", {0, 14, 0.5, 1, 1}));
    std::vector<double> linear = Fire(whole, 15);
    EXPECT_LT(linear[13], 0.0);  // the sine itself, a hair below 0
    EXPECT_GT(linear[13], -1e-15);
    gOpGraph.Clear();

    PatchRun run(EnvPatch("Env2Sin", {0, 14, 0.5, 1, 0.5}));
    std::vector<double> v = Fire(run, 15);
    EXPECT_TRUE(AllFinite(v));
    EXPECT_EQ(v[13], 0.0);
    EXPECT_NEAR(v[12], std::sqrt(std::sin(1.5707963267948966 * 11 / 6)), 1e-12);
    EXPECT_EQ(v[14], 0.0);
}

TEST(EnvAdsr, AttackDecaySustainRelease)
{
    // Slots: attack trigger, release trigger, sustain, attack/decay/release durations and
    // curvatures.
    PatchRun run(EnvPatch("EnvAdsr", {0, 0, 0.5, 5, 5, 5, 0, 0, 0}));
    std::vector<double> attack = Fire(run, 20);
    EXPECT_EQ(attack[0], 0.0);
    EXPECT_NEAR(attack[1], 0.25, 1e-9);
    EXPECT_EQ(attack[4], 1.0);  // last attack step
    EXPECT_EQ(attack[5], 1.0);  // attack found ended, decay started
    EXPECT_EQ(attack[6], 1.0);  // first decay step
    EXPECT_NEAR(attack[7], 0.875, 1e-9);
    EXPECT_EQ(attack[10], 0.5);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(attack[i], 0.5) << i;

    run.Set(0x3, 0.8);  // the sustain level counts from the next attack trigger on
    EXPECT_EQ(run.Trace(kEnv, 0, 1)[0], 0.5);

    std::vector<double> release = Fire(run, 8, 0, 0x2);
    EXPECT_EQ(release[0], 0.5);
    EXPECT_NEAR(release[1], 0.375, 1e-9);
    EXPECT_EQ(release[4], 0.0);
    EXPECT_EQ(release[7], 0.0);
}

TEST(EnvAdsr, ReleaseStartsFromTheLevelReached)
{
    PatchRun run(EnvPatch("EnvAdsr", {0, 0, 0.5, 9, 5, 5, 0, 0, 0}));
    std::vector<double> attack = Fire(run, 5);
    EXPECT_NEAR(attack[4], 0.5, 1e-9);
    std::vector<double> release = Fire(run, 6, 0, 0x2);
    EXPECT_NEAR(release[0], 0.5, 1e-9);
    EXPECT_NEAR(release[1], 0.375, 1e-9);
    EXPECT_EQ(release[4], 0.0);
    EXPECT_EQ(release[5], 0.0);
}

TEST(EnvAdsr, BothTriggersOnOneTickRelease)
{
    PatchRun run(EnvPatch("EnvAdsr", {0, 0, 0.5, 5, 5, 5, 0, 0, 0}));
    run.Set(0x1, 1);
    run.Set(0x2, 1);
    run.Tick();
    run.Set(0x1, 0);
    run.Set(0x2, 0);
    // Release from the level before the tick, 0, to 0: no attack.
    std::vector<double> v = run.Trace(kEnv, 0, 8);
    v.insert(v.begin(), run.Out(kEnv));
    for (double x : v)
        EXPECT_EQ(x, 0.0);
}

TEST(EnvGlider, GlidesFromThePreviousTarget)
{
    PatchRun run(EnvPatch("EnvGlider", {5, 4}));
    std::vector<double> value{};
    std::vector<double> pulse{};
    for (int i = 0; i < 8; ++i) {
        if (i == 3)
            run.Set(0x2, 8);  // a new target in the middle of the glide
        run.Tick();
        value.push_back(run.Out(kEnv, 0));
        pulse.push_back(run.Out(kEnv, 1));
    }
    EXPECT_EQ(value, (std::vector<double>{0, 1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(pulse, (std::vector<double>{1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(run.Trace(kEnv, 0, 3), (std::vector<double>{8, 8, 8}));
}

TEST(EnvGlider, ShapeSettingSelectsTheCurve)
{
    struct Case {
        uint32_t shape;
        std::vector<double> inputs;
        double second;  // the second output of a glide from 0 to 1 over 3 samples
    };
    const Case cases[] = {
        {0, {3, 1}, 0.5},
        {1, {3, 1}, 0.0},  // half cosine: the start level twice
        {2, {3, 1, 3}, 0.0},  // sine power, likewise
        {7, {3, 1}, 0.5},  // unknown: stays linear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::string text = EnvPatch("EnvGlider", c.inputs);
        const std::string uints = ":7:0:0:0:0:0:0:0:";
        text.replace(text.find(uints), uints.size(),
                     ":7:" + std::to_string(c.shape) + ":0:0:0:0:0:0:");
        PatchRun run(text);
        std::vector<double> v = run.Trace(kEnv, 0, 5);
        EXPECT_EQ(v[0], 0.0);
        EXPECT_EQ(v[1], c.second);
        EXPECT_EQ(v[3], 1.0);
        EXPECT_EQ(v[4], 1.0);
        if (c.shape == 1) {
            EXPECT_NEAR(v[2], 0.5, 1e-15);
        }
        if (c.shape == 2) {
            EXPECT_NEAR(v[2], std::pow(std::sin(1.5707963267948966 / 2), 3), 1e-15);
        }
    }
}
