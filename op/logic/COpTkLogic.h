// Conversions shared by the logic and routing operators: positions split into an index and a
// fraction, doubles taken as 32-bit patterns, and the slots a class reads without a test.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/COpTkFmod.h"
#include "core/COp.h"

namespace op {

struct CPosition {
    double whole;  // truncated toward zero
    double frac;  // same sign as the position
};

// A position that is not finite counts as 0: it names no destination of its own.
inline CPosition SplitPosition(double position)
{
    if (!std::isfinite(position))
        return {0.0, 0.0};
    double whole;
    double frac = std::modf(position, &whole);
    return {whole, frac};
}

// whole mod count (truncating), plus count when negative: 0 ... count - 1. count > 0.
// fmod is exact, so even a huge whole part keeps the index in range.
inline uint32_t WrapIndex(double whole, uint32_t count)
{
    double r = op::Fmod(whole, static_cast<double>(count));
    if (r < 0)
        r += count;
    return static_cast<uint32_t>(r);
}

// Truncates toward zero and keeps the low 32 bits of the two's-complement pattern, so values
// beyond the 32-bit range keep their low bits; NaN and infinity give 0.
inline uint32_t TruncBits(double x)
{
    constexpr double kWrap = 4294967296.0;
    if (!std::isfinite(x))
        return 0;
    double r = op::Fmod(std::trunc(x), kWrap);
    if (r < 0)
        r += kWrap;
    return static_cast<uint32_t>(r);
}

// |Round(x)|, half away from zero.
inline double RoundMagnitude(double x)
{
    return std::fabs(std::round(x));
}

// True when slots first ... end - 1 all have a source. A class requires the slots it reads
// without a test even when the patch text marks them optional.
inline bool SlotsConnected(const COp& op, uint32_t first, uint32_t end)
{
    for (uint32_t k = first; k < end && k < op.inCount; ++k)
        if (!op.in[k].op)
            return false;
    return true;
}

}  // namespace op
