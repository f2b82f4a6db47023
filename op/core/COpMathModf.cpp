/*
 * Splits its input into whole part and fraction, both with the input's sign: -2.75 gives -2 and
 * -0.75.
 */
#include <cmath>

#include "core/COp.h"

class COpMathModf : public COp {
public:
    COpMathModf() : COp(1, 2) { Validate(); }
    COp* Clone() const override { return CloneOp(*this); }
    void Proc() override
    {
        if (!BeginProc())
            return;
        double whole;
        out[1] = std::modf(In(0), &whole);
        out[0] = whole;
    }
};

COp* CreateOpMathModf()
{
    return new COpMathModf();
}
