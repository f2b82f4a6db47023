#include "env/COpTkEnv2SinPow.h"
#include "env/COpTkEnvOp.h"

// Powered sine attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Sin : public COpTkEnv2Op<COpEnv2Sin, COpTkEnv2SinPow<double>, 4> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_ATTACK,
        IN_EXPONENT1,
        IN_EXPONENT2,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && OUT_COUNT == kOutputCount);

    COpEnv2Sin()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        RegisterReal(shape.e1);
        RegisterReal(shape.e2);
        RegisterReal(Cached(IN_DURATION));
        RegisterReal(Cached(IN_ATTACK));
        RegisterReal(Cached(IN_EXPONENT1));
        RegisterReal(Cached(IN_EXPONENT2));
        Validate();
    }
};

COp* CreateOpEnv2Sin()
{
    return new COpEnv2Sin();
}
