#include <algorithm>
#include <vector>

#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Distributes triggers, each with W attached values, over S output slots, the least recently
// assigned slot first. Inputs come in groups of W + 1 (gate, values); outputs are S, then per
// slot a gate and W values.
class COpSwitch : public COp {
public:
    enum {
        OUT_SLOTS
    };

    COpSwitch() : COp(2, 3)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        RegisterUint(width);
        Update();
        Validate();
    }
    COp* Clone() const override
    {
        COpSwitch* copy = new COpSwitch();
        copy->Assign(*this);
        copy->slots = slots;
        copy->Validate();
        return copy;
    }
    void Validate() override
    {
        COp::Validate();
        invalid = invalid || !op::SlotsConnected(*this, 0, inCount);
    }

    // The record array is bounded by outCount, which the loader caps.
    void Update() override
    {
        slots.resize((outCount - 1) / Stride());
        out[OUT_SLOTS] = static_cast<double>(slots.size());
    }

    void Reset() override
    {
        COp::Reset();
        for (CSlot& slot : slots)
            slot = {lastTick, -1};
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // W may have changed since the records were sized; never address past the outputs.
        const uint64_t stride = Stride();
        const uint32_t count =
            static_cast<uint32_t>(std::min<uint64_t>(slots.size(), (outCount - 1) / stride));
        for (uint32_t k = 0; k < count; ++k)
            out[GateOut(k)] = 0;

        for (uint64_t p = 0; p < inCount; p += stride) {
            const uint32_t gate = static_cast<uint32_t>(p);
            if (In(gate) > 0 && count > 0)
                AssignSlot(gate, LeastRecent(count));
            else
                PullValues(gate);
        }
    }

private:
    struct CSlot {
        uint32_t tick = 0;  // of the last assignment
        int32_t owner = -1;  // gate slot of the group assigned last, -1 for none
    };

    // A width of 2^32 - 1 would make W + 1 wrap to 0 in 32 bits.
    uint64_t Stride() const { return static_cast<uint64_t>(width) + 1; }
    uint32_t GateOut(uint32_t k) const { return static_cast<uint32_t>(1 + k * Stride()); }

    // Smallest tick, unsigned; the lowest slot among equals.
    uint32_t LeastRecent(uint32_t count) const
    {
        uint32_t best = 0;
        for (uint32_t k = 1; k < count; ++k)
            if (slots[k].tick < slots[best].tick)
                best = k;
        return best;
    }

    // A last group cut short by the input count gives 0 for the values it lacks.
    void AssignSlot(uint32_t gate, uint32_t k)
    {
        slots[k] = {lastTick, static_cast<int32_t>(gate)};
        const uint32_t base = GateOut(k);
        out[base] = 1.0;
        for (uint32_t j = 0; j < width; ++j) {
            const uint64_t source = uint64_t(gate) + 1 + j;
            out[base + 1 + j] = source < inCount ? In(static_cast<uint32_t>(source)) : 0.0;
        }
    }

    void PullValues(uint32_t gate)
    {
        const uint64_t end = std::min<uint64_t>(uint64_t(gate) + 1 + width, inCount);
        for (uint64_t source = uint64_t(gate) + 1; source < end; ++source)
            Pull(static_cast<uint32_t>(source));
    }

    // Settings
    uint32_t width = 1;  // W, the values per trigger

    // Slots
    std::vector<CSlot> slots;
};

COp* CreateOpSwitch()
{
    return new COpSwitch();
}
