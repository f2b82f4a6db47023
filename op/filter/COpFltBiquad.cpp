#include <algorithm>
#include <cmath>
#include <vector>

#include "core/COp.h"
#include "core/COpConst.h"
#include "filter/COpFlt.h"
#include "filter/COpTkTwoPole.h"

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
        RegisterReal(history.x1);
        RegisterReal(history.x2);
        RegisterReal(history.y1);
        RegisterReal(history.y2);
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
        history = COpTkTwoPole();
    }

    // A clear empties the history before the parameters are read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        for (uint32_t slot : {IN_CLEAR, IN_FREQ, IN_GAIN, IN_BW, IN_X})
            if (Connected(slot))
                slots.push_back(slot);
        return Connected(IN_CLEAR) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpFltBiquad>; }
    BlockFn Block() const override { return &BlockOf<COpFltBiquad>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            history = COpTkTwoPole();

        double freq = In<kPlanned>(IN_FREQ);
        double db = In<kPlanned>(IN_GAIN);
        Parameters(freq, db, In<kPlanned>(IN_BW));

        double x = In<kPlanned>(IN_X);
        Run(&x, &out[OUT_Y], 1);
    }

    // With steady parameters and no clear, the coefficients are held over the block;
    // otherwise sample by sample, a design due only where a parameter differs.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        if (n == 0)
            return;
        const double* x = in[IN_X];
        const double* freq = in[IN_FREQ];
        const double* db = in[IN_GAIN];
        const double* octaves = in[IN_BW];
        if (steadyVersion != slotsVersion) {
            steadyVersion = slotsVersion;
            steady = !Connected(IN_CLEAR) && Steady(IN_FREQ) && Steady(IN_GAIN) && Steady(IN_BW);
        }
        // A NaN differs from itself, and so is designed again on every sample.
        if (steady && freq[0] == freq[0] && db[0] == db[0] && octaves[0] == octaves[0]) {
            Parameters(freq[0], db[0], octaves[0]);
            Run(x, out[OUT_Y], n);
            return;
        }
        const double* clear = Connected(IN_CLEAR) ? in[IN_CLEAR] : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (clear && clear[i] > 0)
                history = COpTkTwoPole();
            Parameters(freq[i], db[i], octaves[i]);
            Run(x + i, out[OUT_Y] + i, 1);
        }
    }

private:
    void Parameters(double freq, double db, double octaves)
    {
        if (freq != f || db != gain || octaves != bw) {
            f = freq;
            gain = db;
            bw = octaves;
            Design(f, gain, bw);
        }
    }

    void Run(const double* x, double* y, uint32_t n)
    {
        const double c0 = c[0], c1 = c[1], c2 = c[2];
        history.Run(x, y, n, c[3], c[4], [c0, c1, c2](auto x0, auto x1, auto x2) {
            return (c0 * x0 + c1 * x1) + c2 * x2;
        });
    }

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

    // The slot reads one value through a block: a constant, or nothing.
    bool Steady(uint32_t slot) const { return !Connected(slot) || ReadsConstant(slot); }

    // Settings: the type, then x1, x2, y1, y2
    uint32_t type = LOW_PASS;
    COpTkTwoPole history;

    // Remembered
    double f = 0;
    double gain = 0;
    double bw = 0;

    // Coefficients
    double c[5] = {};

    // Whether the parameters are steady and nothing clears, as of slotsVersion steadyVersion
    // (false, which is always safe, until it is known).
    uint32_t steadyVersion = 0;
    bool steady = false;
};

COp* CreateOpFltBiquad()
{
    return new COpFltBiquad();
}
