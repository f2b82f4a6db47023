/*
 * Outputs the remainder of input 0 divided by input 1, with the dividend's sign: -7 and 3 give -1.
 */
#include <cmath>

#include "core/COp.h"

class COpMathFmod : public COp {
public:
    COpMathFmod() : COp(2, 1)
    {
        flags = 0;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Proc() override
    {
        if (!BeginProc())
            return;
        double divisor = In(1);
        // A zero divisor holds the output and leaves slot 0 unread.
        if (divisor == 0)
            return;
        out[0] = std::fmod(In(0), divisor);
    }
};

COp* CreateOpMathFmod()
{
    return new COpMathFmod();
}
