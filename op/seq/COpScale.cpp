#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/COp.h"
#include "core/COpConst.h"
#include "core/COpTkRemembered.h"
#include "seq/COpTkSeq.h"

// A musical scale: slot 0 the semitone ratio, then `indexCount` scale indices, then the scale's
// intervals in semitones. Each index gives a frequency ratio and an octave number.
class COpScale : public COp {
public:
    enum {
        IN_BASE,
        IN_FIRST_INDEX
    };
    enum {
        OUT_INTERVALS,
        OUT_FIRST_RATIO
    };

    COpScale() : COp(3, 3)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        SetOptional(IN_BASE);
        RegisterUint(indexCount);
        out[OUT_INTERVALS] = IntervalCount();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override
    {
        out[OUT_INTERVALS] = IntervalCount();
        if (IndexSlots() != answeredIndices)
            Replan();
    }

    // Every connected slot each tick: the intervals from the last down, the base, then the
    // indices in order (an index reads again intervals read already). With two indices or more,
    // one index's ratio is set before the next index is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        answeredIndices = IndexSlots();
        const uint32_t firstInterval = 1 + answeredIndices;
        for (uint32_t j = inCount; j-- > firstInterval;)
            if (Connected(j))
                slots.push_back(j);
        ConnectedSlots(slots, IN_BASE, firstInterval);
        return answeredIndices > 1 ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        uint32_t indices = IndexSlots();
        uint32_t firstInterval = 1 + indices;
        double total = 0;
        for (uint32_t j = inCount; j-- > firstInterval;)
            total += InOr(j);

        double base = Connected(IN_BASE) ? In(IN_BASE) : op::kSemitone;

        int64_t s = inCount - firstInterval;
        for (uint32_t k = 0; k < indices; ++k) {
            int32_t rounded = op::RoundToInt(InOr(IN_FIRST_INDEX + k));
            if (rounded == std::numeric_limits<int32_t>::max() ||
                rounded == std::numeric_limits<int32_t>::min())
                rounded = 0;

            int64_t n = rounded;
            int64_t oct = 0;
            double semis = 0;
            // Without intervals there are no octaves to fold.
            if (s > 0 && (n < 0 ? -n : n) >= s) {
                int64_t q = n / s;
                oct = q;
                semis = total * q;
                n = n - q * s;
            }

            // A negative index keeps only whole octaves: the tuned melodies reach it.
            if (rounded >= 0) {
                for (int64_t j = 0; j < n && j < s; ++j)
                    semis += InOr(firstInterval + j);
            } else {
                oct = oct - 1;
            }
            Put(1 + 2 * k, Ratio(base, semis, k));
            Put(2 + 2 * k, static_cast<double>(oct));
        }
    }

private:
    // Indices whose slot lies beyond the patch's slots are not computed.
    uint32_t IndexSlots() const { return indexCount < inCount ? indexCount : inCount - 1; }

    double IntervalCount() const { return static_cast<double>(inCount - 1 - IndexSlots()); }

    // An unconnected slot (a patch may mark any slot optional) reads as 0.
    double InOr(uint32_t k) const { return Connected(k) ? In(k) : 0.0; }

    // Outputs beyond the patch's output count are dropped.
    void Put(uint64_t j, double v)
    {
        if (j < outCount)
            out[j] = v;
    }

    // A power that overflows or has no real value keeps the ratio of the last tick.
    double Ratio(double base, double semis, uint32_t k)
    {
        uint64_t j = 1 + 2 * uint64_t{k};
        double ratio = Power(base, semis, k);
        if (std::isfinite(ratio) || j >= outCount)
            return ratio;
        return out[j];
    }

    // An index's ratio changes only with its note: the power is taken again only for other
    // operands.
    double Power(double base, double semis, uint32_t k)
    {
        auto pow = [](double x, double y) { return std::pow(x, y); };
        return k < powers.size() ? powers[k].Of(base, semis, pow) : pow(base, semis);
    }

    // Settings
    uint32_t indexCount = 1;

    // The index slots the last Reads() answer was given for; the plan follows that answer.
    mutable uint32_t answeredIndices = UINT32_MAX;

    // The last power of the first few indices
    std::array<COpTkRemembered, 4> powers;
};

COp* CreateOpScale()
{
    return new COpScale();
}
