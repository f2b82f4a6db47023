#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Slot 1 while the condition is above 0, else slot 2 (or 0). Only the chosen branch is pulled.
class COpIf : public COp {
public:
    enum {
        IN_CONDITION,
        IN_TRUE,
        IN_FALSE,
        IN_COUNT
    };

    COpIf() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_FALSE);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_FALSE);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (In(IN_CONDITION) > 0)
            out[0] = In(IN_TRUE);
        else
            out[0] = Connected(IN_FALSE) ? In(IN_FALSE) : 0.0;
    }
};

COp* CreateOpIf()
{
    return new COpIf();
}
