#include "core/COpSys.h"

#include <cstdlib>
#include <ctime>

#include "core/COp.h"
#include "core/COpConst.h"
#include "core/COpGraph.h"

namespace {

// Once per process, whichever thread makes the first system operator.
void SeedRandom()
{
    static const bool seeded = (std::srand(static_cast<unsigned>(std::time(nullptr))), true);
    (void)seeded;
}

}  // namespace

class COpSys : public COp {
public:
    enum {
        IN_QUIT,
        IN_STOP,
        IN_PULL,
        IN_PULL_ENABLE,
        IN_COUNT
    };
    enum {
        OUT_RATE,
        OUT_RANDOM,
        OUT_START,
        OUT_PI,
        OUT_TWO_PI,
        OUT_SEMITONE,
        OUT_ZERO,
        OUT_COUNT
    };

    COpSys() : COp(IN_COUNT, OUT_COUNT)
    {
        SeedRandom();
        SetAllOptional();
        Validate();
    }

    COp* Clone() const override
    {
        COpSys* copy = new COpSys();
        copy->Assign(*this);
        copy->startPending = startPending;
        copy->Validate();
        return copy;
    }

    // The pulled slot is read only while the enable slot is positive; a quit before a later read
    // could end the program before it.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        if (Connected(IN_PULL) && Connected(IN_PULL_ENABLE))
            return EReads::kPulled;
        if (Connected(IN_QUIT) && (Connected(IN_STOP) || Connected(IN_PULL_ENABLE)))
            return EReads::kPulled;
        ConnectedSlots(slots, IN_QUIT, IN_PULL);
        ConnectedSlots(slots, IN_PULL_ENABLE, IN_COUNT);
        return EReads::kFirst;
    }

    void Reset() override
    {
        COp::Reset();
        out[OUT_RATE] = op::kSampleRate;
        out[OUT_RANDOM] = std::rand() % 32768;
        out[OUT_PI] = op::kPi;
        out[OUT_TWO_PI] = op::kTwoPi;
        out[OUT_SEMITONE] = op::kSemitone;
        startPending = true;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_QUIT) && In(IN_QUIT) > 0)
            gOpQuitHandler();
        if (Connected(IN_STOP) && In(IN_STOP) > 0)
            ++COpGraph::Current().stopCount;
        if (Connected(IN_PULL_ENABLE) && In(IN_PULL_ENABLE) > 0 && Connected(IN_PULL))
            Pull(IN_PULL);

        // Output 6 stays 0 on purpose: patches feed it into a mixer or a modulation slot only to
        // make this operator reachable, so that it is computed every tick.
        out[OUT_START] = startPending ? 1.0 : 0.0;
        startPending = false;
    }

private:
    bool startPending = true;
};

COp* CreateOpSys()
{
    return new COpSys();
}
