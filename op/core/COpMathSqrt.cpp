/*
 * Outputs the square root of its input.
 */
#include <cmath>

#include "core/COp.h"

class COpMathSqrt : public COp {
public:
    COpMathSqrt() : COp(1, 1)
    {
        flags = 0;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Proc() override
    {
        if (!BeginProc())
            return;
        double x = In(0);
        // Not-a-number fails this test as negative input does, and both hold the last output.
        if (x >= 0)
            out[0] = std::sqrt(x);
    }
};

COp* CreateOpMathSqrt()
{
    return new COpMathSqrt();
}
