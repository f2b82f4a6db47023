/*
 * Adds weighted past outputs to the current input; the ring from COpFltTaps holds those outputs
 * and p marks the newest.
 */
#include "filter/COpFltTaps.h"

// All-pole recursion: y[n] = x[n] + sum of c_i·y[n - 1 - i], i = 0..N-1 (a plus sign).
class COpFltFBack : public COpFltTaps {
public:
    COpFltFBack() { Validate(); }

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
            out[OUT_Y] = x;
            return;
        }
        double acc = x;
        uint32_t k = p;
        for (uint32_t j = 0; j < n; ++j) {
            double c = In(IN_C0 + j);
            acc = c * ring[k] + acc;
            k = Older(k);
        }

        // The slot after the newest is the oldest, already read above: with n = 3 and p = 0 the
        // sum reads 0, 2, 1 and the output overwrites 1.
        p = Newer(p);
        out[OUT_Y] = acc;
        ring[p] = acc;
    }
};

COp* CreateOpFltFBack()
{
    return new COpFltFBack();
}
