/*
 * A trigger copies changed shape inputs into the latched members, has Setup rebuild the shape from
 * them, and restarts the curve; other ticks just take the next step. Update, Clone and Proc all
 * rely on the latched members matching what the shape was last set up with.
 */
#include "COp.h"
#include "COpTkEnv2SinPow.h"

// Powered sine attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Sin : public COp {
public:
    enum { IN_TRIGGER, IN_DURATION, IN_ATTACK, IN_EXPONENT1, IN_EXPONENT2, IN_COUNT };
    enum { OUT_VALUE, OUT_COUNT };

    COpEnv2Sin() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        RegisterReal(shape.e1);
        RegisterReal(shape.e2);
        // Registered because the running curve depends on the values latched at its trigger, and
        // the inputs may have moved on since.
        RegisterReal(duration);
        RegisterReal(attack);
        RegisterReal(exponent1);
        RegisterReal(exponent2);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnv2Sin* copy = new COpEnv2Sin();
        copy->Assign(*this);
        copy->shape = shape;
        copy->duration = duration;
        copy->attack = attack;
        copy->exponent1 = exponent1;
        copy->exponent2 = exponent2;
        copy->Validate();
        return copy;
    }

    // Proc must store the inputs before this call, or the shape would be set up with the previous
    // trigger's values.
    void Update() override { shape.Setup(duration, attack, exponent1, exponent2); }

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
        double exponent1In = In(IN_EXPONENT1);
        double exponent2In = In(IN_EXPONENT2);

        if (In(IN_TRIGGER) > 0) {
            // With exponents latched at 1 and 2, an input change to 1 and 3 does nothing until a
            // trigger; then all four values are stored and Setup runs once.
            if (durationIn != duration || attackIn != attack ||
                exponent1In != exponent1 || exponent2In != exponent2) {
                duration = durationIn;
                attack = attackIn;
                exponent1 = exponent1In;
                exponent2 = exponent2In;
                Update();
            }
            // Follows Setup, so the restart begins on the new shape.
            shape.Start();
            shape.active = 1;
        }

        out[OUT_VALUE] = shape.Next();
    }

private:
    COpTkEnv2SinPow<double> shape;

    // Cache
    double duration = 0;
    double attack = 0;
    double exponent1 = 0;
    double exponent2 = 0;
};

COp* CreateOpEnv2Sin()
{
    return new COpEnv2Sin();
}
