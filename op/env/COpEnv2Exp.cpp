#include "env/COpTkEnv2Exp.h"
#include "env/COpTkEnvOp.h"

// Exponential attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Exp : public COpTkEnv2Op<COpEnv2Exp, COpTkEnv2Exp<double>, 4> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_ATTACK,
        IN_CURVATURE1,
        IN_CURVATURE2,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && OUT_COUNT == kOutputCount);

    COpEnv2Exp()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.g);
        RegisterReal(Cached(IN_DURATION));
        RegisterReal(Cached(IN_ATTACK));
        RegisterReal(Cached(IN_CURVATURE1));
        RegisterReal(Cached(IN_CURVATURE2));
        Validate();
    }
};

COp* CreateOpEnv2Exp()
{
    return new COpEnv2Exp();
}
