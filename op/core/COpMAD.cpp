#include "core/COp.h"

class COpMAD : public COp {
public:
    COpMAD() : COp(3, 1)
    {
        flags = 0;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    EReads Reads(std::vector<uint32_t>& slots) const override { return ReadsInSlotOrder(slots); }
    ProcEachFn ProcEach() const override { return &ProcEachOf<COpMAD>; }
    BlockFn Block() const override { return &BlockOf<COpMAD>; }
    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        double a = In<kPlanned>(0);
        double b = In<kPlanned>(1);
        out[0] = a * b + In<kPlanned>(2);
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[0][i] = in[0][i] * in[1][i] + in[2][i];
    }
};

COp* CreateOpMAD()
{
    return new COpMAD();
}
