#include "core/COp.h"

class COpDiv : public COp {
public:
    COpDiv() : COp(2, 1)
    {
        flags = 16;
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
