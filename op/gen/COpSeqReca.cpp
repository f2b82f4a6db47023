#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// Recaman's sequence: step back by the step number when that lands above 0 on a new term,
// else forward. The table holds the terms since the last restart; a full table restarts it.
class COpSeqReca : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_SIZE,
        IN_START_TERM,
        IN_START_STEP,
        IN_RESET,
        IN_COUNT
    };

    // The table is sized by a signal and searched for every term; beyond this many terms a size
    // is limited, so a replay after a size change stays a few million comparisons.
    static constexpr uint32_t kMaxTerms = 4096;

    COpSeqReca() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_START_TERM);
        SetOptional(IN_START_STEP);
        SetOptional(IN_RESET);
        RegisterUint(count);
        terms.reserve(kMaxTerms);
        Validate();
    }
    COp* Clone() const override
    {
        COpSeqReca* copy = new COpSeqReca();
        copy->Assign(*this);
        copy->terms = terms;
        copy->capacity = capacity;
        copy->current = current, copy->startTerm = startTerm;
        copy->step = step, copy->startStep = startStep;
        copy->sizeInput = sizeInput;
        copy->Validate();
        return copy;
    }

    void Update() override { ReadStart(); }

    void Reset() override
    {
        COp::Reset();
        Restart();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double size = In(IN_SIZE);
        if (size != sizeInput) {
            sizeInput = size;
            uint32_t held = static_cast<uint32_t>(terms.size());
            ReadStart();
            Restart();
            capacity =
                std::clamp(static_cast<uint32_t>(op::AbsInt(op::RoundToInt(size))), 1u, kMaxTerms);
            for (uint32_t k = 0; k < held; ++k)
                NextTerm();
        }

        if (In(IN_TRIGGER) > 0) {
            ReadStart();
            out[0] = NextTerm();
        }
    }

private:
    void ReadStart()
    {
        startTerm = Connected(IN_START_TERM) ? op::RoundToInt(In(IN_START_TERM)) : 0;
        startStep = Connected(IN_START_STEP) ? op::RoundToInt(In(IN_START_STEP)) : 0;
    }

    void Restart()
    {
        terms.clear();
        current = startTerm;
        step = startStep;
        count = 0;
    }

    int32_t NextTerm()
    {
        if (terms.size() >= capacity)
            Restart();
        // 64-bit arithmetic: a start term near the 32-bit limits must not overflow.
        ++step;
        int64_t candidate = int64_t(current) - step;
        if (current > step && std::find(terms.begin(), terms.end(), candidate) == terms.end())
            current = candidate;
        else
            current = current + step;
        current = static_cast<int32_t>(current);
        terms.push_back(current);
        count = static_cast<uint32_t>(terms.size());
        return static_cast<int32_t>(current);
    }

    // Settings
    uint32_t count = 0;

    // Inputs
    double sizeInput = 0;

    std::vector<int64_t> terms;
    uint32_t capacity = 1;
    int64_t current = 0, startTerm = 0;
    int64_t step = 0, startStep = 0;
};

COp* CreateOpSeqReca()
{
    return new COpSeqReca();
}
