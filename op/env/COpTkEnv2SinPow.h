// Sine rise from 0 to 1 and sine fall back to 0, each raised to its own power: t runs from 0
// to π/2 in the attack and on to π in the decay.
#pragma once

#include "env/COpTkEnv2Segments.h"

template <class T>
class COpTkEnv2SinPow : public COpTkEnv2Segments<T, COpTkEnv2SinPow<T>> {
public:
    // (duration, attack fraction, attack exponent, decay exponent)
    void Setup(T duration, T attackFraction, T exponent1, T exponent2)
    {
        if (exponent1 < 0)
            exponent1 = 0;
        if (exponent2 < 0)
            exponent2 = 0;
        e1 = exponent1;
        e2 = exponent2;
        this->SetupSegments(duration, attackFraction);
    }

    static constexpr T kSpan = op::kHalfPi;
    static constexpr T kDecayStart = op::kHalfPi;

    T Attack(T t) const { return op::EnvSinPow(t, e1); }
    T Decay(T t) const { return op::EnvSinPow(t, e2); }

    T e1 = 0;
    T e2 = 0;
};
