#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Writes successive samples to successive destinations (outputs 3 ... M + 2), wrapping.
class COpDemux : public COp {
public:
    enum {
        IN_SIGNAL,
        IN_CLEAR,
        IN_COUNT
    };
    enum {
        OUT_DESTINATIONS,
        OUT_INDEX,
        OUT_WRAP,
        OUT_FIRST
    };

    COpDemux() : COp(IN_COUNT, OUT_FIRST + 1)
    {
        flags = FLAG_VAROUT;
        SetOptional(IN_CLEAR);
        RegisterUint(position);
        Update();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override
    {
        out[OUT_DESTINATIONS] = outCount > OUT_FIRST ? outCount - OUT_FIRST : 0;
    }

    // Without a destination there is nowhere to write: such a patch holds its outputs.
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || outCount <= OUT_FIRST || !op::SlotsConnected(*this, 0, IN_CLEAR);
    }

    // Clears output 0 as well: the count shows again only after the next Update().
    void Reset() override
    {
        COp::Reset();
        position = OUT_FIRST;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            Reset();
        // Only a position loaded from the text and never reset can be out of range.
        if (position < OUT_FIRST || position >= outCount)
            position = OUT_FIRST;

        out[OUT_INDEX] = position - OUT_FIRST;

        out[position] = In(IN_SIGNAL);
        ++position;

        if (position >= outCount) {
            position = OUT_FIRST;
            out[OUT_WRAP] = 1.0;
        } else {
            out[OUT_WRAP] = 0.0;
        }
    }

private:
    // Settings
    uint32_t position = OUT_FIRST;  // the output written next
};

COp* CreateOpDemux()
{
    return new COpDemux();
}
