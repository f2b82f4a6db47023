#include <algorithm>
#include <cmath>

#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

namespace {

// The stage count comes from a signal; more stages than this are held here, so a tick's work
// stays bounded and the stages live inside the object.
constexpr uint32_t kMaxStages = 256;

}  // namespace

// A chain of first-order all-pass stages with feedback around it and a wet mix.
class COpPhaser : public COp {
public:
    enum {
        IN_X,
        IN_MIX,
        IN_FEEDBACK,
        IN_STAGES,
        IN_COEF,
        IN_MOD,
        IN_RANGE,
        IN_CLEAR,
        IN_COUNT
    };

    COpPhaser() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_CLEAR);
        Validate();
    }

    COp* Clone() const override
    {
        COpPhaser* copy = new COpPhaser();
        copy->Assign(*this);
        std::copy_n(stages, kMaxStages, copy->stages);
        copy->stageCount = stageCount;
        copy->stageInput = stageInput;
        copy->zm = zm;
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        ClearStates();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Added stages start from rest; dropped ones are forgotten.
        double count = In(IN_STAGES);
        if (count != stageInput) {
            uint32_t n = std::min(op::RoundLength(count), kMaxStages);
            for (uint32_t j = stageCount; j < n; ++j)
                stages[j] = Stage();
            stageCount = n;
            stageInput = count;
        }

        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            ClearStates();

        double x = In(IN_X);
        double dm = std::fabs(In(IN_COEF)) * 0.001;
        double u = In(IN_MOD);
        double f = In(IN_FEEDBACK);
        double h = In(IN_RANGE);

        double d = dm + (u * dm) * (h * 0.5 - 0.5);
        if (d < 0)
            d = 0;

        // Feedback of 1 or more in magnitude would only run away: it is left out.
        double v = x;
        if (std::fabs(f) < 1)
            v = f * zm + x;

        // An infinite d would give inf / inf; its limit is -1.
        double a = std::isinf(d) ? -1.0 : (1 - d) / (1 + d);

        for (uint32_t j = 0; j < stageCount; ++j) {
            double t = stages[j].z - a * v;
            stages[j].z = v + a * t;
            v = t;
        }

        zm = v;
        double m = In(IN_MIX);
        out[0] = (v - x) * m + x;
    }

private:
    struct Stage {
        double z = 0;
        double spare = 0;  // copied, never used
    };

    void ClearStates()
    {
        zm = 0;
        for (Stage& stage : stages)
            stage.z = 0;
    }

    // Remembered
    double stageInput = 0;

    // History
    Stage stages[kMaxStages];
    uint32_t stageCount = 0;
    double zm = 0;
};

COp* CreateOpPhaser()
{
    return new COpPhaser();
}
