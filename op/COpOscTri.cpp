#include <cmath>

#include "COp.h"
#include "COpConst.h"
#include "COpTkFltAA44100.h"
#include "COpTkOsc.h"

// An oversampled triangle: a ramp whose direction flips whenever cos of the phase changes sign,
// with a hold-off of a little under half a period between flips.
class COpOscTri : public COp, public COpTkFltAA44100 {
public:
    enum { IN_FREQ, IN_MOD, IN_RESET, IN_COUNT };
    enum { OUT_WAVE, OUT_COUNT };

    COpOscTri() : COp(IN_COUNT, OUT_COUNT)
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
        COpOscTri* copy = new COpOscTri();
        copy->Assign(*this);
        static_cast<COpTkFltAA44100&>(*copy) = *this;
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
                double d = rising != 0 ? -2.0 : 2.0;
                ramp += d * 2 * ModulatedRate(x, f) / (factor * op::kSampleRate);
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
        double s = rising != 0 ? -1.0 : 1.0;
        slope = s * 2 * std::fabs(f) * 2 / (factor * op::kSampleRate);
        holdLimit = 0;
        if (f != 0) {
            int32_t h = op::TruncInt32(factor * op::kSampleRate / (2 * std::fabs(f)));
            if (h > 12)
                holdLimit = h - 12;
            holdCount = static_cast<uint32_t>(h);
        }
    }

    // Turns the ramp when the sign of cos(x) no longer matches its direction.
    bool Edge(double x)
    {
        uint32_t sgn = std::cos(x) >= 0 ? 1 : 0;
        if (sgn == rising)
            return false;
        slope = -slope;
        rising = sgn;
        ramp = rising == 1 ? 1.0 : -1.0;
        return true;
    }

    // |x f / phase|, the modulated ramp's rate. At phase 0 (the first sample after a reset)
    // the quotient has no value; the ramp then moves at the unmodulated rate |f|, the value the
    // quotient approaches as the phase grows, and likewise if the quotient overflows.
    double ModulatedRate(double x, double f) const
    {
        if (phase == 0)
            return std::fabs(f);
        double rate = std::fabs(x * f / phase);
        return std::isfinite(rate) ? rate : std::fabs(f);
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

COp* CreateOpOscTri()
{
    return new COpOscTri();
}
