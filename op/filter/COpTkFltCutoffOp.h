// The frame the filters tuned by a cutoff and one more parameter (a resonance or a Q) share:
// slot 0 the signal, 1 the cutoff, 2 the second parameter, 3 an optional clear; both
// parameters remembered, and the coefficients designed again when either differs by exact !=.
// Op supplies, for the class's recursion:
//   OUT_COUNT            its outputs;
//   Design(cutoff, res)  the coefficients (a set that is not finite is dropped);
//   Clear()              the history a clear (and Reset, after the outputs) zeroes;
//   Step(x)              one sample of the recursion, writing the outputs;
//   CloneState(from)     its coefficients and other state for a clone.
// The class registers its settings and ends its constructor with Update() and Validate().
#pragma once

#include "core/COp.h"

template <class Op>
class COpTkFltCutoffOp : public COp {
public:
    enum {
        IN_X,
        IN_CUTOFF,
        IN_RES,
        IN_CLEAR,
        IN_COUNT
    };

    COp* Clone() const override
    {
        Op* copy = new Op();
        copy->Assign(*this);
        COpTkFltCutoffOp& frame = *copy;
        frame.f = f;
        frame.r = r;
        copy->CloneState(static_cast<const Op&>(*this));
        copy->Validate();
        return copy;
    }

    void Update() override { Self().Design(f, r); }

    void Reset() override
    {
        COp::Reset();
        Self().Clear();
    }

    // A clear empties the history before the parameters are read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, IN_CLEAR, IN_COUNT);
        ConnectedSlots(slots, IN_CUTOFF, IN_CLEAR);
        ConnectedSlots(slots, IN_X, IN_CUTOFF);
        return Connected(IN_CLEAR) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<Op>; }
    BlockFn Block() const override { return &COp::BlockBySample; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            Self().Clear();

        double cutoff = In<kPlanned>(IN_CUTOFF);
        double res = In<kPlanned>(IN_RES);
        if (cutoff != f || res != r) {
            f = cutoff;
            r = res;
            Self().Design(f, r);
        }

        double x = In<kPlanned>(IN_X);
        Self().Step(x);
    }

protected:
    COpTkFltCutoffOp() : COp(IN_COUNT, Op::OUT_COUNT) { SetOptional(IN_CLEAR); }

    // Remembered
    double f = 0;
    double r = 0;

private:
    Op& Self() { return static_cast<Op&>(*this); }
};
