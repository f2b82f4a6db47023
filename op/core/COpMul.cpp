#include "core/COp.h"
#include "core/COpTkLanes.h"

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
    BlockFn Block() const override { return &BlockOf<COpMul>; }
    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        double a = In<kPlanned>(0);
        out[0] = a * In<kPlanned>(1);
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* a = in[0];
        const double* b = in[1];
        double* y = out[0];
        op::Elementwise(n, [a, b, y](uint32_t i, auto lanes) {
            using L = decltype(lanes);
            op::StoreLanes(y + i, op::LoadLanes<L>(a + i) * op::LoadLanes<L>(b + i));
        });
    }
};

COp* CreateOpMul()
{
    return new COpMul();
}
