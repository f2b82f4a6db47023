#include "env/COpTkEnv2Bzr.h"
#include "env/COpTkEnvOp.h"

// Bezier attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Bzr : public COpTkEnv2Op<COpEnv2Bzr, COpTkEnv2Bzr<double>, 4> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_ATTACK,
        IN_CONTROL1,
        IN_CONTROL2,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && OUT_COUNT == kOutputCount);

    COpEnv2Bzr()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        RegisterReal(Cached(IN_DURATION));
        RegisterReal(Cached(IN_ATTACK));
        RegisterReal(Cached(IN_CONTROL1));
        RegisterReal(Cached(IN_CONTROL2));
        Validate();
    }
};

COp* CreateOpEnv2Bzr()
{
    return new COpEnv2Bzr();
}
