#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Pans one signal across M destinations (outputs 2 ... M + 1) by a position whose fraction
// splits it between two neighbours; destinations wrap around.
class COpRouter : public COp {
public:
    enum {
        IN_POSITION,
        IN_SIGNAL,
        IN_COUNT
    };
    enum {
        OUT_DESTINATIONS,
        OUT_CHANGED,
        OUT_FIRST
    };

    COpRouter() : COp(IN_COUNT, OUT_FIRST + 1)
    {
        flags = FLAG_VAROUT;
        RegisterInt(lastIndex);
        Update();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override { out[OUT_DESTINATIONS] = Destinations(); }

    // Without a destination there is nowhere to route: such a patch holds its outputs.
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || Destinations() == 0 || !op::SlotsConnected(*this, 0, IN_COUNT);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_SIGNAL);
        op::CPosition p = op::SplitPosition(In(IN_POSITION));
        const uint32_t first = OUT_FIRST;
        const uint32_t idx = first + op::WrapIndex(p.whole, Destinations());

        for (uint32_t k = first; k < outCount; ++k)
            out[k] = 0;

        // With one destination the neighbour is idx itself and its share is written last.
        if (p.frac == 0) {
            out[idx] = x;
        } else if (p.frac > 0) {
            out[idx] = x * (1 - p.frac);
            out[idx + 1 == outCount ? first : idx + 1] = x * p.frac;
        } else {
            out[idx] = x * (1 + p.frac);
            out[idx == first ? outCount - 1 : idx - 1] = x * -p.frac;
        }

        out[OUT_CHANGED] = static_cast<int64_t>(idx) != lastIndex ? 1.0 : 0.0;
        lastIndex = static_cast<int32_t>(idx);
    }

private:
    uint32_t Destinations() const { return outCount > OUT_FIRST ? outCount - OUT_FIRST : 0; }

    // Settings
    int32_t lastIndex = 0;  // output index of the last destination
};

COp* CreateOpRouter()
{
    return new COpRouter();
}
