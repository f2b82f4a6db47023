#include "env/COpTkEnv1Lin.h"
#include "env/COpTkEnvOp.h"

// One straight run from a start level to an end level. The shape follows its inputs on every
// tick, so a change bends the rest of a running curve.
class COpEnv1Lin : public COpTkEnv1Op<COpEnv1Lin, COpTkEnv1Lin<double>, 3> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_START,
        IN_END,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_RUNNING,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && IN_RESET == kResetSlot && OUT_COUNT == kOutputCount);

    COpEnv1Lin()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(Cached(IN_DURATION));
        RegisterReal(Cached(IN_START));
        RegisterReal(Cached(IN_END));
        Validate();
    }
};

COp* CreateOpEnv1Lin()
{
    return new COpEnv1Lin();
}
