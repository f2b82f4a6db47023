#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COpConst.h"
#include "osc/COpTkAAOscOp.h"
#include "osc/COpTkOsc.h"

// An oversampled square that follows the sign of sin of the phase, with a hold-off of a little
// under half a period between flips; with modulation or a threshold it compares sin of the
// phase with the threshold instead.
class COpOscPls : public COpTkAAOscOp<COpOscPls> {
public:
    enum {
        IN_FREQ,
        IN_MOD,
        IN_THRESHOLD,
        IN_RESET,
        IN_COUNT
    };

    COpOscPls()
    {
        SetOptional(IN_THRESHOLD);
        RegisterUint(holdCount);
        RegisterUint(quality);
        RegisterReal(phase);
        RegisterReal(level);
        Validate();
    }

    // The planner's Block() stays in sight beside the frame's Block(x) hook below.
    using COp::Block;

private:
    friend COpTkAAOscOp<COpOscPls>;

    static double Increment(double f) { return f * op::kTwoPiOverRate; }

    void Tune(double f)
    {
        holdLimit = 0;
        if (f != 0) {
            int32_t h = op::TruncInt32(factor * op::kSampleRate / (2 * std::fabs(f)));
            if (h > 12)
                holdLimit = h - 12;
        }
    }

    void Block(double x)
    {
        if (!Connected(IN_MOD) && !Connected(IN_THRESHOLD)) {
            for (uint32_t k = 0; k < factor; ++k) {
                if (holdCount >= holdLimit && (std::sin(x) < 0) != (level < 0)) {
                    level = -level;
                    holdCount = 0;
                }
                holdCount += 1;
                Write(level);
                x += subInc;
            }
        } else {
            if (Connected(IN_MOD))
                x += In(IN_MOD) * op::kTwoPi;
            double t = Connected(IN_THRESHOLD) ? op::Fmod(In(IN_THRESHOLD), 1.0) : 0;
            for (uint32_t k = 0; k < factor; ++k) {
                Write(std::sin(x) < t ? -1.0 : 1.0);
                x += subInc;
            }
            holdCount += factor;
        }
    }

    void ResetState()
    {
        holdCount = 0;
        holdLimit = 0;
        level = 1.0;
    }

    void CloneState(const COpOscPls& from) { holdLimit = from.holdLimit; }

    // Settings
    uint32_t holdCount = 0;
    double level = 1.0;

    // State
    uint32_t holdLimit = 0;
};

COp* CreateOpOscPls()
{
    return new COpOscPls();
}
