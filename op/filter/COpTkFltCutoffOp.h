// The frame the filters tuned by a cutoff and one more parameter (a resonance or a Q) share:
// slot 0 the signal, 1 the cutoff, 2 the second parameter, 3 an optional clear; both
// parameters remembered, and the coefficients designed again when either differs by exact !=.
// Op supplies, for the class's recursion:
//   OUT_COUNT            its outputs;
//   Design(cutoff, res)  the coefficients (a set that is not finite is dropped);
//   Clear()              the history a clear (and Reset, after the outputs) zeroes;
//   Run(x, out, n)       n samples of the recursion with the coefficients held, x[0..n) in,
//                        out[j][0..n) out (Proc() runs one, out pointing at the outputs);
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
    BlockFn Block() const override { return &BlockOf<Op>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            Self().Clear();

        double cutoff = In<kPlanned>(IN_CUTOFF);
        Parameters(cutoff, In<kPlanned>(IN_RES));

        double x = In<kPlanned>(IN_X);
        double* to[Op::OUT_COUNT];
        for (uint32_t j = 0; j < Op::OUT_COUNT; ++j)
            to[j] = &out[j];
        Self().Run(&x, to, 1);
    }

    // With a steady cutoff and resonance and no clear, the recursion runs over the block with
    // the coefficients held; otherwise sample by sample, a design due only where the cutoff or
    // the resonance differs from the last sample's.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        if (n == 0)
            return;
        const double* x = in[IN_X];
        const double* cutoff = in[IN_CUTOFF];
        const double* res = in[IN_RES];
        if (steadyVersion != slotsVersion) {
            steadyVersion = slotsVersion;
            steady = !Connected(IN_CLEAR) && Steady(IN_CUTOFF) && Steady(IN_RES);
        }
        // A NaN differs from itself, and so is designed again on every sample.
        if (steady && cutoff[0] == cutoff[0] && res[0] == res[0]) {
            Parameters(cutoff[0], res[0]);
            Self().Run(x, out, n);
            return;
        }
        const double* clear = Connected(IN_CLEAR) ? in[IN_CLEAR] : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (clear && clear[i] > 0)
                Self().Clear();
            Parameters(cutoff[i], res[i]);
            double* at[Op::OUT_COUNT];
            for (uint32_t j = 0; j < Op::OUT_COUNT; ++j)
                at[j] = out[j] + i;
            Self().Run(x + i, at, 1);
        }
    }

protected:
    COpTkFltCutoffOp() : COp(IN_COUNT, Op::OUT_COUNT) { SetOptional(IN_CLEAR); }

    // Remembered
    double f = 0;
    double r = 0;

private:
    Op& Self() { return static_cast<Op&>(*this); }

    void Parameters(double cutoff, double res)
    {
        if (cutoff != f || res != r) {
            f = cutoff;
            r = res;
            Self().Design(f, r);
        }
    }

    // The slot reads one value through a block: a constant, or nothing.
    bool Steady(uint32_t slot) const { return !Connected(slot) || ReadsConstant(slot); }

    // Whether the cutoff and resonance are steady and nothing clears, as of slotsVersion
    // steadyVersion (false, which is always safe, until it is known).
    uint32_t steadyVersion = 0;
    bool steady = false;
};
