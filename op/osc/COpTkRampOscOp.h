// The frame the oversampled ramp oscillators share: a ramp written into the anti-aliasing
// history, turned by an edge test on cos of the phase, with a hold-off between edges when
// unmodulated. Op supplies, for the class's wave:
//   kPhasePerHz           phase increment per sample at 1 Hz;
//   Slope(f)              the ramp's step per sub-sample;
//   HoldSpan(f)           the sub-samples of an edge's spacing, before the margin of 12;
//   Edge(x)               true where the ramp restarts or turns at phase x;
//   ModulatedSlope(x, f)  the ramp's step per sub-sample under modulation.
// The class itself ends its constructor with Validate().
#pragma once

#include <cmath>
#include <cstdint>

#include "core/COp.h"
#include "core/COpConst.h"
#include "osc/COpTkFltAA44100.h"
#include "osc/COpTkOsc.h"

template <class Op>
class COpTkRampOscOp : public COp, public COpTkFltAA44100 {
public:
    enum {
        IN_FREQ,
        IN_MOD,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_WAVE,
        OUT_COUNT
    };

    COp* Clone() const override
    {
        Op* copy = new Op();
        copy->Assign(*this);
        static_cast<COpTkFltAA44100&>(*copy) = *this;
        COpTkRampOscOp& frame = *copy;
        frame.inc = inc;
        frame.subInc = subInc;
        frame.slope = slope;
        frame.freqCache = freqCache;
        frame.holdLimit = holdLimit;
        copy->Validate();
        return copy;
    }

    void Update() override { quality = Init(quality); }

    // Deliberately leaves the outputs: a reset rewinds the ramp and clears the history, and the
    // last sample shows until the next computation, as the stored patches were made with.
    void Reset() override
    {
        freqCache = 0;
        rising = 1;
        ramp = 0;
        holdCount = 0;
        phase = 0;
        holdLimit = 0;
        Clear();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double f = In(IN_FREQ);
        if (f != freqCache)
            Design(f);

        StartBlock();
        double x = phase;
        if (!Connected(IN_MOD)) {
            for (uint32_t k = 0; k < factor; ++k) {
                if (holdCount >= holdLimit && Self().Edge(x))
                    holdCount = 0;
                holdCount += 1;
                Write(ramp);
                x += subInc;
                ramp += slope;
            }
        } else {
            x = phase + In(IN_MOD) * op::kTwoPi;
            for (uint32_t k = 0; k < factor; ++k) {
                Self().Edge(x);
                Write(ramp);
                ramp += Self().ModulatedSlope(x, f);
                x += subInc;
            }
            holdCount += factor;
        }
        phase += inc;

        out[OUT_WAVE] = Output();
    }

protected:
    COpTkRampOscOp() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_MOD);
        SetOptional(IN_RESET);
        RegisterUint(rising);
        RegisterUint(holdCount);
        RegisterUint(quality);
        RegisterReal(ramp);
        RegisterReal(phase);
    }

    // Settings
    uint32_t rising = 1;
    uint32_t holdCount = 0;
    uint32_t quality = 0;
    double ramp = 0;
    double phase = 0;

    // State
    double inc = 0;
    double subInc = 0;
    double slope = 0;
    double freqCache = 0;
    uint32_t holdLimit = 0;

private:
    Op& Self() { return static_cast<Op&>(*this); }

    void Design(double f)
    {
        freqCache = f;
        inc = f * Op::kPhasePerHz;
        subInc = inc / factor;
        slope = Self().Slope(f);
        holdLimit = 0;
        if (f != 0) {
            int32_t h = op::TruncInt32(Self().HoldSpan(f));
            if (h > 12)
                holdLimit = h - 12;
            holdCount = static_cast<uint32_t>(h);
        }
    }
};
