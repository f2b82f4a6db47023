/*
 * Turns stepped target and duration inputs into a smooth control signal and flags the tick on
 * which each glide begins. Proc compares both inputs with the remembered pair; a difference sets
 * up and restarts the selected curve, and then one sample is taken from it. The three curves are
 * held side by side, but Proc advances only the one that current selects. Update copies shape into
 * current, so changing shape alone does not switch curves.
 */
#include "core/COp.h"
#include "env/COpTkEnv.h"
#include "env/COpTkEnv1Lin.h"
#include "env/COpTkEnv1Sin.h"
#include "env/COpTkEnv1SinPow.h"

// Glides to each new target along a straight line, a half cosine or a powered quarter sine.
// A glide always starts from the previous target, not from the value reached so far.
class COpEnvGlider : public COp {
public:
    enum {
        IN_DURATION,
        IN_TARGET,
        IN_EXPONENT,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_GLIDE_START,
        OUT_COUNT
    };
    enum : uint32_t {
        SHAPE_LINEAR,
        SHAPE_SINE,
        SHAPE_SINE_POWER
    };

    COpEnvGlider() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_EXPONENT);
        RegisterUint(shape);
        RegisterUint(linear.counter);
        RegisterUint(linear.active);
        RegisterUint(sine.counter);
        RegisterUint(sine.active);
        RegisterUint(sinePower.counter);
        RegisterUint(sinePower.active);
        RegisterReal(linear.value);
        RegisterReal(sine.value);
        RegisterReal(sine.t);
        RegisterReal(sinePower.value);
        RegisterReal(sinePower.t);
        RegisterReal(sinePower.e);
        RegisterReal(duration);
        RegisterReal(previousTarget);
        RegisterReal(target);
        RegisterReal(exponent);
        Validate();
    }

    COp* Clone() const override
    {
        COpEnvGlider* copy = new COpEnvGlider();
        copy->Assign(*this);
        copy->current = current;
        // The curves are copied whole because their lengths, end levels and step sizes are not
        // among the registered fields; the copy can then continue in the middle of a glide.
        copy->linear = linear;
        copy->sine = sine;
        copy->sinePower = sinePower;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        // Any other value keeps the shape chosen before.
        if (shape <= SHAPE_SINE_POWER)
            current = shape;
        linear.Setup(duration, previousTarget, target);
        sine.Setup(duration, previousTarget, target);
    }

    void Reset() override
    {
        // With duration and target back at 0, the next nonzero input starts a glide again, from 0
        // and not from the old target.
        exponent = 0;
        target = 0;
        previousTarget = 0;
        duration = 0;
        linear.Start();
        sine.Start();
        sinePower.Start();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double durationIn = In(IN_DURATION);
        double targetIn = In(IN_TARGET);
        // Without a connection the curve is a squared sine: halfway, at t = π/4, it has covered
        // 0.7071² = 0.5 of the distance.
        double exponentIn = Connected(IN_EXPONENT) ? In(IN_EXPONENT) : 2.0;

        bool started = false;
        // A changed exponent alone starts nothing; it waits for the next glide. A changed duration
        // alone does start one, from target to the same target, so the output goes flat at that
        // level.
        if (durationIn != duration || targetIn != target) {
            duration = durationIn;
            previousTarget = target;
            target = targetIn;
            exponent = exponentIn;
            // Setup has to precede Start, which loads the first value from the startLevel that
            // Setup stores.
            SetupCurrent();
            Current().Start();
            Current().active = 1;
            started = true;
        }

        out[OUT_GLIDE_START] = started ? 1.0 : 0.0;
        out[OUT_VALUE] = Current().Next();
    }

private:
    COpTkEnv<double>& Current()
    {
        switch (current) {
        case SHAPE_SINE: return sine;
        case SHAPE_SINE_POWER: return sinePower;
        default: return linear;
        }
    }

    // Setup takes different arguments per shape and is not virtual, hence a second switch, whose
    // cases must match those in Current().
    void SetupCurrent()
    {
        switch (current) {
        case SHAPE_SINE: sine.Setup(duration, previousTarget, target); break;
        case SHAPE_SINE_POWER: sinePower.Setup(duration, previousTarget, target, exponent); break;
        default: linear.Setup(duration, previousTarget, target); break;
        }
    }

    // Settings
    uint32_t shape = SHAPE_LINEAR;
    double duration = 0;  // as last seen
    double previousTarget = 0;
    double target = 0;
    double exponent = 0;

    // Shapes
    uint32_t current = SHAPE_LINEAR;
    COpTkEnv1Lin<double> linear;
    COpTkEnv1Sin<double> sine;
    COpTkEnv1SinPow<double> sinePower;
};

COp* CreateOpEnvGlider()
{
    return new COpEnvGlider();
}
