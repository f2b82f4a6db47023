#include "env/COpTkEnv1Bezier2.h"
#include "env/COpTkEnvOp.h"

// One run along a quadratic Bezier curve from a start level to an end level. The shape follows
// its inputs on every tick, so a change bends the rest of a running curve.
class COpEnv1Bzr : public COpTkEnv1Op<COpEnv1Bzr, COpTkEnv1Bezier2<double>, 4> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_START,
        IN_END,
        IN_CONTROL,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_RUNNING,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && IN_RESET == kResetSlot && OUT_COUNT == kOutputCount);

    COpEnv1Bzr()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(shape.t);
        Validate();
    }
};

COp* CreateOpEnv1Bzr()
{
    return new COpEnv1Bzr();
}
