#include "core/COp.h"

class COpMul : public COp {
public:
    COpMul() : COp(2, 1)
    {
        flags = 16;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    EReads Reads(std::vector<uint32_t>& slots) const override { return ReadsInSlotOrder(slots); }
    ProcEachFn ProcEach() const override { return &ProcEachOf<COpMul>; }
    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        double a = In<kPlanned>(0);
        out[0] = a * In<kPlanned>(1);
    }
};

COp* CreateOpMul()
{
    return new COpMul();
}
