#include "logic/COpTkKindTest.h"

// AND, OR or NOT of inputs read as booleans (true above 0).
class COpLogic : public COpTkKindTest<COpLogic, bool> {
public:
    static bool Arg(double x) { return x > 0; }

    static bool And(bool a, bool b) { return a && b; }
    static bool Or(bool a, bool b) { return a || b; }
    static bool Not(bool a, bool) { return !a; }  // b is still pulled
    static constexpr Func kFuncs[] = {&And, &Or, &Not};
};

COp* CreateOpLogic()
{
    return new COpLogic();
}
