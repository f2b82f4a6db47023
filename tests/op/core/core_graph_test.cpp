// The operator model, the registry, the patch loader and graph processing.
#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/COpCreators.h"
#include "core/COpInter.h"
#include "core/COpPlan.h"
#include "PatchHarness.h"

using namespace test;

// A registry of the tests' own (never computed).
struct COpGraphTestAccess {
    static std::unique_ptr<COpGraph> Make() { return std::unique_ptr<COpGraph>(new COpGraph); }
};

namespace {

// Two taps on constant 0x1 (1.0) plus the given lines.
std::string TwoTaps(const std::string& body)
{
    return WithTaps(0x1, 0, ValueLine(0x1, 1) + body);
}

}  // namespace

TEST(Registry, KeysInTheirFixedOrderAndFirstMatchWins)
{
    const std::vector<std::string> keys = {
        "Accum",     "Add",       "AMU",        "Bit",         "BitSplit",    "Buffer",
        "Chorus",    "Clip",      "Cmp",        "Combiner",    "Compress",    "Converter",
        "Delay",     "Demux",     "Detect",     "Diff",        "Div",         "Distort",
        "Env1Bzr",   "Env1Exp",   "Env1Lin",    "Env1Sin",     "Env2Bzr",     "Env2Exp",
        "Env2Lin",   "Env2Sin",   "EnvAdsr",    "EnvGlider",   "EventTable",  "Fader",
        "FileWav",   "Flanger",   "FltAllpass", "FltAllpass1", "FltAllpass2", "FltBiquad",
        "FltComb",   "FltEq3",    "FltFBack",   "FltFForw",    "FltFFT",      "FltHighLow",
        "FltLow0",   "FltMoog",   "FltRes0",    "FltTB303",    "Gate",        "If",
        "Inter",     "Ladder",    "Logic",      "Loop",        "MAD",         "MathArcus",
        "MathExp",   "MathFmod",  "MathLog",    "MathModf",    "MathNum",     "MathPow",
        "MathSqrt",  "MathTrigo", "MidiDevIn",  "MidiDevOut",  "MidiFileIn",  "MidiIn",
        "MidiInKey", "MidiOut",   "Mix",        "Mul",         "Nop",         "OscApprox",
        "OscCircle", "OscPls",    "OscSaw",     "OscSin",      "OscTri",      "OscVar",
        "PercDrum",  "Phaser",    "Reducer",    "Retrigger",   "Reverb",      "Router",
        "Selector",  "Scale",     "SeqCell1D",  "SeqColl1D",   "SeqFibo",     "SeqLog",
        "SeqMandel", "SeqPrime",  "SeqRand",    "SeqReca",     "SH",          "Shaper",
        "Step",      "Sto",       "Sub",        "Switch",      "Sys",         "Time",
        "TransFFT",  "Trigger",   "Value"};
    std::vector<std::string> registered;
    for (const auto& entry : gOpGraph.Registry())
        registered.push_back(entry.first);
    EXPECT_EQ(registered, keys);

    // Each key's creator makes the class of that name, and the operator keeps its key.
    for (const std::string& key : keys) {
        COp* op = gOpGraph.Create(("COp" + key).c_str());
        ASSERT_NE(op, nullptr) << key;
        std::string type = typeid(*op).name();
        EXPECT_TRUE(type.ends_with("COp" + key)) << key << " made " << type;
        EXPECT_EQ(op->key, key);
        delete op;
    }

    // A later duplicate never wins; a null key or creator is ignored. A graph of its own, so
    // that the process's registry stays as the program has it.
    auto own = COpGraphTestAccess::Make();
    COpGraph& graph = *own;
    static int duplicateCalls = 0;
    graph.Register("Add", [] { return ++duplicateCalls, static_cast<COp*>(nullptr); });
    graph.Register(nullptr, &CreateOpSub);
    graph.Register("Sub2", nullptr);
    EXPECT_EQ(graph.Registry().size(), keys.size() + 1);
    COp* add = graph.Create("COpAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(duplicateCalls, 0);
    EXPECT_EQ(add->key, "Add");
    delete add;
    EXPECT_EQ(graph.Create("COpSub2"), nullptr);
    EXPECT_FALSE(graph.Knows("COpSub2"));
}

TEST(Registry, ARefusingCreatorIsReportedAsARefusal)
{
    // Any class whose creator returns null is refused, not unknown: the loader asks the
    // registry instead of guessing from the name.
    auto own = COpGraphTestAccess::Make();
    COpGraph& graph = *own;
    graph.Register("Refuses", [] { return static_cast<COp*>(nullptr); });
    EXPECT_TRUE(graph.Knows("COpRefuses"));
    EXPECT_FALSE(graph.Load((ValueLine(1, 0) + ValueLine(2, 0) + ":COpRefuses::3::::\n").c_str()));
    EXPECT_EQ(graph.lastError.line, 3u);
    EXPECT_EQ(graph.lastError.field, 0u);
    EXPECT_NE(graph.lastError.reason.find("refused"), std::string::npos) << graph.lastError.reason;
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
        if (op) {
            EXPECT_EQ(op->key, "Add") << c.name;
            COp* copy = op->Clone();
            EXPECT_EQ(copy->key, "Add");
            delete copy;
        }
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
    EXPECT_TRUE(nop->invalid);  // a mandatory slot, unconnected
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
    PatchRun run(
        WithTaps(0x20, 1,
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
    PatchRun run(
        WithTaps(0x10, 0, ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x1}, {0, 0, 1}}, {0})));
    EXPECT_FALSE(run.Op(0x10)->invalid);
    EXPECT_EQ(run.Tick().first, 1);
}

TEST(Loader, LineCuttingAndEmptyFields)
{
    // Leading text before ':' is skipped, empty fields read as 0, a carriage return lands in the
    // ignored tail, and the last line without a newline is ignored.
    std::string text =
        "garbage without colon\n  :COpValue::1:c::1:2.5::::\r\n"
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
    PatchRun run(
        WithTaps(0x20, 1,
                 ValueLine(0x5, 3) + ValueLine(0x5, 4) +
                     OpLine("Mix", 0x20, 1, {{0x5, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 0}, {}, {0})));
    EXPECT_EQ(run.Op(0x20)->inCount, 3u);
    run.Tick();
    EXPECT_EQ(run.Out(0x20, 1), 4);
    EXPECT_EQ(run.Out(0x20, 0), 1);  // pairs: 3 / 2
    gOpGraph.Clear();

    // A class that varies its slots may also lose some: the mixer keeps only its first.
    PatchRun fewer(WithTaps(
        0x20, 1, ValueLine(0x5, 3) + OpLine("Mix", 0x20, 1, {{0x5, 0, 1}}, {0, 0}, {}, {0})));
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
    const std::string sys = OpLine("Sys", 2, 2, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0});
    struct Case {
        std::string text;
        uint32_t line;
        uint32_t field;
        const char* reasonPart;
    } cases[] = {
        {ValueLine(1, 0) + ":COpBogus::2::::\n", 2, 0, "unknown class"},
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}}, {0}), 2, 4, "input slots"},
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}, {1}}, {0, 0}), 2, 11, "outputs"},
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}, {1}}, {0}, {}, {3}), 2, 14, "unsigned"},
        // The output index of slot 1 is field 6 + 3 (its source is field 5 + 3).
        {ValueLine(1, 0) + OpLine("Add", 2, 16, {{1}, {1, 1}}, {0}), 2, 9, "reads output 1"},
        {ValueLine(1, 0) + OpLine("Inter", 2, 35, {{0}}, {0}) + OpLine("Inter", 3, 35, {{0}}, {0}),
         3, 0, "refused another operator"},
        {ValueLine(1, 0) + sys, 2, 17, "needs its 7 outputs"},
        // Hexadecimal fields beyond 32 bits, negative, or without digits.
        {ValueLine(1, 0) + ":COpValue::100000000:c::1:0::::\n", 2, 2, "does not fit 32 bits"},
        {ValueLine(1, 0) + ":COpValue::ffffffff:c::1:0::::\n", 2, 2, "leaves none"},
        {ValueLine(1, 0) + ":COpValue::2:c::0x1ffffffff:0::::\n", 2, 5, "does not fit 32 bits"},
        {ValueLine(1, 0) + ":COpNop::2::1:1:ffffffffffffffff1::1:::::\n", 2, 6, "does not fit"},
        {ValueLine(1, 0) + ":COpNop::2::-1:1:::1:::::\n", 2, 4, "does not fit 32 bits"},
        {ValueLine(1, 0) + ":COpNop::2:zz:1:1:::1:::::\n", 2, 3, "not a hexadecimal number"},
        {ValueLine(1, 0) + ":COpNop::2::1:1:::x1:::::\n", 2, 8, "not a hexadecimal"},
        {ValueLine(1, 0) + ":COpNop::2::1:1:::1:::g::\n", 2, 11, "not a hexadecimal number"},
        {ValueLine(1, 0), 0, 0, "at least two"},
        {"", 0, 0, "at least two"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(gOpGraph.Load(c.text.c_str())) << c.text;
        EXPECT_TRUE(gOpGraph.Ops().empty());
        EXPECT_EQ(gOpGraph.lastError.line, c.line) << c.text;
        EXPECT_EQ(gOpGraph.lastError.field, c.field) << c.text;
        EXPECT_NE(gOpGraph.lastError.reason.find(c.reasonPart), std::string::npos)
            << gOpGraph.lastError.reason;
        EXPECT_FALSE(gOpInterface.interExists);  // the aborted patch's operators are gone
    }
}

TEST(Loader, HexFieldsReadAsTheFormatReadsThem)
{
    // White space, a sign, a 0x prefix, leading zeros and text after the digits are accepted
    // as they always were; only numbers that do not fit are refused.
    PatchRun run(WithTaps(0x1f, 0,
                          ":COpValue:: 0x1F:+c::1:2::::\n"
                          ":COpValue::00000000020:cgarbage::1:3::::\n"
                          ":COpValue::fffffffe:-0::1:4::::\n"));
    EXPECT_EQ(run.Op(0x1f)->flags, 12u);
    EXPECT_EQ(run.Op(0x20)->flags, 12u);
    EXPECT_EQ(run.Op(0xfffffffe)->flags, 0u);
    EXPECT_EQ(gOpGraph.nextId, 0xffffffffu);
    EXPECT_EQ(run.Tick().first, 2);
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

namespace {

// Operators `first` to `first + n - 1`, each reading the next; the last reads `last`.
std::string Chain(uint32_t first, uint32_t n, uint32_t last)
{
    std::string text;
    for (uint32_t k = 0; k < n; ++k)
        text += OpLine("Nop", first + k, 0, {{k + 1 < n ? first + k + 1 : last}}, {0});
    return text;
}

}  // namespace

TEST(Loader, RefusesChainsLongerThanThePullsCanFollow)
{
    const uint32_t limit = COpGraph::kMaxChain;
    // A chain counts from the tap to the constant at its end.
    struct Case {
        const char* what;
        std::string text;
        uint32_t chain;  // 0: loaded
        double first;  // the first sample, when loaded
    } cases[] = {
        {"a chain just within", WithTaps(0x10, 0, ValueLine(0x1, 1) + Chain(0x10, limit - 2, 0x1)),
         0, 1},
        {"a chain one longer", WithTaps(0x10, 0, ValueLine(0x1, 1) + Chain(0x10, limit - 1, 0x1)),
         limit + 1, 0},
        // A ring holds each of its operators open on the stack before the cut is reached.
        {"a ring one longer", WithTaps(0x10, 0, Chain(0x10, limit, 0x10)), limit + 1, 0},
        // Many operators, none far from the taps: three chains of a third each, side by side.
        {"a wide patch",
         WithTaps(0x10, 0,
                  ValueLine(0x1, 1) + OpLine("Add", 0x10, 16, {{0x100}, {0x20000}}, {0}) +
                      OpLine("Add", 0x11, 16, {{0x10100}, {0x1}}, {0}) +
                      Chain(0x100, limit / 3, 0x11) + Chain(0x10100, limit / 3, 0x1) +
                      Chain(0x20000, limit / 3, 0x1)),
         0, 3},
    };
    for (const Case& c : cases) {
        const bool loaded = gOpGraph.Load(c.text.c_str());
        EXPECT_EQ(loaded, c.chain == 0) << c.what << ": " << gOpGraph.lastError.reason;
        EXPECT_EQ(gOpGraph.lastError.chain, c.chain) << c.what;
        if (!loaded) {
            EXPECT_TRUE(gOpGraph.Ops().empty());
            EXPECT_EQ(gOpGraph.lastError.line, 0u);
            EXPECT_NE(gOpGraph.lastError.reason.find("a chain of " + std::to_string(c.chain)),
                      std::string::npos)
                << gOpGraph.lastError.reason;
        } else {
            EXPECT_EQ(gOpGraph.ComputeSample().first, c.first) << c.what;
        }
        gOpGraph.Clear();
    }
}

namespace {

struct CPlanOnSmallStack {
    std::vector<COp*> ops;
    std::vector<COp*> plan;
    uint32_t chain = 0;
};

void* PlanOnSmallStack(void* argument)
{
    auto& run = *static_cast<CPlanOnSmallStack*>(argument);
    run.chain = COpPlanner(run.ops).LongestChain();
    COpPlanner(run.ops).Build({run.ops[0], run.ops[0]}, run.plan);
    return nullptr;
}

}  // namespace

TEST(Graph, PlannerWalksALongChainWithoutTheStack)
{
    // Built directly, past the loader's limit: a planner that recursed once per operator would
    // need several MiB of stack here, the thread has 256 KiB.
    constexpr uint32_t kOps = 60000;
    CPlanOnSmallStack run;
    for (uint32_t k = 0; k < kOps; ++k)
        run.ops.push_back(gOpGraph.Create("COpNop"));
    for (uint32_t k = 0; k + 1 < kOps; ++k)
        run.ops[k]->in[0].op = run.ops[k + 1];
    // The last closes a ring through all of them.
    run.ops.back()->in[0].op = run.ops[0];
    for (COp* op : run.ops) {
        op->RefreshSlots();
        op->Validate();
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &PlanOnSmallStack, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(run.chain, kOps);
    // Every operator known, in the order the pulls would compute them: the one that reads the
    // first, round the ring, comes first.
    ASSERT_EQ(run.plan.size(), kOps);
    EXPECT_EQ(run.plan.front(), run.ops.back());
    EXPECT_EQ(run.plan.back(), run.ops[0]);
    for (COp* op : run.ops)
        delete op;
}

TEST(Engine, OneGraphPerProcess)
{
    // The engine has the one graph the host plays; only a render graph, for its own thread, makes
    // another.
    static_assert(!std::is_default_constructible_v<COpGraph>);
    static_assert(!std::is_copy_constructible_v<COpGraph>);
    static_assert(!std::is_default_constructible_v<COpEngine>);
    EXPECT_EQ(&gOpGraph, &COpEngine::one.graph);
    EXPECT_EQ(&gOpInterface, &COpEngine::one.interface);
    EXPECT_EQ(&gOpQuitHandler, &COpEngine::one.quitHandler);
}

TEST(Engine, ARenderGraphComputesOnItsThreadBesideTheEngines)
{
    if (!COpGraph::kTickPerThread)
        GTEST_SKIP() << "one tick for the process here: only the engine's graph computes";
    // A counter on the left tap; the right one reaches the system operator, which stops the
    // patch at the sixth tick.
    const std::string text =
        OpLine("Nop", 0xfff0, 0, {{0x10}}, {0}) + OpLine("Nop", 0xfff1, 0, {{0x20, 6}}, {0}) +
        OpLine("Accum", 0x10, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {0}, {0}) + ValueLine(0x2, 4) +
        OpLine("Sub", 0x11, 16, {{0x10}, {0x2}}, {0}) +
        OpLine("Sys", 0x20, 0, {{0, 0, 1}, {0x11}, {0, 0, 1}, {0, 0, 1}}, {0, 0, 0, 0, 0, 0, 0});
    auto countToTheStop = [&](COpGraph& graph, std::vector<double>& counts) {
        if (!graph.Prepare(text.c_str()))
            return;
        while (graph.stopCount == 0)
            counts.push_back(graph.ComputeSample().first);
    };

    const uint32_t engineTick = gOpGraph.tick;
    std::vector<double> own, engines;
    uint32_t ownTick = 0;
    std::vector<std::string> refusals;
    std::thread renderer([&] {
        COpRenderGraph render;
        EXPECT_EQ(&COpGraph::Current(), &render.Graph());
        countToTheStop(render.Graph(), own);
        ownTick = COpGraph::tick;
        // The host interface and MIDI are the process's: only the engine's graph has them.
        for (const char* key : {"COpInter", "COpMidiIn", "COpMidiDevOut"}) {
            EXPECT_EQ(render.Graph().Create(key), nullptr) << key;
            EXPECT_FALSE(render.Graph().Knows(key)) << key;
        }
    });
    countToTheStop(gOpGraph, engines);
    renderer.join();
    EXPECT_EQ(own, (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(engines, own);
    EXPECT_EQ(ownTick, 6u) << "the thread's own tick, from 0";
    EXPECT_EQ(gOpGraph.tick, engineTick + 6);
    EXPECT_EQ(gOpGraph.stopCount, 1u);
    EXPECT_EQ(&COpGraph::Current(), &gOpGraph);
    gOpGraph.Clear();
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
    std::string command =
        std::string(VORNIK_PATCH_TOOL) + " dump " + path + " --ticks 3 >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(path.c_str());
}
