// The engine state: the one live operator graph of the process with the registry of operator
// classes and the sample clock the operators read, the host interface and the quit handler, all
// members of one object so that they are built and torn down in one fixed order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "COpClock.h"
#include "core/COp.h"
#include "core/COpInter.h"
#include "core/COpSys.h"

// Why the last Load() rejected a patch, for tools to print. The game itself ignores it.
struct COpLoadError {
    uint32_t line = 0;  // 1-based line of the patch text (counting newlines), 0 if none
    uint32_t field = 0;  // field index within the line
    uint32_t chain = 0;  // the longest chain of connections, where that was too long
    std::string reason;

    void Clear() { *this = COpLoadError(); }
};

// The sample clock, COpClock::tick, never reset, wrapping at 2^32: the tick of the thread that
// computes where kTickPerThread, so that each rendering graph has a tick of its own and the
// engine's graph that of the threads that compute it, one at a time; else one for the process.
class COpGraph : public COpClock {
public:
    using Creator = COp* (*)();

    ~COpGraph();
    COpGraph(const COpGraph&) = delete;
    COpGraph& operator=(const COpGraph&) = delete;

    // Registry
    void Register(const char* key, Creator creator);
    COp* Create(const char* className) const;
    // Whether Create() knows the class, so a null result was its creator's refusal.
    bool Knows(const char* className) const { return FindCreator(className) != nullptr; }
    const std::vector<std::pair<std::string, Creator>>& Registry() const { return registry; }

    // Live graph
    bool Load(const char* text);
    void Clear();
    void UpdateAll();
    void ResetAll();
    bool ValidateAll();
    // The next ComputeSample or ComputeBlock builds the plan again first (COp::Replan()).
    void ReplanBeforeNextSample()
    {
        replan = true;
        // ComputeSample then takes the path through ComputeBlock, which builds it.
        blockWalked = kReplanWalked;
    }
    std::pair<double, double> ComputeSample()
    {
        if (blockWalked != blockLength) {
            std::pair<double, double> sample;
            ComputeBlock(1, &sample.first, &sample.second);
            return sample;
        }
        ++tick;
        for (const CRun& run : runs)
            run.procEach(run.ops, run.count);
        return {leftTap->out[0], rightTap->out[0]};
    }

    // How ComputeSample computes the operators; both give the same samples, bit for bit.
    // kPull: the taps are pulled and every operator pulls what it reads, depth first. kPlan (the
    // default): the operators whose reads are known run in the order the pulls would run them,
    // reading their sources without a call; the rest are pulled, as above, where the pulls
    // would reach them.
    // kBlock: as kPlan for ComputeSample; ComputeBlock computes the operators that allow it
    // (Block()) a block of samples at a time: those that read only constants and each other
    // ahead of the rest, which go sample by sample, and those that only each other and the taps
    // read after them, over the outputs the rest gave at each sample.
    enum class EEval {
        kPlan,
        kPull,
        kBlock
    };
    void SetEvaluation(EEval mode);

    // The most samples ComputeBlock computes at once; its arrays are made for this many.
    static constexpr uint32_t kMaxBlock = 64;
    // Where a block's walk may end early: after the sample at which *flag is true, at which
    // *nonZero is not 0, or at which the stop count is above 0 where onStop.
    struct CBlockEnd {
        const bool* flag = nullptr;
        const double* nonZero = nullptr;
        bool onStop = false;
    };
    // Computes up to n samples (n at most kMaxBlock) into left[] and right[], the same bits as
    // as many ComputeSample calls, and returns how many it gave; at the end every output of
    // every operator is as that many ComputeSample calls leave it. Nothing outside changes the
    // graph within the call: host values, MIDI input and settings stay as they are for its
    // samples. In kBlock, the block operators ahead of the walk compute all n samples first;
    // after a walk that ended early, the next call (or ComputeSample) walks the rest of those
    // samples before any new block, and gives at most as many (till then a block operator's
    // output that nothing reads holds the block's last value). Those after the walk compute the
    // samples each walk gives. Between two calls, host values and MIDI input may change (only
    // the walk reads them) but not the settings or the constants the block operators read:
    // ResetAll, UpdateAll, Load and a new plan asked for by an Update() (COp::Replan()) drop
    // the rest.
    uint32_t ComputeBlock(uint32_t n, double* left, double* right, const CBlockEnd& end);
    uint32_t ComputeBlock(uint32_t n, double* left, double* right);
    // Whether ComputeBlock computes the operator a block at a time (for tests and tools).
    bool ComputesInBlocks(const COp* op) const
    {
        auto is = [op](const CBlockOp& block) { return block.op == op; };
        return std::any_of(blockOps.begin(), blockOps.end(), is) ||
               std::any_of(tailOps.begin(), tailOps.end(), is);
    }
    EEval Evaluation() const { return evaluation; }
    // The operators ComputeSample calls, in order (for tests and tools).
    const std::vector<COp*>& Plan() const { return plan; }

    // Load() refuses a patch one of whose chains of connections passes more operators than this
    // (every operator of a feedback cycle counted). The pull evaluation takes a Proc() call on
    // the stack for each operator of a chain, up to some 150 bytes in an optimised build: this
    // many fit a 2 MiB stack with room to spare.
    static constexpr uint32_t kMaxChain = 10000;

    // Load(), then ResetAll() and UpdateAll(): the preparation every player of a patch does.
    bool Prepare(const char* text);

    const std::vector<COp*>& Ops() const { return ops; }
    COp* Find(uint32_t id) const;

    // The graph this thread loads and computes: a rendering graph on its own thread, the
    // engine's everywhere else. Operators count their stops and take their identifiers there.
    static COpGraph& Current();

    // Data
    COp* leftTap = nullptr;
    COp* rightTap = nullptr;
    uint32_t stopCount = 0;
    uint32_t nextId = 1;
    COpLoadError lastError;

private:
    friend class COpPatchParser;
    friend class COpEngine;
    friend class COpRenderGraph;
    // Tests of the registry and the loader build a graph of their own through it, so that the
    // process's registry stays as the program has it. Its operators still read the engine's
    // tick: such a graph is never computed.
    friend struct COpGraphTestAccess;

    // Only the engine makes its graph, and a COpRenderGraph one for its thread.
    COpGraph();

    static inline thread_local COpGraph* current = nullptr;

    // Derives the plan from the taps, the connections and each operator's Reads().
    void BuildPlan();
    void PullEverywhere();

    const std::pair<std::string, Creator>* FindCreator(const char* className) const;

    std::vector<std::pair<std::string, Creator>> registry;
    std::vector<COp*> ops;  // owned, in text order
    std::vector<COp*> plan;
    // The runs of one class that make up the plan, each with its class's ProcEach().
    struct CRun {
        COp::ProcEachFn procEach;
        COp* const* ops;  // into plan
        size_t count;
    };
    std::vector<CRun> runs;
    EEval evaluation = EEval::kPlan;

    // The block evaluation: the block operators in plan order, the plan without them and its
    // runs, and the arrays the block operators read and write.
    void BuildBlocks();
    static void MakeRuns(const std::vector<COp*>& entries, std::vector<CRun>& made);
    struct CBlockOp {
        COp* op;
        COp::BlockFn fn;
        uint32_t inFirst;  // into blockIn
        uint32_t outFirst;  // into blockOut
        // For COp::BlockBySample: its ProcEach() and its varying slots' read outputs, each set
        // from its source's array (at blockMirrors[mirrorFirst, mirrorEnd)).
        COp::ProcEachFn procEach;
        uint32_t mirrorFirst;
        uint32_t mirrorEnd;
        // Its outputs' arrays, at blockCopies[copyFirst, copyEnd): those read set at each
        // sample, then from copyLast on those nobody reads, set at the last.
        uint32_t copyFirst;
        uint32_t copyLast;
        uint32_t copyEnd;
    };
    // The tick before the block's first sample is `base`.
    // Samples [offset, offset + n) of the block's arrays, the first at tick base + 1.
    void ComputeBySample(const CBlockOp& block, uint32_t base, uint32_t offset, uint32_t n);
    void ComputeBlockOps(const std::vector<CBlockOp>& which, uint32_t base, uint32_t offset,
                         uint32_t n);
    std::vector<const double*> shiftedIn;
    std::vector<double*> shiftedOut;
    std::vector<std::pair<double*, const double*>> blockMirrors;
    std::vector<std::pair<double*, const double*>> blockCopies;
    std::vector<CBlockOp> blockOps;
    // The block operators computed after the walk: read by nothing but each other and the taps,
    // they read the outputs of the operators computed per sample from arrays that the walk
    // fills (captures) after each sample.
    std::vector<CBlockOp> tailOps;
    std::vector<std::pair<const double*, double*>> captures;
    const double* leftArray = nullptr;  // a tap's array where the tap is computed after the walk
    const double* rightArray = nullptr;
    std::vector<const double*> blockIn;
    std::vector<double*> blockOut;
    std::vector<double> blockArrays;  // kMaxBlock each: block outputs, then constants, then 0s
    // Constant outputs that block operators read, each with its array, filled whole again
    // when a block begins with other bits in the constant than those it holds.
    struct CBlockConstant {
        const double* value;
        double* array;
        uint64_t bits;
    };
    std::vector<CBlockConstant> blockConstants;
    // Outputs that per-sample operators or the taps read: set from their arrays sample by sample.
    std::vector<std::pair<double*, const double*>> exposedOuts;
    // Those a pulled operator reads, whose tick is set with each sample so that its pull
    // returns at once.
    std::vector<COp*> exposedOps;
    std::vector<COp*> samplePlan;
    std::vector<CRun> sampleRuns;
    // The samples in the block arrays, and how many of them the walk has given.
    uint32_t blockLength = 0;
    uint32_t blockWalked = 0;
    // Set by ReplanBeforeNextSample(), with blockWalked at kReplanWalked, never a block's length.
    bool replan = false;
    static constexpr uint32_t kReplanWalked = UINT32_MAX;
};

// The engine state, once per process. Members are built in declaration order and destroyed in
// reverse: the graph, whose operators use the interface, goes first.
class COpEngine {
public:
    COpEngine(const COpEngine&) = delete;
    COpEngine& operator=(const COpEngine&) = delete;

    COpInterface interface;
    // A plain pointer set before any constructor runs (constant initialisation), so a handler
    // installed by another file's static initialiser is never overwritten by the engine's own.
    static constinit QuitHandler quitHandler;
    COpGraph graph;

    static COpEngine one;

private:
    COpEngine();
};

// The engine's parts under the names the operators, the host and the tools use.
extern COpGraph& gOpGraph;

inline COpGraph& COpGraph::Current()
{
    return current ? *current : COpEngine::one.graph;
}

// A graph of its own for the thread that makes it, to render a patch there while the engine's
// graph plays on: made, loaded, computed and destroyed on that thread, whose tick it reads (only
// where COpGraph::kTickPerThread; elsewhere a second graph would advance the engine's tick). The
// music stays the engine's one live graph. Its registry leaves out the classes that reach
// process-wide state (the host interface, MIDI devices and files): a patch with one of them does
// not load here and is rendered by the engine's graph, as always.
class COpRenderGraph {
public:
    COpRenderGraph();
    ~COpRenderGraph();
    COpRenderGraph(const COpRenderGraph&) = delete;
    COpRenderGraph& operator=(const COpRenderGraph&) = delete;

    COpGraph& Graph() { return own; }

private:
    COpGraph own;
};

template <bool kPlanned>
inline bool COp::Begin()
{
    if constexpr (kPlanned) {
        // The plan holds valid operators only, and validity changes only with the slots, which
        // make a new plan.
        lastTick = COpEngine::one.graph.tick;
        return true;
    }
    return BeginProc();
}

inline bool COp::BeginProc()
{
    COpGraph& graph = COpEngine::one.graph;
    if (lastTick == graph.tick)
        return false;
    lastTick = graph.tick;
    return !invalid;
}
