#include <cmath>
#include <vector>

#include "core/COp.h"
#include "core/COpConst.h"
#include "filter/COpFlt.h"

// Two-pole low-pass, unity gain at DC, poles at radius k and angle ±w.
class COpFltLow0 : public COp {
public:
    enum {
        IN_X,
        IN_CUTOFF,
        IN_CLEAR,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltLow0() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_CLEAR);
        RegisterReal(y);
        RegisterReal(v);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltLow0* copy = new COpFltLow0();
        copy->Assign(*this);
        copy->f = f;
        copy->a = a;
        copy->k2 = k2;
        copy->Validate();
        return copy;
    }

    void Update() override { Design(f); }

    void Reset() override
    {
        COp::Reset();
        y = v = 0;
    }

    // A clear empties the history before the cutoff is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        for (uint32_t slot : {IN_CLEAR, IN_CUTOFF, IN_X})
            if (Connected(slot))
                slots.push_back(slot);
        return Connected(IN_CLEAR) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpFltLow0>; }
    BlockFn Block() const override { return &BlockOf<COpFltLow0>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            y = v = 0;

        Cutoff(In<kPlanned>(IN_CUTOFF));

        double x = In<kPlanned>(IN_X);
        Run(&x, &out[OUT_Y], 1);
    }

    // With a steady cutoff and no clear, the coefficients are held over the block; otherwise
    // sample by sample, a design due only where the cutoff differs.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* x = in[IN_X];
        const double* cutoff = in[IN_CUTOFF];
        if (steadyVersion != slotsVersion) {
            steadyVersion = slotsVersion;
            steady = !Connected(IN_CLEAR) && (!Connected(IN_CUTOFF) || ReadsConstant(IN_CUTOFF));
        }
        // A NaN differs from itself, and so is designed again on every sample.
        if (n > 0 && steady && cutoff[0] == cutoff[0]) {
            Cutoff(cutoff[0]);
            Run(x, out[OUT_Y], n);
            return;
        }
        const double* clear = Connected(IN_CLEAR) ? in[IN_CLEAR] : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (clear && clear[i] > 0)
                y = v = 0;
            Cutoff(cutoff[i]);
            Run(x + i, out[OUT_Y] + i, 1);
        }
    }

private:
    void Cutoff(double cutoff)
    {
        if (cutoff != f) {
            f = cutoff;
            Design(f);
        }
    }

    void Run(const double* x, double* out, uint32_t n)
    {
        double ys = y, vs = v;
        const double aHeld = a, k2Held = k2;
        for (uint32_t i = 0; i < n; ++i) {
            vs = (x[i] - ys) * aHeld + vs;
            ys = vs + ys;
            vs = k2Held * vs;
            // Cutoffs of about 7019 to 14037 Hz (1 < w < 2) put the poles outside the unit
            // circle: once the recursion overflows it starts again from silence instead of
            // holding infinity or NaN.
            if (!std::isfinite(ys))
                ys = vs = 0;
            out[i] = ys;
        }
        y = ys;
        v = vs;
    }

    // A cutoff of 0 keeps the coefficients it had; so does one whose set is not finite.
    void Design(double cutoff)
    {
        double w = std::fabs(cutoff) * op::kTwoPiOverRate;
        if (w == 0)
            return;
        double k = 1 - w / ((3 / (w + 1) + w) - 2);
        double k2New = k * k;
        double aNew = (1 + k2New) - 2 * std::cos(w) * k;
        if (!op::FltFinite(k2New, aNew))
            return;
        k2 = k2New;
        a = aNew;
    }

    // Settings
    double y = 0;
    double v = 0;

    // Remembered
    double f = 0;

    // Coefficients
    double a = 0;
    double k2 = 0;

    // Whether the cutoff is steady and nothing clears, as of slotsVersion steadyVersion (false,
    // which is always safe, until it is known).
    uint32_t steadyVersion = 0;
    bool steady = false;
};

COp* CreateOpFltLow0()
{
    return new COpFltLow0();
}
