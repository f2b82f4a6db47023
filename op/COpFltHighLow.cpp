/*
 * Proc runs a second-order recursion over the last two inputs and outputs. Coefficients are
 * designed again only when cutoff or Q differs from the remembered pair, and the history is kept
 * across such a change.
 */
#include "COp.h"
#include "COpTkHighLow.h"

// Resonant two-pole low-pass (mode 0) or high-pass (any other mode).
class COpFltHighLow : public COp {
public:
    enum { IN_X, IN_CUTOFF, IN_Q, IN_CLEAR, IN_COUNT };
    enum { OUT_Y, OUT_COUNT };

    COpFltHighLow() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_CLEAR);
        RegisterUint(mode);
        RegisterReal(x1);
        RegisterReal(x2);
        RegisterReal(y1);
        RegisterReal(y2);
        // Designs from the initial zeros, since Proc would see no change if the first inputs were
        // 0 as well.
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltHighLow* copy = new COpFltHighLow();
        copy->Assign(*this);
        copy->f = f;
        copy->q = q;
        copy->coef = coef;
        copy->Validate();
        return copy;
    }

    // Has to run after a change of mode, which Proc does not watch.
    void Update() override { coef.Design(f, q, mode != 0); }

    void Reset() override
    {
        COp::Reset();
        x1 = x2 = y1 = y2 = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Drops the history but not the coefficients; this tick's output is then just b0 * x.
        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            x1 = x2 = y1 = y2 = 0;

        double cutoff = In(IN_CUTOFF);
        double resonance = In(IN_Q);
        if (cutoff != f || resonance != q) {
            f = cutoff;
            q = resonance;
            coef.Design(f, q, mode != 0);
        }

        double x = In(IN_X);
        // b0 weights both the newest and the oldest input.
        double y = ((coef.b1 * x1 + coef.b0 * x) + coef.b0 * x2) - coef.a1 * y1 - coef.a2 * y2;

        // The older slots move first; otherwise x2 would receive the current x.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[OUT_Y] = y;
    }

private:
    // Settings
    uint32_t mode = 0;
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    // Remembered
    double f = 0;
    double q = 0;

    // Coefficients
    COpTkHighLow coef;
};

COp* CreateOpFltHighLow()
{
    return new COpFltHighLow();
}
