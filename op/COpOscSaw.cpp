/*
 * Each computed tick writes factor ramp values into the filter base and takes one output sample
 * from them. The phase only decides where the ramp restarts; its steepness comes from the
 * frequency alone, so modulation moves the restarts and not the slope. The reset input is read
 * before the frequency, so a reset tick with a nonzero frequency runs Design() again at once.
 */
#include <cmath>

#include "COp.h"
#include "COpConst.h"
#include "COpTkFltAA44100.h"
#include "COpTkOsc.h"

// An oversampled saw: a rising ramp that restarts at -1 whenever cos of the phase, which runs at
// half the frequency, changes sign, with a hold-off of a little under a period between restarts.
class COpOscSaw : public COp, public COpTkFltAA44100 {
public:
    enum { IN_FREQ, IN_MOD, IN_RESET, IN_COUNT };
    enum { OUT_WAVE, OUT_COUNT };

    COpOscSaw() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_MOD);
        SetOptional(IN_RESET);
        RegisterUint(rising);
        RegisterUint(holdCount);
        RegisterUint(quality);
        RegisterReal(ramp);
        RegisterReal(phase);
        Validate();
    }

    COp* Clone() const override
    {
        COpOscSaw* copy = new COpOscSaw();
        copy->Assign(*this);
        static_cast<COpTkFltAA44100&>(*copy) = *this;
        // Without freqCache the copy's first Proc() would run Design() for a nonzero frequency and
        // overwrite the hold count that Assign() copied.
        copy->inc = inc;
        copy->subInc = subInc;
        copy->slope = slope;
        copy->freqCache = freqCache;
        copy->holdLimit = holdLimit;
        copy->Validate();
        return copy;
    }

    void Update() override { quality = Init(quality); }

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
                // The hold test must come first: Edge() changes ramp and rising, so calling it
                // during the hold would restart the ramp anyway.
                if (holdCount >= holdLimit && Edge(x))
                    holdCount = 0;
                holdCount += 1;
                Write(ramp);
                x += subInc;
                ramp += slope;
            }
        } else {
            x = phase + In(IN_MOD) * op::kTwoPi;
            for (uint32_t k = 0; k < factor; ++k) {
                Edge(x);
                Write(ramp);
                ramp += slope;
                x += subInc;
            }
            holdCount += factor;
        }
        phase += inc;

        out[OUT_WAVE] = Output();
    }

private:
    void Design(double f)
    {
        freqCache = f;
        // cos changes sign twice per cycle, so half speed gives one restart per period.
        inc = f * op::kPiOverRate;
        subInc = inc / factor;
        // One period adds 2, the way from -1 to 1: at 441 Hz with a factor of 8 and a rate of
        // 44100 the slope is 0.0025 over 800 substeps. fabs keeps the ramp rising for a negative
        // frequency.
        slope = 2 * std::fabs(f) / (factor * op::kSampleRate);
        holdLimit = 0;
        if (f != 0) {
            int32_t h = op::TruncInt32(factor * op::kSampleRate / std::fabs(f));
            if (h > 12)
                holdLimit = h - 12;
            // The count starts at or past the limit, so after a frequency change the next edge
            // restarts the ramp without waiting.
            holdCount = static_cast<uint32_t>(h);
        }
    }

    // Restarts the ramp when the sign of cos(x) no longer matches `rising`; `rising` toggles
    // as 1 - rising, not to the sign.
    bool Edge(double x)
    {
        uint32_t sgn = std::cos(x) >= 0 ? 1 : 0;
        if (sgn == rising)
            return false;
        ramp = -1.0;
        rising = 1 - rising;
        return true;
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
};

COp* CreateOpOscSaw()
{
    return new COpOscSaw();
}
