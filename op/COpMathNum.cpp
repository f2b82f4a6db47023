/*
 * Applies one of four one-input functions, abs, round, ceil or floor, to input 0 on each tick,
 * through the func pointer of the mode-selected base.
 */
#include <cmath>
#include <cstdint>

#include "COpTkModeFunc.h"

class COpMathNum : public COpTkModeFunc<COpMathNum> {
public:
    static double Abs(double x) { return std::fabs(x); }
    // Half away from zero through a 64-bit integer: -0.5 truncates to 0.
    static double Round(double x)
    {
        // The cast drops the fraction: 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives
        // -3.
        return static_cast<double>(x > 0 ? static_cast<int64_t>(x + 0.5)
                                         : static_cast<int64_t>(x - 0.5));
    }
    static double Ceil(double x) { return std::ceil(x); }
    static double Floor(double x) { return std::floor(x); }
    static constexpr Func kFuncs[] = {&Abs, &Round, &Ceil, &Floor};

    void Proc() override
    {
        if (!BeginProc())
            return;
        out[0] = func(In(0));
    }
};

COp* CreateOpMathNum()
{
    return new COpMathNum();
}
