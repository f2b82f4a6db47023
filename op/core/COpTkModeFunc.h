// An operator of one input whose function is picked from a table by its `mode` setting.
// A mode beyond the table takes the table's last function.
#pragma once

#include <cstdint>

#include "core/COp.h"

template <class Derived>
class COpTkModeFunc : public COp {
public:
    using Func = double (*)(double);

    COpTkModeFunc() : COp(1, 1)
    {
        RegisterUint(mode);
        func = Select(mode);
        Validate();
    }
    COp* Clone() const override
    {
        Derived* copy = new Derived();
        copy->Assign(*this);
        copy->func = func;
        copy->Validate();
        return copy;
    }
    void Update() override { func = Select(mode); }

protected:
    static Func Select(uint32_t mode)
    {
        constexpr uint32_t count = sizeof Derived::kFuncs / sizeof Derived::kFuncs[0];
        return Derived::kFuncs[mode < count ? mode : count - 1];
    }

    // Settings
    uint32_t mode = 0;

    Func func;
};
