/*
 * Raises input 0 to the power of input 1.
 */
#include <cmath>

#include "core/COp.h"

class COpMathPow : public COp {
public:
    COpMathPow() : COp(2, 1)
    {
        flags = 0;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Proc() override
    {
        if (!BeginProc())
            return;
        // Read in its own statement, so that slot 0 comes before slot 1.
        double base = In(0);
        out[0] = std::pow(base, In(1));
    }
};

COp* CreateOpMathPow()
{
    return new COpMathPow();
}
