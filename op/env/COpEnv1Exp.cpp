#include "env/COpTkEnv1Exp.h"
#include "env/COpTkEnvOp.h"

// One exponential run from a start level to an end level. The shape follows its inputs on every
// tick, so a change bends the rest of a running curve.
class COpEnv1Exp : public COpTkEnv1Op<COpEnv1Exp, COpTkEnv1Exp<double>, 4> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_START,
        IN_END,
        IN_CURVATURE,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_RUNNING,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && IN_RESET == kResetSlot && OUT_COUNT == kOutputCount);

    COpEnv1Exp()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.g);
        Validate();
    }
};

COp* CreateOpEnv1Exp()
{
    return new COpEnv1Exp();
}
