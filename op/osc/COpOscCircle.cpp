#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COpConst.h"
#include "osc/COpTkAAOscOp.h"

// Two half circles per period, upper then lower, oversampled and filtered. The wave's own unit
// is a quarter period: 4 units per cycle.
class COpOscCircle : public COpTkAAOscOp<COpOscCircle> {
public:
    enum {
        IN_FREQ,
        IN_MOD,
        IN_RESET,
        IN_COUNT
    };

    COpOscCircle()
    {
        RegisterUint(quality);
        RegisterReal(phase);
        Validate();
    }

    // The planner's Block() stays in sight beside the frame's Block(x) hook below.
    using COp::Block;

    // Defined for x >= 0; below 0 the wave continues periodically (x + 4 has the value of x),
    // where the plain formula would take the root of a negative number. A phase that is not
    // finite has no place on the wave and gives 0.
    static double Wave(double x)
    {
        if (!std::isfinite(x))
            return 0;
        if (x < 0)
            x = op::Fmod(x, 4.0) + 4.0;
        // One remainder serves both: for x >= 0, fmod(x, 2) is r or r - 2, and r - 2 is exact
        // for r in [2, 4). fmod of a large phase is costly, and this runs at every sub-sample.
        const double r = op::Fmod(x, 4.0);
        double u = (r >= 2.0 ? r - 2.0 : r) - 1.0;
        double v = std::sqrt(1.0 - u * u);
        return r <= 2.0 ? v : -v;
    }

private:
    friend COpTkAAOscOp<COpOscCircle>;

    static double Increment(double f) { return std::fabs(f) * 4.0 * op::kSamplePeriod; }
    // No coefficients and no state besides the frame's.
    void Tune(double) {}
    void ResetState() {}
    void CloneState(const COpOscCircle&) {}

    bool BlockReads(std::vector<uint32_t>& slots) const
    {
        ConnectedSlots(slots, IN_MOD, IN_MOD + 1);
        return true;
    }

    void Block(double x)
    {
        if (Connected(IN_MOD))
            x = phase + In(IN_MOD);
        for (uint32_t k = 0; k < factor; ++k) {
            Write(Wave(x));
            x += subInc;
        }
    }
};

COp* CreateOpOscCircle()
{
    return new COpOscCircle();
}
