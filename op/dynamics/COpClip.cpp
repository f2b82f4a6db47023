#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COp.h"

// Clamps (mode 0) or folds (any other mode) a signal into the range between two bounds given in
// either order.
class COpClip : public COp {
public:
    enum {
        IN_X,
        IN_A,
        IN_B,
        IN_COUNT
    };

    COpClip() : COp(IN_COUNT, 1)
    {
        RegisterUint(mode);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, IN_A, IN_COUNT);
        ConnectedSlots(slots, IN_X, IN_A);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpClip>; }
    BlockFn Block() const override { return &BlockOf<COpClip>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        double a = In<kPlanned>(IN_A);
        double b = In<kPlanned>(IN_B);
        double x = In<kPlanned>(IN_X);
        out[0] = Clip(x, a, b);
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[0][i] = Clip(in[IN_X][i], in[IN_A][i], in[IN_B][i]);
    }

private:
    double Clip(double x, double a, double b) const
    {
        double hi = a;
        double lo = b;
        if (a < b) {
            hi = b;
            lo = a;
        }

        // The last stage of every patch: whatever the bounds, nothing non-finite leaves it.
        double y = 0;
        if (std::isfinite(x))
            y = mode ? Fold(x, lo, hi) : (x < lo ? lo : (x > hi ? hi : x));
        return std::isfinite(y) ? y : 0.0;
    }

    // Reflects at each bound: a triangle wave of period 4r.
    static double Fold(double x, double lo, double hi)
    {
        double r = std::fabs(hi - lo) * 0.5;
        double mid = lo + r;
        double d = x - mid;
        if (-r <= d && d <= r)
            return mid + d;
        if (r == 0)
            return mid;
        double m = std::fabs(op::Fmod(d - r, 4 * r));
        return (std::fabs(m - 2 * r) - r) + mid;
    }

    // Settings
    uint32_t mode = 0;
};

COp* CreateOpClip()
{
    return new COpClip();
}
