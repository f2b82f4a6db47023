#include "core/COp.h"

// Sums products of slot pairs (mode 0), or multiplies every connected slot (any other mode).
class COpMix : public COp {
public:
    enum {
        OUT_PAIRS,
        OUT_MIX,
        OUT_COUNT
    };

    COpMix() : COp(2, OUT_COUNT)
    {
        flags = FLAG_VARIN;
        SetAllOptional();
        RegisterUint(mode);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override { out[OUT_PAIRS] = inCount / 2; }

    // Both modes read every connected slot in order, unless a pair's first slot is unconnected
    // and its second is not: the sum skips that second slot, the product reads it.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        for (uint32_t k = 0; k + 1 < inCount; k += 2)
            if (!Connected(k) && Connected(k + 1))
                return EReads::kPulled;
        return ReadsInSlotOrder(slots);
    }

    void ProcEach(COp* const* ops, size_t n) override { ProcEachOf<COpMix>(ops, n); }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        double mix;
        if (mode == 0) {
            // An odd last slot is a pair whose second slot is unconnected.
            mix = 0;
            for (uint32_t k = 0; k < inCount; k += 2) {
                if (!Connected(k))
                    continue;
                double a = In<kPlanned>(k);
                if (k + 1 < inCount && Connected(k + 1))
                    mix += a * In<kPlanned>(k + 1);
                else
                    mix += a;
            }
        } else {
            mix = 1;
            for (uint32_t k = 0; k < inCount; ++k)
                if (Connected(k))
                    mix *= In<kPlanned>(k);
        }
        out[OUT_MIX] = mix;
    }

private:
    // Settings
    uint32_t mode = 0;
};

COp* CreateOpMix()
{
    return new COpMix();
}
