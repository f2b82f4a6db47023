/*
 * Applies arc sine, arc cosine or arc tangent, with results in radians, through the inherited
 * func.
 */
#include <cmath>

#include "core/COpTkModeFunc.h"

class COpMathArcus : public COpTkModeFunc<COpMathArcus> {
public:
    static double Asin(double x) { return std::asin(x); }
    static double Acos(double x) { return std::acos(x); }
    static double Atan(double x) { return std::atan(x); }
    static constexpr Func kFuncs[] = {&Asin, &Acos, &Atan};

    void Proc() override
    {
        if (!BeginProc())
            return;
        // Read before the range test, so the source is pulled even when 1.5, say, holds the
        // output.
        double x = In(0);
        // Arc sine and cosine hold their output outside -1 ... 1; not-a-number passes.
        if (func != &Atan && (x < -1 || x > 1))
            return;
        out[0] = func(x);
    }
};

COp* CreateOpMathArcus()
{
    return new COpMathArcus();
}
