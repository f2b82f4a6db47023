/*
 * Keeps two numbers, the stored one and its predecessor, and shifts a new one in on each tick
 * whose trigger is above 0. Both are registered as settings, and Update() copies them to the
 * outputs.
 */
#include "core/COp.h"
#include "logic/COpTkLogic.h"

// A latch: a trigger stores the value input (or 1) and moves the old stored value to output 1.
class COpSto : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_VALUE,
        IN_CLEAR,
        IN_COUNT
    };
    enum {
        OUT_STORED,
        OUT_PREVIOUS,
        OUT_COUNT
    };

    COpSto() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_VALUE);
        SetOptional(IN_CLEAR);
        RegisterReal(stored);
        RegisterReal(previous);
        Update();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_VALUE);
    }
    void Update() override
    {
        out[OUT_STORED] = stored;
        out[OUT_PREVIOUS] = previous;
    }
    void Reset() override
    {
        COp::Reset();
        stored = 0;
        previous = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // The clear comes first, so a trigger on the same tick still stores its value, and
        // previous becomes 0.
        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            Reset();

        double value = Connected(IN_VALUE) ? In(IN_VALUE) : 1.0;

        // The level counts, not an edge: with 5 stored and 7 at the input, two triggered ticks
        // leave 7 in both.
        if (In(IN_TRIGGER) > 0) {
            previous = stored;
            stored = value;
            Update();
        }
    }

private:
    // Settings
    double stored = 0;
    double previous = 0;
};

COp* CreateOpSto()
{
    return new COpSto();
}
