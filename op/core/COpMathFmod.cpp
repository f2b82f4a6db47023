#include <bit>
#include <cmath>
#include <cstdint>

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
        if (divisor == 0)
            return;
        double dividend = In(0);
        // A counter's place in a phrase changes once a step: the remainder is taken again only
        // for other operands.
        uint64_t a = std::bit_cast<uint64_t>(dividend);
        uint64_t b = std::bit_cast<uint64_t>(divisor);
        if (!remembered || a != dividendBits || b != divisorBits) {
            remainder = std::fmod(dividend, divisor);
            dividendBits = a;
            divisorBits = b;
            remembered = true;
        }
        out[0] = remainder;
    }

private:
    // The last operands and their remainder
    bool remembered = false;
    uint64_t dividendBits = 0;
    uint64_t divisorBits = 0;
    double remainder = 0;
};

COp* CreateOpMathFmod()
{
    return new COpMathFmod();
}
