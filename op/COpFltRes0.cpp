#include <cmath>

#include "COp.h"
#include "COpConst.h"
#include "COpFlt.h"

// Two cascaded one-pole stages with resonance feedback; low-, band- and high-pass outputs.
class COpFltRes0 : public COp {
public:
    enum { IN_X, IN_CUTOFF, IN_Q, IN_CLEAR, IN_COUNT };
    enum { OUT_LOW, OUT_BAND, OUT_HIGH, OUT_COUNT };

    COpFltRes0() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_CLEAR);
        RegisterReal(p0);
        RegisterReal(p1);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltRes0* copy = new COpFltRes0();
        copy->Assign(*this);
        copy->f = f;
        copy->q = q;
        copy->g = g;
        copy->fb = fb;
        copy->Validate();
        return copy;
    }

    void Update() override { Design(f, q); }

    void Reset() override
    {
        COp::Reset();
        p0 = p1 = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            p0 = p1 = 0;

        double cutoff = In(IN_CUTOFF);
        double amount = In(IN_Q);
        if (cutoff != f || amount != q) {
            f = cutoff;
            q = amount;
            Design(f, q);
        }

        // Band- and high-pass come from the stage values before this sample's update.
        double x = In(IN_X);
        double hp = x - p0;
        double bp = p0 - p1;
        p0 = g * (fb * bp + hp) + p0;
        p1 = g * (p0 - p1) + p1;

        out[OUT_LOW] = p1;
        out[OUT_BAND] = bp;
        out[OUT_HIGH] = hp;
    }

private:
    // No absolute value of the cutoff: a negative one gives a negative g. At g = 1 the feedback
    // divides by zero; that set is dropped.
    void Design(double cutoff, double amount)
    {
        double gNew = 2 * std::sin(op::kPi * cutoff * op::kSamplePeriod);
        double fbNew = amount + amount / (1 - gNew);
        if (!op::FltFinite(gNew, fbNew))
            return;
        g = gNew;
        fb = fbNew;
    }

    // Settings
    double p0 = 0;
    double p1 = 0;

    // Remembered
    double f = 0;
    double q = 0;

    // Coefficients
    double g = 0;
    double fb = 0;
};

COp* CreateOpFltRes0()
{
    return new COpFltRes0();
}
