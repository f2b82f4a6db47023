#include <cmath>

#include "core/COp.h"
#include "core/COpConst.h"
#include "filter/COpFlt.h"

// Two-pole low-pass, unity gain at DC, poles at radius k and angle ±w.
class COpFltLow0 : public COp {
public:
    enum {
        IN_X,
        IN_CUTOFF,
        IN_CLEAR,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltLow0() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_CLEAR);
        RegisterReal(y);
        RegisterReal(v);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltLow0* copy = new COpFltLow0();
        copy->Assign(*this);
        copy->f = f;
        copy->a = a;
        copy->k2 = k2;
        copy->Validate();
        return copy;
    }

    void Update() override { Design(f); }

    void Reset() override
    {
        COp::Reset();
        y = v = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            y = v = 0;

        double cutoff = In(IN_CUTOFF);
        if (cutoff != f) {
            f = cutoff;
            Design(f);
        }

        double x = In(IN_X);
        v = (x - y) * a + v;
        y = v + y;
        v = k2 * v;
        // Cutoffs of about 7019 to 14037 Hz (1 < w < 2) put the poles outside the unit circle:
        // once the recursion overflows it starts again from silence instead of holding
        // infinity or NaN.
        if (!std::isfinite(y))
            y = v = 0;

        out[OUT_Y] = y;
    }

private:
    // A cutoff of 0 keeps the coefficients it had; so does one whose set is not finite.
    void Design(double cutoff)
    {
        double w = std::fabs(cutoff) * op::kTwoPiOverRate;
        if (w == 0)
            return;
        double k = 1 - w / ((3 / (w + 1) + w) - 2);
        double k2New = k * k;
        double aNew = (1 + k2New) - 2 * std::cos(w) * k;
        if (!op::FltFinite(k2New, aNew))
            return;
        k2 = k2New;
        a = aNew;
    }

    // Settings
    double y = 0;
    double v = 0;

    // Remembered
    double f = 0;

    // Coefficients
    double a = 0;
    double k2 = 0;
};

COp* CreateOpFltLow0()
{
    return new COpFltLow0();
}
