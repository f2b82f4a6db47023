// The frame the oversampled wave oscillators share: a reset slot, a frequency that sets the
// phase increment when it differs by exact !=, one block of sub-samples written into the
// anti-aliasing history from the phase, and the phase advanced by inc. Op names its slots
// IN_FREQ, IN_MOD, ..., IN_RESET, IN_COUNT (any between IN_MOD and IN_RESET are its own) and
// supplies every hook, empty where the class has nothing of its own, so that a misspelt hook
// does not compile instead of doing nothing:
//   Increment(f)      the phase increment per sample;
//   Tune(f)           the class's own coefficients, after inc and subInc;
//   Block(x)          writes the factor sub-samples of one sample from phase x, pulling the
//                     class's own slots;
//   ResetState()      rewinds the class's own state on Reset();
//   CloneState(from)  copies the class's own state into a clone;
// and may supply, for the planned evaluation (without it the class is pulled, which is always
// right, only slower):
//   BlockReads(slots) appends the slots Block() reads in its order; false: the class is pulled.
// Construction: the frame marks its optional slots; the class marks its own, registers the
// settings in the order of the patch format (the frame's quality and phase among its own, as
// OscPls puts its holdCount before quality) and ends its constructor with Validate().
#pragma once

#include <concepts>
#include <cstdint>

#include "core/COp.h"
#include "osc/COpTkFltAA44100.h"

template <class Op>
class COpTkAAOscOp : public COp, public COpTkFltAA44100 {
public:
    enum {
        OUT_WAVE,
        OUT_COUNT
    };

    COp* Clone() const override
    {
        Op* copy = new Op();
        copy->Assign(*this);
        static_cast<COpTkFltAA44100&>(*copy) = *this;
        COpTkAAOscOp& frame = *copy;
        frame.inc = inc;
        frame.subInc = subInc;
        frame.freqCache = freqCache;
        copy->CloneState(static_cast<const Op&>(*this));
        copy->Validate();
        return copy;
    }

    void Update() override { quality = Init(quality); }

    // Deliberately leaves the outputs: a reset rewinds the phase and clears the history, and the
    // last sample shows until the next computation, as the stored patches were made with.
    void Reset() override
    {
        freqCache = 0;
        phase = 0;
        Self().ResetState();
        Clear();
    }

    // A reset zeroes the output before the frequency is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, Op::IN_RESET, Op::IN_RESET + 1);
        ConnectedSlots(slots, Op::IN_FREQ, Op::IN_FREQ + 1);
        if (!static_cast<const Op&>(*this).BlockReads(slots))
            return EReads::kPulled;
        return Connected(Op::IN_RESET) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<Op>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(Op::IN_RESET) && In<kPlanned>(Op::IN_RESET) > 0)
            Reset();

        double f = In<kPlanned>(Op::IN_FREQ);
        if (f != freqCache) {
            freqCache = f;
            inc = Self().Increment(f);
            subInc = inc / factor;
            Self().Tune(f);
        }

        StartBlock();
        Self().Block(phase);
        phase += inc;

        out[OUT_WAVE] = Output();
    }

protected:
    COpTkAAOscOp() : COp(Op::IN_COUNT, OUT_COUNT)
    {
        static_assert(
            requires(Op & op, const Op& from, double x) {
                {
                    Op::Increment(x)
                    } -> std::same_as<double>;
                op.Tune(x);
                op.Block(x);
                op.ResetState();
                op.CloneState(from);
            },
            "an oversampled oscillator supplies Increment, Tune, Block, ResetState, CloneState");
        SetOptional(Op::IN_MOD);
        SetOptional(Op::IN_RESET);
    }

    bool BlockReads(std::vector<uint32_t>&) const { return false; }

    // Settings
    uint32_t quality = 0;
    double phase = 0;

    // State
    double inc = 0;
    double subInc = 0;
    double freqCache = 0;

private:
    Op& Self() { return static_cast<Op&>(*this); }
};
