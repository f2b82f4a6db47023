/*
 * Outputs e raised to its input, once per tick; an input above about 709.78 overflows to infinity.
 */
#include <cmath>

#include "core/COp.h"

class COpMathExp : public COp {
public:
    COpMathExp() : COp(1, 1)
    {
        flags = 0;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Proc() override
    {
        if (!BeginProc())
            return;
        out[0] = std::exp(In(0));
    }
};

COp* CreateOpMathExp()
{
    return new COpMathExp();
}
