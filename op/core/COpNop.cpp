#include <algorithm>

#include "core/COp.h"

class COpNop : public COp {
public:
    COpNop() : COp(1, 1) { Validate(); }
    COp* Clone() const override { return CloneOp(*this); }
    EReads Reads(std::vector<uint32_t>& slots) const override { return ReadsInSlotOrder(slots); }
    ProcEachFn ProcEach() const override { return &ProcEachOf<COpNop>; }
    BlockFn Block() const override { return &BlockOf<COpNop>; }
    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        out[0] = In<kPlanned>(0);
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        std::copy_n(in[0], n, out[0]);
    }
};

COp* CreateOpNop()
{
    return new COpNop();
}
