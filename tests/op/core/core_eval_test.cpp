// The planned evaluation against the pull evaluation: the same patch, driven the same way, must
// give the same bits in every output of every operator after every sample.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../../midi/MidiFixtures.h"
#include "core/COpInter.h"
#include "core/COpSys.h"
#include "EmbeddedFile.h"
#include "PatchHarness.h"

using namespace test;

namespace {

void IgnoreQuit() {}

// What a run changes from outside between samples, drawn from one seed so that both
// evaluations see the same changes.
struct CDrive {
    bool pokeValues = false;  // constants set as a host would set them
    bool changeSettings = false;  // a setting changed, then Update() of that operator or all
    bool resets = false;  // ResetAll() now and then
    bool updates = false;  // UpdateAll() now and then, which makes the step counters pulse again
};

// Blocks whose walks end after a sample where an output drawn for the block is not 0, one of
// the operators at `ops` (which compute sample by sample in blocks), and now and then a single
// sample in between (a block's rest then comes first); how many ended early.
// Till the rest of a block whose walk ended early is walked, by one call or by several shorter
// ones, an output that nothing reads in the block holds the block's last value (`unread`, by
// operator index), so the trace leaves those out there.
struct CEarlyEnds {
    std::vector<size_t> ops;
    std::vector<std::vector<bool>> unread;
    uint32_t ended = 0;
};

// The index of the first entry where two traces part (the shorter one's length where one is
// the other's start).
size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    return size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// One run: every output of every operator, the stop count and the host values, after each
// sample, as bits. Empty when the patch does not load. In blocks (of lengths drawn from the
// seed, the outside changes made between them), the taps after each sample and the rest after
// each block.
std::vector<uint64_t> Run(const std::string& text, COpGraph::EEval eval, uint32_t seed, int ticks,
                          const CDrive& drive, FakePorts& ports, bool blocks = false,
                          CEarlyEnds* early = nullptr)
{
    gOpGraph.SetEvaluation(eval);
    // Update() and Reset() may pull sources at the current tick, which new operators take as
    // computed when it is still 0: both runs start from the same tick.
    gOpGraph.tick = 1000;
    std::vector<uint64_t> trace;
    if (!gOpGraph.Load(text.c_str()))
        return trace;
    // COpSys draws from the C generator on Reset(), some operators on every sample.
    std::srand(seed);
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();

    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    const std::vector<COp*>& ops = gOpGraph.Ops();
    const bool blockOps = std::any_of(ops.begin(), ops.end(),
                                      [](const COp* op) { return gOpGraph.ComputesInBlocks(op); });
    auto pick = [&]() { return ops[rng() % ops.size()]; };
    auto bits = [&](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        trace.push_back(b);
    };
    // The samples of the block evaluation's last block that are not walked yet, as that
    // evaluation leaves them; both runs count them alike.
    uint32_t rest = 0;
    for (int t = 0; t < ticks;) {
        bool endedEarly = false;
        if (drive.pokeValues && chance(0.05)) {
            COp* op = pick();
            if (op->outCount > 0 && op->inCount == 0)
                op->out[0] = std::uniform_real_distribution<double>(-2, 2)(rng);
        }
        if (!gOpInterface.hostToPatch.empty() && chance(0.05))
            gOpInterface.hostToPatch[rng() % gOpInterface.hostToPatch.size()] =
                std::uniform_real_distribution<double>(-1, 2)(rng);
        if (chance(0.03))
            ports.Deliver(uint8_t((chance(0.5) ? 0x90 : 0x80) | (rng() % 2)), uint8_t(rng() % 4),
                          uint8_t(rng() % 128));
        if (drive.changeSettings && chance(0.01)) {
            COp* op = pick();
            if (!op->uintParams.empty())
                *op->uintParams[rng() % op->uintParams.size()] = rng() % 3;
            else if (!op->realParams.empty())
                *op->realParams[rng() % op->realParams.size()] =
                    std::uniform_real_distribution<double>(-1, 2)(rng);
            if (chance(0.5)) {
                op->Update();
            } else {
                gOpGraph.UpdateAll();
                rest = 0;
            }
        }
        if (drive.resets && chance(0.005)) {
            gOpGraph.ResetAll();
            rest = 0;
        }
        if (drive.updates && chance(0.1)) {
            gOpGraph.UpdateAll();
            rest = 0;
        }

        if (blocks && early && chance(0.2)) {
            auto [left, right] = gOpGraph.ComputeSample();
            bits(left);
            bits(right);
            ++t;
            rest -= rest > 0;
        } else if (blocks) {
            const uint32_t length =
                std::min<uint32_t>(1 + rng() % COpGraph::kMaxBlock, uint32_t(ticks - t));
            double left[COpGraph::kMaxBlock];
            double right[COpGraph::kMaxBlock];
            COpGraph::CBlockEnd end;
            if (early) {
                const COp* op = ops.at(early->ops[rng() % early->ops.size()]);
                end.nonZero = &op->out[rng() % op->outCount];
            }
            // A call after an early end gives the rest of the block before it: up to the length
            // here, or to where the walk ends early again.
            uint32_t given = 0;
            do {
                const uint32_t more =
                    gOpGraph.ComputeBlock(length - given, left + given, right + given, end);
                if (more == 0) {
                    ADD_FAILURE() << "a block gave no sample";
                    return trace;
                }
                given += more;
            } while (given < length && !(end.nonZero && *end.nonZero != 0.0));
            // Samples beyond the old rest come from a new block of what the call after the
            // rest asked for: length - rest.
            rest = given <= rest ? rest - given : length - given;
            endedEarly = early && given < length;
            if (endedEarly && blockOps)
                ++early->ended;
            for (uint32_t i = 0; i < given; ++i) {
                bits(left[i]);
                bits(right[i]);
            }
            t += int(given);
        } else {
            auto [left, right] = gOpGraph.ComputeSample();
            bits(left);
            bits(right);
            ++t;
        }
        for (size_t i = 0; i < ops.size(); ++i)
            for (uint32_t k = 0; k < ops[i]->outCount; ++k)
                if (!early || rest == 0 || !early->unread[i][k])
                    bits(ops[i]->out[k]);
        trace.push_back(gOpGraph.stopCount);
        for (double v : gOpInterface.patchToHost)
            bits(v);
    }
    gOpGraph.Clear();
    return trace;
}

// Compares both evaluations of one patch; true when the patch loaded.
bool Compare(const std::string& name, const std::string& text, uint32_t seed, int ticks,
             const CDrive& drive, FakePorts& ports)
{
    std::vector<uint64_t> pull = Run(text, COpGraph::EEval::kPull, seed, ticks, drive, ports);
    std::vector<uint64_t> plan = Run(text, COpGraph::EEval::kPlan, seed, ticks, drive, ports);
    std::vector<uint64_t> pullBlocks =
        Run(text, COpGraph::EEval::kPull, seed, ticks, drive, ports, true);
    std::vector<uint64_t> blocks =
        Run(text, COpGraph::EEval::kBlock, seed, ticks, drive, ports, true);
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
    if (pullBlocks != blocks) {
        ADD_FAILURE() << name << ": the block evaluation parts from the pull at entry "
                      << FirstDifference(pullBlocks, blocks) << " of its trace\n"
                      << text;
    }
    if (pull != plan) {
        size_t entry = FirstDifference(pull, plan);
        // Name the operator output where they part: the trace has a fixed layout per sample.
        std::string where = "the stop count or the host values";
        if (gOpGraph.Load(text.c_str())) {
            size_t perTick = 3 + gOpInterface.patchToHost.size();
            for (const COp* op : gOpGraph.Ops())
                perTick += op->outCount;
            size_t offset = entry % perTick;
            where = "sample " + std::to_string(entry / perTick) + ", ";
            if (offset < 2)
                where += offset ? "right" : "left";
            for (const COp* op : gOpGraph.Ops()) {
                if (offset >= 2 && offset - 2 < op->outCount) {
                    where += "operator " + Hex(op->id) + " output " + std::to_string(offset - 2);
                    break;
                }
                offset -= offset >= 2 ? op->outCount : 0;
            }
            gOpGraph.Clear();
        }
        ADD_FAILURE() << name << ": the evaluations part at " << where << "\n" << text;
    }
    return !pull.empty();
}

class CQuietQuit {
public:
    CQuietQuit() : saved(gOpQuitHandler) { gOpQuitHandler = &IgnoreQuit; }
    ~CQuietQuit() { gOpQuitHandler = saved; }

private:
    QuitHandler saved;
};

// The classes a generated patch draws from: the ones the plan knows, with every way they can be
// connected, and readers under a condition the plan leaves to the pulls.
const char* const kGeneratedKeys[] = {
    "Value",   "Value",    "Value",      "Nop",      "Add",       "Sub",     "Mul",     "Mul",
    "Div",     "MAD",      "AMU",        "Mix",      "Mix",       "Sys",     "Inter",   "FileWav",
    "Step",    "OscSin",   "OscApprox",  "OscVar",   "OscCircle", "OscSaw",  "Env2Exp", "Env1Exp",
    "Env1Lin", "Env2Bzr",  "FltHighLow", "FltRes0",  "Clip",      "Cmp",     "If",      "Switch",
    "SH",      "Accum",    "MathNum",    "MathFmod", "Combiner",  "SeqRand", "Trigger", "Logic",
    "Delay",   "Compress", "Fader",      "Chorus",   "FltEq3",    "Reverb",  "Loop",    "Ladder",
    "SeqLog",  "Scale",    "FltMoog",    "FltTB303", "FltBiquad", "FltLow0",
};

// The classes whose reads the plan knows, for patches that are planned almost whole.
const char* const kPlannedKeys[] = {
    "Value",      "Value", "Nop",     "Add",     "Sub",       "Mul",       "Mul",      "MAD",
    "AMU",        "Mix",   "FileWav", "OscSin",  "OscApprox", "OscCircle", "Env2Exp",  "Env1Exp",
    "FltHighLow", "Clip",  "Inter",   "Step",    "Loop",      "Fader",     "FltEq3",   "Accum",
    "Cmp",        "Logic", "Ladder",  "SeqRand", "SeqLog",    "Div",       "MathFmod", "Scale",
};

struct CShape {
    uint32_t inCount, outCount, flags;
    size_t ints, uints, reals;
};

CShape ShapeOf(const std::string& key)
{
    COp* op = gOpGraph.Create(("COp" + key).c_str());
    EXPECT_NE(op, nullptr) << key;
    CShape shape{op->inCount,          op->outCount,          op->flags,
                 op->intParams.size(), op->uintParams.size(), op->realParams.size()};
    delete op;
    return shape;
}

// A random patch of `count` operators: any slot may read any operator, itself included, so
// feedback cycles are common; some mandatory slots stay unconnected. With `midi`, one device
// input and readers of it.
std::string GeneratePatch(std::mt19937& rng, bool midi, bool planned)
{
    auto below = [&](uint32_t n) { return n ? uint32_t(rng() % n) : 0u; };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };

    uint32_t count = 4 + below(planned ? 24 : 14);
    std::vector<std::string> keys;
    bool inter = false;
    for (uint32_t k = 0; k < count; ++k) {
        std::string key = planned ? kPlannedKeys[below(std::size(kPlannedKeys))]
                                  : kGeneratedKeys[below(std::size(kGeneratedKeys))];
        if (key == "Inter" && inter)
            key = "Mul";
        inter = inter || key == "Inter";
        keys.push_back(key);
    }
    if (midi) {
        keys.push_back("MidiDevIn");
        keys.push_back(chance(0.5) ? "MidiIn" : "MidiInKey");
        keys.push_back("MidiIn");
    }
    std::vector<CShape> shapes;
    for (const std::string& key : keys) {
        CShape shape = ShapeOf(key);
        if (shape.flags & COp::FLAG_VARIN && key != "MidiIn")
            shape.inCount = 1 + below(9);
        if (shape.flags & COp::FLAG_VAROUT && key != "MidiIn" && key != "MidiInKey")
            shape.outCount = 1 + below(4);
        shapes.push_back(shape);
    }
    uint32_t device = midi ? 0x10 + uint32_t(keys.size()) - 3 : 0;

    std::string text;
    for (uint32_t k = 0; k < keys.size(); ++k) {
        const CShape& shape = shapes[k];
        std::vector<Slot> slots(shape.inCount);
        for (uint32_t s = 0; s < shape.inCount; ++s) {
            if (chance(0.85)) {
                // Mostly a later line, as patches are written, which keeps cycles rare enough
                // for long runs of planned operators; now and then any line, itself included.
                uint32_t later = uint32_t(keys.size()) - k - 1;
                uint32_t source =
                    later > 0 && chance(0.9) ? k + 1 + below(later) : below(uint32_t(keys.size()));
                slots[s].src = 0x10 + source;
                slots[s].out = below(shapes[source].outCount);
            }
            slots[s].flags = chance(0.3) ? 1 : 0;
        }
        if (midi && k + 3 > keys.size() && keys[k] != "MidiDevIn")
            slots[0] = {device, 0, 0};
        std::vector<double> outs(shape.outCount);
        for (double& v : outs)
            v = keys[k] == "Value" ? (chance(0.2) ? 0.0 : real(-3, 900)) : real(-1, 1);
        std::vector<int32_t> ints(shape.ints);
        for (int32_t& v : ints)
            v = int32_t(below(6)) - 2;
        std::vector<uint32_t> uints(shape.uints);
        for (uint32_t& v : uints)
            v = below(4);
        std::vector<double> reals(shape.reals);
        for (double& v : reals)
            v = real(-1, 2);
        uint32_t flags = keys[k] == "Value" ? 12 : shape.flags;
        if (keys[k] == "MidiDevIn")
            text += OpLine("MidiDevIn", 0x10 + k, 0, {}, {0}, {}, {0});
        else if (keys[k] == "MidiIn" || keys[k] == "MidiInKey")
            text += OpLine(keys[k], 0x10 + k, flags, slots, outs, {0}, {below(3)});
        else
            text += OpLine(keys[k], 0x10 + k, flags, slots, outs, ints, uints, reals);
    }
    return text;
}

}  // namespace

TEST(Evaluation, PlanMatchesPullOnEverySeedAndBuiltinPatch)
{
    CQuietQuit quiet;
    FakePorts ports;
    CDrive drive{true, false, true};
    int loaded = 0, seen = 0;
    std::filesystem::path seeds =
        std::filesystem::path(VORNIK_SOURCE_DIR) / "tests/fuzz/corpus/patch";
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        ++seen;
        loaded += Compare(entry.path().filename().string(), text.str(), 7, 3000, drive, ports);
    }
    for (size_t k = 0; k < kBuiltinPatchesCount; ++k) {
        ++seen;
        loaded += Compare(kBuiltinPatches[k].name, kBuiltinPatches[k].Text(), 7, 20000, {}, ports);
    }
    EXPECT_GT(seen, 100);
    EXPECT_GT(loaded, seen * 3 / 4);
}

// Two clocks (periods 7 and 50) driving item loops: one in the blocks ahead of the walk, one
// after it behind a pulled quotient of the clock's wrap pulse, reset by the slow clock, whose
// first sample finds no total yet without a trigger; and one whose counts are all 0.
const char kPulsedLoops[] = R"(:COpNop::fff0:0:1:1b:0:0:1:0:0:0:0:
:COpNop::fff1:0:1:12:7:0:1:0:0:0:0:
:COpValue::2:c:0:1:0.5:0:0:0:
:COpValue::3:c:0:1:7:0:0:0:
:COpValue::4:c:0:1:50:0:0:0:
:COpValue::5:c:0:1:2:0:0:0:
:COpValue::6:c:0:1:0:0:0:0:
:COpValue::7:c:0:1:0.25:0:0:0:
:COpValue::8:c:0:1:3:0:0:0:
:COpStep::10:0:4:3:0:0:0:0:1:0:0:1:0:0:1:4:0:0:0:0:2:0:1:2:1:0:3:0:0:0:
:COpStep::11:0:4:4:0:0:0:0:1:0:0:1:0:0:1:4:0:0:0:0:2:0:1:2:1:0:3:0:0:0:
:COpLoop::12:3:9:10:1:0:0:0:1:11:1:0:7:0:0:5:0:0:8:0:0:6:0:0:2:0:0:5:0:0:b:0:0:0:0:0:0:0:0:0:0:0:2:0:0:1:1:0:
:COpDiv::19:10:2:10:2:0:2:0:0:1:0:0:0:0:
:COpLoop::13:3:7:19:0:0:0:0:1:11:2:0:7:0:0:5:0:0:8:0:0:6:0:0:9:0:0:0:0:0:0:0:0:0:2:0:0:1:1:0:
:COpAdd::14:10:2:12:1:0:12:8:0:1:0:0:0:0:
:COpAdd::15:10:2:12:5:0:12:6:0:1:0:0:0:0:
:COpAdd::16:10:2:14:0:0:15:0:0:1:0:0:0:0:
:COpAdd::17:10:2:13:2:0:13:7:0:1:0:0:0:0:
:COpAdd::18:10:2:16:0:0:17:0:0:1:0:0:0:0:
:COpLoop::1a:3:5:10:1:0:0:0:1:0:0:1:7:0:0:6:0:0:9:0:0:0:0:0:0:0:0:0:2:0:0:1:1:0:
:COpAdd::1b:10:2:18:0:0:1a:7:0:1:0:0:0:0:
)";

TEST(Evaluation, BlocksMatchPullOnPulsedLoopsAndClocks)
{
    // The block forms of the loops and clocks skip the samples between two pulses: pokes of
    // their counts, resets, and updates that make the clocks pulse again mid-period must come
    // out as in the pull evaluation.
    CQuietQuit quiet;
    FakePorts ports;
    struct {
        const char* name;
        CDrive drive;
    } drives[] = {
        {"pokes and resets", {true, false, true, false}},
        {"updates", {false, false, false, true}},
    };
    for (const auto& d : drives)
        EXPECT_TRUE(
            Compare(std::string("pulsed loops, ") + d.name, kPulsedLoops, 3, 3000, d.drive, ports));
    const EmbeddedFile* music = FindBuiltinPatch("music");
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(Compare("music, updates", music->Text(), 3, 20000, drives[1].drive, ports));
}

TEST(Evaluation, PlanMatchesPullOnGeneratedPatches)
{
    CQuietQuit quiet;
    FakePorts ports;
    std::mt19937 rng(20261218);
    int loaded = 0;
    // Under ThreadSanitizer each patch runs some fifty times slower, and this test has one
    // thread: a fifth of the patches there; the other builds run them all.
#if defined(__SANITIZE_THREAD__)
    const int patches = 600;
#else
    const int patches = 3000;
#endif
    for (int n = 0; n < patches; ++n) {
        bool midi = n % 10 == 9;
        std::string text = GeneratePatch(rng, midi, n % 3 == 1);
        CDrive drive{n % 2 == 0, n % 3 != 0, n % 5 == 0};
        loaded +=
            Compare("generated patch " + std::to_string(n), text, uint32_t(n), 256, drive, ports);
        if (HasFailure())
            break;
    }
    EXPECT_GT(loaded, patches / 2);
}

// A walk that ends early leaves the block operators ahead of the rest; what they computed
// beyond it is walked first by whichever call computes next, so the graph goes on as the pull
// evaluation does. Host values and MIDI input change between the calls, which only the rest
// reads; ResetAll drops what is left of a block.
TEST(Evaluation, BlocksThatEndEarlyGoOnAsThePullEvaluation)
{
    CQuietQuit quiet;
    FakePorts ports;
    uint32_t ended = 0;
    int compared = 0;
    // Where walks may end: outputs that are set sample by sample in the block evaluation, in
    // patches that have block operators.
    auto compare = [&](const std::string& name, const std::string& text, uint32_t seed, int ticks,
                       const CDrive& drive) {
        CEarlyEnds early;
        gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
        if (gOpGraph.Prepare(text.c_str())) {
            const std::vector<COp*>& ops = gOpGraph.Ops();
            if (std::any_of(ops.begin(), ops.end(),
                            [](const COp* op) { return gOpGraph.ComputesInBlocks(op); }))
                for (size_t k = 0; k < ops.size(); ++k)
                    if (ops[k]->outCount > 0 && !gOpGraph.ComputesInBlocks(ops[k]))
                        early.ops.push_back(k);
            for (const COp* op : ops) {
                early.unread.emplace_back(op->outCount, false);
                for (uint32_t j = 0; j < op->outCount && j < 32; ++j)
                    early.unread.back()[j] = (op->unreadInBlock >> j) & 1;
            }
        }
        gOpGraph.Clear();
        if (early.ops.empty())
            return;
        CEarlyEnds pullEarly = early;
        std::vector<uint64_t> pull =
            ::Run(text, COpGraph::EEval::kPull, seed, ticks, drive, ports, true, &pullEarly);
        std::vector<uint64_t> blocks =
            ::Run(text, COpGraph::EEval::kBlock, seed, ticks, drive, ports, true, &early);
        gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
        if (pull != blocks) {
            ADD_FAILURE() << name << ": the walks that end early part from the pull at entry "
                          << FirstDifference(pull, blocks) << " of the trace\n"
                          << text;
        }
        ended += early.ended;
        ++compared;
    };

    std::mt19937 rng(20270102);
    for (int n = 0; n < 300 && !HasFailure(); ++n)
        compare("generated patch " + std::to_string(n), GeneratePatch(rng, n % 10 == 9, n % 2 == 1),
                uint32_t(n), 512, {false, false, n % 3 == 0});
    std::filesystem::path seeds =
        std::filesystem::path(VORNIK_SOURCE_DIR) / "tests/fuzz/corpus/patch";
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        compare(entry.path().filename().string(), text.str(), 7, 3000, {false, false, true});
    }
    for (size_t k = 0; k < kBuiltinPatchesCount; ++k)
        compare(kBuiltinPatches[k].name, kBuiltinPatches[k].Text(), 7, 20000, {});
    EXPECT_GT(compared, 25);
    EXPECT_GT(ended, 10000u) << "walks that ended early ahead of block operators";
}

// A line with the class's own counts and every output and setting 0.
std::string ZeroLine(const std::string& key, uint32_t id, const std::vector<Slot>& slots)
{
    CShape shape = ShapeOf(key);
    return OpLine(key, id, shape.flags, slots, std::vector<double>(shape.outCount),
                  std::vector<int32_t>(shape.ints), std::vector<uint32_t>(shape.uints),
                  std::vector<double>(shape.reals));
}

TEST(Evaluation, PlanComputesNoConstantAndCallsNoKnownReaderTwice)
{
    // W1's shape: constants feeding an oscillator and an envelope, a mix, a filter, a clip.
    Slot none{0, 0, 1};
    std::string body = ValueLine(0x2, 440) + ValueLine(0x3, 22050) + ValueLine(0x4, 0.5) +
                       ValueLine(0x5, 2000) + ValueLine(0x6, 1) + ValueLine(0x7, -1) +
                       ZeroLine("Step", 0x10, {{0x3}, none, none, none}) +
                       ZeroLine("OscSin", 0x11, {{0x2}, none, none}) +
                       ZeroLine("Env2Exp", 0x12, {{0x10, 1}, {0x3}, {0x4}, {0x4}, {0x4}}) +
                       ZeroLine("Mix", 0x13, {{0x11}, {0x12}}) +
                       ZeroLine("FltHighLow", 0x14, {{0x13, 1}, {0x5}, {0x4}, none}) +
                       ZeroLine("Clip", 0x15, {{0x14}, {0x6}, {0x7}}) +
                       ZeroLine("FileWav", 0x16, {{0x15}, {0x15}, none});
    PatchRun run(WithTaps(0x16, 0, body));
    ASSERT_TRUE(run.Loaded());
    std::vector<uint32_t> order;
    for (const COp* op : gOpGraph.Plan())
        order.push_back(op->id);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{0x11, 0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0xfff0, 0xfff1}));
    for (const COp* op : gOpGraph.Plan())
        for (uint32_t k = 0; k < op->inCount; ++k)
            EXPECT_TRUE(!op->in[k].op || !op->in[k].pull) << std::hex << op->id << " slot " << k;
}

TEST(Evaluation, PlanRunsKnownReadersClassByClass)
{
    // Two voices read by a mix: the walk visits them voice by voice, the plan runs each class
    // once for both, and the constants they read are in no run.
    Slot none{0, 0, 1};
    std::string body = ValueLine(0x2, 440) + ValueLine(0x3, 550) + ValueLine(0x4, 22050) +
                       ValueLine(0x5, 0.5) + ZeroLine("Step", 0x10, {{0x4}, none, none, none}) +
                       ZeroLine("OscSin", 0x11, {{0x2}, none, none}) +
                       ZeroLine("Env2Exp", 0x12, {{0x10, 1}, {0x4}, {0x5}, {0x5}, {0x5}}) +
                       ZeroLine("Mul", 0x13, {{0x11}, {0x12}}) +
                       ZeroLine("OscSin", 0x14, {{0x3}, none, none}) +
                       ZeroLine("Env2Exp", 0x15, {{0x10, 1}, {0x4}, {0x5}, {0x5}, {0x5}}) +
                       ZeroLine("Mul", 0x16, {{0x14}, {0x15}}) +
                       ZeroLine("Mix", 0x17, {{0x13}, {0x5}, {0x16}, {0x5}});
    PatchRun run(WithTaps(0x17, 0, body));
    ASSERT_TRUE(run.Loaded());
    std::vector<std::string> classes;
    for (const COp* op : gOpGraph.Plan()) {
        EXPECT_TRUE(op->planned) << std::hex << op->id;
        if (classes.empty() || classes.back() != op->key)
            classes.push_back(op->key);
    }
    EXPECT_EQ(classes,
              (std::vector<std::string>{"OscSin", "Step", "Env2Exp", "Mul", "Mix", "Nop"}));
}

TEST(Evaluation, ConditionalReaderKeepsItsSourcesPulled)
{
    // COpDiv computes its dividend only for a divisor other than 0: that source (a counter) must
    // not advance while the divisor is 0, in either evaluation.
    std::string body = ValueLine(0x2, 1) + ValueLine(0x3, 0) +
                       OpLine("Add", 0x10, 16, {{0x10}, {0x2}}, {0}) +
                       OpLine("Div", 0x11, 16, {{0x10}, {0x3}}, {0});
    for (auto eval : {COpGraph::EEval::kPull, COpGraph::EEval::kPlan}) {
        gOpGraph.SetEvaluation(eval);
        PatchRun run(WithTaps(0x11, 0, body));
        // The plan reads the constant divisor without a call, but leaves the dividend to the pull.
        bool plan = eval == COpGraph::EEval::kPlan;
        EXPECT_TRUE(run.Op(0x11)->in[0].pull);
        EXPECT_EQ(run.Op(0x11)->in[1].pull, !plan);
        bool constantPlanned = false;
        for (const COp* op : gOpGraph.Plan())
            constantPlanned = constantPlanned || op->id == 0x2 || op->id == 0x3;
        EXPECT_FALSE(constantPlanned);
        run.Ticks(3);
        EXPECT_EQ(run.Out(0x10), 0);
        run.Set(0x3, 2);
        run.Ticks(2);
        EXPECT_EQ(run.Out(0x11), 1);
    }
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
}

TEST(Evaluation, ConditionalReaderIsKnownWhereWhatItMayReadIsComputedBefore)
{
    // A quotient or remainder (0x14) reads its dividend only for a divisor other than 0 (the
    // clock's step, 0 between steps): a counter as the dividend must advance as the pulls
    // advance it, which the plan keeps where the dividend has been computed before the reader
    // is reached, and leaves to the pulls where it has not, or round a feedback cycle.
    CQuietQuit quiet;
    FakePorts ports;
    Slot none{0, 0, 1};
    Slot one{0x2}, counter{0x10}, step{0x11, 1}, sum{0x12}, reader{0x14}, other{0x15};
    const std::string sources = ValueLine(0x2, 1) + ValueLine(0x3, 3) +
                                OpLine("Add", 0x10, 16, {{0x10}, {0x2}}, {0}) +
                                ZeroLine("Step", 0x11, {{0x3}, none, none, none});
    struct {
        const char* name;
        const char* key;
        std::vector<Slot> tap;  // the slots of the tap's sum, 0x13
        std::vector<Slot> sum;  // of the sum 0x12
        std::vector<Slot> slots;  // of the reader
        bool known;
    } cases[] = {
        {"the counter added first", "Div", {counter, reader}, {one, one}, {counter, step}, true},
        {"the counter added first",
         "MathFmod",
         {counter, reader},
         {one, one},
         {counter, step},
         true},
        {"the counter added after", "Div", {reader, counter}, {one, one}, {counter, step}, false},
        {"the counter added after",
         "MathFmod",
         {reader, counter},
         {one, one},
         {counter, step},
         false},
        {"the counter through a sum added first",
         "Div",
         {sum, reader},
         {counter, one},
         {sum, step},
         true},
        {"a dividend that reads the quotient",
         "Div",
         {reader, one},
         {counter, reader},
         {sum, step},
         false},
        {"a dividend in progress", "Div", {sum, one}, {counter, reader}, {sum, step}, false},
        {"a dividend that reads the quotient's reader",
         "Div",
         {sum, one},
         {reader, one},
         {other, step},
         false},
        {"a constant dividend", "Div", {reader, counter}, {one, one}, {one, step}, true},
        {"a constant divisor", "MathFmod", {counter, reader}, {one, one}, {counter, one}, true},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.key) + ", " + c.name;
        std::string text = WithTaps(
            0x13, 0,
            sources + OpLine("Add", 0x12, 16, c.sum, {0}) + OpLine("Add", 0x13, 16, c.tap, {0}) +
                ZeroLine(c.key, 0x14, c.slots) + OpLine("Add", 0x15, 16, {sum, one}, {0}));
        EXPECT_TRUE(Compare(name, text, 1, 600, {true, false, true}, ports)) << name;
        PatchRun run(text);
        EXPECT_EQ(run.Op(0x14)->planned, c.known) << name;
        // Known, it reads both slots without a call, as it reads a constant in either case.
        for (uint32_t k = 0; k < 2; ++k) {
            if (c.known || c.slots[k].src == 0x2) {
                EXPECT_FALSE(run.Op(0x14)->in[k].pull) << name << " slot " << k;
            }
        }
    }
}

TEST(Evaluation, PlanFollowsAReadingSettingChangedBetweenSamples)
{
    // Readers whose reads follow a setting that changes between samples, each followed by only
    // that operator's Update(). Two sums that read each other: whichever a reader reaches first
    // reads the other's last value, and a scale reads its intervals before its indices, so with
    // one index the plan must compute 0x10 first and with two 0x11 first. A counter that only
    // a mix's second slot reads, its first unconnected: the sum skips that slot, the product
    // reads it, and the counter advances only then.
    Slot none{0, 0, 1};
    const std::string sums = ValueLine(0x2, 1) + OpLine("Add", 0x10, 16, {{0x11}, {0x2}}, {0}) +
                             OpLine("Add", 0x11, 16, {{0x10}, {0x2}}, {0});
    struct {
        const char* name;
        std::string text;
        std::vector<uint32_t> settings;
    } cases[] = {
        {"a scale's index count",
         WithTaps(0x12, 0,
                  sums + OpLine("Scale", 0x12, 3, {none, {0x10}, {0x11}}, {0, 0, 0}, {}, {1})),
         {1, 2, 2, 0, 1}},
        {"a mix's mode",
         WithTaps(0x12, 1,
                  ValueLine(0x2, 1) + OpLine("Add", 0x10, 16, {{0x10}, {0x2}}, {0}) +
                      OpLine("Mix", 0x12, 1, {none, {0x10}, {0x2}, {0x2}}, {0, 0}, {}, {0})),
         {0, 1, 1, 0, 2}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint64_t>> traces;
        for (auto eval :
             {COpGraph::EEval::kPull, COpGraph::EEval::kPlan, COpGraph::EEval::kBlock}) {
            gOpGraph.SetEvaluation(eval);
            PatchRun run(c.text);
            std::vector<uint64_t>& trace = traces.emplace_back();
            for (uint32_t setting : c.settings) {
                COp* reader = run.Op(0x12);
                *reader->uintParams[0] = setting;
                reader->Update();
                for (int k = 0; k < 3; ++k) {
                    run.Tick();
                    for (const COp* op : gOpGraph.Ops())
                        for (uint32_t j = 0; j < op->outCount; ++j)
                            trace.push_back(std::bit_cast<uint64_t>(op->out[j]));
                }
            }
            if (eval != COpGraph::EEval::kPull) {
                EXPECT_EQ(trace, traces[0])
                    << c.name << (eval == COpGraph::EEval::kPlan ? ", plan" : ", block");
                EXPECT_TRUE(run.Op(0x12)->planned) << c.name;
            }
        }
    }
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
}

TEST(Evaluation, LoopIsKnownOnlyWhenItsStepAndItemsAreConstants)
{
    // A counter that only the loop can read: whether it advances shows which slots the loop read.
    CQuietQuit quiet;
    FakePorts ports;
    Slot none{0, 0, 1};
    std::string sources = ValueLine(0x2, 1) + ValueLine(0x3, 3) + ValueLine(0x4, 2) +
                          OpLine("Add", 0x10, 16, {{0x10}, {0x2}}, {0}) +
                          ZeroLine("Step", 0x11, {{0x3}, none, none, none});
    struct {
        const char* name;
        Slot step;
        std::vector<Slot> items;  // width 1: a value and a repeat count each
        bool known;
    } cases[] = {
        {"constant items", none, {{0x4}, {0x2}, {0x3}, {0x4}}, true},
        {"a constant step", {0x2}, {{0x4}, {0x2}, none, {0x3}}, true},
        {"a counter as the step", {0x10}, {{0x4}, {0x2}}, false},
        {"a counter past the last whole item", none, {{0x4}, {0x2}, {0x10}}, false},
        {"a counter as a repeat count", none, {{0x4}, {0x10}, {0x3}, {0x2}}, false},
        {"a counter as a value", none, {{0x4}, {0x2}, {0x10}, {0x2}}, false},
    };
    for (const auto& c : cases) {
        std::vector<Slot> slots{{0x11, 1}, c.step, {0x11, 2}};
        slots.insert(slots.end(), c.items.begin(), c.items.end());
        std::string text = WithTaps(
            0x12, 7,
            sources + OpLine("Loop", 0x12, 3, slots, std::vector<double>(10), {0, 0}, {1}));
        EXPECT_TRUE(Compare(c.name, text, 1, 400, {}, ports)) << c.name;
        PatchRun run(text);
        EXPECT_EQ(!run.Op(0x12)->in[0].pull, c.known) << c.name;
    }
}

TEST(Evaluation, SequencersAndCountersAreKnownWhereTheirReadsAre)
{
    // A counter (0x10) that only the reader under test reads, a clock (0x11) whose step and wrap
    // pulse, and constants: the plan must read exactly what the pulls read, under pokes, resets
    // and the clock's pulses as triggers and resets.
    CQuietQuit quiet;
    FakePorts ports;
    Slot none{0, 0, 1};
    Slot one{0x2}, half{0x3}, counter{0x10}, step{0x11, 1}, wrap{0x11, 2}, self{0x12};
    std::string sources = ValueLine(0x2, 1) + ValueLine(0x3, 0.5) +
                          OpLine("Add", 0x10, 16, {{0x10}, {0x2}}, {0}) +
                          ZeroLine("Step", 0x11, {{0x3}, none, {0x3}, none});
    struct {
        const char* key;
        std::vector<Slot> slots;
        bool known;
    } cases[] = {
        {"SeqRand", {step, half, counter, none}, true},
        {"SeqRand", {step, counter, one, wrap}, true},
        {"SeqRand", {one, none, counter, wrap}, false},
        {"SeqRand", {counter, none, one, one}, true},
        {"SeqRand", {step, none, counter, one}, false},
        {"SeqRand", {self, none, none, wrap}, false},
        {"SeqLog", {step, half, counter, wrap}, true},
        {"SeqLog", {self, half, none, wrap}, false},
        {"SeqLog", {counter, self, none, none}, true},
        {"Accum", {counter, wrap}, true},
        {"Accum", {self, none}, false},
        {"Accum", {none, none}, true},
        {"Ladder", {counter, half}, true},
        {"Ladder", {self, counter}, true},
        {"Cmp", {counter, step}, true},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.key) + " case " + std::to_string(&c - cases);
        std::string text = WithTaps(0x12, 0, sources + ZeroLine(c.key, 0x12, c.slots));
        EXPECT_TRUE(Compare(name, text, 1, 600, {true, false, true}, ports)) << name;
        PatchRun run(text);
        COp* reader = run.Op(0x12);
        EXPECT_EQ(reader->planned, c.known) << name;
    }
}

TEST(Evaluation, BlockTakesOnlyOperatorsWhoseSourcesAreInTheBlock)
{
    // Which operators the block evaluation computes a block at a time: those with a block form
    // whose varying sources are computed in the block too, ahead of the walk, and those that
    // nothing computed per sample reads, after it; a feedback cycle keeps an operator per sample.
    Slot none{0, 0, 1};
    const std::string sine = ValueLine(0x2, 440) + ValueLine(0x3, 0.5) +
                             ZeroLine("OscSin", 0x10, {{0x2}, none, none}) +
                             OpLine("Mul", 0x11, 16, {{0x10}, {0x3}}, {0});
    struct {
        const char* name;
        std::string body;
        uint32_t tap;
        std::vector<uint32_t> inBlock;
        std::vector<uint32_t> perSample;
    } cases[] = {
        {"a sine times a constant", sine, 0x11, {0x10, 0x11, 0xfff0, 0xfff1}, {}},
        {"a sum round a cycle",
         ValueLine(0x2, 1) + OpLine("Add", 0x10, 16, {{0x10}, {0x2}}, {0}),
         0x10,
         {},
         {0x10}},
        {"a product of a sine and an envelope",
         sine + ZeroLine("Step", 0x12, {{0x2}, none, none, none}) +
             ZeroLine("Env2Exp", 0x13, {{0x12, 1}, {0x2}, {0x3}, {0x3}, {0x3}}) +
             OpLine("Mul", 0x14, 16, {{0x11}, {0x13}}, {0}),
         0x14,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0xfff0},
         {}},
        {"a product of a sine and a quotient, after the walk",
         sine + OpLine("Div", 0x12, 16, {{0x10}, {0x3}}, {0}) +
             OpLine("Mul", 0x13, 16, {{0x11}, {0x12}}, {0}),
         0x13,
         {0x10, 0x11, 0x13, 0xfff0},
         {0x12}},
        {"a product that a quotient reads, which pulls it",
         sine + OpLine("Div", 0x12, 16, {{0x10}, {0x3}}, {0}) +
             OpLine("Mul", 0x13, 16, {{0x11}, {0x12}}, {0}) +
             OpLine("Div", 0x14, 16, {{0x13}, {0x3}}, {0}),
         0x14,
         {0xfff0},
         {0x10, 0x11, 0x12, 0x13, 0x14}},
        {"a product that a quotient reads through a later product",
         sine + OpLine("Div", 0x12, 16, {{0x10}, {0x3}}, {0}) +
             OpLine("Mul", 0x13, 16, {{0x11}, {0x12}}, {0}) +
             OpLine("Mul", 0x14, 16, {{0x13}, {0x3}}, {0}) +
             OpLine("Div", 0x15, 16, {{0x14}, {0x3}}, {0}) +
             OpLine("Add", 0x16, 16, {{0x13}, {0x15}}, {0}),
         0x16,
         {0x10, 0x11, 0x16, 0xfff0},
         {0x12, 0x13, 0x14, 0x15}},
        {"products round a cycle",
         sine + OpLine("Mul", 0x12, 16, {{0x11}, {0x13}}, {0}) +
             OpLine("Mul", 0x13, 16, {{0x12}, {0x3}}, {0}),
         0x13,
         {0x10, 0x11, 0xfff0},
         {0x12, 0x13}},
    };
    gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
    for (const auto& c : cases) {
        PatchRun run(WithTaps(c.tap, 0, c.body));
        ASSERT_TRUE(run.Loaded()) << c.name;
        for (uint32_t id : c.inBlock)
            EXPECT_TRUE(gOpGraph.ComputesInBlocks(run.Op(id))) << c.name << " " << Hex(id);
        for (uint32_t id : c.perSample)
            EXPECT_FALSE(gOpGraph.ComputesInBlocks(run.Op(id))) << c.name << " " << Hex(id);
    }
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
}

TEST(Evaluation, BlockFormsMatchPullInEachOfTheirCases)
{
    // The ways a block form may take a shortcut, each where it must not: a sine whose frequency
    // holds or moves within a block, with a phase input or a reset, its pulses read or not; an
    // envelope triggered within blocks, running out within them, its shape varying; a fade
    // clamped, sums and rungs reset or moved within blocks, a compressor crossing its threshold,
    // delay lines cleared and retuned within blocks, a random source and a logistic map
    // triggered and reset within blocks, their smoothing and rate moving, and outputs nobody
    // reads.
    CQuietQuit quiet;
    FakePorts ports;
    Slot none{0, 0, 1};
    const std::string sources = ValueLine(0x2, 440) + ValueLine(0x3, 0.5) + ValueLine(0x4, 37) +
                                ValueLine(0x5, 900) + ValueLine(0x6, 3) + ValueLine(0x7, 20) +
                                // A slow sine, and a frequency that follows it
                                ZeroLine("OscSin", 0x20, {{0x6}, none, none}) +
                                OpLine("Mul", 0x21, 16, {{0x20}, {0x5}}, {0}) +
                                ZeroLine("Step", 0x22, {{0x4}, none, none, none});
    // The sine 0x10 and its reader 0x11, which reads its pulses too where `pulses`.
    auto sine = [&](Slot freq, Slot phase, Slot reset, bool pulses) {
        std::string text = sources + ZeroLine("OscSin", 0x10, {freq, phase, reset});
        if (pulses)
            return text + OpLine("Add", 0x11, 16, {{0x10}, {0x10, 1}}, {0});
        return text + OpLine("Mul", 0x11, 16, {{0x10}, {0x3}}, {0});
    };
    const std::string envelopes =
        sources + ZeroLine("Env2Exp", 0x10, {{0x22, 1}, {0x2}, {0x3}, {0x3}, {0x6}}) +
        ZeroLine("Env2Exp", 0x12, {{0x22, 1}, {0x7}, {0x20}, {0x21}, {0x3}}) +
        OpLine("Add", 0x11, 16, {{0x10}, {0x12}}, {0});
    // A slow clock that resets the sequencers, and a rate about 3.75 that follows the slow sine.
    const std::string sequencers = sources + ZeroLine("Step", 0x25, {{0x5}, none, none, none}) +
                                   ValueLine(0x8, 3.75) + ValueLine(0x9, 0.25) +
                                   OpLine("MAD", 0x26, 0, {{0x20}, {0x9}, {0x8}}, {0});
    const std::string random = sequencers +
                               OpLine("SeqRand", 0x10, 0, {{0x22, 1}, {0x20}, none, {0x25, 1}}, {0},
                                      {12, 12, 2147483399}, {1}) +
                               OpLine("Mul", 0x11, 16, {{0x10}, {0x3}}, {0});
    const std::string logisticMap =
        sequencers + OpLine("SeqLog", 0x10, 0, {{0x22, 1}, {0x26}, {0x3}, {0x25, 1}}, {0, 0}, {},
                            {}, {0, 0.3, 0.3});
    // The operator 0x10 of the class with its counts of outputs and its mode, and its reader
    // 0x11 reading output `read` of it (and output `also`, where not 0); a sine of both signs
    // 0x23 and 900 times it, 0x24, beside the sources.
    auto op = [&](const std::string& key, std::vector<Slot> slots, uint32_t outs, uint32_t mode,
                  uint32_t read, uint32_t also = 0) {
        CShape shape = ShapeOf(key);
        std::vector<uint32_t> uints(shape.uints, 0);
        if (!uints.empty())
            uints[0] = mode;
        return sources + ZeroLine("OscSin", 0x23, {{0x4}, none, none}) +
               OpLine("Mul", 0x24, 16, {{0x23}, {0x5}}, {0}) +
               OpLine(key, 0x10, shape.flags, slots, std::vector<double>(outs),
                      std::vector<int32_t>(shape.ints), uints, std::vector<double>(shape.reals)) +
               OpLine("Add", 0x11, 16, {{0x10, read}, also ? Slot{0x10, also} : Slot{0x3}}, {0});
    };
    const Slot clearAtSteps{0x22, 1};
    // A reverb's clear empties some 10 MB: at the pulses of 0x23's cycles, rarely.
    const Slot clearSeldom{0x23, 1};
    struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"a steady sine, its pulses unread", sine({0x2}, none, none, false)},
        {"a steady sine, its pulses read", sine({0x2}, none, none, true)},
        {"a moving frequency, pulses unread", sine({0x21}, none, none, false)},
        {"a moving frequency, pulses read", sine({0x21}, none, none, true)},
        {"a phase input", sine({0x2}, {0x20}, none, false)},
        {"a reset", sine({0x2}, none, {0x22, 1}, false)},
        {"envelopes triggered within blocks", envelopes},
        {"a fade moved beyond its ends", op("Fader", {{0x20}, {0x3}, {0x24}}, 1, 0, 0)},
        {"a sum reset within blocks", op("Accum", {{0x23}, clearAtSteps}, 1, 0, 0)},
        {"a count reset within blocks", op("Accum", {none, clearAtSteps}, 1, 0, 0)},
        {"a product reset within blocks", op("Accum", {{0x21}, clearAtSteps}, 1, 1, 0)},
        {"rungs on a moving centre, two unread", op("Ladder", {{0x24}, {0x3}}, 3, 0, 1)},
        {"geometric rungs on steps", op("Ladder", {{0x6}, {0x22}}, 4, 1, 3, 0)},
        {"a compressor over its threshold",
         op("Compress", {{0x24}, {0x7}, {0x3}, {0x6}, {0x2}}, 2, 0, 0)},
        {"a compressor's follower read",
         op("Compress", {{0x24}, {0x7}, {0x3}, {0x6}, {0x2}}, 2, 0, 0, 1)},
        {"whole taps moving, cleared within blocks",
         op("Chorus", {{0x23}, clearAtSteps, {0x7}, {0x3}, {0x23}, {0x3}}, 5, 0, 2, 4)},
        {"whole taps on a moving length",
         op("Chorus", {{0x24}, none, {0x21}, {0x23}, {0x3}}, 3, 0, 1)},
        {"fractional taps on a moving length",
         op("Chorus", {{0x24}, none, {0x21}, {0x23}, {0x3}}, 3, 1, 1)},
        {"a reverb cleared within blocks",
         op("Reverb", {{0x23}, {0x7}, {0x5}, none, none, clearSeldom}, 1, 0, 0)},
        {"a reverb of moving size, decay and gains",
         op("Reverb", {{0x24}, {0x22}, {0x21}, {0x23}, {0x3}, none}, 1, 0, 0)},
        {"a random source, smoothed and reset", random},
        {"a logistic map, its rate moving, reset",
         logisticMap + OpLine("Add", 0x11, 16, {{0x10}, {0x10, 1}}, {0})},
        {"a logistic map, its value unread",
         logisticMap + OpLine("Mul", 0x11, 16, {{0x10, 1}, {0x3}}, {0})},
    };
    for (const auto& c : cases) {
        const std::string text = WithTaps(0x11, 0, c.body);
        {
            gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
            PatchRun run(text);
            ASSERT_TRUE(run.Loaded()) << c.name;
            EXPECT_TRUE(gOpGraph.ComputesInBlocks(run.Op(0x10))) << c.name;
        }
        // Constants poked between blocks, as a host sets them, or left alone.
        for (uint32_t seed : {1u, 2u})
            Compare(c.name, text, seed, 3000, CDrive{seed == 2, false, false}, ports);
    }
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
}

TEST(Evaluation, FilterBlockFormsMatchPullInEachOfTheirCases)
{
    // A filter's block form holds its coefficients over a block whose parameters are constants
    // and that nothing clears, and otherwise designs where a parameter moves: each class with
    // steady, moving and stepped parameters, a clear, and a NaN, which differs from itself.
    CQuietQuit quiet;
    FakePorts ports;
    Slot none{0, 0, 1};
    const std::string sources =
        ValueLine(0x2, 440) + ValueLine(0x3, 0.5) + ValueLine(0x4, 37) + ValueLine(0x5, 900) +
        ValueLine(0x6, 3) + ValueLine(0x7, 20) + ValueLine(0x8, std::nan("")) +
        ValueLine(0x9, 0.7) + ZeroLine("OscSin", 0x10, {{0x2}, none, none}) +
        // A slow sine, a cutoff and a resonance that follow it, and a cutoff that steps
        ZeroLine("OscSin", 0x20, {{0x6}, none, none}) +
        OpLine("Mul", 0x21, 16, {{0x20}, {0x5}}, {0}) +
        OpLine("Add", 0x22, 16, {{0x21}, {0x5}}, {0}) +
        OpLine("Mul", 0x23, 16, {{0x20}, {0x3}}, {0}) +
        ZeroLine("Step", 0x24, {{0x4}, none, none, none}) +
        ZeroLine("Accum", 0x25, {{0x24, 1}, none}) + OpLine("Mul", 0x26, 16, {{0x25}, {0x7}}, {0}) +
        OpLine("Add", 0x27, 16, {{0x26}, {0x2}}, {0});
    struct {
        const char* name;
        Slot cutoff, res, clear;
    } feeds[] = {
        {"steady", {0x2}, {0x9}, none},
        {"a moving cutoff", {0x22}, {0x9}, none},
        {"a moving resonance", {0x2}, {0x23}, none},
        {"a stepped cutoff", {0x27}, {0x9}, none},
        {"a clear", {0x2}, {0x9}, {0x24, 1}},
        {"a NaN cutoff", {0x8}, {0x9}, none},
        {"a NaN resonance", {0x2}, {0x8}, none},
    };
    struct {
        const char* key;
        uint32_t mode;
    } filters[] = {{"FltHighLow", 0}, {"FltHighLow", 1}, {"FltRes0", 0},
                   {"FltMoog", 0},    {"FltTB303", 0},   {"FltEq3", 0},
                   {"FltBiquad", 0},  {"FltBiquad", 5},  {"FltLow0", 0}};
    for (const auto& filter : filters)
        for (const auto& feed : feeds) {
            const std::string name =
                std::string(filter.key) + " mode " + std::to_string(filter.mode) + ", " + feed.name;
            CShape shape = ShapeOf(filter.key);
            std::vector<Slot> slots = {{0x10}, feed.cutoff, feed.res, feed.clear};
            // The equaliser's crossovers take the cutoff and the resonance, then its gains; the
            // biquad's bandwidth takes the resonance, its gain a constant.
            const std::string key = filter.key;
            if (key == "FltEq3")
                slots = {{0x10}, feed.cutoff, feed.res, {0x3}, {0x9}, {0x20}, feed.clear};
            if (key == "FltBiquad")
                slots = {{0x10}, feed.cutoff, feed.res, {0x6}, feed.clear};
            if (key == "FltLow0")
                slots = {{0x10}, feed.cutoff, feed.clear};
            std::vector<uint32_t> uints(shape.uints);
            if (!uints.empty())
                uints[0] = filter.mode;
            const std::string text =
                WithTaps(0x11, 0,
                         sources + OpLine(filter.key, 0x11, shape.flags, slots,
                                          std::vector<double>(shape.outCount),
                                          std::vector<int32_t>(shape.ints), uints,
                                          std::vector<double>(shape.reals)));
            {
                gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
                PatchRun run(text);
                ASSERT_TRUE(run.Loaded()) << name;
                EXPECT_TRUE(gOpGraph.ComputesInBlocks(run.Op(0x11))) << name;
            }
            // Constants poked between blocks, as a host sets them, or left alone; resets.
            for (uint32_t seed : {1u, 2u})
                Compare(name, text, seed, 2000, CDrive{seed == 2, false, seed == 2}, ports);
        }
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
}

TEST(Evaluation, BiquadReadsItsGainBeforeItsBandwidth)
{
    // The biquad reads its slots 1, 3, 2: where its gain and its bandwidth read two sums round
    // one cycle, the sum pulled first sees the other's last value, so the order shows.
    CQuietQuit quiet;
    FakePorts ports;
    Slot none{0, 0, 1};
    const std::string text = WithTaps(
        0x11, 0,
        ValueLine(0x2, 440) + ValueLine(0x3, 0.25) + ZeroLine("OscSin", 0x10, {{0x2}, none, none}) +
            OpLine("Add", 0x12, 16, {{0x13}, {0x3}}, {0}) +
            OpLine("Add", 0x13, 16, {{0x12}, {0x3}}, {0}) +
            ZeroLine("FltBiquad", 0x11, {{0x10}, {0x2}, {0x13}, {0x12}, none}));
    EXPECT_TRUE(Compare("gain and bandwidth round a cycle", text, 1, 500, {}, ports));
}
