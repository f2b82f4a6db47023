#include <cmath>

#include "osc/COpTkPhaseOscOp.h"

// A sine from an unwrapped phase in radians, with a pulse on each whole cycle.
class COpOscSin : public COpTkPhaseOscOp<COpOscSin> {
public:
    enum {
        IN_FREQ,
        IN_PHASE,
        IN_RESET,
        IN_COUNT
    };

    COpOscSin() { Validate(); }

    static constexpr bool kWaveOfStateOnly = true;

private:
    friend COpTkPhaseOscOp<COpOscSin>;

    void Tune(double f) { TuneCached(f); }
    void CloneState(const COpOscSin&) {}  // no state besides the frame's

    static double WaveAt(double at) { return std::sin(at); }

    double Wave()
    {
        p = offset + phase;
        phase = phase + inc;
        return WaveAt(p);
    }
};

COp* CreateOpOscSin()
{
    return new COpOscSin();
}
