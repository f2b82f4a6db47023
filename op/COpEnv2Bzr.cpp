/*
 * Between triggers Proc only advances the shape; on a trigger it first latches the four shape
 * inputs, calls Setup if one changed, then restarts. The latched values therefore describe the
 * curve now running, which may differ from what the inputs currently say.
 */
#include "COp.h"
#include "COpTkEnv2Bzr.h"

// Bezier attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Bzr : public COp {
public:
    enum { IN_TRIGGER, IN_DURATION, IN_ATTACK, IN_CONTROL1, IN_CONTROL2, IN_COUNT };
    enum { OUT_VALUE, OUT_COUNT };

    COpEnv2Bzr() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        // The latched inputs are registered with the shape's progress because they cannot be read
        // back from the inputs while a curve runs.
        RegisterReal(duration);
        RegisterReal(attack);
        RegisterReal(control1);
        RegisterReal(control2);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnv2Bzr* copy = new COpEnv2Bzr();
        copy->Assign(*this);
        copy->shape = shape;
        copy->duration = duration;
        copy->attack = attack;
        copy->control1 = control1;
        copy->control2 = control2;
        copy->Validate();
        return copy;
    }

    void Update() override { shape.Setup(duration, attack, control1, control2); }

    void Reset() override
    {
        shape.Start();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Read on every tick, though the values are used only when the trigger is above 0.
        double durationIn = In(IN_DURATION);
        double attackIn = In(IN_ATTACK);
        double control1In = In(IN_CONTROL1);
        double control2In = In(IN_CONTROL2);

        if (In(IN_TRIGGER) > 0) {
            // If the duration input moves from 1 to 2 during a curve, duration stays 1 until the
            // next trigger, which stores 2 and calls Setup before Start.
            if (durationIn != duration || attackIn != attack ||
                control1In != control1 || control2In != control2) {
                duration = durationIn;
                attack = attackIn;
                control1 = control1In;
                control2 = control2In;
                Update();
            }
            shape.Start();
            shape.active = 1;
        }

        // Also runs in the trigger tick, so the restarted curve gives its first step without a
        // tick of delay.
        out[OUT_VALUE] = shape.Next();
    }

private:
    COpTkEnv2Bzr<double> shape;

    // Cache
    double duration = 0;
    double attack = 0;
    double control1 = 0;
    double control2 = 0;
};

COp* CreateOpEnv2Bzr()
{
    return new COpEnv2Bzr();
}
