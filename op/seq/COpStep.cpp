#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// A step counter clocked by a period in ticks: counts from start toward end (never showing end),
// pulsing on every step and on every wrap. Fractional periods spread their remainder over the
// steps, one tick longer each time the carried fraction passes 1.
class COpStep : public COp {
public:
    enum {
        IN_PERIOD,
        IN_START,
        IN_END,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_INDEX,
        OUT_STEP,
        OUT_WRAP,
        OUT_PERIOD,
        OUT_COUNT
    };

    COpStep() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_START);
        SetOptional(IN_END);
        SetOptional(IN_RESET);
        RegisterInt(index);
        RegisterInt(direction);
        RegisterUint(tickCount);
        RegisterUint(wholePeriod);
        RegisterReal(carry);
        RegisterReal(periodCache);
        RegisterReal(fraction);
        Validate();
    }

    COp* Clone() const override
    {
        COpStep* copy = new COpStep();
        copy->Assign(*this);
        copy->pending = pending;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        if (!invalid) {
            int32_t start = ReadStart();
            int32_t end = ReadEnd();
            index = start;
            direction = start <= end ? 1 : -1;
        }
        out[OUT_INDEX] = index;
        pending = true;
    }

    void Reset() override
    {
        COp::Reset();
        index = 0;
        direction = 1;
        tickCount = 1;
        wholePeriod = 0;
        carry = 0;
        periodCache = 0;
        fraction = 0;
        pending = false;
    }

    // Start and end are read only on a step; the period on every tick, by one branch or the
    // other. The outputs change before the first read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        if (Varying(IN_START) || Varying(IN_END))
            return EReads::kPulled;
        ConnectedSlots(slots, IN_RESET, IN_COUNT);
        ConnectedSlots(slots, IN_PERIOD, IN_START);
        return EReads::kFirstAcyclic;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpStep>; }
    // Planned, it reads constants besides its period and reset, and counts on its own state.
    BlockFn Block() const override { return &BlockOf<COpStep>; }

    // Sample after sample with the period and the reset read from the block's arrays. The
    // samples between two steps, without a reset or a pending pulse, only count the tick and
    // clear the pulses: such a run is counted at once, its outputs filled. Only the outputs
    // that something reads get every sample; the others get the block's last.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        double period = 0;
        double reset = 0;
        const double* const saved[] = {quickValue[IN_PERIOD], quickValue[IN_RESET]};
        quickValue[IN_PERIOD] = &period;
        quickValue[IN_RESET] = &reset;
        const double* const resets = Connected(IN_RESET) ? in[IN_RESET] : nullptr;
        uint32_t i = 0;
        while (i < n) {
            uint32_t end = i;
            if (!pending && tickCount <= wholePeriod) {
                // The ticks up to the step, which comes once the count passes the period.
                const uint64_t room = uint64_t{wholePeriod} - tickCount + 1;
                end = static_cast<uint32_t>(std::min<uint64_t>(n, i + room));
                if (resets)
                    end = static_cast<uint32_t>(
                        std::find_if(resets + i, resets + end, [](double v) { return v > 0; }) -
                        resets);
            }
            if (end > i) {
                this->out[OUT_STEP] = 0;
                this->out[OUT_WRAP] = 0;
                // Wrapping as the count does one tick at a time.
                tickCount += end - i;
            } else {
                reset = in[IN_RESET][i];
                period = in[IN_PERIOD][i];
                ComputeTick();
                end = i + 1;
            }
            for (uint32_t j = 0; j < outCount; ++j)
                if (ReadInBlock(j))
                    std::fill(out[j] + i, out[j] + end, this->out[j]);
            i = end;
        }
        PutUnreadLast(out, n);
        quickValue[IN_PERIOD] = saved[0];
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
        out[OUT_STEP] = 0;
        out[OUT_WRAP] = 0;

        if (Connected(IN_RESET) && In(IN_RESET) > 0) {
            Reset();
            Update();
        }

        if (pending) {
            pending = false;
            out[OUT_STEP] = 1.0;
            out[OUT_PERIOD] = ReadPeriod();
        }

        if (tickCount > wholePeriod)
            TakeStep();
        else {
            if (Connected(IN_PERIOD))
                Pull(IN_PERIOD);
            ++tickCount;
        }
    }

    int32_t ReadStart() const { return Connected(IN_START) ? op::RoundToInt(In(IN_START)) : 0; }
    int32_t ReadEnd() const { return Connected(IN_END) ? op::RoundToInt(In(IN_END)) : 1; }

    void TakeStep()
    {
        int32_t start = ReadStart();
        int32_t end = ReadEnd();
        carry += fraction;
        direction = start <= end ? 1 : -1;
        tickCount = 1;
        if (carry >= 1.0) {
            carry -= 1.0;
            tickCount = 0;
        }
        // Wrapping add: an index left far outside a changed range must not overflow.
        index =
            static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(direction));
        out[OUT_INDEX] = index;

        if ((start <= end && index >= end) || (start > end && index <= end)) {
            index = start;
            out[OUT_WRAP] = 1.0;
            out[OUT_INDEX] = start;
        }

        out[OUT_STEP] = 1.0;
        out[OUT_PERIOD] = ReadPeriod();
        ++tickCount;
    }

    // A new value is taken apart into whole ticks and a fraction; the carry restarts from the
    // fraction. Not-a-number counts as a period of 0 and infinity as 2^32 - 1 ticks; from
    // 2^32 - 1 ticks up the step never comes (the tick counter cannot pass that value).
    double ReadPeriod()
    {
        double v = Connected(IN_PERIOD) ? In(IN_PERIOD) : 0.0;
        // An unchanged value is returned as it came, sign included: a negative period reads as
        // its magnitude only on the step where it changed.
        if (v == periodCache)
            return std::isinf(v) ? std::copysign(kMaxPeriod, v) : v;
        periodCache = v;
        double a = std::fabs(v);
        if (std::isnan(a))
            a = 0;
        else if (std::isinf(a))
            a = kMaxPeriod;
        if (a >= kMaxPeriod) {
            wholePeriod = 4294967295u;
            fraction = 0;
        } else {
            wholePeriod = static_cast<uint32_t>(a);
            fraction = a - wholePeriod;
        }
        carry = fraction;
        return a;
    }

    static constexpr double kMaxPeriod = 4294967295.0;

    // Settings
    int32_t index = 0;
    int32_t direction = 1;
    uint32_t tickCount = 1;
    uint32_t wholePeriod = 0;
    double carry = 0;
    double periodCache = 0;
    double fraction = 0;

    // State
    bool pending = false;
};

COp* CreateOpStep()
{
    return new COpStep();
}
