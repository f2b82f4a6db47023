// Quadratic Bezier attack from 0 to 1 and decay from 1 to 0, each through its own control
// level; a control level outside [0, 1] overshoots.
#pragma once

#include "env/COpTkEnv2Segments.h"

template <class T>
class COpTkEnv2Bzr : public COpTkEnv2Segments<T, COpTkEnv2Bzr<T>> {
public:
    // (duration, attack fraction, attack control level, decay control level)
    void Setup(T duration, T attackFraction, T control1, T control2)
    {
        c1 = control1;
        c2 = control2;
        this->SetupSegments(duration, attackFraction);
    }

    static constexpr T kSpan = 1;
    static constexpr T kDecayStart = 0;

    T Attack(T t) const { return 2 * c1 * t * (1 - t) + t * t; }
    T Decay(T t) const { return (1 - t) * (1 - t) + 2 * c2 * t * (1 - t); }

    T c1 = 0;
    T c2 = 0;
};
