#include "core/COp.h"
#include "logic/COpTkLogic.h"

// 1 on a crossing of the signal through the reference (or 0), judged from the last three
// differences.
class COpDetect : public COp {
public:
    enum {
        IN_SIGNAL,
        IN_REFERENCE,
        IN_COUNT
    };

    COpDetect() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_REFERENCE);
        RegisterReal(d1);
        RegisterReal(d2);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_REFERENCE);
    }
    void Reset() override
    {
        COp::Reset();
        d1 = 0;
        d2 = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double d = In(IN_SIGNAL);
        if (Connected(IN_REFERENCE)) {
            double reference = In(IN_REFERENCE);
            d = d - reference;
        }

        out[0] = (d <= 0 && d1 >= 0) || (d >= 0 && d2 <= 0) ? 1.0 : 0.0;

        d2 = d1;
        d1 = d;
    }

private:
    // Settings
    double d1 = 0;  // last difference
    double d2 = 0;  // the one before
};

COp* CreateOpDetect()
{
    return new COpDetect();
}
