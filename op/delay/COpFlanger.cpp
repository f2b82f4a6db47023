/*
 * Mixes the input with a delayed signal that is fed back into its own delay line. The line is read
 * before it is written, so the stored sample can contain the delayed one just read.
 */
#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// A modulated interpolated delay with feedback and a wet mix.
class COpFlanger : public COp {
public:
    enum {
        IN_X,
        IN_MIX,
        IN_FEEDBACK,
        IN_BASE,
        IN_MOD,
        IN_DEPTH,
        IN_CLEAR,
        IN_COUNT
    };

    COpFlanger() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_CLEAR);
        line.Resize(1);
        Validate();
    }

    COp* Clone() const override
    {
        COpFlanger* copy = new COpFlanger();
        copy->Assign(*this);
        copy->line.CopyFrom(line);
        copy->Validate();
        return copy;
    }

    void Update() override { line.Resize(line.delay + 1); }

    void Reset() override
    {
        line.Clear();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Empties the line alone and goes on with the tick, so the input is still stored.
        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            line.Clear();

        // Set on every tick; the ring only grows, and growing empties it.
        double x = In(IN_X);
        double b = In(IN_BASE);
        double g = In(IN_DEPTH);
        double u = In(IN_MOD);
        // A base of 100, a depth of 20 and a modulation of -0.5 give a delay of 90.
        line.SetDelayFrac(u * g + b);

        double dl = line.ReadFrac();

        double f = In(IN_FEEDBACK);
        line.Write(f * dl + x);

        double m = In(IN_MIX);
        // A mix of 0 gives the input and 1 the delayed signal; dl = 0.2, x = 1 and m = 0.5 give
        // 0.6.
        out[0] = (dl - x) * m + x;
    }

private:
    // History
    COpTkDelayLine<> line;
};

COp* CreateOpFlanger()
{
    return new COpFlanger();
}
