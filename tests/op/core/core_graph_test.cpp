// The operator model, the registry, the patch loader and graph processing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <type_traits>

#include "core/COpInter.h"
#include "PatchHarness.h"

using namespace test;

namespace {

// Two taps on constant 0x1 (1.0) plus the given lines.
std::string TwoTaps(const std::string& body)
{
    return WithTaps(0x1, 0, ValueLine(0x1, 1) + body);
}

}  // namespace

TEST(Registry, KeysInTheirFixedOrderAndFirstMatchWins)
{
    const auto& registry = gOpGraph.Registry();
    ASSERT_EQ(registry.size(), 105u);
    EXPECT_EQ(registry.front().first, "Accum");
    EXPECT_EQ(registry[48].first, "Inter");
    EXPECT_EQ(registry.back().first, "Value");
}

TEST(Registry, CreateDropsThreeCharactersAndComparesExactly)
{
    struct Case {
        const char* name;
        bool creates;
    } cases[] = {
        {"COpAdd", true}, {"XyzAdd", true}, {"COpadd", false}, {"COpAddx", false},
        {"Add", false},   {"CO", false},    {"", false},
    };
    for (const Case& c : cases) {
        COp* op = gOpGraph.Create(c.name);
        EXPECT_EQ(op != nullptr, c.creates) << c.name;
        delete op;
    }
}

TEST(Registry, OnlyOneInterAtATime)
{
    COp* first = gOpGraph.Create("COpInter");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gOpGraph.Create("COpInter"), nullptr);
    EXPECT_EQ(first->Clone(), nullptr);
    delete first;
    COp* again = gOpGraph.Create("COpInter");
    EXPECT_NE(again, nullptr);
    delete again;
}

TEST(OperatorModel, ConstructionGivesConsecutiveIdsAndValidity)
{
    COp* value = gOpGraph.Create("COpValue");
    COp* nop = gOpGraph.Create("COpNop");
    EXPECT_EQ(nop->id, value->id + 1);
    EXPECT_FALSE(value->invalid);  // no slots
    EXPECT_TRUE(nop->invalid);     // a mandatory slot, unconnected
    EXPECT_EQ(value->flags, 12u);
    delete value;
    delete nop;
}

TEST(OperatorModel, ResizeOutputsKeepsValuesAndZeroChangesNothing)
{
    COp* op = gOpGraph.Create("COpMathModf");
    op->out[0] = 5;
    op->out[1] = 6;
    op->ResizeOutputs(4);  // without FLAG_VAROUT: nothing
    EXPECT_EQ(op->outCount, 2u);
    op->flags |= COp::FLAG_VAROUT;
    op->ResizeOutputs(0);
    EXPECT_EQ(op->outCount, 2u);
    op->ResizeOutputs(3);
    ASSERT_EQ(op->outCount, 3u);
    EXPECT_EQ(op->out[0], 5);
    EXPECT_EQ(op->out[1], 6);
    EXPECT_EQ(op->out[2], 0);
    delete op;
}

TEST(OperatorModel, CloneCopiesSettingsAndConnections)
{
    PatchRun run(TwoTaps(OpLine("Mix", 0x10, 1, {{0x1, 0, 1}, {0x1, 0, 1}}, {0, 0}, {}, {1})));
    COp* mix = run.Op(0x10);
    COp* copy = mix->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->id, mix->id);
    EXPECT_EQ(copy->in[0].op, mix->in[0].op);
    EXPECT_EQ(*copy->uintParams[0], 1u);
    EXPECT_NE(copy->uintParams[0], mix->uintParams[0]);
    delete copy;
}

TEST(OperatorModel, ProcComputesOncePerTick)
{
    // The mixer reads the accumulating adder through two slots: it must advance once a tick.
    PatchRun run(WithTaps(0x20, 1,
                          ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x11}, {0x1}}, {0}) +
                              OpLine("Nop", 0x11, 0, {{0x10}}, {0}) +
                              OpLine("Mix", 0x20, 1, {{0x10, 0, 1}, {0, 0, 1}, {0x10, 0, 1}, {0, 0, 1}},
                                     {0, 0}, {}, {0})));
    EXPECT_EQ(run.Trace(0x20, 1, 3), (std::vector<double>{2, 4, 6}));
}

TEST(OperatorModel, InvalidOperatorKeepsItsValuesAndReadersSeeThem)
{
    // The adder's second slot is mandatory and left unconnected.
    PatchRun run(WithTaps(0x11, 0,
                          ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x1}, {0}}, {7}) +
                              OpLine("Nop", 0x11, 0, {{0x10}}, {0})));
    EXPECT_TRUE(run.Op(0x10)->invalid);
    EXPECT_EQ(run.Trace(0x11, 0, 2), (std::vector<double>{0, 0}));  // Reset() cleared the 7
}

TEST(OperatorModel, OptionalMarkOnANeededSlotReadsZero)
{
    PatchRun run(WithTaps(0x10, 0, ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x1}, {0, 0, 1}}, {0})));
    EXPECT_FALSE(run.Op(0x10)->invalid);
    EXPECT_EQ(run.Tick().first, 1);
}

TEST(Loader, LineCuttingAndEmptyFields)
{
    // Leading text before ':' is skipped, empty fields read as 0, a carriage return lands in the
    // ignored tail, and the last line without a newline is ignored.
    std::string text = "garbage without colon\n  :COpValue::1:c::1:2.5::::\r\n"
                       "x:COpNop::2::1:1:::1:::::\n:COpNop::3::1:1:::1:::::";
    ASSERT_TRUE(gOpGraph.Prepare(text.c_str()));
    EXPECT_EQ(gOpGraph.Ops().size(), 2u);
    EXPECT_EQ(gOpGraph.ComputeSample().second, 2.5);
    gOpGraph.Clear();
}

TEST(Loader, ShortLineKeepsDefaultsAndSkipsChecks)
{
    // The mixer line stops after its slots: outputs and settings keep the class's defaults.
    PatchRun run(WithTaps(0x10, 1, ValueLine(0x1, 1) + ":COpMix::10:1:2:1::1:1::1:\n"));
    EXPECT_EQ(run.Op(0x10)->inCount, 2u);
    run.Tick();
    EXPECT_EQ(run.Out(0x10, 1), 1);  // 1 × 1, mode 0
}

TEST(Loader, ResizedSlotsAndLaterDuplicateWins)
{
    PatchRun run(WithTaps(0x20, 1,
                          ValueLine(0x5, 3) + ValueLine(0x5, 4) +
                              OpLine("Mix", 0x20, 1, {{0x5, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 0}, {}, {0})));
    EXPECT_EQ(run.Op(0x20)->inCount, 3u);
    run.Tick();
    EXPECT_EQ(run.Out(0x20, 1), 4);
    EXPECT_EQ(run.Out(0x20, 0), 1);  // pairs: 3 / 2
    gOpGraph.Clear();

    // A class that varies its slots may also lose some: the mixer keeps only its first.
    PatchRun fewer(WithTaps(0x20, 1, ValueLine(0x5, 3) + OpLine("Mix", 0x20, 1, {{0x5, 0, 1}}, {0, 0}, {}, {0})));
    EXPECT_EQ(fewer.Op(0x20)->inCount, 1u);
    fewer.Tick();
    EXPECT_EQ(fewer.Out(0x20, 1), 3);
    EXPECT_EQ(fewer.Out(0x20, 0), 0);
}

TEST(Loader, LargeIdRaisesNextId)
{
    PatchRun run(TwoTaps(ValueLine(0x7000000, 0)));
    EXPECT_GT(gOpGraph.nextId, 0x7000000u);
    COp* later = gOpGraph.Create("COpValue");
    EXPECT_EQ(later->id, 0x7000001u);
    delete later;
}

TEST(Loader, UnknownIdentifierLeavesSlotUnconnected)
{
    PatchRun run(WithTaps(0x10, 0, OpLine("Nop", 0x10, 0, {{0x99}}, {0})));
    EXPECT_EQ(run.Op(0x10)->in[0].op, nullptr);
    EXPECT_TRUE(run.Op(0x10)->invalid);
}

TEST(Loader, Rejections)
{
    struct Case {
        std::string text;
        uint32_t line;
        const char* reasonPart;
    } cases[] = {
        {ValueLine(1, 0) + ":COpBogus::2::::\n", 2, "unknown class"},
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}}, {0}), 2, "input slots"},
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}, {1}}, {0, 0}), 2, "outputs"},
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}, {1}}, {0}, {}, {3}), 2, "unsigned"},
        {ValueLine(1, 0) + OpLine("Nop", 2, 0, {{1, 1}}, {0}), 2, "reads output 1"},
        {ValueLine(1, 0) + OpLine("Inter", 2, 35, {{0}}, {0}) + OpLine("Inter", 3, 35, {{0}}, {0}),
         3, "only one COpInter"},
        {ValueLine(1, 0) + OpLine("Sys", 2, 2, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0}), 2, "needs its 7 outputs"},
        {ValueLine(1, 0), 0, "at least two"},
        {"", 0, "at least two"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(gOpGraph.Load(c.text.c_str())) << c.text;
        EXPECT_TRUE(gOpGraph.Ops().empty());
        EXPECT_EQ(gOpGraph.lastError.line, c.line) << c.text;
        EXPECT_NE(gOpGraph.lastError.reason.find(c.reasonPart), std::string::npos)
            << gOpGraph.lastError.reason;
        EXPECT_FALSE(gOpInterface.interExists);  // the aborted patch's operators are gone
    }
}

TEST(Graph, FeedbackLoopLagsOneSample)
{
    // 0x10 = 0x11 + 1, 0x11 = 0x10: a cycle without a delay operator.
    PatchRun run(WithTaps(0x10, 0,
                          ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x11}, {0x1}}, {0}) +
                              OpLine("Nop", 0x11, 0, {{0x10}}, {0})));
    EXPECT_EQ(run.Trace(0x10, 0, 4), (std::vector<double>{1, 2, 3, 4}));
}

TEST(Graph, UnreachableOperatorKeepsItsValues)
{
    PatchRun run(TwoTaps(ValueLine(0x2, 5) + OpLine("Nop", 0x10, 0, {{0x2}}, {9})));
    run.Ticks(3);
    EXPECT_EQ(run.Out(0x10), 0);  // Reset() gave 0 and nothing pulls it
    EXPECT_EQ(run.Op(0x10)->lastTick, 0u);
}

TEST(Graph, ResetAllClearsStopCountEvenWhenEmpty)
{
    gOpGraph.Clear();
    gOpGraph.stopCount = 4;
    gOpGraph.ResetAll();
    EXPECT_EQ(gOpGraph.stopCount, 0u);
}

TEST(Engine, OneGraphPerProcess)
{
    // Every operator reads the one engine's tick: a graph of its own would never advance.
    static_assert(!std::is_default_constructible_v<COpGraph>);
    static_assert(!std::is_copy_constructible_v<COpGraph>);
    static_assert(!std::is_default_constructible_v<COpEngine>);
    EXPECT_EQ(&gOpGraph, &COpEngine::one.graph);
    EXPECT_EQ(&gOpInterface, &COpEngine::one.interface);
    EXPECT_EQ(&gOpQuitHandler, &COpEngine::one.quitHandler);
}

TEST(Engine, ExitWithAHostInterfaceLoadedIsClean)
{
    // The tool leaves the graph loaded at exit: the COpInter is destroyed while the interface it
    // clears is still alive (the sanitizer trees catch the opposite order).
    std::string path = ::testing::TempDir() + "engine_exit_inter.txt";
    {
        std::ofstream file(path);
        file << TwoTaps(OpLine("Inter", 0x10, 0x23, {{0x1}}, {0}) +
                        OpLine("Nop", 0x11, 0, {{0x10}}, {0}));
    }
    std::string command = std::string(VORNIK_PATCH_TOOL) + " dump " + path + " --ticks 3 >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(path.c_str());
}
