#include "env/COpTkEnv2Lin.h"
#include "env/COpTkEnvOp.h"

// Straight attack from 0 to 1 and decay back to 0.
// The shape inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step.
class COpEnv2Lin : public COpTkEnv2Op<COpEnv2Lin, COpTkEnv2Lin<double>, 2> {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_ATTACK,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_COUNT
    };
    static_assert(IN_COUNT == kInputCount && OUT_COUNT == kOutputCount);

    COpEnv2Lin()
    {
        RegisterUint(shape.counter);
        RegisterUint(shape.active);
        RegisterReal(shape.value);
        RegisterReal(Cached(IN_DURATION));
        RegisterReal(Cached(IN_ATTACK));
        Validate();
    }
};

COp* CreateOpEnv2Lin()
{
    return new COpEnv2Lin();
}
