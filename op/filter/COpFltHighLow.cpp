#include "filter/COpTkFltCutoffOp.h"
#include "filter/COpTkHighLow.h"
#include "filter/COpTkTwoPole.h"

// Resonant two-pole low-pass (mode 0) or high-pass (any other mode).
class COpFltHighLow : public COpTkFltCutoffOp<COpFltHighLow> {
public:
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltHighLow()
    {
        RegisterUint(mode);
        RegisterReal(history.x1);
        RegisterReal(history.x2);
        RegisterReal(history.y1);
        RegisterReal(history.y2);
        Update();
        Validate();
    }

private:
    friend COpTkFltCutoffOp<COpFltHighLow>;

    void CloneState(const COpFltHighLow& from) { coef = from.coef; }

    // A new mode alone does not get here from Proc(), which compares only cutoff and resonance: it
    // waits for one of them to change or for Update().
    void Design(double cutoff, double q) { coef.Design(cutoff, q, mode != 0); }

    void Clear() { history = COpTkTwoPole(); }

    void Run(const double* x, double* const* out, uint32_t n)
    {
        const double b0 = coef.b0, b1 = coef.b1;
        history.Run(x, out[OUT_Y], n, coef.a1, coef.a2,
                    [b0, b1](auto x0, auto x1, auto x2) { return (b1 * x1 + b0 * x0) + b0 * x2; });
    }

    // Settings: the mode, then x1, x2, y1, y2
    uint32_t mode = 0;
    COpTkTwoPole history;

    // Coefficients
    COpTkHighLow coef;
};

COp* CreateOpFltHighLow()
{
    return new COpFltHighLow();
}
