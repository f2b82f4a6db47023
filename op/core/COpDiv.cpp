#include "core/COp.h"

class COpDiv : public COp {
public:
    COpDiv() : COp(2, 1)
    {
        flags = 16;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Proc() override
    {
        if (!BeginProc())
            return;
        // The divisor first: a zero holds the last quotient and leaves the dividend unpulled.
        double divisor = In(1);
        if (divisor == 0)
            return;
        out[0] = In(0) / divisor;
    }
};

COp* CreateOpDiv()
{
    return new COpDiv();
}
