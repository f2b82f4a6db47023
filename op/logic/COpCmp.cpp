#include "logic/COpTkKindTest.h"

// 1 when a comparison of a with b holds, else 0. Every comparison with NaN is false but "not
// equal".
class COpCmp : public COpTkKindTest<COpCmp, double> {
public:
    static double Arg(double x) { return x; }

    static bool Greater(double a, double b) { return a > b; }
    static bool GreaterEqual(double a, double b) { return a >= b; }
    static bool Less(double a, double b) { return a < b; }
    static bool LessEqual(double a, double b) { return a <= b; }
    static bool Equal(double a, double b) { return a == b; }
    static bool NotEqual(double a, double b) { return a != b; }
    static constexpr Func kFuncs[] = {&Greater,   &GreaterEqual, &Less,
                                      &LessEqual, &Equal,        &NotEqual};
};

COp* CreateOpCmp()
{
    return new COpCmp();
}
