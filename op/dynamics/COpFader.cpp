#include "core/COp.h"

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
        for (uint32_t slot : {IN_POSITION, IN_A, IN_B})
            if (Connected(slot))
                slots.push_back(slot);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpFader>; }
    // It reads its slots only: one sample after another through its planned form.
    BlockFn Block() const override { return &COp::BlockBySample; }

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
};

COp* CreateOpFader()
{
    return new COpFader();
}
