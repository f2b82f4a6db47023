/*
 * The trigger gates everything but the final step: without it the inputs are read and dropped, and
 * the shape goes on with the settings of the last trigger. With it, changed settings go through
 * Setup, then the curve is rewound and made active. Next supplies the output in either case.
 */
#include "COp.h"
#include "COpTkEnv2Exp.h"

// Exponential attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Exp : public COp {
public:
    enum { IN_TRIGGER, IN_DURATION, IN_ATTACK, IN_CURVATURE1, IN_CURVATURE2, IN_COUNT };
    enum { OUT_VALUE, OUT_COUNT };

    COpEnv2Exp() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.g);
        RegisterReal(duration);
        RegisterReal(attack);
        RegisterReal(curvature1);
        RegisterReal(curvature2);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnv2Exp* copy = new COpEnv2Exp();
        copy->Assign(*this);
        // The shape and the latched inputs are copied together; if they disagreed, the comparison
        // at the next trigger could skip a Setup that the shape needs.
        copy->shape = shape;
        copy->duration = duration;
        copy->attack = attack;
        copy->curvature1 = curvature1;
        copy->curvature2 = curvature2;
        copy->Validate();
        return copy;
    }

    // Passes the latched values, so calling this between triggers does not let newer inputs into a
    // running curve.
    void Update() override { shape.Setup(duration, attack, curvature1, curvature2); }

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
        double curvature1In = In(IN_CURVATURE1);
        double curvature2In = In(IN_CURVATURE2);

        if (In(IN_TRIGGER) > 0) {
            // Retriggering with the same four values skips Setup and only restarts; changing one
            // curvature from 2 to 3 stores all four and sets the shape up again.
            if (durationIn != duration || attackIn != attack ||
                curvature1In != curvature1 || curvature2In != curvature2) {
                duration = durationIn;
                attack = attackIn;
                curvature1 = curvature1In;
                curvature2 = curvature2In;
                Update();
            }
            shape.Start();
            // Set after Start, so the curve is active whatever state the rewind left.
            shape.active = 1;
        }

        out[OUT_VALUE] = shape.Next();
    }

private:
    COpTkEnv2Exp<double> shape;

    // Cache
    double duration = 0;
    double attack = 0;
    double curvature1 = 0;
    double curvature2 = 0;
};

COp* CreateOpEnv2Exp()
{
    return new COpEnv2Exp();
}
