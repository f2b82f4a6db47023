/*
 * Turns two inputs into 1.0 or 0.0 through a function pointer looked up from kind. The lookup
 * happens in the constructor and in Update, so Proc calls the remembered pointer without reading
 * kind, and a new kind takes effect only once Update has run. Validate marks the operator invalid
 * unless both inputs are connected.
 */
#include "COp.h"
#include "COpTkLogic.h"

// 1 when a comparison of a with b holds, else 0. Every comparison with NaN is false but "not
// equal".
class COpCmp : public COp {
public:
    enum { IN_A, IN_B, IN_COUNT };

    COpCmp() : COp(IN_COUNT, 1)
    {
        RegisterUint(kind);
        compare = Select(kind);
        Validate();
    }
    COp* Clone() const override
    {
        COpCmp* copy = new COpCmp();
        copy->Assign(*this);
        // The pointer is not registered as kind is, so it is copied by hand to keep it in step
        // with the source's choice.
        copy->compare = compare;
        copy->Validate();
        return copy;
    }
    void Update() override { compare = Select(kind); }
    void Validate() override
    {
        COp::Validate();
        // Only adds a reason to be invalid: a verdict from the base stays.
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_COUNT);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double b = In(IN_B);
        double a = In(IN_A);
        out[0] = compare(a, b) ? 1.0 : 0.0;
    }

private:
    using Compare = bool (*)(double, double);

    static bool Greater(double a, double b) { return a > b; }
    static bool GreaterEqual(double a, double b) { return a >= b; }
    static bool Less(double a, double b) { return a < b; }
    static bool LessEqual(double a, double b) { return a <= b; }
    static bool Equal(double a, double b) { return a == b; }
    static bool NotEqual(double a, double b) { return a != b; }

    // A kind beyond the table takes its last comparison, as the mode-selected functions do.
    static Compare Select(uint32_t kind)
    {
        static constexpr Compare kCompares[] = {&Greater, &GreaterEqual, &Less,
                                                &LessEqual, &Equal, &NotEqual};
        constexpr uint32_t count = sizeof kCompares / sizeof kCompares[0];
        // Kind 2 gives Less; 6 or more gives index 5, NotEqual.
        return kCompares[kind < count ? kind : count - 1];
    }

    // Settings
    uint32_t kind = 0;

    Compare compare;
};

COp* CreateOpCmp()
{
    return new COpCmp();
}
