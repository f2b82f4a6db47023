/*
 * Subtracts the remembered sample from the current one, then remembers the current one for the
 * next tick.
 */
#include "core/COp.h"
#include "logic/COpTkLogic.h"

// First difference: this sample minus the previous one.
class COpDiff : public COp {
public:
    COpDiff() : COp(1, 1)
    {
        flags = 16;
        RegisterReal(previous);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, 1);
    }
    void Reset() override
    {
        COp::Reset();
        // The first sample after a reset is measured against 0 and so passes unchanged: 3, 5, 4
        // gives 3, 2, -1.
        previous = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(0);
        out[0] = x - previous;
        previous = x;
    }

private:
    // Settings
    double previous = 0;
};

COp* CreateOpDiff()
{
    return new COpDiff();
}
