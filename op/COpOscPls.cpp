/*
 * Each tick runs factor substeps through the filter base: StartBlock() first, one Write() per
 * substep, then Output() for the single sample that readers see. Design() turns the frequency into
 * the phase step and the hold length, and runs only when the frequency differs from freqCache. The
 * stored phase moves once per tick by inc, while the substeps walk a local copy, so modulation
 * shifts only the current tick.
 */
#include <cmath>

#include "COp.h"
#include "COpConst.h"
#include "COpTkFltAA44100.h"
#include "COpTkOsc.h"

// An oversampled square that follows the sign of sin of the phase, with a hold-off of a little
// under half a period between flips; with modulation or a threshold it compares sin of the
// phase with the threshold instead.
class COpOscPls : public COp, public COpTkFltAA44100 {
public:
    enum { IN_FREQ, IN_MOD, IN_THRESHOLD, IN_RESET, IN_COUNT };
    enum { OUT_WAVE, OUT_COUNT };

    COpOscPls() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_MOD);
        SetOptional(IN_THRESHOLD);
        SetOptional(IN_RESET);
        RegisterUint(holdCount);
        RegisterUint(quality);
        RegisterReal(phase);
        RegisterReal(level);
        Validate();
    }

    COp* Clone() const override
    {
        COpOscPls* copy = new COpOscPls();
        copy->Assign(*this);
        static_cast<COpTkFltAA44100&>(*copy) = *this;
        // Assign() copies registered settings only, so the values derived from the frequency are
        // carried over by hand.
        copy->inc = inc;
        copy->subInc = subInc;
        copy->freqCache = freqCache;
        copy->holdLimit = holdLimit;
        copy->Validate();
        return copy;
    }

    void Update() override { quality = Init(quality); }

    void Reset() override
    {
        // A cached 0 makes the next nonzero frequency run Design() again, which restores the hold
        // length cleared below.
        freqCache = 0;
        holdCount = 0;
        holdLimit = 0;
        level = 1.0;
        phase = 0;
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
        if (!Connected(IN_MOD) && !Connected(IN_THRESHOLD)) {
            for (uint32_t k = 0; k < factor; ++k) {
                if (holdCount >= holdLimit && (std::sin(x) < 0) != (level < 0)) {
                    level = -level;
                    holdCount = 0;
                }
                holdCount += 1;
                Write(level);
                x += subInc;
            }
        } else {
            if (Connected(IN_MOD))
                x += In(IN_MOD) * op::kTwoPi;
            // fmod keeps the sign, so 1.25 becomes 0.25 and -1.25 becomes -0.25. A threshold of
            // 0.5 gives 1 for a third of the period.
            double t = Connected(IN_THRESHOLD) ? std::fmod(In(IN_THRESHOLD), 1.0) : 0;
            for (uint32_t k = 0; k < factor; ++k) {
                Write(std::sin(x) < t ? -1.0 : 1.0);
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
        inc = f * op::kTwoPiOverRate;
        subInc = inc / factor;
        holdLimit = 0;
        if (f != 0) {
            int32_t h = op::TruncInt32(factor * op::kSampleRate / (2 * std::fabs(f)));
            // With a factor of 8, a rate of 44100 and 441 Hz, h is 400 and the hold is 388
            // substeps, so a flip may come up to 12 early. With h at 12 or below there is no hold.
            if (h > 12)
                holdLimit = h - 12;
        }
    }

    // Settings
    uint32_t holdCount = 0;
    uint32_t quality = 0;
    double phase = 0;
    double level = 1.0;

    // State
    double inc = 0;
    double subInc = 0;
    double freqCache = 0;
    uint32_t holdLimit = 0;
};

COp* CreateOpOscPls()
{
    return new COpOscPls();
}
