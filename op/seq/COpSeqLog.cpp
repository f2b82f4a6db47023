#include <cmath>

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
    // The map's value is its own state: one sample after another through its planned form.
    BlockFn Block() const override { return &COp::BlockBySample; }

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

        if (Connected(IN_TRIGGER) && In<kPlanned>(IN_TRIGGER) > 0) {
            x = ((1 - x) * rate) * x;
            // x itself keeps the runaway value; only the outputs stay finite.
            if (!std::isfinite(x)) {
                out[OUT_X] = 1.0;
                out[OUT_DIVERGED] = 1.0;
            } else {
                out[OUT_X] = x;
                out[OUT_DIVERGED] = 0;
            }
        } else {
            out[OUT_DIVERGED] = 0;
        }
    }

private:
    // Settings
    double rate = 0;
    double x = 0;
    double x0 = 0;
};

COp* CreateOpSeqLog()
{
    return new COpSeqLog();
}
