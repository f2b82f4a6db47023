// Rounding and truncation of signal values to 32-bit integers. Half away from zero: add 0.5 to a
// positive value, subtract 0.5 otherwise, truncate toward zero. A value beyond the 32-bit range
// is limited to it and NaN gives 0, where a plain conversion would be undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace op {

inline int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t RoundToInt32(double v)
{
    return TruncToInt32(v > 0 ? v + 0.5 : v - 0.5);
}

// |round(v)| as an unsigned value, so that INT32_MIN has an absolute value too.
inline uint32_t AbsRound(double v)
{
    int32_t r = RoundToInt32(v);
    return r < 0 ? 0u - static_cast<uint32_t>(r) : static_cast<uint32_t>(r);
}

}  // namespace op
