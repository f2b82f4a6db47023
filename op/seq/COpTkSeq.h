// Integer helpers shared by the sequencing operators.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace op {

// Round half away from zero (add 0.5 to a positive value, subtract 0.5 otherwise, truncate),
// then convert to a 32-bit signed integer. Not-a-number gives 0; values beyond the range
// saturate, so no input can make the conversion undefined.
inline int32_t RoundToInt(double v)
{
    double r = v > 0 ? v + 0.5 : v - 0.5;
    if (std::isnan(r))
        return 0;
    if (r >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// |n|, with the most negative value mapped to the most positive one.
inline int32_t AbsInt(int32_t n)
{
    if (n == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return n < 0 ? -n : n;
}

}  // namespace op
