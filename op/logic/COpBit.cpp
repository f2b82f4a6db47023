#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Bit operations on 32-bit integers taken from doubles, optionally on a scaled grid: a and b
// are multiplied by the scale before and the result divided by it after.
class COpBit : public COp {
public:
    enum {
        IN_A,
        IN_B,
        IN_SCALE,
        IN_OPERATION,
        IN_COUNT
    };
    static constexpr uint32_t kOperations = 6;

    COpBit() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_SCALE);
        SetOptional(IN_OPERATION);
        RegisterUint(operation);
        func = Select(operation);
        Validate();
    }
    COp* Clone() const override
    {
        COpBit* copy = new COpBit();
        copy->Assign(*this);
        copy->func = func;
        copy->scale = scale;
        copy->inverse = inverse;
        copy->Validate();
        return copy;
    }
    void Update() override { func = Select(operation); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, IN_SCALE);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double a = In(IN_A);
        double b = In(IN_B);

        const bool scaled = Connected(IN_SCALE);
        if (scaled) {
            double s = In(IN_SCALE);
            if (s != scale) {
                scale = s;
                inverse = s == 0 ? 1 : 1 / s;
            }
            a = a * scale;
            b = b * scale;
        }

        // A selector that is not finite leaves the operation as it is.
        if (Connected(IN_OPERATION)) {
            double k = op::Fmod(op::RoundMagnitude(In(IN_OPERATION)), kOperations);
            if (!std::isnan(k)) {
                operation = static_cast<uint32_t>(k);
                func = Select(operation);
            }
        }

        double result = static_cast<double>(func(op::TruncBits(a), op::TruncBits(b)));
        if (scaled)
            result = result * inverse;
        // A tiny or NaN scale can make the division overflow: keep the last result then.
        if (std::isfinite(result))
            out[0] = result;
    }

private:
    using Func = int32_t (*)(uint32_t, uint32_t);

    // Work on the unsigned patterns so that no shift is undefined; the count is b mod 32 as a
    // pattern, so -1 shifts by 31.
    static int32_t And(uint32_t a, uint32_t b) { return static_cast<int32_t>(a & b); }
    static int32_t Or(uint32_t a, uint32_t b) { return static_cast<int32_t>(a | b); }
    static int32_t Xor(uint32_t a, uint32_t b) { return static_cast<int32_t>(a ^ b); }
    static int32_t Not(uint32_t a, uint32_t) { return static_cast<int32_t>(~a); }
    static int32_t Left(uint32_t a, uint32_t b) { return static_cast<int32_t>(a << (b & 31)); }
    static int32_t Right(uint32_t a, uint32_t b)
    {
        return static_cast<int32_t>(a) >> (b & 31);  // arithmetic
    }

    // A setting beyond the table is reduced like the operation input.
    static Func Select(uint32_t operation)
    {
        static constexpr Func kFuncs[kOperations] = {&And, &Or, &Xor, &Not, &Left, &Right};
        return kFuncs[operation % kOperations];
    }

    // Settings
    uint32_t operation = 0;

    // Scale: 1 and its inverse 1 agree with the rule, so the first scale read recomputes.
    double scale = 1;
    double inverse = 1;

    Func func;
};

COp* CreateOpBit()
{
    return new COpBit();
}
