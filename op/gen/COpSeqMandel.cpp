#include <cmath>

#include "core/COp.h"

// Iterates z -> z^2 + c on each trigger; out 0 is |z|, or 1 with the diverged flag once |z| is
// no longer finite.
class COpSeqMandel : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_C_RE,
        IN_C_IM,
        IN_START_RE,
        IN_START_IM,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_ABS,
        OUT_IM,
        OUT_RE,
        OUT_DIVERGED,
        OUT_COUNT
    };

    COpSeqMandel() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_START_RE);
        SetOptional(IN_START_IM);
        SetOptional(IN_RESET);
        RegisterReal(re);
        RegisterReal(im);
        RegisterReal(cRe);
        RegisterReal(cIm);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Reset() override
    {
        re = Connected(IN_START_RE) ? In(IN_START_RE) : 0.0;
        im = Connected(IN_START_IM) ? In(IN_START_IM) : 0.0;
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        cRe = In(IN_C_RE);
        cIm = In(IN_C_IM);
        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double diverged = 0;
        if (In(IN_TRIGGER) > 0) {
            double nextIm = 2 * re * im + cIm;
            double nextRe = re * re - im * im + cRe;
            re = nextRe;
            im = nextIm;
            double magnitude = std::sqrt(re * re + im * im);
            if (std::isfinite(magnitude)) {
                out[OUT_ABS] = magnitude;
            } else {
                out[OUT_ABS] = 1.0;
                diverged = 1.0;
            }
            // Past divergence re and im overflow to infinity and NaN: the outputs keep the last
            // finite values, so the graph never sees them.
            if (std::isfinite(re) && std::isfinite(im)) {
                out[OUT_RE] = re;
                out[OUT_IM] = im;
            }
        }
        out[OUT_DIVERGED] = diverged;
    }

private:
    // Settings
    double re = 0;
    double im = 0;
    double cRe = 0;
    double cIm = 0;
};

COp* CreateOpSeqMandel()
{
    return new COpSeqMandel();
}
