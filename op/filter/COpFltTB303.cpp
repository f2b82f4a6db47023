#include <cmath>

#include "filter/COpFlt.h"
#include "filter/COpTkFltCutoffOp.h"

// Resonant two-pole filter whose recursion coefficients are refreshed every 64 samples.
class COpFltTB303 : public COpTkFltCutoffOp<COpFltTB303> {
public:
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltTB303()
    {
        RegisterReal(a);
        RegisterReal(b);
        RegisterReal(g);
        RegisterReal(d1);
        RegisterReal(d2);
        Update();
        Validate();
    }

private:
    friend COpTkFltCutoffOp<COpFltTB303>;

    static constexpr uint32_t kRefresh = 64;
    static constexpr double kPiOverRate = 7.123792865282977e-05;

    void CloneState(const COpFltTB303& from)
    {
        q = from.q;
        e0 = from.e0;
        e1 = from.e1;
        counter = from.counter;
    }

    // Between refreshes a parameter change only moves e0 and e1. The refresh reads g, the
    // input coefficient of the last refresh (e1 right after a clear).
    void Run(const double* x, double* const* out, uint32_t n)
    {
        double* y = out[OUT_Y];
        double p1 = d1, p2 = d2;
        for (uint32_t k = 0; k < n; ++k) {
            if (counter >= kRefresh) {
                Refresh();
                counter = 0;
            }
            ++counter;
            double v = (b * p2 + a * p1) + g * x[k];
            p2 = p1;
            p1 = v;
            y[k] = v;
        }
        d1 = p1;
        d2 = p2;
    }

    void Clear()
    {
        d2 = 0;
        counter = kRefresh;
        d1 = 0;
        b = 0;
        a = 0;
        g = e1;
    }

    // w is negative only when a design between a clear and the first refresh pulls e0 below
    // -e1; with a tiny q, k then overflows. A q of 0 with w = 0 gives NaN. Such a set is
    // dropped like a failed design.
    void Refresh()
    {
        double w = e0 + g;
        double k = std::exp(-w / q);
        double aNew = 2 * std::cos(2 * w) * k;
        double bNew = -(k * k);
        double gNew = (1 - aNew) - bNew;
        if (!op::FltFinite(aNew, bNew, gNew))
            return;
        a = aNew;
        b = bNew;
        g = gNew;
    }

    // A set whose e0 overflows is dropped. q may be 0 (resonance below about -215) or
    // infinite (above about 300): the refresh then gives k = 0 or k = 1, both finite. Only a
    // clear reads e1, so where e1 alone overflows (resonance above about 587) the previous e1
    // stays for the next clear and the rest of the set is taken.
    void Design(double cutoff, double resonance)
    {
        double fr = cutoff * kPiOverRate;
        double qNew = std::exp(resonance * 3.455 - 1.2);
        double gc = fr * 2.1553;
        double rr = 1 - resonance;
        double e0New = std::exp((gc + 5.613) - rr * 0.7696) * kPiOverRate;
        double e1New = std::exp((gc + 6.109) - rr * 1.2) * kPiOverRate - e0New;
        if (!op::FltFinite(e0New) || std::isnan(qNew))
            return;
        q = qNew;
        e0 = e0New;
        if (op::FltFinite(e1New))
            e1 = e1New;
    }

    // Settings: a, b, g, the recursion coefficients; d1, d2, the last two outputs
    double a = 0;
    double b = 0;
    double g = 0;
    double d1 = 0;
    double d2 = 0;

    // Coefficients
    double q = 0;
    double e0 = 0;
    double e1 = 0;

    // History
    uint32_t counter = 0;
};

COp* CreateOpFltTB303()
{
    return new COpFltTB303();
}
