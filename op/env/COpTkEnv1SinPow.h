// Quarter sine raised to a power, from a start level to an end level: t runs from 0 to π/2.
#pragma once

#include "env/COpTkEnv1Segment.h"

template <class T>
class COpTkEnv1SinPow : public COpTkEnv1Sweep<T, COpTkEnv1SinPow<T>> {
public:
    // (duration, start level, end level, exponent)
    void Setup(T duration, T start, T end, T exponent)
    {
        if (exponent < 0)
            exponent = 0;
        e = exponent;
        k = this->SetupSweep(duration, start, end) ? end - start : 0;
    }

    static constexpr T kFrom = 0;
    static constexpr T kSpan = op::kHalfPi;
    static constexpr T kTo = op::kHalfPi;

    T At(T t) const { return op::EnvSinPow(t, e) * k + this->startLevel; }

    T k = 0;
    T e = 0;
};
