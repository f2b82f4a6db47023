#include "core/COp.h"
#include "core/COpTkLanes.h"

// A linear crossfade: position -1 gives a, +1 gives b.
class COpFader : public COp {
public:
    enum {
        IN_A,
        IN_B,
        IN_POSITION,
        IN_COUNT
    };

    COpFader() : COp(IN_COUNT, 1)
    {
        flags = 16;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        // Proc takes its inputs in this same order, position first.
        for (uint32_t slot : {IN_POSITION, IN_A, IN_B})
            if (Connected(slot))
                slots.push_back(slot);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpFader>; }
    BlockFn Block() const override { return &BlockOf<COpFader>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        // A NaN position stays NaN.
        double p = In<kPlanned>(IN_POSITION);
        if (p > 1)
            p = 1;
        if (p < -1)
            p = -1;

        double a = In<kPlanned>(IN_A);
        double b = In<kPlanned>(IN_B);
        out[0] = (b - a) * ((p + 1.0) * 0.5) + a;
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* position = in[IN_POSITION];
        const double* a = in[IN_A];
        const double* b = in[IN_B];
        double* y = out[0];
        op::Elementwise(n, [position, a, b, y](uint32_t i, auto lanes) {
            using L = decltype(lanes);
            L p = op::LoadLanes<L>(position + i);
            p = p > 1.0 ? 1.0 : p;
            p = p < -1.0 ? -1.0 : p;
            const L from = op::LoadLanes<L>(a + i);
            op::StoreLanes(y + i, (op::LoadLanes<L>(b + i) - from) * ((p + 1.0) * 0.5) + from);
        });
    }
};

COp* CreateOpFader()
{
    return new COpFader();
}
