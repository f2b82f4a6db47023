#include "core/COpTkLanes.h"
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

    void Design(double cutoff, double q) { coef.Design(cutoff, q, mode != 0); }

    void Clear() { x1 = x2 = y1 = y2 = 0; }

    // y = ((b1 x1 + b0 x) + b0 x2) - a1 y1 - a2 y2: the feed-forward sums over the array first,
    // then the feedback sample after sample.
    void Run(const double* x, double* const* out, uint32_t n)
    {
        const double b0 = coef.b0, b1 = coef.b1;
        double* y = out[OUT_Y];
        y[0] = (b1 * x1 + b0 * x[0]) + b0 * x2;
        if (n > 1)
            y[1] = (b1 * x[0] + b0 * x[1]) + b0 * x1;
        if (n > 2)
            op::Elementwise(n - 2, [x, y, b0, b1](uint32_t i, auto lanes) {
                using L = decltype(lanes);
                L ff = (b1 * op::LoadLanes<L>(x + i + 1) + b0 * op::LoadLanes<L>(x + i + 2)) +
                       b0 * op::LoadLanes<L>(x + i);
                op::StoreLanes(y + i + 2, ff);
            });

        const double a1 = coef.a1, a2 = coef.a2;
        double p1 = y1, p2 = y2;
        for (uint32_t i = 0; i < n; ++i) {
            double v = y[i] - a1 * p1 - a2 * p2;
            p2 = p1;
            p1 = v;
            y[i] = v;
        }
        y1 = p1;
        y2 = p2;
        x2 = n > 1 ? x[n - 2] : x1;
        x1 = x[n - 1];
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
