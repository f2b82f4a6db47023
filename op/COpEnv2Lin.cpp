/*
 * Duration and attack are latched at a trigger and handed to the shape, which Proc then advances
 * by one step per tick. Changes to either input between triggers wait in the inputs and do not
 * reach the running curve.
 */
#include "COp.h"
#include "COpTkEnv2Lin.h"

// Straight attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Lin : public COp {
public:
    enum { IN_TRIGGER, IN_DURATION, IN_ATTACK, IN_COUNT };
    enum { OUT_VALUE, OUT_COUNT };

    COpEnv2Lin() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(duration);
        RegisterReal(attack);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnv2Lin* copy = new COpEnv2Lin();
        copy->Assign(*this);
        copy->shape = shape;
        copy->duration = duration;
        copy->attack = attack;
        copy->Validate();
        return copy;
    }

    void Update() override { shape.Setup(duration, attack); }

    // Rewinds the shape but leaves the latched duration and attack, so a later trigger with the
    // same values needs no Setup.
    void Reset() override
    {
        shape.Start();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double durationIn = In(IN_DURATION);
        double attackIn = In(IN_ATTACK);

        // Tested on its level: while it stays above 0 the curve restarts on every tick and does
        // not get past its first step.
        if (In(IN_TRIGGER) > 0) {
            if (durationIn != duration || attackIn != attack) {
                duration = durationIn;
                attack = attackIn;
                Update();
            }
            shape.Start();
            shape.active = 1;
        }

        out[OUT_VALUE] = shape.Next();
    }

private:
    COpTkEnv2Lin<double> shape;

    // Cache
    double duration = 0;
    double attack = 0;
};

COp* CreateOpEnv2Lin()
{
    return new COpEnv2Lin();
}
