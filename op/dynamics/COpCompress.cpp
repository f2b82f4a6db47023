#include <cmath>

#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// A compressor: an envelope follower on the signal's level, a threshold and a linear gain slope.
class COpCompress : public COp {
public:
    enum {
        IN_X,
        IN_THRESHOLD,
        IN_SLOPE,
        IN_ATTACK,
        IN_RELEASE,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_ENVELOPE,
        OUT_COUNT
    };

    COpCompress() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterReal(envelope);
        Validate();
    }

    COp* Clone() const override
    {
        COpCompress* copy = new COpCompress();
        copy->Assign(*this);
        copy->ring.CopyFrom(ring);
        copy->sum = sum;
        copy->envelope = envelope;
        copy->attack = attack;
        copy->release = release;
        copy->attackCoef = attackCoef;
        copy->releaseCoef = releaseCoef;
        copy->Validate();
        return copy;
    }

    // The coefficients and remembered times are kept.
    void Reset() override
    {
        ring.Clear();
        sum = 0;
        envelope = 0;
        COp::Reset();
    }

    // The slope is read only above the threshold. Nothing but the history changes before the
    // last read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        if (Varying(IN_SLOPE))
            return EReads::kPulled;
        for (uint32_t slot : {IN_X, IN_THRESHOLD, IN_ATTACK, IN_RELEASE})
            if (Connected(slot))
                slots.push_back(slot);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpCompress>; }
    BlockFn Block() const override { return &BlockOf<COpCompress>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        double x = In<kPlanned>(IN_X);
        double old = Follow(x);

        double threshold = In<kPlanned>(IN_THRESHOLD);
        double attackTime = In<kPlanned>(IN_ATTACK);
        double releaseTime = In<kPlanned>(IN_RELEASE);
        Times(attackTime, releaseTime);
        double level = Level();
        double g = level > envelope ? attackCoef : releaseCoef;
        envelope = (1 - g) * level + g * envelope;

        // Not bounded below: a large excess with a large slope turns the signal over.
        double gain = 1;
        if (envelope > threshold) {
            double slope = In<kPlanned>(IN_SLOPE);
            gain = 1 - (envelope - threshold) * slope;
        }

        out[OUT_Y] = gain * old;
        out[OUT_ENVELOPE] = envelope;
    }

    // Planned only where the slope is a constant (or none), so reading it under the condition
    // changes nothing.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* x = in[IN_X];
        const double* threshold = in[IN_THRESHOLD];
        const double* attackTime = in[IN_ATTACK];
        const double* releaseTime = in[IN_RELEASE];
        const double* slope = in[IN_SLOPE];
        double* y = out[OUT_Y];
        double* follower = out[OUT_ENVELOPE];
        const bool followerRead = ReadInBlock(OUT_ENVELOPE);
        for (uint32_t i = 0; i < n; ++i) {
            double old = Follow(x[i]);
            Times(attackTime[i], releaseTime[i]);
            double level = Level();
            double g = level > envelope ? attackCoef : releaseCoef;
            envelope = (1 - g) * level + g * envelope;
            double gain = 1;
            if (envelope > threshold[i])
                gain = 1 - (envelope - threshold[i]) * slope[i];
            y[i] = gain * old;
            if (followerRead)
                follower[i] = envelope;
        }
        if (n > 0)
            follower[n - 1] = envelope;
    }

private:
    // The sample that leaves the ring, as the signal path's; the sum of squares taken on.
    double Follow(double x)
    {
        sum = x * x + sum;

        // The ring is read at its write position: the window is one sample, not eight, and the
        // factor in Level() stays 1/9 all the same. The tuned music relies on both.
        double old = ring.ReadInt();
        ring.Write(x);
        sum = sum - old * old;
        // A non-finite input passes through the signal path without latching the sum.
        if (!std::isfinite(sum))
            sum = 0;
        return old;
    }

    double Level() const
    {
        double power = (sum + 1e-07) * 0.1111111111111111;
        return power > 0 ? std::sqrt(power) : 0.0;
    }

    void Times(double attackTime, double releaseTime)
    {
        if (attackTime != attack) {
            attack = attackTime;
            attackCoef = Coefficient(attackTime);
        }
        if (releaseTime != release) {
            release = releaseTime;
            releaseCoef = Coefficient(releaseTime);
        }
    }

    // A NaN time gives 0 (follow at once) so that the envelope cannot latch NaN.
    static double Coefficient(double time)
    {
        if (time == 0)
            return 0;
        double c = std::exp(-1 / std::fabs(time));
        return c == c ? c : 0.0;
    }

    // Settings
    double envelope = 0;

    // Remembered
    double attack = 1.0;
    double release = 1.0;

    // Coefficients
    double attackCoef = std::exp(-1.0);
    double releaseCoef = std::exp(-1.0);

    // History
    COpTkDelayLine<8> ring;
    double sum = 0;
};

COp* CreateOpCompress()
{
    return new COpCompress();
}
