#include "core/COp.h"

// A one-tick pulse whenever the signal changes (exact comparison).
class COpTrigger : public COp {
public:
    COpTrigger() : COp(1, 1)
    {
        RegisterReal(previous);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        previous = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Not-a-number differs even from itself, so it pulses on every tick.
        double v = Connected(0) ? In(0) : 0.0;
        out[0] = v != previous ? 1.0 : 0.0;
        previous = v;
    }

private:
    // Settings
    double previous = 0;
};

COp* CreateOpTrigger()
{
    return new COpTrigger();
}
