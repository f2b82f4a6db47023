#include <cmath>
#include <cstdint>

#include "core/COp.h"
#include "seq/COpTkRand.h"
#include "seq/COpTkSeq.h"

// A seeded random source: a new value in [-1, 1] on every trigger, optionally smoothed.
class COpSeqRand : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_SMOOTH,
        IN_SEED,
        IN_RESET,
        IN_COUNT
    };

    COpSeqRand() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_SMOOTH);
        SetOptional(IN_SEED);
        SetOptional(IN_RESET);
        RegisterInt(seed);
        RegisterInt(noise.state1);
        RegisterInt(noise.state2);
        RegisterUint(mode);
        Validate();
    }

    COp* Clone() const override
    {
        COpSeqRand* copy = new COpSeqRand();
        copy->Assign(*this);
        // Only the generator's two states are registered; copying the whole struct also carries
        // the filter and smoother memory.
        copy->noise = noise;
        copy->p = p;
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        // While the operator is invalid the input is not read and the stored seed is used again.
        if (!invalid && Connected(IN_SEED))
            seed = op::RoundToInt(In(IN_SEED));
        noise.Start(seed);
        COp::Reset();
    }

    // The reset, the smoothing and the trigger on every tick, but a reset reads the seed too:
    // known only where that read is a constant's or none. A reset clears the output before the
    // later reads.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        if (Connected(IN_RESET) && Varying(IN_SEED))
            return EReads::kPulled;
        VaryingSlots(slots, IN_RESET, IN_RESET + 1);
        size_t resetReads = slots.size();
        VaryingSlots(slots, IN_SMOOTH, IN_SMOOTH + 1);
        VaryingSlots(slots, IN_TRIGGER, IN_TRIGGER + 1);
        return Connected(IN_RESET) && slots.size() > resetReads ? EReads::kFirstAcyclic
                                                                : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpSeqRand>; }
    // Planned, it reads its slots and a generator of its own; a reset reads the seed, which is
    // then a constant or unconnected (else it is pulled).
    BlockFn Block() const override { return &BlockOf<COpSeqRand>; }

    // Compute() sample after sample, its slots read from the block's arrays.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const bool resets = Connected(IN_RESET);
        const bool smooths = Connected(IN_SMOOTH);
        const bool triggers = Connected(IN_TRIGGER);
        double* const values = ReadInBlock(0) ? out[0] : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (resets && in[IN_RESET][i] > 0)
                Reset();
            p = smooths ? Clamp(in[IN_SMOOTH][i]) : 0.0;
            if (triggers && in[IN_TRIGGER][i] > 0)
                this->out[0] = noise.Draw(mode, p);
            if (values)
                values[i] = this->out[0];
        }
        out[0][n - 1] = this->out[0];
    }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_RESET) && In<kPlanned>(IN_RESET) > 0)
            Reset();

        p = Connected(IN_SMOOTH) ? Clamp(In<kPlanned>(IN_SMOOTH)) : 0.0;

        if (Connected(IN_TRIGGER) && In<kPlanned>(IN_TRIGGER) > 0)
            out[0] = noise.Draw(mode, p);
    }

private:
    // Not-a-number smooths nothing.
    static double Clamp(double v)
    {
        if (std::isnan(v) || v < 0)
            return 0;
        return v > 1 ? 1 : v;
    }

    // Settings
    int32_t seed = 40692;
    uint32_t mode = 0;

    // State
    double p = 0;
    COpTkRand noise;
};

COp* CreateOpSeqRand()
{
    return new COpSeqRand();
}
