#include <cmath>

#include "core/COp.h"
#include "core/COpConst.h"
#include "filter/COpFlt.h"

// Second-order all-pass from pole radius r and pole angle w (radians per second).
class COpFltAllpass2 : public COp {
public:
    enum {
        IN_X,
        IN_W,
        IN_R,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltAllpass2() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterReal(x1);
        RegisterReal(x2);
        RegisterReal(y1);
        RegisterReal(y2);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltAllpass2* copy = new COpFltAllpass2();
        copy->Assign(*this);
        copy->r = r;
        copy->w = w;
        copy->r2 = r2;
        copy->a1 = a1;
        copy->Validate();
        return copy;
    }

    void Update() override { Design(r, w); }

    void Reset() override
    {
        COp::Reset();
        x1 = x2 = y1 = y2 = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_X);
        double angle = In(IN_W);
        double radius = In(IN_R);
        if (radius != r || angle != w) {
            r = radius;
            w = angle;
            Design(r, w);
        }

        double y = ((r2 * x - (a1 * y1 + r2 * y2)) + a1 * x1) + x2;

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[OUT_Y] = y;
    }

private:
    // r2 depends on r alone, so designing both whenever either input changed gives the same
    // values as designing r2 on a radius change only.
    void Design(double radius, double angle)
    {
        double r2New = radius * radius;
        double a1New = -2 * radius * std::cos(angle / op::kSampleRate);
        if (!op::FltFinite(r2New, a1New))
            return;
        r2 = r2New;
        a1 = a1New;
    }

    // Settings
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    // Remembered
    double r = 0;
    double w = 0;

    // Coefficients
    double r2 = 0;
    double a1 = 0;
};

COp* CreateOpFltAllpass2()
{
    return new COpFltAllpass2();
}
