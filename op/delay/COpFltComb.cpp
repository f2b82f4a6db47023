/*
 * Filters with two separate histories, one of past inputs and one of past outputs, so the two
 * delays can differ. Each tick settles the delays, reads both lines, and only then writes to them.
 */
#include <cmath>

#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// y[n] = x[n] + a x[n - Df] - b y[n - Db], both delays interpolated.
class COpFltComb : public COp {
public:
    enum {
        IN_X,
        IN_FORWARD_GAIN,
        IN_BACK_GAIN,
        IN_FORWARD_DELAY,
        IN_BACK_DELAY,
        IN_CLEAR,
        IN_COUNT
    };

    COpFltComb() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_CLEAR);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltComb* copy = new COpFltComb();
        copy->Assign(*this);
        copy->forward.CopyFrom(forward);
        copy->back.CopyFrom(back);
        copy->forwardDelay = forwardDelay;
        copy->backDelay = backDelay;
        copy->Validate();
        return copy;
    }

    // Applies the remembered delays to the lines; the constructor relies on this to set both to 1.
    void Update() override
    {
        forward.SetDelayFrac(forwardDelay);
        back.SetDelayFrac(backDelay);
    }

    void Reset() override
    {
        forward.Clear();
        back.Clear();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Empties both lines but keeps the remembered delays, and the tick then goes on.
        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            Reset();

        double df = In(IN_FORWARD_DELAY);
        if (df != forwardDelay) {
            forwardDelay = df;
            forward.SetDelayFrac(df);
        }
        // The sign is dropped before the comparison, so a steady -5 matches the stored 5 and does
        // not set the line again.
        double db = std::fabs(In(IN_BACK_DELAY));
        if (db != backDelay) {
            backDelay = db;
            back.SetDelayFrac(db);
        }

        double x = In(IN_X);
        double a = In(IN_FORWARD_GAIN);
        double t = forward.ReadFrac() * a + x;

        double b = In(IN_BACK_GAIN);
        // With x = 1, a = b = 0.5 and delayed values 0.4 and 0.6, t is 1.2 and y is 0.9.
        double y = t - back.ReadFrac() * b;

        forward.Write(x);
        back.Write(y);
        out[0] = y;
    }

private:
    // Remembered
    double forwardDelay = 1.0;
    double backDelay = 1.0;

    // History
    COpTkDelayLine<> forward;
    COpTkDelayLine<> back;
};

COp* CreateOpFltComb()
{
    return new COpFltComb();
}
