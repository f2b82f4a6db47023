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
    void ProcEach(COp* const* ops, size_t n) override { ProcEachOf<COpAdd>(ops, n); }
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
