/*
 * Filters one sample per Proc with a single state value, redesigning the coefficient only when the
 * d input differs from the remembered one.
 */
#include "core/COp.h"
#include "filter/COpFlt.h"

// First-order all-pass: y[n] = -a·x[n] + x[n-1] + a·y[n-1], a = (1 - d)/(1 + d).
class COpFltAllpass1 : public COp {
public:
    enum {
        IN_X,
        IN_D,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltAllpass1() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterReal(z);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltAllpass1* copy = new COpFltAllpass1();
        copy->Assign(*this);
        copy->d = d;
        // Copied rather than derived from d, because after a rejected design a still belongs to an
        // earlier d.
        copy->a = a;
        copy->Validate();
        return copy;
    }

    void Update() override { Design(d); }

    // Clears the signal history only; d and a stay, so the filter keeps its tuning.
    void Reset() override
    {
        COp::Reset();
        z = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_X);
        double param = In(IN_D);
        if (param != d) {
            d = param;
            Design(d);
        }

        // z holds x[n-1] + a·y[n-1], so y must be taken before z is overwritten. With d = 1, a is
        // 0 and the output is the input one sample late.
        double y = z - a * x;
        z = x + a * y;
        out[OUT_Y] = y;
    }

private:
    // d = -1 divides by zero; that a is dropped and the previous one kept.
    void Design(double param)
    {
        double aNew = (1 - param) / (1 + param);
        if (op::FltFinite(aNew))
            a = aNew;
    }

    // Settings
    double z = 0;

    // Remembered
    double d = 0;

    // Coefficients
    double a = 1;
};

COp* CreateOpFltAllpass1()
{
    return new COpFltAllpass1();
}
