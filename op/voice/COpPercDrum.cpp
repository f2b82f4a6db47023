#include <cmath>
#include <cstdint>

#include "core/COp.h"
#include "core/COpConst.h"
#include "env/COpTkEnv2Exp.h"
#include "filter/COpTkHighLow.h"
#include "osc/COpTkOsc.h"
#include "seq/COpTkRand.h"
#include "seq/COpTkSeq.h"

// A percussion voice: seeded noise through a two-pole filter that follows the tone, mixed with
// the variable-waveform tone, under a pitch envelope and an amplitude envelope that one trigger
// restarts together with the noise, the tone's phase and the filter's history.
class COpPercDrum : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_DURATION,
        IN_MIX,
        IN_SEED,
        IN_SMOOTH,
        IN_FREQ,
        IN_DEPTH,
        IN_RESONANCE,
        IN_PITCH_ATTACK,
        IN_PITCH_CURVATURE1,
        IN_PITCH_CURVATURE2,
        IN_AMP_ATTACK,
        IN_AMP_CURVATURE1,
        IN_AMP_CURVATURE2,
        IN_RESET,
        IN_COUNT
    };
    enum {
        OUT_SOUND,
        OUT_AMP,
        OUT_PITCH,
        OUT_COUNT
    };

    COpPercDrum() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_SEED);
        SetOptional(IN_RESET);
        RegisterInt(seed);
        RegisterInt(noise.state1);
        RegisterInt(noise.state2);
        RegisterInt(cycle);
        RegisterUint(pitch.counter);
        RegisterUint(pitch.active);
        RegisterUint(amp.counter);
        RegisterUint(amp.active);
        RegisterUint(filterMode);
        RegisterUint(noiseMode);
        RegisterUint(waveform);
        RegisterReal(pitch.value);
        RegisterReal(pitch.g);
        RegisterReal(amp.value);
        RegisterReal(amp.g);
        RegisterReal(x1);
        RegisterReal(x2);
        RegisterReal(y1);
        RegisterReal(y2);
        RegisterReal(phase);
        RegisterReal(duration);
        RegisterReal(pitchAttack);
        RegisterReal(pitchCurvature1);
        RegisterReal(pitchCurvature2);
        RegisterReal(ampAttack);
        RegisterReal(ampCurvature1);
        RegisterReal(ampCurvature2);
        Validate();
    }

    COp* Clone() const override
    {
        COpPercDrum* copy = new COpPercDrum();
        copy->Assign(*this);
        copy->pitch = pitch;
        copy->amp = amp;
        copy->noise = noise;
        copy->inc = inc;
        copy->p = p;
        copy->coef = coef;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        pitch.Setup(duration, pitchAttack, pitchCurvature1, pitchCurvature2);
        amp.Setup(duration, ampAttack, ampCurvature1, ampCurvature2);
    }

    // The seed input is not read here: only a trigger takes a new seed.
    void Reset() override
    {
        pitch.Start();
        amp.Start();
        noise.Start(seed);
        cycle = 0;
        p = 0;
        phase = 0;
        x1 = x2 = y1 = y2 = 0;
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double durationIn = In(IN_DURATION);
        double pitchAttackIn = In(IN_PITCH_ATTACK);
        double pitchCurvature1In = In(IN_PITCH_CURVATURE1);
        double pitchCurvature2In = In(IN_PITCH_CURVATURE2);
        double ampAttackIn = In(IN_AMP_ATTACK);
        double ampCurvature1In = In(IN_AMP_CURVATURE1);
        double ampCurvature2In = In(IN_AMP_CURVATURE2);

        if (In(IN_TRIGGER) > 0) {
            bool durationChanged = durationIn != duration;
            duration = durationIn;
            if (durationChanged || pitchAttackIn != pitchAttack ||
                pitchCurvature1In != pitchCurvature1 || pitchCurvature2In != pitchCurvature2) {
                pitchAttack = pitchAttackIn;
                pitchCurvature1 = pitchCurvature1In;
                pitchCurvature2 = pitchCurvature2In;
                pitch.Setup(duration, pitchAttack, pitchCurvature1, pitchCurvature2);
            }
            if (durationChanged || ampAttackIn != ampAttack || ampCurvature1In != ampCurvature1 ||
                ampCurvature2In != ampCurvature2) {
                ampAttack = ampAttackIn;
                ampCurvature1 = ampCurvature1In;
                ampCurvature2 = ampCurvature2In;
                amp.Setup(duration, ampAttack, ampCurvature1, ampCurvature2);
            }
            pitch.Start();
            pitch.active = 1;
            amp.Start();
            amp.active = 1;
            x1 = x2 = y1 = y2 = 0;
            p = 0;
            cycle = 0;
            phase = 0;
            if (Connected(IN_SEED))
                seed = op::RoundToInt(In(IN_SEED));
            noise.Start(seed);
        }

        double smoothing = Clamp(In(IN_SMOOTH), 0, 1);

        double a = amp.Next();
        double e = pitch.Next();

        double depth = In(IN_DEPTH);
        double f = depth * e + In(IN_FREQ);
        inc = f * op::kTwoPi / op::kSampleRate;

        coef.Design(f, In(IN_RESONANCE), filterMode != 0);

        double n = noise.Draw(noiseMode, smoothing);

        double y = coef.b0 * n + coef.b1 * x1 + coef.b0 * x2 - coef.a1 * y1 - coef.a2 * y2;
        // An unstable filter (resonance magnitude above 1) would overflow and then hold
        // infinity or NaN until the next trigger: it starts again from silence instead.
        if (!std::isfinite(y)) {
            y = 0;
            x1 = x2 = y1 = y2 = 0;
        }
        x2 = x1;
        x1 = n;
        y2 = y1;
        y1 = y;

        double t = op::OscVarWave(waveform, 0.0, inc, phase, p);
        // A frequency so large that the phase overflows restarts the tone's phase.
        if (!std::isfinite(t)) {
            t = 0;
            phase = 0;
        }

        // Clamped to [-1, 1], not [0, 1]: a mix below -1 pushes past the pure tone.
        double m = Clamp((In(IN_MIX) + 1) * 0.5, -1, 1);

        out[OUT_SOUND] = (t + m * (y - t)) * a;
        out[OUT_AMP] = a;
        out[OUT_PITCH] = e;
    }

private:
    // Not-a-number counts as 0.
    static double Clamp(double v, double lo, double hi)
    {
        if (std::isnan(v))
            return 0;
        return v < lo ? lo : (v > hi ? hi : v);
    }

    // Settings
    int32_t seed = 40692;
    int32_t cycle = 0;  // kept for the stored layout; the voice has no cycle output
    uint32_t filterMode = 0;
    uint32_t noiseMode = 0;
    uint32_t waveform = 0;
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;
    double phase = 0;

    // Cache
    double duration = 0;
    double pitchAttack = 0;
    double pitchCurvature1 = 0;
    double pitchCurvature2 = 0;
    double ampAttack = 0;
    double ampCurvature1 = 0;
    double ampCurvature2 = 0;

    // Parts
    COpTkEnv2Exp<double> pitch;
    COpTkEnv2Exp<double> amp;
    COpTkRand noise;
    COpTkHighLow coef;

    // Tone
    double inc = 0;
    double p = 0;  // phase value of the last sample
};

COp* CreateOpPercDrum()
{
    return new COpPercDrum();
}
