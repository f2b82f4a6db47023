// An operator of two inputs a and b whose test is picked from a table by its `kind` setting:
// 1 where the test holds, else 0. Derived supplies kFuncs, the tests of T, and Arg(x), how an
// input is read as a T. b is pulled before a. A kind beyond the table takes the table's last
// test, as the mode-selected functions do. Both slots are required even where the patch text
// marks them optional.
#pragma once

#include <cstdint>

#include "core/COp.h"
#include "logic/COpTkLogic.h"

template <class Derived, class T>
class COpTkKindTest : public COp {
public:
    enum {
        IN_A,
        IN_B,
        IN_COUNT
    };

    using Func = bool (*)(T, T);

    COpTkKindTest() : COp(IN_COUNT, 1)
    {
        RegisterUint(kind);
        func = Select(kind);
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
    void Update() override { func = Select(kind); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_COUNT);
    }

    // b, then a, on every tick; the output changes after.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, IN_B, IN_B + 1);
        ConnectedSlots(slots, IN_A, IN_A + 1);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<Derived>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        T b = Derived::Arg(In<kPlanned>(IN_B));
        T a = Derived::Arg(In<kPlanned>(IN_A));
        out[0] = func(a, b) ? 1.0 : 0.0;
    }

protected:
    static Func Select(uint32_t kind)
    {
        constexpr uint32_t count = sizeof Derived::kFuncs / sizeof Derived::kFuncs[0];
        return Derived::kFuncs[kind < count ? kind : count - 1];
    }

    // Settings
    uint32_t kind = 0;

    Func func;
};
