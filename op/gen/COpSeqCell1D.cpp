#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/COp.h"
#include "seq/COpTkRand.h"
#include "seq/COpTkSeq.h"

// A one-dimensional cellular automaton with k states, radius r and a random rule; its cells
// are played one per trigger, row after row.
class COpSeqCell1D : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_WIDTH,
        IN_STATES,
        IN_RADIUS,
        IN_SEED,
        IN_RESET,
        IN_COUNT
    };

    // Sizes come from signals. The rule table has k^(2r+1) entries: a radius whose table would
    // pass kMaxRules is lowered until it fits, and k is limited so that radius 1 always fits.
    static constexpr uint32_t kMaxWidth = 65536;
    static constexpr uint64_t kMaxRules = 1u << 20;
    static constexpr uint32_t kMaxStates = 101;  // 101^3 <= 2^20
    static constexpr uint32_t kMaxRadius = 31;  // bounds the work of a row with one state

    COpSeqCell1D() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_SEED);
        SetOptional(IN_RESET);
        RegisterInt(seed);
        RegisterInt(rand.state1);
        RegisterInt(rand.state2);
        Validate();
    }
    COp* Clone() const override
    {
        COpSeqCell1D* copy = new COpSeqCell1D();
        copy->Assign(*this);
        copy->rand = rand;
        copy->width = width, copy->states = states, copy->radius = radius;
        copy->rule = rule, copy->cells = cells, copy->next = next;
        copy->position = position;
        copy->widthInput = widthInput, copy->statesInput = statesInput;
        copy->radiusInput = radiusInput;
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        if (!invalid && Connected(IN_SEED))
            seed = op::RoundToInt(In(IN_SEED));
        FirstRow();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double w = In(IN_WIDTH);
        double k = In(IN_STATES);
        double r = In(IN_RADIUS);
        // Exact comparison; NaN never equals its cache, but NaN inputs count as 0 below.
        if (w != widthInput || k != statesInput || r != radiusInput) {
            widthInput = w, statesInput = k, radiusInput = r;
            SetUp();
        }

        if (In(IN_TRIGGER) > 0) {
            if (position >= width) {
                position = 0;
                NextRow();
            }
            out[0] = cells[position];
            ++position;
        }
    }

private:
    static uint32_t AbsRound(double v)
    {
        return static_cast<uint32_t>(op::AbsInt(op::RoundToInt(v)));
    }

    void SetUp()
    {
        width = std::min(std::max(AbsRound(widthInput), 3u), kMaxWidth);
        states = std::min(std::max(AbsRound(statesInput), 1u), kMaxStates);
        radius = std::min(std::max(AbsRound(radiusInput), 1u), kMaxRadius);
        uint64_t size = 1;
        uint32_t fits = 0;
        for (uint32_t d = 0; d < 2 * radius + 1; ++d) {
            if (size * states > kMaxRules)
                break;
            size *= states;
            fits = d + 1;
        }
        // Without enough room for 2r + 1 cells the radius shrinks; states 1 never does.
        if (fits < 2 * radius + 1)
            radius = (fits - 1) / 2;
        size = 1;
        for (uint32_t d = 0; d < 2 * radius + 1; ++d)
            size *= states;

        rule.resize(size);
        for (uint32_t& entry : rule)
            entry = static_cast<uint32_t>(std::rand()) % states;
        cells.assign(width, 0);
        next.assign(width, 0);
        position = 0;
        FirstRow();
    }

    void FirstRow()
    {
        rand.state1 = seed;
        rand.state2 = COpTkRand::kModulus2;
        for (uint32_t& cell : cells) {
            float u = static_cast<float>(rand.Next());
            cell = static_cast<uint32_t>(std::trunc(u * 32767.0)) % states;
        }
    }

    void NextRow()
    {
        const int64_t n = width;
        for (int64_t i = 0; i < n; ++i) {
            uint64_t index = 0, power = 1;
            for (int64_t d = 0; d <= 2 * int64_t(radius); ++d) {
                int64_t j = ((i - radius + d) % n + n) % n;
                index += power * cells[j];
                power *= states;
            }
            next[i] = rule[index];
        }
        cells.swap(next);
    }

    // Settings
    int32_t seed = 40692;

    // Inputs (NaN: no set-up yet)
    double widthInput = NAN, statesInput = NAN, radiusInput = NAN;

    COpTkRand rand;
    uint32_t width = 3, states = 1, radius = 1;
    std::vector<uint32_t> rule, cells, next;
    uint32_t position = 0;
};

COp* CreateOpSeqCell1D()
{
    return new COpSeqCell1D();
}
