#include <climits>
#include <cmath>

#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Sample and hold with a fractional period: a new value every I ticks, one tick more whenever
// the accumulated fractions F have reached 1.
class COpSH : public COp {
public:
    enum {
        IN_SIGNAL,
        IN_PERIOD,
        IN_CLEAR,
        IN_COUNT
    };

    COpSH() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_CLEAR);
        RegisterInt(whole);
        RegisterInt(countdown);
        RegisterReal(frac);
        RegisterReal(accumulator);
        RegisterReal(held);
        RegisterReal(period);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_CLEAR);
    }
    void Reset() override
    {
        COp::Reset();
        accumulator = 0;
        held = 0;
        countdown = whole;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_SIGNAL);

        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            Reset();

        // Settings come from the text too, so the counts saturate instead of overflowing.
        if (countdown > INT_MIN)
            --countdown;

        double p = In(IN_PERIOD);
        if (p != period) {
            period = p;
            Design(p);
            Reset();
        } else if (countdown > 0) {
            out[0] = held;
        } else {
            countdown = whole;
            if (accumulator >= 1) {
                accumulator = 0;
                if (whole < INT_MAX)
                    countdown = whole + 1;
            }
            accumulator = accumulator + frac;
            held = x;
            out[0] = x;
        }
    }

private:
    // Periods beyond the 32-bit range (about 13.5 hours) hold that long. A NaN period differs
    // even from itself, so it resets on every tick and the output stays 0.
    void Design(double p)
    {
        double magnitude = std::fabs(p);
        if (std::isnan(magnitude)) {
            whole = 0;
            frac = 0;
            return;
        }
        double w;
        double f = std::modf(magnitude, &w);
        whole = w < INT_MAX ? static_cast<int32_t>(w) : INT_MAX - 1;
        frac = f;
    }

    // Settings
    int32_t whole = 0;  // I
    int32_t countdown = 0;
    double frac = 0;  // F
    double accumulator = 0;
    double held = 0;
    double period = 0;  // remembered period input
};

COp* CreateOpSH()
{
    return new COpSH();
}
