// The frame the oversampled wave oscillators share: a reset slot, a frequency that sets the
// phase increment when it differs by exact !=, one block of sub-samples written into the
// anti-aliasing history from the phase, and the phase advanced by inc. Op names its slots
// IN_FREQ, IN_MOD, ..., IN_RESET, IN_COUNT (any between IN_MOD and IN_RESET are its own) and
// supplies, for the class's wave:
//   Increment(f)      the phase increment per sample;
//   Tune(f)           (optional) the class's own coefficients, after inc and subInc;
//   Block(x)          writes the factor sub-samples of one sample from phase x, pulling the
//                     class's own slots;
//   ResetState()      (optional) rewinds the class's own state on Reset();
//   CloneState(from)  (optional) copies the class's own state into a clone;
//   BlockReads(slots) (optional) appends the slots Block() reads in its order, for Reads();
//                     the frame's own answers false: the class is pulled.
// The class registers the settings, quality and phase among its own, marks its own optional
// slots and ends its constructor with Validate().
#pragma once

#include <cstdint>

#include "core/COp.h"
#include "osc/COpTkFltAA44100.h"

template <class Op>
class COpTkAAOscOp : public COp, public COpTkFltAA44100 {
public:
    enum { OUT_WAVE, OUT_COUNT };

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

    void ProcEach(COp* const* ops, size_t n) override { ProcEachOf<Op>(ops, n); }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(Op::IN_RESET) && In(Op::IN_RESET) > 0)
            Reset();

        double f = In(Op::IN_FREQ);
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
        SetOptional(Op::IN_MOD);
        SetOptional(Op::IN_RESET);
    }

    void Tune(double) {}
    void ResetState() {}
    void CloneState(const Op&) {}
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
