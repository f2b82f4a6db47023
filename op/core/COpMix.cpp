#include <algorithm>
#include <utility>
#include <vector>

#include "core/COp.h"
#include "core/COpTkLanes.h"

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
    void Update() override
    {
        out[OUT_PAIRS] = inCount / 2;
        // Room for what the planned form derives, so that a tick never allocates.
        pairs.reserve(inCount / 2 + 1);
        factors.reserve(inCount);
        if ((mode == 0) != answeredSum)
            Replan();
    }

    // Both modes read every connected slot in order, but where a pair's first slot is
    // unconnected and its second is not: the sum skips that second slot, the product reads it.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        answeredSum = mode == 0;
        for (uint32_t k = 0; k < inCount; ++k)
            if (Connected(k) && !(answeredSum && k % 2 == 1 && !Connected(k - 1)))
                slots.push_back(k);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpMix>; }
    BlockFn Block() const override { return &BlockOf<COpMix>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        out[OUT_MIX] = kPlanned ? PlannedMix() : PulledMix();
    }

    // The planned sums sample by sample, each in its slot order, over the block's arrays.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        std::fill_n(out[OUT_PAIRS], n, this->out[OUT_PAIRS]);
        double* mix = out[OUT_MIX];
        if (mode == 0) {
            std::fill_n(mix, n, 0.0);
            for (uint32_t k = 0; k < inCount; k += 2) {
                if (!Connected(k))
                    continue;
                const double* a = in[k];
                if (k + 1 < inCount && Connected(k + 1)) {
                    const double* b = in[k + 1];
                    op::Elementwise(n, [mix, a, b](uint32_t i, auto lanes) {
                        using L = decltype(lanes);
                        op::StoreLanes(mix + i,
                                       op::LoadLanes<L>(mix + i) +
                                           op::LoadLanes<L>(a + i) * op::LoadLanes<L>(b + i));
                    });
                } else {
                    op::Elementwise(n, [mix, a](uint32_t i, auto lanes) {
                        using L = decltype(lanes);
                        op::StoreLanes(mix + i,
                                       op::LoadLanes<L>(mix + i) + op::LoadLanes<L>(a + i));
                    });
                }
            }
        } else {
            std::fill_n(mix, n, 1.0);
            for (uint32_t k = 0; k < inCount; ++k) {
                if (!Connected(k))
                    continue;
                const double* a = in[k];
                op::Elementwise(n, [mix, a](uint32_t i, auto lanes) {
                    using L = decltype(lanes);
                    op::StoreLanes(mix + i, op::LoadLanes<L>(mix + i) * op::LoadLanes<L>(a + i));
                });
            }
        }
    }

private:
    double PulledMix() const
    {
        double mix;
        if (mode == 0) {
            // An odd last slot is a pair whose second slot is unconnected.
            mix = 0;
            for (uint32_t k = 0; k < inCount; k += 2) {
                if (!Connected(k))
                    continue;
                double a = In(k);
                if (k + 1 < inCount && Connected(k + 1))
                    mix += a * In(k + 1);
                else
                    mix += a;
            }
        } else {
            mix = 1;
            for (uint32_t k = 0; k < inCount; ++k)
                if (Connected(k))
                    mix *= In(k);
        }
        return mix;
    }

    // The same sums over the read pointers, kept while the slots are: every source has been
    // computed, so reading a slot is a load.
    double PlannedMix()
    {
        if (operandsVersion != slotsVersion) {
            operandsVersion = slotsVersion;
            pairs.clear();
            factors.clear();
            for (uint32_t k = 0; k < inCount; ++k) {
                if (!Connected(k))
                    continue;
                factors.push_back(in[k].value);
                if (k % 2 == 0)
                    pairs.push_back({in[k].value, k + 1 < inCount && Connected(k + 1)
                                                      ? in[k + 1].value
                                                      : nullptr});
            }
        }
        double mix;
        if (mode == 0) {
            mix = 0;
            for (const auto& [a, b] : pairs) {
                if (b)
                    mix += *a * *b;
                else
                    mix += *a;
            }
        } else {
            mix = 1;
            for (const double* factor : factors)
                mix *= *factor;
        }
        return mix;
    }

    // Settings
    uint32_t mode = 0;

    // Whether the last Reads() answer was the sum's; the plan follows that answer.
    mutable bool answeredSum = true;

    // Derived from the slots (see PlannedMix)
    uint32_t operandsVersion = UINT32_MAX;
    std::vector<std::pair<const double*, const double*>> pairs;  // second null: unconnected
    std::vector<const double*> factors;
};

COp* CreateOpMix()
{
    return new COpMix();
}
