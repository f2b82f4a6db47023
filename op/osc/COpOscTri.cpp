#include <cmath>

#include "osc/COpTkRampOscOp.h"

// An oversampled triangle: a ramp whose direction flips whenever cos of the phase changes sign,
// with a hold-off of a little under half a period between flips.
class COpOscTri : public COpTkRampOscOp<COpOscTri> {
public:
    COpOscTri() { Validate(); }

private:
    friend COpTkRampOscOp<COpOscTri>;

    static constexpr double kPhasePerHz = op::kTwoPiOverRate;

    double Slope(double f) const
    {
        double s = rising != 0 ? -1.0 : 1.0;
        return s * 2 * std::fabs(f) * 2 / (factor * op::kSampleRate);
    }

    double HoldSpan(double f) const { return factor * op::kSampleRate / (2 * std::fabs(f)); }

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

    double ModulatedSlope(double x, double f) const
    {
        double d = rising != 0 ? -2.0 : 2.0;
        return d * 2 * ModulatedRate(x, f) / (factor * op::kSampleRate);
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
};

COp* CreateOpOscTri()
{
    return new COpOscTri();
}
