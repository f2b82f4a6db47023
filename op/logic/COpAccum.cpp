#include <cmath>

#include "core/COp.h"

// Adds (mode 0) or multiplies (other modes) its increment into a running value; without an
// increment it counts ticks (mode 0) or doubles. The output shows the value before this tick's
// change.
class COpAccum : public COp {
public:
    enum {
        IN_INCREMENT,
        IN_RESET,
        IN_COUNT
    };

    COpAccum() : COp(IN_COUNT, 1)
    {
        SetAllOptional();
        RegisterUint(mode);
        RegisterReal(acc);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        // Exactly 1, not "any multiply mode": mode 2 multiplies from 0 and stays there.
        acc = mode == 1 ? 1.0 : 0.0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        out[0] = acc;

        if (Connected(IN_RESET) && In(IN_RESET) > 0) {
            Reset();
            out[0] = acc;
        }

        double next;
        if (Connected(IN_INCREMENT)) {
            double value = In(IN_INCREMENT);
            next = mode == 0 ? value + acc : value * acc;
        } else {
            next = mode == 0 ? acc + 1 : acc + acc;
        }
        // Overflow (doubling reaches infinity after about a thousand ticks) or a NaN increment
        // would stick until the next reset: the value stays at its last finite state instead.
        if (std::isfinite(next))
            acc = next;
    }

private:
    // Settings
    uint32_t mode = 0;
    double acc = 0;
};

COp* CreateOpAccum()
{
    return new COpAccum();
}
