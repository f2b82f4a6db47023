#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COp.h"
#include "core/COpTkRemembered.h"

class COpMathFmod : public COp {
public:
    COpMathFmod() : COp(2, 1)
    {
        flags = 0;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    // The divisor each tick, the dividend only for a divisor other than 0.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, 1, 2);
        if (Connected(0))
            slots.push_back(0 | kMayNotRead);
        return EReads::kFirstIfComputed;
    }
    void Proc() override
    {
        if (!BeginProc())
            return;
        double divisor = In(1);
        if (divisor == 0)
            return;
        // A counter's place in a phrase changes once a step: the remainder is taken again only
        // for other operands.
        out[0] = last.Of(In(0), divisor, [](double a, double b) { return op::Fmod(a, b); });
    }

private:
    COpTkRemembered last;
};

COp* CreateOpMathFmod()
{
    return new COpMathFmod();
}
