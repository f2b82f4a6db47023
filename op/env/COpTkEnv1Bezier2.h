// Quadratic Bezier curve from a start level to an end level through a control level.
#pragma once

#include "env/COpTkEnv1Segment.h"

template <class T>
class COpTkEnv1Bezier2 : public COpTkEnv1Sweep<T, COpTkEnv1Bezier2<T>> {
public:
    // (duration, start level, end level, control level)
    void Setup(T duration, T start, T end, T control)
    {
        cp = this->SetupSweep(duration, start, end) ? control : 0;
    }

    static constexpr T kFrom = 0;
    static constexpr T kSpan = 1;
    static constexpr T kTo = 1;

    T At(T t) const
    {
        return (1 - t) * (1 - t) * this->startLevel + 2 * t * (1 - t) * cp + t * t * this->endLevel;
    }

    T cp = 0;
};
