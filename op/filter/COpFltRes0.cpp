#include <cmath>

#include "core/COpConst.h"
#include "filter/COpFlt.h"
#include "filter/COpTkFltCutoffOp.h"

// Two cascaded one-pole stages with resonance feedback; low-, band- and high-pass outputs.
class COpFltRes0 : public COpTkFltCutoffOp<COpFltRes0> {
public:
    enum {
        OUT_LOW,
        OUT_BAND,
        OUT_HIGH,
        OUT_COUNT
    };

    COpFltRes0()
    {
        RegisterReal(p0);
        RegisterReal(p1);
        Update();
        Validate();
    }

private:
    friend COpTkFltCutoffOp<COpFltRes0>;

    void CloneState(const COpFltRes0& from)
    {
        g = from.g;
        fb = from.fb;
    }

    void Clear() { p0 = p1 = 0; }

    // Band- and high-pass come from the stage values before this sample's update.
    void Run(const double* x, double* const* out, uint32_t n)
    {
        double s0 = p0, s1 = p1;
        const double gHeld = g, fbHeld = fb;
        double* low = out[OUT_LOW];
        double* band = out[OUT_BAND];
        double* high = out[OUT_HIGH];
        for (uint32_t k = 0; k < n; ++k) {
            double hp = x[k] - s0;
            double bp = s0 - s1;
            s0 = gHeld * (fbHeld * bp + hp) + s0;
            s1 = gHeld * (s0 - s1) + s1;
            low[k] = s1;
            band[k] = bp;
            high[k] = hp;
        }
        p0 = s0;
        p1 = s1;
    }

    // No absolute value of the cutoff: a negative one gives a negative g. At g = 1 the feedback
    // divides by zero; that set is dropped.
    void Design(double cutoff, double amount)
    {
        double gNew = 2 * std::sin(op::kPi * cutoff * op::kSamplePeriod);
        double fbNew = amount + amount / (1 - gNew);
        if (!op::FltFinite(gNew, fbNew))
            return;
        g = gNew;
        fb = fbNew;
    }

    // Settings
    double p0 = 0;
    double p1 = 0;

    // Coefficients
    double g = 0;
    double fb = 0;
};

COp* CreateOpFltRes0()
{
    return new COpFltRes0();
}
