#include "core/COp.h"
#include "env/COpTkEnv1Exp.h"

// Attack to 1.0, decay to the sustain level, hold, release to 0. Attack and release start from
// the level reached, so a retrigger or an early release does not jump.
class COpEnvAdsr : public COp {
public:
    enum {
        IN_ATTACK_TRIGGER,
        IN_RELEASE_TRIGGER,
        IN_SUSTAIN,
        IN_ATTACK_DURATION,
        IN_DECAY_DURATION,
        IN_RELEASE_DURATION,
        IN_ATTACK_CURVATURE,
        IN_DECAY_CURVATURE,
        IN_RELEASE_CURVATURE,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_COUNT
    };
    enum {
        STAGE_OFF = -1,
        STAGE_ATTACK,
        STAGE_DECAY,
        STAGE_SUSTAIN,
        STAGE_RELEASE,
        STAGE_DONE
    };

    COpEnvAdsr() : COp(IN_COUNT, OUT_COUNT)
    {
        // The shapes start out set up from the zero caches, as if a trigger had seen them.
        SetupAttack();
        SetupDecay();
        SetupRelease();
        Validate();
    }

    COp* Clone() const override
    {
        COpEnvAdsr* copy = new COpEnvAdsr();
        copy->Assign(*this);
        copy->attack = attack;
        copy->decay = decay;
        copy->release = release;
        copy->attackCache = attackCache;
        copy->decayCache = decayCache;
        copy->releaseCache = releaseCache;
        copy->stage = stage;
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        COp::Reset();
        attack.Start();
        decay.Start();
        release.Start();
        stage = STAGE_OFF;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double attackDuration = In(IN_ATTACK_DURATION);
        double decayDuration = In(IN_DECAY_DURATION);
        double sustain = In(IN_SUSTAIN);
        double releaseDuration = In(IN_RELEASE_DURATION);
        double attackCurvature = In(IN_ATTACK_CURVATURE);
        double decayCurvature = In(IN_DECAY_CURVATURE);
        double releaseCurvature = In(IN_RELEASE_CURVATURE);
        double level = out[OUT_VALUE];

        if (In(IN_ATTACK_TRIGGER) > 0) {
            if (attackCache.Take(attackDuration, level, attackCurvature))
                SetupAttack();
            if (decayCache.Take(decayDuration, sustain, decayCurvature))
                SetupDecay();
            attack.Start();
            attack.active = 1;
            stage = STAGE_ATTACK;
        }

        if (In(IN_RELEASE_TRIGGER) > 0) {
            if (releaseCache.Take(releaseDuration, level, releaseCurvature))
                SetupRelease();
            release.Start();
            release.active = 1;
            stage = STAGE_RELEASE;
        }

        switch (stage) {
        case STAGE_ATTACK:
            out[OUT_VALUE] = attack.Next();
            if (!attack.active) {
                out[OUT_VALUE] = 1.0;
                decay.Start();
                decay.active = 1;
                stage = STAGE_DECAY;
            }
            break;
        case STAGE_DECAY:
            out[OUT_VALUE] = decay.Next();
            if (!decay.active) {
                out[OUT_VALUE] = decayCache.level;
                stage = STAGE_SUSTAIN;
            }
            break;
        case STAGE_SUSTAIN:
            // The sustain level as it stood at the last attack trigger.
            out[OUT_VALUE] = decayCache.level;
            break;
        case STAGE_RELEASE:
            out[OUT_VALUE] = release.Next();
            if (!release.active)
                stage = STAGE_DONE;
            break;
        default: out[OUT_VALUE] = 0; break;
        }
    }

private:
    // The inputs a shape was last set up with; the level is its start (attack, release) or
    // its end (decay).
    struct CCache {
        double duration = 0;
        double level = 0;
        double curvature = 0;

        // Stores the values and tells whether any of them changed.
        bool Take(double d, double l, double c)
        {
            if (d == duration && l == level && c == curvature)
                return false;
            duration = d;
            level = l;
            curvature = c;
            return true;
        }
    };

    void SetupAttack()
    {
        attack.Setup(attackCache.duration, attackCache.level, 1.0, attackCache.curvature);
    }
    void SetupDecay()
    {
        decay.Setup(decayCache.duration, 1.0, decayCache.level, decayCache.curvature);
    }
    void SetupRelease()
    {
        release.Setup(releaseCache.duration, releaseCache.level, 0, releaseCache.curvature);
    }

    // Shapes
    COpTkEnv1Exp<double> attack;
    COpTkEnv1Exp<double> decay;
    COpTkEnv1Exp<double> release;

    // Cache
    CCache attackCache;
    CCache decayCache;
    CCache releaseCache;

    // Run
    int stage = STAGE_OFF;
};

COp* CreateOpEnvAdsr()
{
    return new COpEnvAdsr();
}
