#include <cstdint>
#include <limits>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// Delays a trigger by a number of ticks; a trigger held above 0 keeps reloading the delay.
class COpRetrigger : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_DELAY,
        IN_COUNT
    };

    COpRetrigger() : COp(IN_COUNT, 1)
    {
        RegisterInt(countdown);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        countdown = -1;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double d = Connected(IN_DELAY) ? In(IN_DELAY) : 0.0;
        if (Connected(IN_TRIGGER) && In(IN_TRIGGER) > 0)
            countdown = op::AbsInt(op::RoundToInt(d));
        out[0] = countdown == 0 ? 1.0 : 0.0;
        // Stops at the bottom instead of wrapping round to fire again 2^32 ticks later.
        if (countdown > std::numeric_limits<int32_t>::min())
            --countdown;
    }

private:
    // Settings
    int32_t countdown = 0;
};

COp* CreateOpRetrigger()
{
    return new COpRetrigger();
}
