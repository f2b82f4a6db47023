/*
 * Folds all input slots into one number and reports the slot count on a second output, which
 * Update() writes and Proc() leaves alone.
 */
#include "core/COp.h"
#include "logic/COpTkLogic.h"

// The sum (mode 0) or the product (any other mode) of every slot.
class COpCombiner : public COp {
public:
    enum {
        OUT_COUNT_IN,
        OUT_RESULT,
        OUT_COUNT
    };

    COpCombiner() : COp(1, OUT_COUNT)
    {
        flags = FLAG_VARIN;
        RegisterUint(mode);
        Update();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override { out[OUT_COUNT_IN] = inCount; }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, inCount);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double acc;
        if (mode == 0) {
            acc = 0;
            for (uint32_t k = 0; k < inCount; ++k)
                acc = In(k) + acc;
        } else {
            // The product has to start from 1, as 0 would wipe out finite slots: 2, 3 and 4 give
            // 24. Every slot is still pulled after one has read 0.
            acc = 1;
            for (uint32_t k = 0; k < inCount; ++k)
                acc = In(k) * acc;
        }
        out[OUT_RESULT] = acc;
    }

private:
    // Settings
    uint32_t mode = 0;
};

COp* CreateOpCombiner()
{
    return new COpCombiner();
}
