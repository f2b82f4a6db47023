/*
 * Filters one signal with a two-pole recursion whose coefficients come from COpTkHighLow. The base
 * class drives it: its Proc() applies Clear(), calls Design() when cutoff or resonance changes,
 * then runs Step().
 */
#include "filter/COpTkFltCutoffOp.h"
#include "filter/COpTkHighLow.h"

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
        RegisterReal(x1);
        RegisterReal(x2);
        RegisterReal(y1);
        RegisterReal(y2);
        Update();
        Validate();
    }

private:
    friend COpTkFltCutoffOp<COpFltHighLow>;

    void CloneState(const COpFltHighLow& from) { coef = from.coef; }

    // A new mode alone does not get here from Proc(), which compares only cutoff and resonance: it
    // waits for one of them to change or for Update().
    void Design(double cutoff, double q) { coef.Design(cutoff, q, mode != 0); }

    void Clear() { x1 = x2 = y1 = y2 = 0; }

    void Step(double x)
    {
        double y = ((coef.b1 * x1 + coef.b0 * x) + coef.b0 * x2) - coef.a1 * y1 - coef.a2 * y2;

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[OUT_Y] = y;
    }

    // Settings
    uint32_t mode = 0;
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    // Coefficients
    COpTkHighLow coef;
};

COp* CreateOpFltHighLow()
{
    return new COpFltHighLow();
}
