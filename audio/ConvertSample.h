#pragma once

#include <cmath>
#include <cstdint>

// One channel of one output frame as 16-bit PCM: scaled, truncated toward zero, and limited to
// +-32760. Limiting before the conversion keeps huge values and NaN from overflowing it.
inline int16_t ConvertSample(double y, double gain)
{
    double v = y * gain * 32760.0;
    if (std::isnan(v))
        return 0;
    if (v > 32760.0)
        v = 32760.0;
    if (v < -32760.0)
        v = -32760.0;
    return static_cast<int16_t>(std::trunc(v));
}
