#include "core/COp.h"

class COpAdd : public COp {
public:
    COpAdd() : COp(2, 1)
    {
        flags = 16;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    EReads Reads(std::vector<uint32_t>& slots) const override { return ReadsInSlotOrder(slots); }
    ProcEachFn ProcEach() const override { return &ProcEachOf<COpAdd>; }
    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        double a = In<kPlanned>(0);
        out[0] = a + In<kPlanned>(1);
    }
};

COp* CreateOpAdd()
{
    return new COpAdd();
}
