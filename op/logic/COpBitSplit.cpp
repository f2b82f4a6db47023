#include <cmath>

#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Single bits of |Round(value)|: output k - 1 shows the bit that slot k names (31 at most).
class COpBitSplit : public COp {
public:
    COpBitSplit() : COp(2, 1)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, inCount);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Beyond 32 bits only the low 32 are kept; NaN has no bit set.
        const uint32_t v = op::TruncBits(op::RoundMagnitude(In(0)));

        // A bit slot without an output of its own is pulled and dropped; a NaN bit number
        // names no bit.
        for (uint32_t k = 1; k < inCount; ++k) {
            double bit = op::RoundMagnitude(In(k));
            if (k - 1 >= outCount)
                continue;
            if (std::isnan(bit))
                out[k - 1] = 0.0;
            else
                out[k - 1] = (v >> (bit >= 32 ? 31u : static_cast<uint32_t>(bit))) & 1 ? 1.0 : 0.0;
        }
    }
};

COp* CreateOpBitSplit()
{
    return new COpBitSplit();
}
