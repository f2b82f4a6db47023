/*
 * Sends each input sample through the curve picked by a registered setting; the result depends on
 * that sample alone, with no history.
 */
#include <cmath>

#include "core/COp.h"

// One of five fixed transfer curves; curves from 5 on pass the signal through.
class COpShaper : public COp {
public:
    enum {
        IN_X,
        IN_COUNT
    };

    COpShaper() : COp(IN_COUNT, 1)
    {
        RegisterUint(curve);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_X);
        out[0] = Shape(x);
    }

private:
    double Shape(double x) const
    {
        switch (curve) {
        // Peaks at 1 for x = 1 and turns back beyond it: x = 2 gives 3 - 4 = -1.
        case 0: return 1.5 * x - (0.5 * x * x) * x;
        case 1: return (x * x) * x;
        case 2: return std::sin(x);
        case 3: {
            double u = 0.686306 * x;
            double w = (0.15 * u) * u;
            return u - (w - w * u);
        }
        case 4: return Curve4(x);
        default: return x;
        }
    }

    static double Curve4(double x)
    {
        double u = 0.686306 * x;
        // Falls from 2 at x = 0 towards 1 as |x| grows.
        double a = 1 + std::exp(-0.75 * std::sqrt(std::fabs(x)));
        double y = (std::exp(u) - std::exp(-(a * u))) / (std::exp(-u) + std::exp(u));
        if (std::isfinite(y) || !std::isfinite(x))
            return y;
        // Only where the exponentials overflow (inf / inf), the same ratio scaled by exp(-|u|).
        double m = std::fabs(u);
        // With m taken off, the larger denominator term is exp(0) = 1, so a huge positive x gives
        // 1 and a huge negative one -1.
        return (std::exp(u - m) - std::exp(-(a * u) - m)) / (std::exp(-u - m) + std::exp(u - m));
    }

    // Settings
    uint32_t curve = 0;
};

COp* CreateOpShaper()
{
    return new COpShaper();
}
