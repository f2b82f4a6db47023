#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
        // Room for the bits heard, so that a tick never allocates.
        heard.reserve(SlotsHeard());
        heardKnown = false;
        if (IndexSlots() != answeredIndices)
            Replan();
    }

    void Reset() override
    {
        COp::Reset();
        heardKnown = false;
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
        // An index's outputs follow from its own value, the base and the intervals (and, for a
        // power with no finite value, its last outputs): where all of those have the bits they
        // had when it was last computed, its outputs stand as they are. Every slot is still
        // read, in the same order. A slot that reads the scale itself could read other values
        // when the intervals are summed again below: such a scale is computed on every tick.
        // `changed` is not 0 where a bit differs, or where there is nothing to compare with.
        uint64_t changed = Hears() ? 0 : 1;
        double total = 0;
        for (uint32_t j = inCount; j-- > firstInterval;)
            total += Heard(j, changed);

        const double base =
            Connected(IN_BASE) ? Heard(IN_BASE, changed) : Kept(IN_BASE, op::kSemitone, changed);

        int64_t s = inCount - firstInterval;
        for (uint32_t k = 0; k < indices; ++k) {
            uint64_t moved = changed;
            const double index = Heard(IN_FIRST_INDEX + k, moved);
            if (moved == 0)
                continue;
            int32_t rounded = op::RoundToInt(index);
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
        heardKnown = true;
    }

private:
    // Whether the bits of the last tick's reads stand for this tick's comparison: not on the
    // first tick, after a reset or an update, or where the slots or the index count changed;
    // then the reads of this tick start them again.
    bool Hears()
    {
        if (heardVersion == slotsVersion && heardIndexCount == indexCount &&
            heardOutCount == outCount && heard.size() == SlotsHeard())
            return heardKnown && !readsItself;
        heardVersion = slotsVersion;
        heardIndexCount = indexCount;
        heardOutCount = outCount;
        heard.assign(SlotsHeard(), {});
        readsItself = false;
        for (uint32_t k = 0; k < inCount; ++k) {
            readsItself = readsItself || in[k].op == this;
            heard[k].constant = ReadsConstant(k);
        }
        heardKnown = false;
        return false;
    }

    // Slot 0 keeps the base's bits even where it is not connected.
    size_t SlotsHeard() const { return inCount > 0 ? inCount : 1; }

    // Reads slot k: a constant where it stands, since computing one changes nothing.
    double Heard(uint32_t k, uint64_t& changed)
    {
        return Kept(k, heard[k].constant ? *in[k].value : InOr(k), changed);
    }

    // Keeps the bits of the value slot k read, and adds to `changed` those that differ from
    // the ones kept before; returns the value.
    double Kept(uint32_t k, double v, uint64_t& changed)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        changed |= heard[k].bits ^ bits;
        heard[k].bits = bits;
        return v;
    }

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

    // The bits each slot read on the last tick (the base's where slot 0 is unconnected),
    // valid where heardKnown and the slots, the index count and the output count are those
    // they were kept for.
    struct CHeard {
        uint64_t bits = 0;
        bool constant = false;  // the slot reads a constant
    };
    std::vector<CHeard> heard;
    bool heardKnown = false;
    bool readsItself = false;
    uint32_t heardVersion = UINT32_MAX;
    uint32_t heardIndexCount = 0;
    uint32_t heardOutCount = 0;
};

COp* CreateOpScale()
{
    return new COpScale();
}
