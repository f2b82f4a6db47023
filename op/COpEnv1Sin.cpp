/*
 * Proc compares the four shape inputs with their cached values and calls Setup only on a
 * difference, then lets the trigger restart the curve and advances it by one step. A reset rewinds
 * the shape but leaves the cached inputs as they are.
 */
#include "COp.h"
#include "COpTkEnv1SinPow.h"

// One run along a powered quarter sine from a start level to an end level. The shape follows
// its inputs on every tick, so a change bends the rest of a running curve.
class COpEnv1Sin : public COp {
public:
    enum { IN_TRIGGER, IN_DURATION, IN_START, IN_END, IN_EXPONENT, IN_RESET, IN_COUNT };
    enum { OUT_VALUE, OUT_RUNNING, OUT_COUNT };

    COpEnv1Sin() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_RESET);
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        RegisterReal(shape.e);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnv1Sin* copy = new COpEnv1Sin();
        copy->Assign(*this);
        // Copies the progress along with the curve, and the cache below goes with it, so the
        // clone's next tick sees a change only where an input really differs.
        copy->shape = shape;
        copy->duration = duration;
        copy->start = start;
        copy->end = end;
        copy->exponent = exponent;
        copy->Validate();
        return copy;
    }

    void Update() override { shape.Setup(duration, start, end, exponent); }

    void Reset() override
    {
        shape.Start();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double durationIn = In(IN_DURATION);
        double startIn = In(IN_START);
        double endIn = In(IN_END);
        double exponentIn = In(IN_EXPONENT);
        // If only the duration goes from 1 to 2, all four values are stored again and Setup gets 2
        // with the other three unchanged; the curve is not restarted here.
        if (durationIn != duration || startIn != start || endIn != end || exponentIn != exponent) {
            duration = durationIn;
            start = startIn;
            end = endIn;
            exponent = exponentIn;
            Update();
        }

        // A level, not an edge: a trigger held above 0 restarts the curve on every tick.
        if (In(IN_TRIGGER) > 0) {
            shape.Start();
            shape.active = 1;
        }

        out[OUT_RUNNING] = shape.active == 1 ? 1.0 : 0.0;
        out[OUT_VALUE] = shape.Next();
    }

private:
    COpTkEnv1SinPow<double> shape;

    // Cache
    double duration = 0;
    double start = 0;
    double end = 0;
    double exponent = 0;
};

COp* CreateOpEnv1Sin()
{
    return new COpEnv1Sin();
}
