#include <cmath>

#include "core/COp.h"

// Adds (mode 0) or multiplies (other modes) its increment into a running value; without an
// increment it counts ticks (mode 0) or doubles. The output shows the value before this tick's
// change.
class COpAccum : public COp {
public:
    enum {
        IN_INCREMENT,
        IN_RESET,
        IN_COUNT
    };

    COpAccum() : COp(IN_COUNT, 1)
    {
        SetAllOptional();
        RegisterUint(mode);
        RegisterReal(acc);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        // Exactly 1, not "any multiply mode": mode 2 multiplies from 0 and stays there.
        acc = mode == 1 ? 1.0 : 0.0;
    }

    // The reset, then the increment, on every tick; the output changes before the first read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        VaryingSlots(slots, IN_RESET, IN_RESET + 1);
        VaryingSlots(slots, IN_INCREMENT, IN_INCREMENT + 1);
        return slots.empty() ? EReads::kFirst : EReads::kFirstAcyclic;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpAccum>; }
    BlockFn Block() const override { return &BlockOf<COpAccum>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        out[0] = acc;

        if (Connected(IN_RESET) && In<kPlanned>(IN_RESET) > 0) {
            Reset();
            out[0] = acc;
        }

        double next;
        if (Connected(IN_INCREMENT)) {
            double value = In<kPlanned>(IN_INCREMENT);
            next = mode == 0 ? value + acc : value * acc;
        } else {
            next = mode == 0 ? acc + 1 : acc + acc;
        }
        // Overflow (doubling reaches infinity after about a thousand ticks) or a NaN increment
        // would stick until the next reset: the value stays at its last finite state instead.
        if (std::isfinite(next))
            acc = next;
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* reset = Connected(IN_RESET) ? in[IN_RESET] : nullptr;
        const double* increment = Connected(IN_INCREMENT) ? in[IN_INCREMENT] : nullptr;
        double* y = out[0];
        for (uint32_t i = 0; i < n; ++i) {
            if (reset && reset[i] > 0)
                Reset();
            y[i] = acc;
            double next;
            if (increment)
                next = mode == 0 ? increment[i] + acc : increment[i] * acc;
            else
                next = mode == 0 ? acc + 1 : acc + acc;
            if (std::isfinite(next))
                acc = next;
        }
    }

private:
    // Settings
    uint32_t mode = 0;
    double acc = 0;
};

COp* CreateOpAccum()
{
    return new COpAccum();
}
