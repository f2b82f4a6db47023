#include <cmath>

#include "core/COp.h"

// A rational soft clipper: close to x for shape 1 and small x, tending to +-1 for large |x|.
class COpDistort : public COp {
public:
    enum {
        IN_X,
        IN_SHAPE,
        IN_COUNT
    };

    COpDistort() : COp(IN_COUNT, 1) { Validate(); }
    COp* Clone() const override { return CloneOp(*this); }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double k = In(IN_SHAPE);
        double x = In(IN_X);
        double ax = std::fabs(x);
        out[0] = x * (ax + k) / ((x * x + (k - 1) * ax) + 1);
    }
};

COp* CreateOpDistort()
{
    return new COpDistort();
}
