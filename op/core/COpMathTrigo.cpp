/*
 * Applies sine, cosine or tangent to its input, taken in radians, once per tick; the inherited
 * func points at the one in use.
 */
#include <cmath>

#include "core/COpTkModeFunc.h"

class COpMathTrigo : public COpTkModeFunc<COpMathTrigo> {
public:
    static double Sin(double x) { return std::sin(x); }
    static double Cos(double x) { return std::cos(x); }
    static double Tan(double x) { return std::tan(x); }
    static constexpr Func kFuncs[] = {&Sin, &Cos, &Tan};

    void Proc() override
    {
        if (!BeginProc())
            return;
        out[0] = func(In(0));
    }
};

COp* CreateOpMathTrigo()
{
    return new COpMathTrigo();
}
