// Straight attack from 0 to 1 and straight decay back to 0. Next() returns the value before
// its step.
#pragma once

#include <cstdint>

#include "env/COpTkEnv.h"

template <class T>
class COpTkEnv2Lin : public COpTkEnv<T> {
public:
    // (duration, attack fraction)
    void Setup(T duration, T attackFraction)
    {
        if (attackFraction < 0)
            attackFraction = 0;
        if (attackFraction > 1)
            attackFraction = 1;
        if (duration < 0)
            duration = 0;
        T p = op::EnvRound(duration * attackFraction);
        T q = op::EnvRound(duration - p);
        // The attack has p - 1 intervals because its first output is 0: p = 5 gives 0, 0.25, 0.5,
        // 0.75, 1. The decay divides by q instead, as its closing 0 is returned by the call that
        // ends the curve.
        step1 = p == 0 ? 1.0 : 1 / (p - 1);
        step2 = attackFraction == 1 ? 0 : 1 / q;
        length1 = op::EnvLength(p);
        if (length1 == 0)
            length1 = 1;
        length2 = op::EnvLength(p + q);
    }

    T Next() override
    {
        if (!this->active)
            return 0;
        // Saved first, so the call that clears active still returns the level left by the last
        // step.
        T v = this->value;
        if (this->counter >= length2) {
            this->value = 0;
            this->active = 0;
        } else if (this->counter < length1) {
            this->value += step1;
            this->counter += 1;
            // The last attack step would overshoot, to 1.25 for p = 5, so the level is set back to
            // the peak.
            if (this->counter == length1)
                this->value = 1.0;
        } else {
            this->value -= step2;
            this->counter += 1;
        }
        return v;
    }

    uint32_t length1 = 0;  // attack steps
    uint32_t length2 = 0;  // all steps
    T step1 = 0;
    T step2 = 0;
};
