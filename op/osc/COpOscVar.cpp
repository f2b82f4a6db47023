#include "osc/COpTkPhaseOscOp.h"

// A sine, square or saw from an unwrapped phase in radians, with a pulse on each whole cycle.
class COpOscVar : public COpTkPhaseOscOp<COpOscVar> {
public:
    enum {
        IN_FREQ,
        IN_PHASE,
        IN_RESET,
        IN_COUNT
    };

    COpOscVar()
    {
        RegisterUint(waveform);
        Validate();
    }

private:
    friend COpTkPhaseOscOp<COpOscVar>;

    // The wave reads the waveform setting and the frame's phase only.
    static constexpr bool kWaveOfStateOnly = true;

    void Tune(double f) { TuneCached(f); }
    void CloneState(const COpOscVar&) {}  // no state besides the frame's

    double Wave() { return op::OscVarWave(waveform, offset, inc, phase, p); }

    // Settings
    uint32_t waveform = 0;
};

COp* CreateOpOscVar()
{
    return new COpOscVar();
}
