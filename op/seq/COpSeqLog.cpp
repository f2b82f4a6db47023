#include <cmath>
#include <cstdint>

#include "core/COp.h"

// The logistic map x <- (1 - x)·r·x, one iteration per trigger, with a flag for divergence.
class COpSeqLog : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_RATE,
        IN_START,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_X,
        OUT_DIVERGED,
        OUT_COUNT
    };

    COpSeqLog() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_START);
        SetOptional(IN_RESET);
        RegisterReal(rate);
        RegisterReal(x);
        RegisterReal(x0);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        x = x0;
    }

    // The rate, the start, the reset and the trigger on every tick; a reset clears the outputs
    // before the trigger is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        VaryingSlots(slots, IN_RATE, IN_RATE + 1);
        VaryingSlots(slots, IN_START, IN_START + 1);
        VaryingSlots(slots, IN_RESET, IN_RESET + 1);
        VaryingSlots(slots, IN_TRIGGER, IN_TRIGGER + 1);
        return Connected(IN_RESET) && Varying(IN_TRIGGER) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpSeqLog>; }
    // The map's value is its own state: its slots and settings are all it reads.
    BlockFn Block() const override { return &BlockOf<COpSeqLog>; }

    // Compute() sample after sample, its slots read from the block's arrays. Only the outputs
    // that something reads get every sample; the others get the block's last.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* const rates = Connected(IN_RATE) ? in[IN_RATE] : nullptr;
        const double* const starts = Connected(IN_START) ? in[IN_START] : nullptr;
        const double* const resets = Connected(IN_RESET) ? in[IN_RESET] : nullptr;
        const double* const triggers = Connected(IN_TRIGGER) ? in[IN_TRIGGER] : nullptr;
        double* const xs = ReadInBlock(OUT_X) ? out[OUT_X] : nullptr;
        double* const diverged = ReadInBlock(OUT_DIVERGED) ? out[OUT_DIVERGED] : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            rate = rates ? rates[i] : 0.0;
            x0 = starts ? starts[i] : 0.1;
            if (resets && resets[i] > 0)
                Reset();
            if (triggers && triggers[i] > 0)
                Iterate();
            else
                this->out[OUT_DIVERGED] = 0;
            if (xs)
                xs[i] = this->out[OUT_X];
            if (diverged)
                diverged[i] = this->out[OUT_DIVERGED];
        }
        out[OUT_X][n - 1] = this->out[OUT_X];
        out[OUT_DIVERGED][n - 1] = this->out[OUT_DIVERGED];
    }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        rate = Connected(IN_RATE) ? In<kPlanned>(IN_RATE) : 0.0;
        x0 = Connected(IN_START) ? In<kPlanned>(IN_START) : 0.1;

        if (Connected(IN_RESET) && In<kPlanned>(IN_RESET) > 0)
            Reset();

        if (Connected(IN_TRIGGER) && In<kPlanned>(IN_TRIGGER) > 0)
            Iterate();
        else
            out[OUT_DIVERGED] = 0;
    }

private:
    void Iterate()
    {
        x = ((1 - x) * rate) * x;
        // x itself keeps the runaway value; only the outputs stay finite.
        if (!std::isfinite(x)) {
            out[OUT_X] = 1.0;
            out[OUT_DIVERGED] = 1.0;
        } else {
            out[OUT_X] = x;
            out[OUT_DIVERGED] = 0;
        }
    }

    // Settings
    double rate = 0;
    double x = 0;
    double x0 = 0;
};

COp* CreateOpSeqLog()
{
    return new COpSeqLog();
}
