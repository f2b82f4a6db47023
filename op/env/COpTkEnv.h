// Step-by-step envelope curves. A shape is set up from a duration in samples and a few shape
// values, rewound by Start() and advanced one sample per Next(). Start() leaves the shape
// inactive: its owner sets `active` = 1 right after calling it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace op {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kEnvFlatCurvature = 1e-11;  // stands in for a curvature of 0

// Half away from zero, kept in double: the lengths are truncated from it afterwards.
inline double EnvRound(double x)
{
    return std::trunc(x > 0 ? x + 0.5 : x - 0.5);
}

// Truncation to a step count. Saturates instead of overflowing the 32-bit counter: an infinite
// or huge duration holds the curve for 2^32 - 1 samples (about 27 hours); NaN gives 0.
inline uint32_t EnvLength(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(x);
}

// Growth factor of an exponential segment. A curvature per step so small that exp() returns
// exactly 1.0 would make a^(n-1) - 1 zero and every step 0·∞: take the next double above 1
// instead, which the recurrence turns into the straight line the curvature tends to.
inline double EnvGrowth(double x)
{
    double a = std::exp(x);
    return a == 1.0 ? std::nextafter(1.0, 2.0) : a;
}

// Scale of an exponential segment, over a^(n-1) - 1. It comes out infinite only for a segment
// of one or two steps, whose values are its end points: a scale of 0 gives exactly those.
inline double EnvFiniteScale(double k)
{
    return std::isfinite(k) ? k : 0.0;
}

// sin(t)^e. Summed steps can carry t a hair past π on a last step, where sin(t) is a tiny
// negative number whose power has no real value unless e is whole: the curve has reached its
// floor there, so the base counts as 0.
inline double EnvSinPow(double t, double e)
{
    double s = std::sin(t);
    if (s < 0 && e != std::trunc(e))
        s = 0;
    return std::pow(s, e);
}

}  // namespace op

template <class T>
class COpTkEnv {
public:
    virtual ~COpTkEnv() = default;

    virtual void Start()
    {
        value = startLevel;
        counter = 0;
        active = 0;
    }
    virtual T Next() = 0;

    T value = 0;
    T startLevel = 0;  // one-segment shapes set it; two-segment shapes leave it 0
    uint32_t counter = 0;
    uint32_t active = 0;
};
