#include "core/COp.h"

class COpNop : public COp {
public:
    COpNop() : COp(1, 1) { Validate(); }
    COp* Clone() const override { return CloneOp(*this); }
    EReads Reads(std::vector<uint32_t>& slots) const override { return ReadsInSlotOrder(slots); }
    ProcEachFn ProcEach() const override { return &ProcEachOf<COpNop>; }
    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        out[0] = In<kPlanned>(0);
    }
};

COp* CreateOpNop()
{
    return new COpNop();
}
