// The operator contract, once for every class in this folder:
// - one sample per tick at 44100 Hz, all signal arithmetic in double;
// - an operator computes at most once per tick, pulled on demand by its readers (Proc() first
//   calls Proc() on each source it reads, then reads that source's output);
// - an input that is not read is not computed: a source that no reader reads in a tick does not
//   advance in that tick;
// - an operator is marked computed when it starts computing (BeginProc stamps the tick before
//   any input is read), so a feedback cycle is cut where evaluation re-enters an operator that
//   is still computing: the reader gets the outputs as they stand, normally the last tick's,
//   and every loop carries one sample of delay;
// - trigger and clear inputs act while their value is above 0;
// - outputs hold their last values and are readable by anyone at any time;
// - the order in which a class reads its inputs and sums its terms is part of its behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COp {
public:
    enum : uint32_t {
        FLAG_VARIN = 1,  // a patch may give a different number of input slots
        FLAG_VAROUT = 2,  // a patch may give a different number of outputs
    };

    struct CInput {
        enum : uint32_t {
            FLAG_OPTIONAL = 1
        };

        COp* op = nullptr;  // not owned; null means unconnected
        uint32_t outIndex = 0;
        uint32_t flags = 0;
        // Set by the graph: false where its plan has computed the source before this operator
        // computes, so reading needs no Proc() call. True in the pull evaluation.
        bool pull = true;
        // The output read, &op->out[outIndex] (a 0 when unconnected); see RefreshSlots().
        const double* value = nullptr;
    };

    // What the graph's evaluation plan may assume about this operator's reads (COpGraph's
    // BuildPlan). The answer may depend on the connections and counts, never on a value, and
    // holds whenever the operator is valid. It may depend on a setting only where the class's
    // Update() calls Replan() when that setting has changed what the answer would be (a setting
    // is changed from outside, then Update() or UpdateAll() runs). kPulled, the default, is
    // always right.
    // A slot that reads a constant (ReadsConstant()) reads the same whenever it is read, and
    // computing it changes nothing: such reads count nowhere in the order below, may come under
    // any condition, and an answer may leave those slots out.
    enum class EReads {
        kPulled,  // may read any slot under any condition: computed as the pull computes it
        kConstant,  // reads nothing and changes nothing when computed: never computed
        kFirst,  // reads exactly `slots` (all connected), in that order, each time it
            // computes, and changes no output and nothing another operator sees
            // before its last read
        kFirstAcyclic,  // as kFirst, but may change its outputs between two reads: planned
            // only where no feedback cycle passes through it
        kFirstIfComputed  // as kFirst, but may leave a slot that `slots` marks with kMayNotRead
            // unread, under a condition of its own: planned as kFirst only where the
            // source of every marked slot is a constant or has been computed this tick
            // before the plan reaches the operator (its Proc() then returns at once and
            // its outputs stay as read, so reading it or not changes nothing); elsewhere,
            // and round a feedback cycle, as kPulled
    };
    // Marks a slot of a kFirstIfComputed answer that may be left unread.
    static constexpr uint32_t kMayNotRead = 1u << 31;

    COp(const COp&) = delete;
    COp& operator=(const COp&) = delete;
    virtual ~COp();

    virtual void Proc() = 0;
    virtual COp* Clone() const = 0;
    virtual void Update() {}
    virtual void Reset();
    virtual void Validate();
    virtual EReads Reads(std::vector<uint32_t>& slots) const;
    // Computes ops[0] to ops[n - 1], operators of one class, in that order: a run of the graph's
    // plan, whose operators are all planned or none.
    using ProcEachFn = void (*)(COp* const* ops, size_t n);
    // The class's ProcEachFn, which the graph takes once per run when it builds the plan. The
    // default calls each operator's Proc() through its virtual table; a class gives
    // ProcEachOf<itself> to make the calls direct (a class derived from one that does so and has
    // a Proc() of its own must give its own).
    virtual ProcEachFn ProcEach() const;
    // Computes n samples of one operator in a block: in[k] holds the n values its slot k reads,
    // out[j] receives the n values of its output j (every one written). The graph gives it
    // only to a planned operator outside every feedback cycle whose sources are constants or
    // computed in the block themselves, or, where only such operators and the taps read it,
    // computed sample by sample before it; so each sample's bits are those of n calls of Proc().
    // A constant slot may also be read where it stands: no constant changes within a block.
    // A class gives one only where it reads nothing but its slots and its settings (never the
    // tick, the host interface, MIDI, the quit request or a shared random source) and reads
    // every slot each sample; null, the default, keeps it per sample. An output that nobody
    // reads (unreadInBlock) may be left unwritten but for its last value.
    using BlockFn = void (*)(COp* op, const double* const* in, double* const* out, uint32_t n);
    virtual BlockFn Block() const { return nullptr; }
    // Whether the block form may also run ahead of the walk, where a walk that ends early leaves
    // it ahead of the rest until the next call walks that rest. False keeps it to the operators
    // computed after the walk, which compute only the samples each walk gives.
    virtual bool BlockAhead() const { return true; }
    // The Block() of a class that reads nothing but its slots, its settings, its own state and
    // the tick: the graph runs its planned form once for each sample of the block, with the
    // tick at that sample's and its varying sources' outputs set from their arrays first.
    static void BlockBySample(COp* op, const double* const* in, double* const* out, uint32_t n);

    void Assign(const COp& other);
    void ResizeInputs(uint32_t n);
    void ResizeOutputs(uint32_t n);

    // Data
    std::unique_ptr<CInput[]> in;
    uint32_t inCount = 0;
    std::unique_ptr<double[]> out;
    uint32_t outCount = 0;
    uint32_t lastTick = 0;
    bool invalid = true;
    uint32_t id;
    uint32_t flags = 0;
    std::vector<int32_t*> intParams;
    std::vector<uint32_t*> uintParams;
    std::vector<double*> realParams;
    // The registry key the operator was created under ("Add" for COpAdd); empty for an operator
    // constructed directly. Tools print it; the engine never reads it.
    std::string key;

    // The first slots' connections, read pointers and pull flags kept in the operator itself;
    // an unconnected slot reads a 0 and never pulls.
    static constexpr uint32_t kQuickSlots = 8;
    static const double kUnconnected;
    const double* quickValue[kQuickSlots] = {};
    uint32_t quickPull = 0;  // bit k: slot k pulls its source
    uint32_t quickConnected = 0;  // bit k: slot k is connected
    // Derives every slot's CInput::value and the quick copies from its op, outIndex and pull:
    // due whenever one of those changes (the loader, ResizeInputs and the graph call it).
    void RefreshSlots();
    // Counts the calls of RefreshSlots(), for a class that keeps what it derives from its slots.
    uint32_t slotsVersion = 0;
    // Set by the graph where its plan computes the operator as a known reader: once a tick, at
    // its place in the plan, after each source it reads (or, round a cycle, before a source it
    // reads as the last tick's), with no pull to make.
    bool planned = false;
    // Set by the graph for an operator it computes a block at a time: bit j (j < 32) where no
    // operator and no tap reads output j, so that its ComputeBlock need give only the block's
    // last value of it, out[j][n - 1].
    uint32_t unreadInBlock = 0;
    // Whether an operator or a tap reads output j of a block (every output from 32 on counts as
    // read).
    bool ReadInBlock(uint32_t j) const { return j >= 32 || !((unreadInBlock >> j) & 1); }
    // Gives every output of a block of n samples that nobody reads its last value, out[j] as the
    // operator leaves it: for a block form that writes only the outputs read over the block.
    void PutUnreadLast(double* const* block, uint32_t n) const
    {
        for (uint32_t j = 0; j < outCount && n > 0; ++j)
            if (!ReadInBlock(j))
                block[j][n - 1] = out[j];
    }

protected:
    // The graph asks which slots read constants when it chooses the block operators.
    friend class COpGraph;

    // Construction steps 1 to 3; the class constructor then sets flags, marks optional slots,
    // registers settings and ends with Validate().
    COp(uint32_t inputs, uint32_t outputs);

    void SetOptional(uint32_t slot) { in[slot].flags |= CInput::FLAG_OPTIONAL; }
    void SetAllOptional();
    void RegisterInt(int32_t& member) { intParams.push_back(&member); }
    void RegisterUint(uint32_t& member) { uintParams.push_back(&member); }
    void RegisterReal(double& member) { realParams.push_back(&member); }

    // The common frame of Proc(): false when this tick is already computed or the operator is
    // invalid, in which case the outputs stay as they are.
    bool BeginProc();

    // Begin<false>() is BeginProc(). Begin<true>() is its planned form: nothing has computed the
    // operator this tick and it is valid, so it only stamps the tick for any pull that reaches
    // it later.
    template <bool kPlanned>
    bool Begin();

    bool Connected(uint32_t slot) const
    {
        return slot < kQuickSlots ? (quickConnected >> slot) & 1 : in[slot].op != nullptr;
    }

    // Has the graph build its plan again before it computes the next sample: for an Update()
    // after which the Reads() answer differs. A block's rest is dropped, as by UpdateAll().
    static void Replan();

    // Appends the connected slots of [first, end) to a Reads() answer, in slot order.
    void ConnectedSlots(std::vector<uint32_t>& slots, uint32_t first, uint32_t end) const;
    // The slot's source is a valid operator without inputs that answers kConstant (one without
    // inputs, so that no answer asks its sources' answers round a cycle).
    bool ReadsConstant(uint32_t slot) const;
    // The slot is connected to something other than a constant: where a Reads() answer must
    // know when it is read.
    bool Varying(uint32_t slot) const { return Connected(slot) && !ReadsConstant(slot); }
    // Appends the varying slots of [first, end), in slot order.
    void VaryingSlots(std::vector<uint32_t>& slots, uint32_t first, uint32_t end) const;
    // The Reads() answer of a class that reads every connected slot in slot order.
    EReads ReadsInSlotOrder(std::vector<uint32_t>& slots) const
    {
        ConnectedSlots(slots, 0, inCount);
        return EReads::kFirst;
    }

    // Computes the slot's source for this tick and returns the output it names. A patch may mark
    // a slot that its class needs as optional and leave it unconnected: such a slot reads 0.
    // In<true>() is the planned form: the source has been computed, only its output is read.
    template <bool kPlanned = false>
    double In(uint32_t slot) const
    {
        if constexpr (kPlanned)
            return slot < kQuickSlots ? *quickValue[slot] : *in[slot].value;
        if (slot < kQuickSlots) {
            if (quickPull & (1u << slot))
                in[slot].op->Proc();
            return *quickValue[slot];
        }
        const CInput& input = in[slot];
        if (!input.op)
            return 0.0;
        if (input.pull)
            input.op->Proc();
        return *input.value;
    }

    // Computes the slot's source without reading it (an input whose value has no effect).
    void Pull(uint32_t slot) const
    {
        if (in[slot].op && in[slot].pull)
            in[slot].op->Proc();
    }
};

// Each operator's Proc() through its virtual table: the default ProcEach().
void ProcEachVirtual(COp* const* ops, size_t n);

// ProcEach() for a class whose Proc() is T::Proc. A class may write its Proc() once as
// `template <bool kPlanned> void Compute()`, beginning with Begin<kPlanned>() and reading with
// In<kPlanned>(): Proc() calls Compute<false>(), and the plan runs Compute<true>() where it
// computes the operator as a known reader.
template <class T>
void ProcEachOf(COp* const* ops, size_t n)
{
    // The operators of a run are all planned or none (the graph makes its runs so). The two
    // loops stay written out: through one shared loop the compiler stops inlining Compute() into
    // the path of a run of one, and the music takes 1 % more instructions.
    if constexpr (requires { static_cast<T*>(ops[0])->template Compute<true>(); }) {
        if (ops[0]->planned) {
            // Many runs are of one operator: that one is computed without the loop's set-up.
            if (n == 1) {
                static_cast<T*>(ops[0])->template Compute<true>();
                return;
            }
            for (size_t k = 0; k < n; ++k)
                static_cast<T*>(ops[k])->template Compute<true>();
            return;
        }
    }
    if (n == 1) {
        static_cast<T*>(ops[0])->T::Proc();
        return;
    }
    for (size_t k = 0; k < n; ++k)
        static_cast<T*>(ops[k])->T::Proc();
}

// Block() for a class with `void ComputeBlock(const double* const* in, double* const* out,
// uint32_t n)`.
template <class T>
void BlockOf(COp* op, const double* const* in, double* const* out, uint32_t n)
{
    static_cast<T*>(op)->ComputeBlock(in, out, n);
}

// Clone() for a class whose state is wholly its outputs and settings: a new object of the same
// class (new id, its own settings lists), made a copy of the original.
template <class T>
COp* CloneOp(const T& original)
{
    T* copy = new T();
    copy->Assign(original);
    copy->Validate();
    return copy;
}

// BeginProc() reads the graph's sample tick; it is defined inline there.
#include "core/COpGraph.h"
