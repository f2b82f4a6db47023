/*
 * Each tick handles the reset, then changed shape inputs, then the trigger, and last takes one
 * step of the curve. The progress of the run lives in shape, while the cached inputs only tell
 * whether Setup has to run again.
 */
#include "COp.h"
#include "COpTkEnv1Bezier2.h"

// One run along a quadratic Bezier curve from a start level to an end level. The shape follows
// its inputs on every tick, so a change bends the rest of a running curve.
class COpEnv1Bzr : public COp {
public:
    enum { IN_TRIGGER, IN_DURATION, IN_START, IN_END, IN_CONTROL, IN_RESET, IN_COUNT };
    enum { OUT_VALUE, OUT_RUNNING, OUT_COUNT };

    COpEnv1Bzr() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_RESET);
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnv1Bzr* copy = new COpEnv1Bzr();
        copy->Assign(*this);
        copy->shape = shape;
        copy->duration = duration;
        copy->start = start;
        copy->end = end;
        copy->control = control;
        copy->Validate();
        return copy;
    }

    // Works from the cached values, not the inputs, so Proc stores the new ones before calling it.
    void Update() override { shape.Setup(duration, start, end, control); }

    void Reset() override
    {
        shape.Start();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Comes before the trigger, so when both are above 0 in one tick the curve still ends up
        // active.
        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double durationIn = In(IN_DURATION);
        double startIn = In(IN_START);
        double endIn = In(IN_END);
        double controlIn = In(IN_CONTROL);
        // The cache starts at 0, so inputs that are all 0 do not call Setup here; a NaN never
        // equals its cached value and calls it on every tick.
        if (durationIn != duration || startIn != start || endIn != end || controlIn != control) {
            duration = durationIn;
            start = startIn;
            end = endIn;
            control = controlIn;
            Update();
        }

        if (In(IN_TRIGGER) > 0) {
            shape.Start();
            shape.active = 1;
        }

        // Read before Next, so it tells whether the curve was active going into this step.
        out[OUT_RUNNING] = shape.active == 1 ? 1.0 : 0.0;
        out[OUT_VALUE] = shape.Next();
    }

private:
    COpTkEnv1Bezier2<double> shape;

    // Cache
    double duration = 0;
    double start = 0;
    double end = 0;
    double control = 0;
};

COp* CreateOpEnv1Bzr()
{
    return new COpEnv1Bzr();
}
