#include "core/COpConst.h"
#include "filter/COpFlt.h"
#include "filter/COpTkFltCutoffOp.h"

// Four-pole ladder-style low-pass with resonance.
class COpFltMoog : public COpTkFltCutoffOp<COpFltMoog> {
public:
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltMoog()
    {
        for (double& v : st.i)
            RegisterReal(v);
        for (double& v : st.o)
            RegisterReal(v);
        Update();
        Validate();
    }

private:
    friend COpTkFltCutoffOp<COpFltMoog>;

    void CloneState(const COpFltMoog& from)
    {
        F = from.F;
        fb = from.fb;
        p = from.p;
        s = from.s;
    }

    void Run(const double* x, double* const* out, uint32_t n)
    {
        CStages local = st;
        const double fbHeld = fb, pHeld = p, sHeld = s;
        double* y = out[OUT_Y];
        for (uint32_t k = 0; k < n; ++k)
            y[k] = Next(local, x[k], fbHeld, pHeld, sHeld);
        st = local;
    }

    struct CStages {
        double i[4] = {};  // the last input of each stage
        double o[4] = {};  // the stage outputs
    };

    // Each stage reads the new output of the stage before it.
    static double Next(CStages& st, double x, double fb, double p, double s)
    {
        double* i = st.i;
        double* o = st.o;
        double u = (x - fb * o[3]) * s;
        o[0] = (0.3 * i[0] + u) + p * o[0];
        i[0] = u;
        o[1] = (0.3 * i[1] + o[0]) + p * o[1];
        i[1] = o[0];
        o[2] = (0.3 * i[2] + o[1]) + p * o[2];
        i[2] = o[1];
        o[3] = (0.3 * i[3] + o[2]) + p * o[3];
        i[3] = o[2];
        return o[3];
    }

    void Clear() { st = CStages(); }

    void Design(double cutoff, double resonance)
    {
        double FNew = cutoff * 4 * op::kSamplePeriod;
        double fbNew = 4 * resonance * (1 - 0.15 * (FNew * FNew));
        double pNew = 1 - FNew;
        // Offsets the gain of the stages: at DC each one gives 1.3 / FNew, and 1.3^4 * 0.35013 is
        // about 1, so without resonance the whole filter has unity gain there. FNew = 0.5 gives p
        // = 0.5 and s of about 0.0219.
        double sNew = 0.35013 * ((FNew * FNew) * (FNew * FNew));
        if (!op::FltFinite(FNew, fbNew, pNew, sNew))
            return;
        F = FNew;
        fb = fbNew;
        p = pNew;
        s = sNew;
    }

    // Settings: i1..i4, then o1..o4
    CStages st;

    // Coefficients
    double F = 0;
    double fb = 0;
    double p = 0;
    double s = 0;
};

COp* CreateOpFltMoog()
{
    return new COpFltMoog();
}
