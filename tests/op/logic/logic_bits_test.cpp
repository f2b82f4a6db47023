#include "LogicPatch.h"

using namespace test;

namespace {

// COpBit 0x10 reading a (0x1), b (0x2) and, when asked, a scale (0x3) and an operation (0x4).
std::string BitPatch(uint32_t operation, double a, double b, bool scaled = false,
                     bool selected = false)
{
    Slot scale = scaled ? Slot{3, 0, 1} : Slot{0, 0, 1};
    Slot select = selected ? Slot{4, 0, 1} : Slot{0, 0, 1};
    return Patch(ValueLine(0x1, a) + ValueLine(0x2, b) + ValueLine(0x3, 1) + ValueLine(0x4, 0) +
                 OpLine("Bit", 0x10, 0, {{1}, {2}, scale, select}, {0}, {}, {operation}));
}

}  // namespace

TEST(Bit, OperationsOnTruncatedPatterns)
{
    struct Case {
        uint32_t operation;
        double a, b, expected;
    };
    const Case cases[] = {
        {0, 12, 10, 8},
        {1, 12, 10, 14},
        {2, 12, 10, 6},
        {3, 5, 99, -6},
        {4, 1, 3, 8},
        {5, -16, 2, -4},
        {4, 1, 33, 2},  // counts modulo 32
        {4, 1, -1, -2147483648.0},  // -1 is the pattern of 31
        {4, 3, 31, -2147483648.0},
        {5, -1, 40, -1},
        {0, 7.9, 3.9, 3},  // truncation toward zero
        {0, -1.5, 3, 3},
        {0, 4294967297.0, 1, 1},  // beyond 32 bits the low bits stay
        {0, 3e9, 1, 0},
        {1, 2147483648.0, 0, -2147483648.0},
        {1, 1e300, -1, -1},
        {3, kNaN, 0, -1},  // NaN and infinity are 0
        {1, kInf, 5, 5},
        {8, 12, 10, 6},  // a setting beyond the table: 8 mod 6, XOR
    };
    for (const Case& c : cases) {
        PatchRun run(BitPatch(c.operation, c.a, c.b));
        run.Tick();
        EXPECT_EQ(run.Out(0x10), c.expected)
            << "op " << c.operation << " a " << c.a << " b " << c.b;
    }
}

TEST(Bit, ScaleGridAndItsInverse)
{
    // (1 << 3) * 2: the first scale read sets the inverse.
    PatchRun shift(BitPatch(4, 2, 6, true));
    shift.Set(0x3, 0.5);
    shift.Tick();
    EXPECT_EQ(shift.Out(0x10), 16);

    struct Step {
        double scale, expected;
    };
    const Step steps[] = {
        {0.5, -4},  // NOT 1, times 2
        {2, -3.5},  // NOT 6, halved
        {0, -1},  // NOT 0, the inverse is 1
        {1e-310, -1},  // the inverse overflows: the last result stays
        {kNaN, -1},   {4, -3.25},  // NOT 12, quartered
    };
    PatchRun run(BitPatch(3, 3, 0, true));
    for (const Step& step : steps) {
        run.Set(0x3, step.scale);
        run.Tick();
        EXPECT_EQ(run.Out(0x10), step.expected) << "scale " << step.scale;
    }
}

TEST(Bit, OperationInputRoundsAndWraps)
{
    struct Step {
        double operation, expected;
    };
    const Step steps[] = {
        {10.4, 8},  // 10 mod 6: shift left, 1 << 3
        {kNaN, 8},  // not finite: the operation stays
        {kInf, 8}, {-2.5, -2},  // |-3| = 3: NOT 1
        {5.5, 1},  // 6 mod 6: AND
    };
    PatchRun run(BitPatch(2, 1, 3, false, true));
    for (const Step& step : steps) {
        run.Set(0x4, step.operation);
        run.Tick();
        EXPECT_EQ(run.Out(0x10), step.expected) << "operation " << step.operation;
    }
}

TEST(BitSplit, BitsOfTheRoundedMagnitude)
{
    struct Case {
        double value;
        std::vector<double> bits, expected;
    };
    const Case cases[] = {
        {5, {0, 1, 2}, {1, 0, 1}},
        {-5, {0, 1, 2}, {1, 0, 1}},
        {4.5, {0, 1, 2}, {1, 0, 1}},  // half away from zero: 5
        {2147483648.0, {40, 31, 30}, {1, 1, 0}},  // 40 tests bit 31
        {8, {2.5, -3, 1e300}, {1, 1, 0}},
        {4294967297.0, {0, 32, 1}, {1, 0, 0}},  // beyond 32 bits the low bits stay
        {kNaN, {0, 1, 2}, {0, 0, 0}},
        {kInf, {0, 1, 2}, {0, 0, 0}},
        {7, {kNaN, kInf, -kInf}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string body = ValueLine(0x1, c.value);
        std::vector<Slot> slots = {{1}};
        for (size_t k = 0; k < c.bits.size(); ++k) {
            body += ValueLine(2 + k, c.bits[k]);
            slots.push_back({static_cast<uint32_t>(2 + k)});
        }
        PatchRun run(Patch(body + OpLine("BitSplit", 0x10, 3, slots, {0, 0, 0})));
        run.Tick();
        EXPECT_EQ(Outs(run, 0x10, 0, 3), c.expected) << "value " << c.value;
    }
}

TEST(BitSplit, MoreBitSlotsThanOutputs)
{
    PatchRun run(Patch(ValueLine(0x1, 6) + ValueLine(0x2, 1) + Counter(0x20) +
                       OpLine("BitSplit", 0x10, 3, {{1}, {2}, {0x20}, {0x20}}, {0})));
    run.Ticks(3);
    EXPECT_EQ(run.Out(0x10), 1);
    EXPECT_EQ(run.Out(0x20), 2);  // the slots without an output are still computed
}

namespace {

// COpConverter 0x10: tempo 0x1, note 0x2, reference 0x3, each connected when asked.
std::string ConverterPatch(bool tempo, bool note, bool reference)
{
    auto slot = [](bool on, uint32_t id) { return on ? Slot{id, 0, 1} : Slot{0, 0, 1}; };
    return Patch(
        ValueLine(0x1, 120) + ValueLine(0x2, 60) + ValueLine(0x3, 442) +
        OpLine("Converter", 0x10, 0, {slot(tempo, 1), slot(note, 2), slot(reference, 3)}, {0, 0}));
}

}  // namespace

TEST(Converter, TempoAndPitch)
{
    PatchRun idle(ConverterPatch(false, false, false));
    idle.Tick();
    EXPECT_EQ(idle.Out(0x10, 0), 0);
    EXPECT_NEAR(idle.Out(0x10, 1), 8.1757989156437, 1e-12);  // note 0 at 440

    PatchRun run(ConverterPatch(true, true, false));
    run.Tick();
    EXPECT_EQ(run.Out(0x10, 0), 22050);
    EXPECT_NEAR(run.Out(0x10, 1), 261.6255653005986, 1e-12);
    struct Step {
        double tempo, note, samples, hertz;
    };
    const Step steps[] = {
        {0, 69, 0, 440},  // tempo 0 gives 0; note 69 the reference itself
        {60, 9, 44100, 13.75},  // note 9: the reference / 32
        {1e-320, kNaN, 44100, 13.75},  // results that are not finite keep the last ones
        {kNaN, 81, 44100, 880},
        {-120, 81, -22050, 880},
    };
    for (const Step& step : steps) {
        run.Set(0x1, step.tempo);
        run.Set(0x2, step.note);
        run.Tick();
        EXPECT_EQ(Outs(run, 0x10, 0, 2), (std::vector<double>{step.samples, step.hertz}))
            << "tempo " << step.tempo << " note " << step.note;
    }
}

TEST(Converter, ReferenceInputAndResetFromRemembered)
{
    PatchRun run(ConverterPatch(true, true, true));
    run.Set(0x2, 69);
    run.Tick();
    EXPECT_EQ(Outs(run, 0x10, 0, 2), (std::vector<double>{22050, 442}));
    gOpGraph.ResetAll();  // outputs follow the remembered inputs, not zero
    EXPECT_EQ(Outs(run, 0x10, 0, 2), (std::vector<double>{22050, 442}));
}
