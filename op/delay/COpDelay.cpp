#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// A plain delay of d samples, rounded (mode 0) or linearly interpolated (any other mode).
class COpDelay : public COp {
public:
    enum {
        IN_X,
        IN_DELAY,
        IN_COUNT
    };

    COpDelay() : COp(IN_COUNT, 1)
    {
        RegisterUint(mode);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpDelay* copy = new COpDelay();
        copy->Assign(*this);
        copy->lineInt.CopyFrom(lineInt);
        copy->lineFrac.CopyFrom(lineFrac);
        copy->delay = delay;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        lineInt.SetDelayInt(delay);
        lineFrac.SetDelayFrac(delay);
    }

    void Reset() override
    {
        lineInt.Clear();
        lineFrac.Clear();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // A delay of exactly 0 keeps the previous one.
        double d = In(IN_DELAY);
        if (d != 0 && d != delay) {
            delay = d;
            if (mode)
                lineFrac.SetDelayFrac(d);
            else
                lineInt.SetDelayInt(d);
        }

        // The output is set before the signal is pulled: a loop entered here repeats with
        // period d, one entered elsewhere with d + 1.
        out[0] = mode ? lineFrac.ReadFrac() : lineInt.ReadInt();

        double x = In(IN_X);
        (mode ? lineFrac : lineInt).Write(x);
    }

private:
    // Settings
    uint32_t mode = 0;

    // Remembered
    double delay = 1.0;

    // History
    COpTkDelayLine<> lineInt;
    COpTkDelayLine<> lineFrac;
};

COp* CreateOpDelay()
{
    return new COpDelay();
}
