// fmod without the library's long division where an exact shortcut is certain. fmod(x, y) is
// x - n * y for n = trunc(x / y), and that value is always representable, so any exact way to
// it gives fmod's bits:
// - |x| < |y|: x itself (a zero too, with its sign; y infinite for finite x);
// - |y| a power of two >= 1, x finite: x / y and n * y only move the exponent; x and n * y are
//   both multiples of x's last place where that is at most |y|, so x - n * y is exact; above,
//   x is a multiple of 2|y| and the remainder is 0;
// - x and y whole, |x| < 2^53: a quotient that is not whole lies at least 1 / |y| from every
//   whole number, more than its rounding error |x / y| * 2^-53, so trunc(x / y) is n, and
//   n * y and x - n * y are whole numbers below 2^53.
// A zero remainder takes the sign of x, as fmod's does. Everything else (a fraction divided
// by a fraction, huge whole numbers, infinities, NaNs, a zero divisor) is fmod's.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace op {

inline bool IsPowerOfTwoFromOne(double y)
{
    const uint64_t bits = std::bit_cast<uint64_t>(std::fabs(y));
    const uint64_t exponent = bits >> 52;
    return (bits & ((uint64_t(1) << 52) - 1)) == 0 && exponent >= 1023 && exponent < 2047;
}

inline double Fmod(double x, double y)
{
    const double ax = std::fabs(x);
    if (ax < std::fabs(y))
        return x;
    const bool finite = ax < HUGE_VAL;
    if ((finite && IsPowerOfTwoFromOne(y)) ||
        (ax < 0x1p53 && y != 0 && std::trunc(x) == x && std::trunc(y) == y))
        return std::copysign(x - y * std::trunc(x / y), x);
    return std::fmod(x, y);
}

}  // namespace op
