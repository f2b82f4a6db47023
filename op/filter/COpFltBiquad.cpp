/*
 * Runs a second-order recursive filter over one signal, with seven selectable responses. Proc()
 * applies a clear, compares frequency, gain and bandwidth with the remembered values and calls
 * Design() only when one differs; Update() designs again from the remembered values. Design()
 * replaces the five normalised coefficients together or leaves them alone, so the recursion does
 * not run on a half-written set. The type is not among the compared values: a new type takes
 * effect at the next Update() or parameter change.
 */
#include <algorithm>
#include <cmath>

#include "core/COp.h"
#include "core/COpConst.h"
#include "filter/COpFlt.h"

// General biquad, cookbook designs in their bandwidth form.
class COpFltBiquad : public COp {
public:
    enum {
        IN_X,
        IN_FREQ,
        IN_BW,
        IN_GAIN,
        IN_CLEAR,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_COUNT
    };
    enum {
        LOW_PASS,
        HIGH_PASS,
        BAND_PASS,
        NOTCH,
        PEAKING,
        LOW_SHELF,
        HIGH_SHELF
    };

    COpFltBiquad() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_CLEAR);
        RegisterUint(type);
        RegisterReal(x1);
        RegisterReal(x2);
        RegisterReal(y1);
        RegisterReal(y2);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        // The coefficients are copied, not designed again: after a dropped design they no longer
        // belong to the remembered f, gain and bw. Copying those three without c would leave the
        // clone on the zero set from its constructor until an input changed or Update() ran.
        COpFltBiquad* copy = new COpFltBiquad();
        copy->Assign(*this);
        copy->f = f;
        copy->gain = gain;
        copy->bw = bw;
        for (int j = 0; j < 5; ++j)
            copy->c[j] = c[j];
        copy->Validate();
        return copy;
    }

    void Update() override { Design(f, gain, bw); }

    void Reset() override
    {
        COp::Reset();
        x1 = x2 = y1 = y2 = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Comes before the recursion, so the sample that fires the clear gives c[0] * x; this
        // repeats for as long as the input stays above 0.
        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            x1 = x2 = y1 = y2 = 0;

        double freq = In(IN_FREQ);
        double db = In(IN_GAIN);
        double octaves = In(IN_BW);
        // The new values are remembered even when Design() drops their set, so a failed design is
        // not retried on each sample. A NaN differs from itself and does call Design() every time.
        if (freq != f || db != gain || octaves != bw) {
            f = freq;
            gain = db;
            bw = octaves;
            Design(f, gain, bw);
        }

        double x = In(IN_X);
        double y = ((c[0] * x + c[1] * x1) + c[2] * x2) - c[3] * y1 - c[4] * y2;

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[OUT_Y] = y;
    }

private:
    // A type beyond the table designs the last one (high shelf), as mode tables do elsewhere
    // in the engine. At 0 Hz and at multiples of the Nyquist frequency sin ω is 0 or nearly so
    // and α is not finite: that set is dropped and the previous one kept.
    void Design(double freq, double db, double octaves)
    {
        double F = std::fabs(freq);
        double G = std::fabs(db);
        double W = std::fabs(octaves);
        double A = std::pow(10.0, G / 40);
        double w = F * op::kTwoPi * op::kSamplePeriod;
        double sn = std::sin(w);
        double cs = std::cos(w);
        // With w = π/2 and W = 1, sn is 1 and alpha is sinh(0.5444), about 0.572. LOW_PASS then
        // has b = 0.5, 1, 0.5 and a = 1.572, 0, 0.428; both sum to 2, a gain of 1 at DC.
        double alpha = sn * std::sinh(W * 0.34657359027997264 * w / sn);
        double beta = std::sqrt(A + A);

        double b0, b1, b2, a0, a1, a2;
        switch (std::min<uint32_t>(type, HIGH_SHELF)) {
        case LOW_PASS:
            b0 = (1 - cs) / 2;
            b1 = 1 - cs;
            b2 = (1 - cs) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
        case HIGH_PASS:
            b0 = (1 + cs) / 2;
            b1 = -(1 + cs);
            b2 = (1 + cs) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
        case BAND_PASS:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
        case NOTCH:
            b0 = 1;
            b1 = -2 * cs;
            b2 = 1;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
        // The gain at the centre frequency is A * A, which is 10^(G / 20): G = 6 gives about 2.
        case PEAKING:
            b0 = 1 + alpha * A;
            b1 = -2 * cs;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * cs;
            a2 = 1 - alpha / A;
            break;
        // The shelves use beta in place of alpha: the bandwidth has no effect on them, and an
        // alpha that is not finite does not by itself get their set dropped.
        case LOW_SHELF:
            b0 = A * (((A + 1) - (A - 1) * cs) + beta * sn);
            b1 = 2 * A * ((A - 1) - (A + 1) * cs);
            b2 = A * (((A + 1) - (A - 1) * cs) - beta * sn);
            a0 = ((A + 1) + (A - 1) * cs) + beta * sn;
            a1 = -2 * ((A - 1) + (A + 1) * cs);
            a2 = ((A + 1) + (A - 1) * cs) - beta * sn;
            break;
        default:
            b0 = A * (((A + 1) + (A - 1) * cs) + beta * sn);
            b1 = -2 * A * ((A - 1) + (A + 1) * cs);
            b2 = A * (((A + 1) + (A - 1) * cs) - beta * sn);
            a0 = ((A + 1) - (A - 1) * cs) + beta * sn;
            a1 = 2 * ((A - 1) - (A + 1) * cs);
            a2 = ((A + 1) - (A - 1) * cs) - beta * sn;
            break;
        }

        double n0 = b0 / a0, n1 = b1 / a0, n2 = b2 / a0, n3 = a1 / a0, n4 = a2 / a0;
        if (!op::FltFinite(n0, n1, n2, n3, n4))
            return;
        c[0] = n0;
        c[1] = n1;
        c[2] = n2;
        c[3] = n3;
        c[4] = n4;
    }

    // Settings
    uint32_t type = LOW_PASS;
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    // Remembered
    double f = 0;
    double gain = 0;
    double bw = 0;

    // Coefficients
    double c[5] = {};
};

COp* CreateOpFltBiquad()
{
    return new COpFltBiquad();
}
