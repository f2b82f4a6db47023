/*
 * Proc() turns the frequency into a phase step per tick and the optional phase input into an
 * offset, then hands both to the shared wave function with the running phase. The wave is computed
 * before the cycle pulse, and both calls are given p. The step is recomputed only when the
 * frequency changes.
 */
#include "COp.h"
#include "COpConst.h"
#include "COpTkOsc.h"

// A sine, square or saw from an unwrapped phase in radians, with a pulse on each whole cycle.
class COpOscVar : public COp {
public:
    enum { IN_FREQ, IN_PHASE, IN_RESET, IN_COUNT };
    enum { OUT_WAVE, OUT_CYCLE, OUT_COUNT };

    COpOscVar() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_PHASE);
        SetOptional(IN_RESET);
        RegisterInt(cycle);
        RegisterUint(waveform);
        RegisterReal(phase);
        Validate();
    }

    COp* Clone() const override
    {
        COpOscVar* copy = new COpOscVar();
        copy->Assign(*this);
        copy->offset = offset;
        copy->inc = inc;
        copy->freqCache = freqCache;
        copy->p = p;
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        // inc and freqCache are left alone, so they still match and an unchanged frequency needs
        // no new step.
        COp::Reset();
        p = 0;
        cycle = 0;
        phase = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double f = In(IN_FREQ);
        if (f != freqCache) {
            inc = f * op::kTwoPi / op::kSampleRate;
            freqCache = f;
        }
        // The input counts in cycles: 0.25 gives an offset of about 1.571. Unconnected, the offset
        // keeps its last value.
        if (Connected(IN_PHASE))
            offset = In(IN_PHASE) * op::kTwoPi;

        out[OUT_WAVE] = op::OscVarWave(waveform, offset, inc, phase, p);
        out[OUT_CYCLE] = op::CyclePulse(p, cycle);
    }

private:
    // Settings
    int32_t cycle = 0;
    uint32_t waveform = 0;
    double phase = 0;

    // State
    double offset = 0;
    double inc = 0;
    double freqCache = 0;
    double p = 0;
};

COp* CreateOpOscVar()
{
    return new COpOscVar();
}
