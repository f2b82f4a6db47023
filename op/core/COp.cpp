#include "core/COp.h"

#include <algorithm>

#include "core/COpGraph.h"

COp::COp(uint32_t inputs, uint32_t outputs) : id(COpGraph::Current().nextId++)
{
    inCount = inputs;
    in.reset(new CInput[inputs]);
    outCount = outputs;
    out.reset(new double[outputs]());
    RefreshSlots();
}

const double COp::kUnconnected = 0.0;

COp::~COp() = default;

void COp::RefreshSlots()
{
    ++slotsVersion;
    quickPull = 0;
    quickConnected = 0;
    for (uint32_t k = 0; k < inCount; ++k) {
        CInput& input = in[k];
        input.value = input.op ? input.op->out.get() + input.outIndex : &kUnconnected;
        if (k >= kQuickSlots)
            continue;
        quickValue[k] = input.value;
        // With slots 0 and 2 connected and only slot 2 pulling, quickConnected is 5 and quickPull
        // is 4.
        if (input.op)
            quickConnected |= 1u << k;
        if (input.op && input.pull)
            quickPull |= 1u << k;
    }
    // Quick slots past inCount read 0, so shrinking the inputs leaves no pointer to a dropped
    // source.
    for (uint32_t k = inCount; k < kQuickSlots; ++k)
        quickValue[k] = &kUnconnected;
}

void COp::Reset()
{
    std::fill_n(out.get(), outCount, 0.0);
}

void COp::Validate()
{
    invalid = false;
    for (uint32_t k = 0; k < inCount; ++k)
        if (!in[k].op && !(in[k].flags & CInput::FLAG_OPTIONAL))
            invalid = true;
}

COp::EReads COp::Reads(std::vector<uint32_t>&) const
{
    return EReads::kPulled;
}

void ProcEachVirtual(COp* const* ops, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        ops[k]->Proc();
}

COp::ProcEachFn COp::ProcEach() const
{
    return &ProcEachVirtual;
}

void COp::Replan()
{
    COpGraph::Current().ReplanBeforeNextSample();
}

void COp::ConnectedSlots(std::vector<uint32_t>& slots, uint32_t first, uint32_t end) const
{
    for (uint32_t k = first; k < end && k < inCount; ++k)
        if (in[k].op)
            slots.push_back(k);
}

bool COp::ReadsConstant(uint32_t slot) const
{
    const COp* source = slot < inCount ? in[slot].op : nullptr;
    if (!source || source->invalid || source->inCount != 0)
        return false;
    std::vector<uint32_t> unused;
    return source->Reads(unused) == EReads::kConstant;
}

void COp::VaryingSlots(std::vector<uint32_t>& slots, uint32_t first, uint32_t end) const
{
    for (uint32_t k = first; k < end && k < inCount; ++k)
        if (Varying(k))
            slots.push_back(k);
}

void COp::SetAllOptional()
{
    for (uint32_t k = 0; k < inCount; ++k)
        SetOptional(k);
}

void COp::ResizeInputs(uint32_t n)
{
    if (n == 0 || n == inCount)
        return;
    // Added slots are unconnected and not optional, so the next Validate() marks the operator
    // invalid unless they have been connected or made optional by then.
    std::unique_ptr<CInput[]> slots(new CInput[n]);
    std::copy_n(in.get(), std::min(inCount, n), slots.get());
    in = std::move(slots);
    inCount = n;
    RefreshSlots();
}

void COp::ResizeOutputs(uint32_t n)
{
    if (!(flags & FLAG_VAROUT) || n == 0 || n == outCount)
        return;
    std::unique_ptr<double[]> old = std::move(out);
    uint32_t oldCount = outCount;
    outCount = n;
    // Readers still point into the old array until their own RefreshSlots() runs.
    out.reset(new double[n]());
    // Reset() is virtual and may also clear the class's own state. It runs before the copy so that
    // the kept outputs survive.
    Reset();
    std::copy_n(old.get(), std::min(oldCount, n), out.get());
}

void COp::Assign(const COp& other)
{
    in.reset();
    out.reset();
    inCount = other.inCount;
    in.reset(new CInput[inCount]);
    outCount = other.outCount;
    out.reset(new double[outCount]());
    // The derived class's Reset() runs here and needs the new arrays in place. Placed after the
    // copying below, it would wipe the copied outputs and settings.
    Reset();
    std::copy_n(other.in.get(), inCount, in.get());
    std::copy_n(other.out.get(), outCount, out.get());
    RefreshSlots();
    // A copy made after the original has computed this tick counts as computed too.
    lastTick = other.lastTick;
    invalid = other.invalid;
    flags = other.flags;
    key = other.key;
    // Settings pair up by position, so both objects must register them in the same order. Values
    // are copied, not pointers, and each list keeps naming its own object's members.
    for (size_t k = 0; k < intParams.size() && k < other.intParams.size(); ++k)
        *intParams[k] = *other.intParams[k];
    for (size_t k = 0; k < uintParams.size() && k < other.uintParams.size(); ++k)
        *uintParams[k] = *other.uintParams[k];
    for (size_t k = 0; k < realParams.size() && k < other.realParams.size(); ++k)
        *realParams[k] = *other.realParams[k];
}

void COp::BlockBySample(COp*, const double* const*, double* const*, uint32_t)
{
    // Only a mark: the graph computes such an operator itself (COpGraph::ComputeBySample).
}
