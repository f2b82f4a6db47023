#include <cmath>
#include <cstdint>

#include "core/COpTkModeFunc.h"

class COpMathNum : public COpTkModeFunc<COpMathNum> {
public:
    static double Abs(double x) { return std::fabs(x); }
    // Half away from zero through a 64-bit integer: -0.5 truncates to 0. A value the integer
    // cannot hold (not a number, or 2^63 and beyond, where every double is whole) passes as it
    // is instead of an undefined conversion.
    static double Round(double x)
    {
        double shifted = x > 0 ? x + 0.5 : x - 0.5;
        if (!(shifted >= -9223372036854775808.0 && shifted < 9223372036854775808.0))
            return x;
        return static_cast<double>(static_cast<int64_t>(shifted));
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
