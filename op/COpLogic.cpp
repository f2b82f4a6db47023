#include "COp.h"
#include "COpTkLogic.h"

// AND, OR or NOT of inputs read as booleans (true above 0).
class COpLogic : public COp {
public:
    enum { IN_A, IN_B, IN_COUNT };

    COpLogic() : COp(IN_COUNT, 1)
    {
        RegisterUint(kind);
        func = Select(kind);
        Validate();
    }
    COp* Clone() const override
    {
        COpLogic* copy = new COpLogic();
        copy->Assign(*this);
        copy->func = func;
        copy->Validate();
        return copy;
    }
    void Update() override { func = Select(kind); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_COUNT);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        bool b = In(IN_B) > 0;
        bool a = In(IN_A) > 0;
        out[0] = func(a, b) ? 1.0 : 0.0;
    }

private:
    using Func = bool (*)(bool, bool);

    static bool And(bool a, bool b) { return a && b; }
    static bool Or(bool a, bool b) { return a || b; }
    static bool Not(bool a, bool) { return !a; }  // b is still pulled

    // A kind beyond the table takes its last operation, as the mode-selected functions do.
    static Func Select(uint32_t kind)
    {
        static constexpr Func kFuncs[] = {&And, &Or, &Not};
        constexpr uint32_t count = sizeof kFuncs / sizeof kFuncs[0];
        return kFuncs[kind < count ? kind : count - 1];
    }

    // Settings
    uint32_t kind = 0;

    Func func;
};

COp* CreateOpLogic()
{
    return new COpLogic();
}
