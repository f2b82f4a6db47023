#include "env/COpTkEnv1SinPow.h"
#include "env/COpTkEnvOp.h"

// One run along a powered quarter sine from a start level to an end level. The shape follows
// its inputs on every tick, so a change bends the rest of a running curve.
class COpEnv1Sin : public COpTkEnv1Op<COpEnv1Sin, COpTkEnv1SinPow<double>, 4> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_START,
        IN_END,
        IN_EXPONENT,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_RUNNING,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && IN_RESET == kResetSlot && OUT_COUNT == kOutputCount);

    COpEnv1Sin()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        RegisterReal(shape.e);
        Validate();
    }
};

COp* CreateOpEnv1Sin()
{
    return new COpEnv1Sin();
}
