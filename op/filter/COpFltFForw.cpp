/*
 * Sums the current and past inputs with weights read from the input slots; between calls p marks
 * the ring slot to write next, which holds the oldest input.
 */
#include "filter/COpFltTaps.h"

// Finite impulse response: y[n] = sum of c_i·x[n - i], i = 0..N-1.
class COpFltFForw : public COpFltTaps {
public:
    COpFltFForw() { Validate(); }

    COp* Clone() const override { return CloneTaps(*this); }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (ClearFires())
            Reset();

        double x = In(IN_X);
        uint32_t n = Count();
        if (n == 0) {
            out[OUT_Y] = 0;
            return;
        }
        // Stored before the sum, so the first coefficient weighs the current input, even with a
        // single tap.
        ring[p] = x;

        double acc = 0;
        uint32_t k = p;
        for (uint32_t j = 0; j < n; ++j) {
            double c = In(IN_C0 + j);
            acc = c * ring[k] + acc;
            k = Older(k);
        }

        p = Newer(p);
        out[OUT_Y] = acc;
    }
};

COp* CreateOpFltFForw()
{
    return new COpFltFForw();
}
