#include "core/COpGraph.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <typeinfo>
#include <unordered_map>

#include "core/COpPatchParser.h"
#include "core/COpPlan.h"

void RegisterOperatorClasses(COpGraph& graph);

namespace {

void ExitProgram()
{
    std::exit(0);
}

}  // namespace

COpEngine COpEngine::one;

// Bound at constant initialisation, before any constructor runs.
COpGraph& gOpGraph = COpEngine::one.graph;
COpInterface& gOpInterface = COpEngine::one.interface;
QuitHandler& gOpQuitHandler = COpEngine::one.quitHandler;

constinit QuitHandler COpEngine::quitHandler = &ExitProgram;

COpEngine::COpEngine() = default;

COpGraph::COpGraph()
{
    RegisterOperatorClasses(*this);
}

COpRenderGraph::COpRenderGraph()
{
    std::erase_if(own.registry, [](const std::pair<std::string, COpGraph::Creator>& entry) {
        return entry.first == "Inter" || entry.first.starts_with("Midi");
    });
    COpGraph::current = &own;
}

COpRenderGraph::~COpRenderGraph()
{
    // Its operators go while their graph is still the thread's.
    own.Clear();
    COpGraph::current = nullptr;
}

COpGraph::~COpGraph()
{
    Clear();
    registry.clear();
}

void COpGraph::Register(const char* key, Creator creator)
{
    if (key && creator)
        registry.emplace_back(key, creator);
}

const std::pair<std::string, COpGraph::Creator>* COpGraph::FindCreator(const char* className) const
{
    // The class field is "COp" + key; its first three characters are dropped unread.
    if (std::strlen(className) < 3)
        return nullptr;
    const char* key = className + 3;
    // The first match wins: a key registered twice keeps its earlier creator.
    for (const auto& entry : registry)
        if (entry.first == key)
            return &entry;
    return nullptr;
}

COp* COpGraph::Create(const char* className) const
{
    const auto* entry = FindCreator(className);
    if (!entry)
        return nullptr;
    COp* op = entry->second();
    if (op)
        op->key = entry->first;
    return op;
}

void COpGraph::Clear()
{
    for (COp* op : ops)
        delete op;
    ops.clear();
    plan.clear();
    runs.clear();
    BuildBlocks();
    leftTap = nullptr;
    rightTap = nullptr;
}

void COpGraph::UpdateAll()
{
    // Update() may read inputs, and reads there pull as they always did.
    PullEverywhere();
    for (COp* op : ops)
        op->Update();
    BuildPlan();
}

void COpGraph::ResetAll()
{
    // As Update(), Reset() may read inputs (a seed), and pulls them.
    PullEverywhere();
    for (COp* op : ops)
        op->Reset();
    stopCount = 0;
    BuildPlan();
}

bool COpGraph::ValidateAll()
{
    bool allValid = true;
    for (COp* op : ops) {
        op->Validate();
        // Validate() stands outside the && so that it still runs for the operators after an
        // invalid one.
        allValid = allValid && !op->invalid;
    }
    BuildPlan();
    return allValid;
}

COp* COpGraph::Find(uint32_t id) const
{
    // No early exit: of two operators with one identifier the later is returned, as the parser
    // resolves them.
    COp* found = nullptr;
    for (COp* op : ops)
        if (op->id == id)
            found = op;
    return found;
}

bool COpGraph::Prepare(const char* text)
{
    if (!Load(text))
        return false;
    ResetAll();
    UpdateAll();
    return true;
}

bool COpGraph::Load(const char* text)
{
    Clear();
    COpPatchParser(*this).Parse(text);
    if (ops.size() < 2) {
        if (lastError.reason.empty())
            lastError.reason = "a patch needs at least two operators, its output taps";
        Clear();
        return false;
    }
    // Before any pull: Update() below may pull already.
    const uint32_t chain = COpPlanner(ops).LongestChain();
    if (chain > kMaxChain) {
        lastError.chain = chain;
        lastError.reason = "a chain of " + std::to_string(chain) +
                           " connected operators, more than the " + std::to_string(kMaxChain) +
                           " the engine computes";
        Clear();
        return false;
    }
    leftTap = ops[0];
    rightTap = ops[1];
    UpdateAll();
    ValidateAll();
    return true;
}

void COpGraph::SetEvaluation(EEval mode)
{
    evaluation = mode;
    BuildPlan();
}

void COpGraph::PullEverywhere()
{
    for (COp* op : ops) {
        op->planned = false;
        for (uint32_t k = 0; k < op->inCount; ++k) {
            COp::CInput& input = op->in[k];
            input.pull = true;
        }
    }
    for (COp* op : ops)
        op->RefreshSlots();
}

void COpGraph::BuildPlan()
{
    PullEverywhere();
    plan.clear();
    runs.clear();
    replan = false;
    blockLength = 0;
    blockWalked = 0;
    if (!leftTap || !rightTap)
        return;
    if (evaluation == EEval::kPull)
        plan = {leftTap, rightTap};
    else
        COpPlanner(ops).Build({leftTap, rightTap}, plan);
    for (COp* op : ops)
        op->RefreshSlots();
    MakeRuns(plan, runs);
    BuildBlocks();
}

void COpGraph::MakeRuns(const std::vector<COp*>& entries, std::vector<CRun>& made)
{
    made.clear();
    const COp* previous = nullptr;
    for (size_t k = 0; k < entries.size(); ++k) {
        const COp* op = entries[k];
        // A run is of one class, and either planned or pulled throughout.
        if (previous && typeid(*op) == typeid(*previous) && op->planned == previous->planned)
            ++made.back().count;
        else
            made.push_back({op->ProcEach(), &entries[k], 1});
        previous = op;
    }
}

void COpGraph::BuildBlocks()
{
    blockOps.clear();
    tailOps.clear();
    captures.clear();
    leftArray = nullptr;
    rightArray = nullptr;
    blockIn.clear();
    blockOut.clear();
    blockArrays.clear();
    blockConstants.clear();
    blockMirrors.clear();
    blockCopies.clear();
    exposedOuts.clear();
    exposedOps.clear();
    samplePlan.clear();
    sampleRuns.clear();
    blockLength = 0;
    blockWalked = 0;
    for (COp* op : ops)
        op->unreadInBlock = 0;
    if (evaluation != EEval::kBlock)
        return;

    // In plan order, so a block operator's varying sources are block operators chosen before
    // it: a feedback cycle, whose first operator in the plan reads one planned after it, never
    // has one.
    std::unordered_map<const COp*, uint32_t> blockIndex;
    std::unordered_map<const double*, uint32_t> constantIndex;
    auto noteConstants = [&](const COp* op) {
        for (uint32_t k = 0; k < op->inCount; ++k)
            if (op->in[k].op && op->ReadsConstant(k))
                constantIndex.emplace(op->in[k].value, uint32_t(constantIndex.size()));
    };
    uint32_t outputs = 0;
    for (COp* op : plan) {
        COp::BlockFn fn = op->planned && op->BlockAhead() ? op->Block() : nullptr;
        if (!fn)
            continue;
        bool fits = true;
        for (uint32_t k = 0; k < op->inCount && fits; ++k) {
            const COp::CInput& input = op->in[k];
            fits = !input.op || op->ReadsConstant(k) || blockIndex.contains(input.op);
        }
        if (!fits)
            continue;
        noteConstants(op);
        blockIndex.emplace(op, uint32_t(blockOps.size()));
        blockOps.push_back({op, fn, 0, outputs, op->ProcEach(), 0, 0, 0, 0, 0});
        outputs += op->outCount;
    }

    // After the walk: the other planned operators with a block form whose sources the plan
    // computes before them (so none reads a last tick's output round a cycle) and that only
    // each other and the taps read, the readers the pulls may reach included.
    std::unordered_map<const COp*, uint32_t> position;
    for (size_t k = 0; k < plan.size(); ++k)
        position.emplace(plan[k], uint32_t(k));
    std::unordered_map<const COp*, bool> tail;
    for (COp* op : plan) {
        if (!op->planned || !op->Block() || blockIndex.contains(op))
            continue;
        bool fits = true;
        for (uint32_t k = 0; k < op->inCount && fits; ++k) {
            const COp::CInput& input = op->in[k];
            if (!input.op || op->ReadsConstant(k))
                continue;
            auto found = position.find(input.op);
            fits = found != position.end() && found->second < position.at(op);
        }
        if (fits)
            tail.emplace(op, true);
    }
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (const COp* reader : ops) {
            auto self = tail.find(reader);
            if (self != tail.end() && self->second)
                continue;
            for (uint32_t k = 0; k < reader->inCount; ++k) {
                auto found = reader->in[k].op ? tail.find(reader->in[k].op) : tail.end();
                if (found != tail.end() && found->second) {
                    found->second = false;
                    dropped = true;
                }
            }
        }
    }
    std::unordered_map<const COp*, uint32_t> tailIndex;
    for (COp* op : plan) {
        auto found = tail.find(op);
        if (found == tail.end() || !found->second)
            continue;
        noteConstants(op);
        tailIndex.emplace(op, uint32_t(tailOps.size()));
        tailOps.push_back({op, op->Block(), 0, outputs, op->ProcEach(), 0, 0, 0, 0, 0});
        outputs += op->outCount;
    }

    size_t widest = 0;
    for (const CBlockOp& block : tailOps)
        widest = std::max<size_t>({widest, block.op->inCount, block.op->outCount});
    shiftedIn.assign(widest, nullptr);
    shiftedOut.assign(widest, nullptr);

    if (blockOps.empty() && tailOps.empty()) {
        samplePlan = plan;
        MakeRuns(samplePlan, sampleRuns);
        return;
    }

    // The outputs of operators computed per sample that those after the walk read, each
    // captured into an array of its own.
    std::unordered_map<const double*, uint32_t> captureIndex;
    for (const CBlockOp& block : tailOps)
        for (uint32_t k = 0; k < block.op->inCount; ++k) {
            const COp::CInput& input = block.op->in[k];
            if (input.op && !block.op->ReadsConstant(k) && !blockIndex.contains(input.op) &&
                !tailIndex.contains(input.op))
                captureIndex.emplace(input.value, uint32_t(captureIndex.size()));
        }

    // Arrays: the block outputs, the captures, one per constant output read, and one of zeros
    // for slots that are not connected.
    const size_t captured = captureIndex.size();
    const size_t constants = constantIndex.size();
    blockArrays.assign((outputs + captured + constants + 1) * size_t(kMaxBlock), 0.0);
    double* const captureArrays = &blockArrays[size_t(outputs) * kMaxBlock];
    double* const constantArrays = captureArrays + captured * kMaxBlock;
    const double* const zeros = constantArrays + constants * kMaxBlock;
    captures.resize(captured);
    for (const auto& [value, index] : captureIndex)
        captures[index] = {value, captureArrays + size_t(index) * kMaxBlock};
    blockConstants.resize(constants);
    for (const auto& [value, index] : constantIndex) {
        // The arrays start as 0s, whose bits these are.
        blockConstants[index] = {value, constantArrays + size_t(index) * kMaxBlock, 0};
    }
    for (uint32_t j = 0; j < outputs; ++j)
        blockOut.push_back(&blockArrays[size_t(j) * kMaxBlock]);
    auto arrayOf = [&](const COp::CInput& input) -> const double* {
        auto head = blockIndex.find(input.op);
        if (head != blockIndex.end())
            return blockOut[blockOps[head->second].outFirst + input.outIndex];
        auto after = tailIndex.find(input.op);
        if (after != tailIndex.end())
            return blockOut[tailOps[after->second].outFirst + input.outIndex];
        return captures[captureIndex.at(input.value)].second;
    };
    for (std::vector<CBlockOp>* which : {&blockOps, &tailOps})
        for (CBlockOp& block : *which) {
            block.inFirst = uint32_t(blockIn.size());
            for (uint32_t k = 0; k < block.op->inCount; ++k) {
                const COp::CInput& input = block.op->in[k];
                if (!input.op)
                    blockIn.push_back(zeros);
                else if (block.op->ReadsConstant(k))
                    blockIn.push_back(blockConstants[constantIndex.at(input.value)].array);
                else
                    blockIn.push_back(arrayOf(input));
            }
            block.mirrorFirst = uint32_t(blockMirrors.size());
            if (block.fn == &COp::BlockBySample)
                for (uint32_t k = 0; k < block.op->inCount; ++k)
                    if (block.op->in[k].op && !block.op->ReadsConstant(k))
                        blockMirrors.push_back({const_cast<double*>(block.op->in[k].value),
                                                blockIn[block.inFirst + k]});
            block.mirrorEnd = uint32_t(blockMirrors.size());
        }
    for (auto [tap, array] : {std::pair{leftTap, &leftArray}, std::pair{rightTap, &rightArray}}) {
        auto found = tailIndex.find(tap);
        if (found != tailIndex.end())
            *array = blockOut[tailOps[found->second].outFirst];
    }

    // The outputs of a block operator ahead of the walk that an operator computed per sample
    // reads, or a tap, are set before each sample; its tick too, where a reader would pull it.
    std::vector<std::vector<bool>> exposed(blockOps.size());
    std::vector<bool> pulledThere(blockOps.size(), false);
    auto expose = [&](const COp* source, uint32_t j, bool pull) {
        auto found = blockIndex.find(source);
        if (found == blockIndex.end())
            return;
        std::vector<bool>& outs = exposed[found->second];
        outs.resize(source->outCount, false);
        if (j < outs.size())
            outs[j] = true;
        pulledThere[found->second] = pulledThere[found->second] || pull;
    };
    for (const COp* op : ops) {
        if (blockIndex.contains(op) || tailIndex.contains(op))
            continue;
        for (uint32_t k = 0; k < op->inCount; ++k)
            if (op->in[k].op)
                expose(op->in[k].op, op->in[k].outIndex, op->in[k].pull);
    }
    for (const COp* tap : {leftTap, rightTap})
        expose(tap, 0, false);
    for (size_t b = 0; b < blockOps.size(); ++b) {
        COp* op = blockOps[b].op;
        if (pulledThere[b])
            exposedOps.push_back(op);
        for (uint32_t j = 0; j < exposed[b].size(); ++j)
            if (exposed[b][j])
                exposedOuts.push_back({&op->out[j], blockOut[blockOps[b].outFirst + j]});
    }

    // What neither a block operator nor the walk reads.
    std::vector<bool> read(outputs, false);
    const double* const arrays = blockArrays.data();
    for (const double* array : blockIn)
        if (array >= arrays && array < arrays + size_t(outputs) * kMaxBlock)
            read[size_t(array - arrays) / kMaxBlock] = true;
    // Every output of one the walk reads holds each sample's value when a walk ends early.
    for (size_t b = 0; b < blockOps.size(); ++b)
        if (!exposed[b].empty())
            std::fill_n(read.begin() + blockOps[b].outFirst, blockOps[b].op->outCount, true);
    for (const double* tapArray : {leftArray, rightArray})
        if (tapArray)
            read[size_t(tapArray - arrays) / kMaxBlock] = true;
    for (std::vector<CBlockOp>* which : {&blockOps, &tailOps})
        for (CBlockOp& block : *which) {
            COp* op = block.op;
            for (uint32_t j = 0; j < op->outCount && j < 32; ++j)
                if (!read[block.outFirst + j])
                    op->unreadInBlock |= 1u << j;
            if (block.fn != &COp::BlockBySample)
                continue;
            auto copy = [&](uint32_t j) {
                blockCopies.push_back({blockOut[block.outFirst + j], &op->out[j]});
            };
            block.copyFirst = uint32_t(blockCopies.size());
            for (uint32_t j = 0; j < op->outCount; ++j)
                if (op->ReadInBlock(j))
                    copy(j);
            block.copyLast = uint32_t(blockCopies.size());
            for (uint32_t j = 0; j < op->outCount; ++j)
                if (!op->ReadInBlock(j))
                    copy(j);
            block.copyEnd = uint32_t(blockCopies.size());
        }

    for (COp* op : plan)
        if (!blockIndex.contains(op) && !tailIndex.contains(op))
            samplePlan.push_back(op);
    MakeRuns(samplePlan, sampleRuns);
}

uint32_t COpGraph::ComputeBlock(uint32_t n, double* left, double* right)
{
    return ComputeBlock(n, left, right, CBlockEnd());
}

uint32_t COpGraph::ComputeBlock(uint32_t n, double* left, double* right, const CBlockEnd& end)
{
    if (replan)
        BuildPlan();
    n = std::min(n, kMaxBlock);
    auto ended = [&]() {
        return (end.flag && *end.flag) || (end.nonZero && *end.nonZero != 0.0) ||
               (end.onStop && stopCount > 0);
    };
    if (evaluation != EEval::kBlock) {
        uint32_t done = 0;
        while (done < n) {
            std::tie(left[done], right[done]) = ComputeSample();
            ++done;
            if (ended())
                break;
        }
        return done;
    }
    if (n == 0)
        return 0;

    if (blockWalked == blockLength) {
        for (CBlockConstant& constant : blockConstants) {
            const uint64_t bits = std::bit_cast<uint64_t>(*constant.value);
            if (bits != constant.bits) {
                std::fill_n(constant.array, kMaxBlock, *constant.value);
                constant.bits = bits;
            }
        }
        ComputeBlockOps(blockOps, tick, 0, n);
        blockLength = n;
        blockWalked = 0;
    }

    const uint32_t first = blockWalked;
    const uint32_t last = std::min(blockLength, first + n);
    const uint32_t walkBase = tick;
    uint32_t done = first;
    while (done < last) {
        ++tick;
        for (const auto& [output, array] : exposedOuts)
            *output = array[done];
        for (COp* op : exposedOps)
            op->lastTick = tick;
        for (const CRun& run : sampleRuns)
            run.procEach(run.ops, run.count);
        for (const auto& [output, array] : captures)
            array[done] = *output;
        left[done - first] = leftTap->out[0];
        right[done - first] = rightTap->out[0];
        ++done;
        if (ended())
            break;
    }
    blockWalked = done;
    // Those after the walk compute the samples it gave, at their places in the block.
    ComputeBlockOps(tailOps, walkBase, first, done - first);
    if (leftArray)
        std::copy_n(leftArray + first, done - first, left);
    if (rightArray)
        std::copy_n(rightArray + first, done - first, right);
    for (const CBlockOp& block : blockOps) {
        // An output nobody reads has only the block's last value: after a walk that ended
        // early, the value it has once the rest is walked.
        for (uint32_t j = 0; j < block.op->outCount; ++j) {
            const bool last = !block.op->ReadInBlock(j);
            block.op->out[j] = blockOut[block.outFirst + j][last ? blockLength - 1 : done - 1];
        }
        block.op->lastTick = tick;
    }
    for (const CBlockOp& block : tailOps) {
        for (uint32_t j = 0; j < block.op->outCount; ++j)
            block.op->out[j] = blockOut[block.outFirst + j][done - 1];
        block.op->lastTick = tick;
    }
    return done - first;
}

void COpGraph::ComputeBlockOps(const std::vector<CBlockOp>& which, uint32_t base, uint32_t offset,
                               uint32_t n)
{
    const uint32_t saved = tick;
    for (const CBlockOp& block : which) {
        if (block.fn == &COp::BlockBySample) {
            ComputeBySample(block, base, offset, n);
            continue;
        }
        const double* const* in = &blockIn[block.inFirst];
        double* const* out = &blockOut[block.outFirst];
        if (offset > 0) {
            // The arrays from the walk's first sample on, in room made with the plan.
            for (uint32_t k = 0; k < block.op->inCount; ++k)
                shiftedIn[k] = in[k] + offset;
            for (uint32_t j = 0; j < block.op->outCount; ++j)
                shiftedOut[j] = out[j] + offset;
            in = shiftedIn.data();
            out = shiftedOut.data();
        }
        block.fn(block.op, in, out, n);
    }
    tick = saved;
}

void COpGraph::ComputeBySample(const CBlockOp& block, uint32_t base, uint32_t offset, uint32_t n)
{
    // A source's output is set again from its array when the block ends.
    COp* op = block.op;
    const auto* mirrors = blockMirrors.data() + block.mirrorFirst;
    const auto* mirrorsEnd = blockMirrors.data() + block.mirrorEnd;
    const auto* copies = blockCopies.data() + block.copyFirst;
    const auto* copiesRead = blockCopies.data() + block.copyLast;
    const auto* copiesEnd = blockCopies.data() + block.copyEnd;
    for (uint32_t i = offset; i < offset + n; ++i) {
        for (const auto* mirror = mirrors; mirror != mirrorsEnd; ++mirror)
            *mirror->first = mirror->second[i];
        tick = base + 1 + (i - offset);
        block.procEach(&op, 1);
        for (const auto* copy = copies; copy != copiesRead; ++copy)
            copy->first[i] = *copy->second;
    }
    // What nobody reads has its last value only, as a block form leaves it.
    if (n > 0)
        for (const auto* copy = copiesRead; copy != copiesEnd; ++copy)
            copy->first[offset + n - 1] = *copy->second;
}
