#include <cmath>

#include "osc/COpTkRampOscOp.h"

// An oversampled saw: a rising ramp that restarts at -1 whenever cos of the phase, which runs at
// half the frequency, changes sign, with a hold-off of a little under a period between restarts.
class COpOscSaw : public COpTkRampOscOp<COpOscSaw> {
public:
    COpOscSaw() { Validate(); }

private:
    friend COpTkRampOscOp<COpOscSaw>;

    static constexpr double kPhasePerHz = op::kPiOverRate;

    double Slope(double f) const { return 2 * std::fabs(f) / (factor * op::kSampleRate); }
    double HoldSpan(double f) const { return factor * op::kSampleRate / std::fabs(f); }

    // Restarts the ramp when the sign of cos(x) no longer matches `rising`; `rising` toggles
    // as 1 - rising, not to the sign.
    bool Edge(double x)
    {
        uint32_t sgn = std::cos(x) >= 0 ? 1 : 0;
        if (sgn == rising)
            return false;
        ramp = -1.0;
        rising = 1 - rising;
        return true;
    }

    double ModulatedSlope(double, double) const { return slope; }
};

COp* CreateOpOscSaw()
{
    return new COpOscSaw();
}
