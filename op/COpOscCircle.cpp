#include <cmath>

#include "COp.h"
#include "COpConst.h"
#include "COpTkFltAA44100.h"

// Two half circles per period, upper then lower, oversampled and filtered. The wave's own unit
// is a quarter period: 4 units per cycle.
class COpOscCircle : public COp, public COpTkFltAA44100 {
public:
    enum { IN_FREQ, IN_MOD, IN_RESET, IN_COUNT };
    enum { OUT_WAVE, OUT_COUNT };

    COpOscCircle() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_MOD);
        SetOptional(IN_RESET);
        RegisterUint(quality);
        RegisterReal(phase);
        Validate();
    }

    COp* Clone() const override
    {
        COpOscCircle* copy = new COpOscCircle();
        copy->Assign(*this);
        static_cast<COpTkFltAA44100&>(*copy) = *this;
        copy->inc = inc;
        copy->subInc = subInc;
        copy->freqCache = freqCache;
        copy->Validate();
        return copy;
    }

    void Update() override { quality = Init(quality); }

    void Reset() override
    {
        freqCache = 0;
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
        if (f != freqCache) {
            freqCache = f;
            inc = std::fabs(f) * 4.0 * op::kSamplePeriod;
            subInc = inc / factor;
        }

        StartBlock();
        double x = phase;
        if (Connected(IN_MOD))
            x = phase + In(IN_MOD);
        for (uint32_t k = 0; k < factor; ++k) {
            Write(Wave(x));
            x += subInc;
        }
        phase += inc;

        out[OUT_WAVE] = Output();
    }

    // Defined for x >= 0; below 0 the wave continues periodically (x + 4 has the value of x),
    // where the plain formula would take the root of a negative number. A phase that is not
    // finite has no place on the wave and gives 0.
    static double Wave(double x)
    {
        if (!std::isfinite(x))
            return 0;
        if (x < 0)
            x = std::fmod(x, 4.0) + 4.0;
        double u = std::fmod(x, 2.0) - 1.0;
        double v = std::sqrt(1.0 - u * u);
        return std::fmod(x, 4.0) <= 2.0 ? v : -v;
    }

private:
    // Settings
    uint32_t quality = 0;
    double phase = 0;

    // State
    double inc = 0;
    double subInc = 0;
    double freqCache = 0;
};

COp* CreateOpOscCircle()
{
    return new COpOscCircle();
}
