#include <cmath>
#include <cstdint>

#include "core/COp.h"
#include "delay/COpTkDelayLine.h"
#include "env/COpTkEnv1Exp.h"

// A noise gate: a delayed copy of the signal, opened along an exponential attack while the RMS
// level of the last window of samples reaches the threshold and closed along an exponential
// release when it falls below. The window's length is also the delay, so the gain acts on the
// samples the level was measured over.
class COpGate : public COp {
public:
    enum {
        IN_SIGNAL,
        IN_THRESHOLD,
        IN_ATTACK,
        IN_RELEASE,
        IN_ATTACK_CURVATURE,
        IN_RELEASE_CURVATURE,
        IN_WINDOW,
        IN_COUNT
    };
    enum {
        OUT_SIGNAL,
        OUT_GAIN,
        OUT_RMS,
        OUT_OPENED,
        OUT_CLOSING,
        OUT_COUNT
    };
    enum : uint32_t {
        CLOSED,
        ATTACKING,
        OPEN,
        RELEASING
    };

    COpGate() : COp(IN_COUNT, OUT_COUNT)
    {
        RegisterUint(state);
        RegisterUint(attack.counter);
        RegisterUint(attack.active);
        RegisterUint(release.counter);
        RegisterUint(release.active);
        RegisterReal(attack.value);
        RegisterReal(attack.g);
        RegisterReal(release.value);
        RegisterReal(release.g);
        Validate();
    }

    COp* Clone() const override
    {
        COpGate* copy = new COpGate();
        copy->Assign(*this);
        copy->attack = attack;
        copy->release = release;
        copy->line.CopyFrom(line);
        copy->sum = sum;
        copy->gain = gain;
        copy->windowCache = windowCache;
        copy->Validate();
        return copy;
    }

    void Update() override { line.Resize(static_cast<uint32_t>(line.delay) + 1); }

    void Reset() override
    {
        COp::Reset();
        line.Clear();
        attack.Start();
        release.Start();
        gain = 0;
        state = CLOSED;
        sum = 0;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // The ring holds at most op::kMaxDelay + 256 values: a longer window delays and
        // measures that many samples.
        double w = In(IN_WINDOW);
        if (std::isnan(w))
            w = 0;
        if (w != windowCache) {
            windowCache = w;
            line.SetDelayInt(w);
            Reset();
        }

        double d = line.ReadInt();
        sum -= d * d;

        double x = In(IN_SIGNAL);
        sum += x * x;
        line.Write(x);

        // The sum runs over round(|w|) samples but is divided by the unrounded length plus
        // one, so a window between -1 and 0 divides by less than 1. At -1 and below that
        // length would be 0 or negative: the window then counts as its magnitude, as it does
        // for the delay.
        double length = w > -1 ? w + 1 : std::fabs(w) + 1;
        double rms;
        if (!std::isfinite(sum))
            sum = WindowSum();
        if (std::isfinite(sum))
            rms = std::sqrt((sum > 0 ? sum : 0) / length);  // rounding can leave it below 0
        else
            rms = ScaledRms(length);

        out[OUT_SIGNAL] = gain * d;
        out[OUT_GAIN] = gain;
        out[OUT_RMS] = rms;

        double attackDuration = In(IN_ATTACK);
        double releaseDuration = In(IN_RELEASE);
        double attackCurvature = In(IN_ATTACK_CURVATURE);
        double releaseCurvature = In(IN_RELEASE_CURVATURE);
        double threshold = In(IN_THRESHOLD);

        if (!(threshold > rms)) {
            if (state == CLOSED || state == RELEASING) {
                attack.Setup(attackDuration, state == CLOSED ? 0.0 : gain, 1.0, attackCurvature);
                attack.Start();
                attack.active = 1;
                state = ATTACKING;
                out[OUT_OPENED] = 1.0;
            }
        } else if (state == ATTACKING || state == OPEN) {
            release.Setup(releaseDuration, state == ATTACKING ? gain : 1.0, 0.0, -releaseCurvature);
            release.Start();
            release.active = 1;
            state = RELEASING;
            out[OUT_CLOSING] = 1.0;
        } else {
            out[OUT_OPENED] = 0;
            out[OUT_CLOSING] = 0;
        }

        if (state == ATTACKING) {
            gain = attack.Next();
            if (!attack.active) {
                state = OPEN;
                gain = 1.0;
            }
        } else if (state == RELEASING) {
            gain = release.Next();
            if (!release.active) {
                state = CLOSED;
                gain = 0;
            }
        }
    }

private:
    // The running sum recomputed from the ring, after a sample so large that its square
    // overflowed: the running sum would otherwise hold infinity or NaN for ever. Only while
    // such a sample is in the window.
    double WindowSum() const
    {
        double s = 0;
        for (int32_t k = 0; k <= line.delay; ++k) {
            double v = line.ReadTapInt(k);
            s += v * v;
        }
        return s;
    }

    // The level of a window whose sum of squares overflows, from the samples scaled by the
    // largest. An infinite or NaN sample gives that value.
    double ScaledRms(double length) const
    {
        double peak = 0;
        for (int32_t k = 0; k <= line.delay; ++k) {
            double v = std::fabs(line.ReadTapInt(k));
            if (!std::isfinite(v))
                return v;
            if (v > peak)
                peak = v;
        }
        double s = 0;
        for (int32_t k = 0; k <= line.delay; ++k) {
            double v = line.ReadTapInt(k) / peak;
            s += v * v;
        }
        return peak * std::sqrt(s / length);
    }

    // Settings
    uint32_t state = CLOSED;

    // Shapes
    COpTkEnv1Exp<double> attack;
    COpTkEnv1Exp<double> release;

    // Ring
    COpTkDelayLine<> line;
    double sum = 0;
    double windowCache = 0;

    // Gain
    double gain = 0;
};

COp* CreateOpGate()
{
    return new COpGate();
}
