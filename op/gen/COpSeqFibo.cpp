/*
 * Holds a pair of terms that Reset() loads from the inputs and Proc() advances on a trigger, with
 * a reset handled first so that both can act in one tick.
 */
#include <cstdint>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// Steps (a, b) -> (b, a + b) on each trigger and outputs a: 1, 1, 2, 3, 5, ... by default.
class COpSeqFibo : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_FIRST,
        IN_SECOND,
        IN_RESET,
        IN_COUNT
    };

    COpSeqFibo() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_FIRST);
        SetOptional(IN_SECOND);
        SetOptional(IN_RESET);
        RegisterInt(a);
        RegisterInt(b);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        COp::Reset();
        // The inputs are not read while the operator is invalid, so the pair stays as it is.
        if (invalid)
            return;
        a = Connected(IN_FIRST) ? op::RoundToInt(In(IN_FIRST)) : 0;
        b = Connected(IN_SECOND) ? op::RoundToInt(In(IN_SECOND)) : 1;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();
        if (Connected(IN_TRIGGER) && In(IN_TRIGGER) > 0) {
            // 32-bit wrap-around, done unsigned to stay defined.
            int32_t next =
                static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
            // The output is the new a, so the first term itself is not played: a start of 3 and 4
            // gives 4, 7, 11.
            a = b;
            b = next;
            out[0] = a;
        }
    }

private:
    // Settings
    int32_t a = 0;
    int32_t b = 1;
};

COp* CreateOpSeqFibo()
{
    return new COpSeqFibo();
}
