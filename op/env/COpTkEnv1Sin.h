// Half cosine from a start level to an end level: t runs from -π/2 to π/2.
#pragma once

#include <cmath>

#include "core/COpConst.h"
#include "env/COpTkEnv1Segment.h"

template <class T>
class COpTkEnv1Sin : public COpTkEnv1Sweep<T, COpTkEnv1Sin<T>> {
public:
    // (duration, start level, end level)
    void Setup(T duration, T start, T end)
    {
        k = this->SetupSweep(duration, start, end) ? end - start : 0;
    }

    static constexpr T kFrom = -op::kHalfPi;
    static constexpr T kSpan = op::kPi;
    static constexpr T kTo = op::kHalfPi;

    T At(T t) const { return (std::sin(t) + 1) * 0.5 * k + this->startLevel; }

    T k = 0;
};
