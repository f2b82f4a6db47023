#include "core/COp.h"
#include "core/COpConst.h"

// Seconds since the last reset, advancing by one sample period per tick.
class COpTime : public COp {
public:
    COpTime() : COp(1, 1)
    {
        SetOptional(0);
        RegisterReal(time);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        time = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(0) && In(0) > 0)
            Reset();
        out[0] = time;
        time += op::kSamplePeriod;
    }

private:
    // Settings
    double time = 0;
};

COp* CreateOpTime()
{
    return new COpTime();
}
