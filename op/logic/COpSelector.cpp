#include "core/COp.h"
#include "logic/COpTkLogic.h"

// K positions each pick one of M sources (slots K ... inCount - 1), interpolating towards the
// next or previous source by the position's fraction; sources wrap around.
class COpSelector : public COp {
public:
    enum {
        OUT_SOURCES
    };

    COpSelector() : COp(2, 2)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        SetOptional(1);
        RegisterUint(positions);
        Update();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override { out[OUT_SOURCES] = Sources(); }

    // Without a source there is nothing to select: such a patch holds its outputs.
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || Sources() == 0 || !op::SlotsConnected(*this, 0, positions);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        const uint32_t sources = Sources();
        for (uint32_t k = 0; k < positions; ++k) {
            // A position without an output of its own is pulled but selects nothing.
            double position = In(k);
            if (k + 1 < outCount)
                out[k + 1] = Select(op::SplitPosition(position), sources);
        }

        for (uint32_t k = positions; k < inCount; ++k)
            if (Connected(k))
                Pull(k);
    }

private:
    uint32_t Sources() const { return inCount > positions ? inCount - positions : 0; }

    double Select(op::CPosition p, uint32_t sources) const
    {
        const uint32_t idx = positions + op::WrapIndex(p.whole, sources);
        double v = 0;
        if (Connected(idx))
            v = In(idx);
        if (p.frac == 0)
            return v;

        uint32_t n;
        if (p.frac > 0)
            n = idx + 1 == inCount ? positions : idx + 1;
        else
            n = idx == positions ? inCount - 1 : idx - 1;
        if (!Connected(n))
            return v;
        double neighbour = In(n);
        return v + (neighbour - v) * std::fabs(p.frac);
    }

    // Settings
    uint32_t positions = 1;  // K
};

COp* CreateOpSelector()
{
    return new COpSelector();
}
