#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// An item sequencer: each item is `width` value slots and a repeat count; a trigger counts a
// repeat of the current item and moves to the next item once the count is reached.
class COpLoop : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_STEP,
        IN_RESET,
        IN_FIRST_ITEM
    };
    enum {
        OUT_ITEMS,
        OUT_CURRENT,
        OUT_TOTAL,
        OUT_COUNT_NOW,
        OUT_REPEAT,
        OUT_CHANGED,
        OUT_WRAP,
        OUT_FIRST_VALUE,
    };

    // One item of one value by default.
    COpLoop() : COp(5, 9)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        for (uint32_t k = IN_STEP; k < inCount; ++k)
            SetOptional(k);
        RegisterInt(current);
        RegisterInt(repeat);
        RegisterUint(width);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }

    void Update() override
    {
        out[OUT_ITEMS] = static_cast<double>(ItemCount());
        // Room for what the total derives, so that a tick never allocates.
        totalPulls.reserve(inCount);
        totalCounts.reserve(inCount);
        blockReads.reserve(outCount);
        pulsesShape = kUnknownShape;
    }

    // Deliberately keeps out[0], the item count Update() set, and out[2], the total that the
    // next tick tests for 0 before it recomputes it: a stored patch restarts from item 0 with its
    // stored count and total.
    void Reset() override
    {
        current = 0;
        repeat = 0;
        for (uint32_t j = 0; j < outCount; ++j)
            if (j != OUT_ITEMS && j != OUT_TOTAL)
                out[j] = 0;
        pulsesShape = kUnknownShape;
    }

    // The reset and the trigger come first, and are read on every tick; the step and the
    // counts are read under conditions and in an order that follows the current item, and so
    // are the values but for the total, which reads those of whole items (the width is a
    // setting): known only when all of those are constants. The outputs change before the
    // trigger is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        if (inCount < IN_FIRST_ITEM)
            return EReads::kConstant;
        if (Varying(IN_STEP))
            return EReads::kPulled;
        for (uint32_t k = IN_FIRST_ITEM; k < inCount; ++k)
            if (Varying(k))
                return EReads::kPulled;
        VaryingSlots(slots, IN_RESET, IN_RESET + 1);
        VaryingSlots(slots, IN_TRIGGER, IN_TRIGGER + 1);
        return Varying(IN_TRIGGER) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpLoop>; }
    // Planned, it reads constants and its trigger and reset only, and its place in the items is
    // its own state.
    BlockFn Block() const override { return &BlockOf<COpLoop>; }

    // Sample after sample with the trigger and the reset read from the block's arrays. A sample
    // with neither above 0 that follows one such sample, which found a total and left one, finds
    // every output and its place as that one left them, and leaves them so: it is not computed
    // again (the constants it reads cannot change within a block). Only the outputs that
    // something reads get every sample; the others get the block's last.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        double trigger = 0;
        double reset = 0;
        const double* const saved[] = {quickValue[IN_TRIGGER], quickValue[IN_RESET]};
        quickValue[IN_TRIGGER] = &trigger;
        quickValue[IN_RESET] = &reset;
        DeriveBlockReads();
        bool settled = false;
        // Samples [first, i) hold the outputs as they stand, written a run at a time.
        uint32_t first = 0;
        auto fill = [&](uint32_t end) {
            if (end == first)
                return;
            for (uint32_t j : blockReads)
                std::fill(out[j] + first, out[j] + end, this->out[j]);
            first = end;
        };
        for (uint32_t i = 0; i < n; ++i) {
            trigger = in[IN_TRIGGER][i];
            reset = in[IN_RESET][i];
            const bool quiet = !(trigger > 0) && !(reset > 0);
            if (settled && quiet)
                continue;
            fill(i);
            const double lastTotal = outCount > OUT_TOTAL ? this->out[OUT_TOTAL] : 0.0;
            ComputeTick();
            settled = quiet && lastTotal != 0 && this->out[OUT_TOTAL] != 0;
        }
        fill(n);
        PutUnreadLast(out, n);
        quickValue[IN_TRIGGER] = saved[0];
        quickValue[IN_RESET] = saved[1];
    }

    void Proc() override
    {
        if (BeginProc())
            ComputeTick();
    }

private:
    void ComputeTick()
    {
        if (inCount < IN_FIRST_ITEM)
            return;

        if (itemsInCount != inCount || itemsWidth != width) {
            itemsInCount = inCount;
            itemsWidth = width;
            knownItems = ItemCount();
        }
        const uint32_t items = knownItems;
        int32_t previous = current;
        bool fresh = true;
        double wrapped = 0;

        if (Connected(IN_RESET) && In(IN_RESET) > 0) {
            Reset();
            int32_t d = ReadStep().direction;
            for (uint32_t k = 0; k < items && Count(current, items) == 0; ++k)
                Advance(d, items);
            previous = current + 1;
            fresh = false;
        }

        Put(OUT_CURRENT, current);
        Put(OUT_REPEAT, repeat);
        ClearFromEight();

        double t = Connected(IN_TRIGGER) ? In(IN_TRIGGER) : 0.0;
        // The total of the last tick; without that output the loop has nothing to play.
        double lastTotal = outCount > OUT_TOTAL ? out[OUT_TOTAL] : 0.0;
        if (lastTotal == 0) {
            Reset();
            PutTotal(items);
            return;
        }

        if (fresh && t > 0) {
            Step step = ReadStep();
            int64_t s = step.count;
            for (uint32_t k = 0; k < items && s > 0; ++k) {
                if (repeat < std::numeric_limits<int32_t>::max())
                    ++repeat;
                if (repeat >= Count(current, items)) {
                    repeat = 0;
                    wrapped = Advance(step.direction, items) ? 1.0 : 0.0;
                    PutPulse(OUT_FIRST_VALUE + uint64_t{width} + static_cast<uint32_t>(current));
                }
                if (Count(current, items) != 0)
                    s -= 1;
            }
        }

        if (current != previous) {
            Put(OUT_COUNT_NOW, Count(current, items));
            Put(OUT_CHANGED, 1.0);
        } else {
            Put(OUT_CHANGED, 0);
        }

        Put(OUT_WRAP, wrapped);
        uint64_t values = outCount > OUT_FIRST_VALUE ? outCount - OUT_FIRST_VALUE : 0;
        if (values > width)
            values = width;
        PutValues(values, items);

        PutTotal(items);
    }

    struct Step {
        int32_t direction;
        int64_t count;
    };

    uint64_t GroupSize() const { return uint64_t{width} + 1; }

    // Slots past the last whole group belong to no item.
    uint32_t ItemCount() const
    {
        return inCount < IN_FIRST_ITEM
                   ? 0
                   : static_cast<uint32_t>((inCount - IN_FIRST_ITEM) / GroupSize());
    }

    uint64_t FirstSlot(int32_t item) const
    {
        return IN_FIRST_ITEM + static_cast<uint64_t>(item) * GroupSize();
    }

    // The repeat count of an item; 0 for an item that does not exist.
    int32_t Count(int32_t item, uint32_t items) const
    {
        if (item < 0 || static_cast<uint32_t>(item) >= items)
            return 0;
        uint32_t slot = static_cast<uint32_t>(FirstSlot(item) + width);
        return Connected(slot) ? op::AbsInt(op::RoundToInt(In(slot))) : 1;
    }

    // The current item's first `values` slots, each read as In() reads it (0 where it is not
    // connected), into the value outputs; all 0 where the item does not exist.
    void PutValues(uint64_t values, uint32_t items)
    {
        if (current < 0 || static_cast<uint32_t>(current) >= items) {
            for (uint64_t w = 0; w < values; ++w)
                out[OUT_FIRST_VALUE + w] = 0;
            return;
        }
        const CInput* const item = &in[FirstSlot(current)];
        for (uint64_t w = 0; w < values; ++w) {
            const CInput& slot = item[w];
            double v = 0;
            if (slot.op) {
                if (slot.pull)
                    slot.op->Proc();
                v = *slot.value;
            }
            out[OUT_FIRST_VALUE + w] = v;
        }
    }

    Step ReadStep() const
    {
        if (!Connected(IN_STEP))
            return {1, 1};
        int32_t n = op::RoundToInt(In(IN_STEP));
        if (n < 0)
            return {-1, -int64_t{n}};
        return {1, n};
    }

    // Moves `current` by d, wrapping at either end; true when it wrapped.
    bool Advance(int32_t d, uint32_t items)
    {
        int64_t next = int64_t{current} + d;
        if (next < 0) {
            current = static_cast<int32_t>(items) - 1;
            return true;
        }
        if (next >= items) {
            current = 0;
            return true;
        }
        current = static_cast<int32_t>(next);
        return false;
    }

    // The total also pulls the value slots of every item, in slot order with the counts.
    void PutTotal(uint32_t items)
    {
        // Kept while the slots and the width are: the sources to pull and the counts to sum.
        if (totalVersion != slotsVersion || totalWidth != width || totalItems != items)
            DeriveTotal(items);
        // A source computed here cannot change its outputs until this returns, so every count can
        // be read after the last pull.
        for (COp* source : totalPulls)
            source->Proc();
        // Whole counts of at most 2^31 - 1 each: below 2^22 items every partial sum is exact in
        // a double, so a sum in integers, in any order, is the same number. It is summed again
        // only when a count's bits have changed.
        if (items >= (1u << 22)) {
            Put(OUT_TOTAL, LongTotal(items));
            return;
        }
        bool changed = !totalKnown;
        for (Counted& count : totalCounts) {
            uint64_t bits = std::bit_cast<uint64_t>(*count.value);
            changed = changed || bits != count.bits;
            count.bits = bits;
        }
        if (changed)
            SumTotal();
        Put(OUT_TOTAL, totalSum);
    }

    void DeriveTotal(uint32_t items)
    {
        totalVersion = slotsVersion;
        totalWidth = width;
        totalItems = items;
        totalPulls.clear();
        totalCounts.clear();
        totalUncounted = 0;
        totalKnown = false;
        const CInput* slot = &in[IN_FIRST_ITEM];
        for (uint32_t i = 0; i < items; ++i)
            for (uint32_t w = 0; w <= width; ++w, ++slot) {
                if (slot->op && slot->pull)
                    totalPulls.push_back(slot->op);
                if (w != width)
                    continue;
                if (slot->op)
                    totalCounts.push_back({slot->value, 1, 0});
                else
                    ++totalUncounted;
            }
        // Items mostly share their count constants: each output is read once, times its items.
        std::sort(totalCounts.begin(), totalCounts.end(), [](const Counted& a, const Counted& b) {
            return std::less<const double*>()(a.value, b.value);
        });
        size_t distinct = 0;
        for (const Counted& count : totalCounts) {
            if (distinct > 0 && totalCounts[distinct - 1].value == count.value)
                ++totalCounts[distinct - 1].items;
            else
                totalCounts[distinct++] = count;
        }
        totalCounts.resize(distinct);
    }

    void SumTotal()
    {
        int64_t total = totalUncounted;
        for (const Counted& count : totalCounts)
            total += count.items * op::AbsInt(op::RoundToInt(std::bit_cast<double>(count.bits)));
        totalSum = static_cast<double>(total);
        totalKnown = true;
    }

    // Beyond 2^22 items, a sum in doubles in slot order, as it rounds.
    double LongTotal(uint32_t items) const
    {
        double total = 0;
        for (uint32_t i = 0; i < items; ++i) {
            const CInput& count = in[IN_FIRST_ITEM + uint64_t{i} * GroupSize() + width];
            total += count.op ? op::AbsInt(op::RoundToInt(*count.value)) : 1;
        }
        return total;
    }

    // Outputs beyond the patch's output count are dropped.
    void Put(uint64_t j, double v)
    {
        if (j < outCount)
            out[j] = v;
    }

    // Every output from 8 on reads 0 from here to the tick's values and pulses, whatever the
    // width: with a width of 0 the pulse of item 0 is not cleared. Past the values only the
    // pulses set since the last clear of them all can be other than 0 (the stored outputs of a
    // patch, an update or a reset clear them all again). The values are written again before
    // the tick ends; only a reader pulled within the tick could see them cleared, and where
    // the plan computes the loop it pulls nothing.
    void ClearFromEight()
    {
        const uint64_t shape = uint64_t{width} << 32 | outCount;
        if (pulsesShape != shape) {
            for (uint32_t j = 8; j < outCount; ++j)
                out[j] = 0;
            pulsesShape = shape;
        } else {
            if (!planned) {
                const uint64_t valueEnd =
                    std::min<uint64_t>(outCount, OUT_FIRST_VALUE + uint64_t{width});
                for (uint64_t j = 8; j < valueEnd; ++j)
                    out[j] = 0;
            }
            for (uint32_t j = pulseFirst; j < pulseEnd; ++j)
                out[j] = 0;
        }
        pulseFirst = UINT32_MAX;
        pulseEnd = 0;
    }

    void PutPulse(uint64_t j)
    {
        if (j >= outCount)
            return;
        out[j] = 1.0;
        if (j < 8)
            return;
        pulseFirst = std::min(pulseFirst, static_cast<uint32_t>(j));
        pulseEnd = std::max(pulseEnd, static_cast<uint32_t>(j) + 1);
    }

    // The outputs a block writes every sample of: those something reads.
    void DeriveBlockReads()
    {
        if (blockReadsUnread == unreadInBlock && blockReadsOutCount == outCount &&
            blockReadsVersion == slotsVersion)
            return;
        blockReadsUnread = unreadInBlock;
        blockReadsOutCount = outCount;
        blockReadsVersion = slotsVersion;
        blockReads.clear();
        for (uint32_t j = 0; j < outCount; ++j)
            if (ReadInBlock(j))
                blockReads.push_back(j);
    }

    // Settings
    int32_t current = 0;
    int32_t repeat = 0;
    uint32_t width = 1;

    // Derived from the slots (see PutTotal)
    uint32_t totalVersion = UINT32_MAX;
    uint32_t totalWidth = 0;
    uint32_t totalItems = 0;
    std::vector<COp*> totalPulls;
    struct Counted {
        const double* value;
        int64_t items;  // that read their count there
        uint64_t bits;  // of the value last summed
    };
    std::vector<Counted> totalCounts;  // one per output read as a count
    int64_t totalUncounted = 0;  // items without a count slot: a count of 1 each
    bool totalKnown = false;
    double totalSum = 0;

    // Derived from the slot count and the width
    uint32_t itemsInCount = UINT32_MAX;
    uint32_t itemsWidth = 0;
    uint32_t knownItems = 0;

    // The outputs from 8 on that the last clear left at 0 but for [pulseFirst, pulseEnd), as
    // long as the width and the output count (pulsesShape) are those of that clear.
    static constexpr uint64_t kUnknownShape = UINT64_MAX;
    uint64_t pulsesShape = kUnknownShape;
    uint32_t pulseFirst = UINT32_MAX;
    uint32_t pulseEnd = 0;

    // Derived from unreadInBlock (see DeriveBlockReads)
    std::vector<uint32_t> blockReads;
    uint32_t blockReadsUnread = 0;
    uint32_t blockReadsOutCount = UINT32_MAX;
    uint32_t blockReadsVersion = UINT32_MAX;
};

COp* CreateOpLoop()
{
    return new COpLoop();
}
