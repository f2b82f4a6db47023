#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COp.h"

// Quantises towards zero to a multiple of |q|; a step of 0 passes the signal.
class COpReducer : public COp {
public:
    enum {
        IN_X,
        IN_STEP,
        IN_COUNT
    };

    COpReducer() : COp(IN_COUNT, 1)
    {
        flags = 16;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_X);
        double q = In(IN_STEP);
        out[0] = q == 0 ? x : x - op::Fmod(x, q);
    }
};

COp* CreateOpReducer()
{
    return new COpReducer();
}
