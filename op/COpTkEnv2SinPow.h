// Sine rise from 0 to 1 and sine fall back to 0, each raised to its own power: t runs from 0
// to π/2 in the attack and on to π in the decay.
#pragma once

#include <cstdint>

#include "COpTkEnv.h"

template <class T>
class COpTkEnv2SinPow : public COpTkEnv<T> {
public:
    // (duration, attack fraction, attack exponent, decay exponent)
    void Setup(T duration, T attackFraction, T exponent1, T exponent2)
    {
        if (attackFraction < 0)
            attackFraction = 0;
        if (attackFraction > 1)
            attackFraction = 1;
        if (duration < 0)
            duration = 0;
        if (exponent1 < 0)
            exponent1 = 0;
        if (exponent2 < 0)
            exponent2 = 0;
        T p = op::EnvRound(duration * attackFraction);
        T q = op::EnvRound(duration - p);
        dt1 = p == 0 ? 0 : op::kHalfPi / (p - 1);
        dt2 = attackFraction == 1 ? 0 : op::kHalfPi / (q - 1);
        e1 = exponent1;
        e2 = exponent2;
        length1 = op::EnvLength(p);
        if (length1 == 0)
            length1 = 1;
        length2 = op::EnvLength(p + q);
    }

    void Start() override
    {
        COpTkEnv<T>::Start();
        t = 0;
    }

    T Next() override
    {
        if (!this->active)
            return 0;
        if (this->counter >= length2) {
            this->value = 0;
            this->active = 0;
            return 0;
        }
        if (this->counter < length1) {
            this->value = op::EnvSinPow(t, e1);
            t += dt1;
            this->counter += 1;
            if (this->counter == length1) {
                this->value = 1.0;
                t = op::kHalfPi;
            }
        } else {
            this->value = op::EnvSinPow(t, e2);
            t += dt2;
            this->counter += 1;
        }
        return this->value;
    }

    uint32_t length1 = 0;  // attack steps
    uint32_t length2 = 0;  // all steps
    T t = 0;
    T dt1 = 0;
    T dt2 = 0;
    T e1 = 0;
    T e2 = 0;
};
