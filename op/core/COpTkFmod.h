// fmod without the library's long division where an exact way is certain. fmod(x, y) is
// x - n * y for n = trunc(x / y) taken exactly, and that value is always representable (it is a
// multiple of the smaller of x's and y's last places, below |y| <= |x| in magnitude), so any
// exact way to it gives fmod's bits:
// - |x| < |y|: x itself (a zero too, with its sign; y infinite for finite x);
// - the quotient q = trunc(x / y) rounded, |x / y| below 2^53 once rounded. Rounding to nearest
//   is monotonic and n, n + 1 (as magnitudes) are representable below 2^53 + 1, so from
//   |n| <= |x / y| < |n| + 1 the rounded quotient lies in [|n|, |n| + 1] and q is n, or one
//   beyond it in x / y's direction. fma(-q, y, x) rounds the exact x - q * y once: for q = n
//   it is the remainder, representable, so exact; for q one beyond, the exact value is
//   x - n * y - y, of the other sign than x, and a multiple of 2^-1074 (as x and q * y are), so
//   it does not round to 0 and its sign shows the step back to n, whose fma is again exact.
//   |x| >= |y| keeps the quotient from underflowing; a zero divisor, an infinite dividend and
//   NaNs give a quotient that is not below 2^53;
// - |y| a power of two >= 1, x finite (huge quotients): x / y and n * y only move the exponent;
//   x and n * y are both multiples of x's last place where that is at most |y|, so x - n * y
//   is exact; above, x is a multiple of 2|y| and the remainder is 0.
// The remainder takes the sign of x, a zero one too, as fmod's does. Everything else (huge
// quotients of other divisors, infinities, NaNs, a zero divisor) is fmod's. std::fma must be
// exact, a single rounding, where the engine is built: the tests compare with fmod there.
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
    const double quotient = x / y;
    if (std::fabs(quotient) < 0x1p53) {
        const double q = std::trunc(quotient);
        double r = std::fma(-q, y, x);
        if (r != 0 && std::signbit(r) != std::signbit(x))
            r = std::fma(-(q > 0 ? q - 1 : q + 1), y, x);
        return std::copysign(r, x);
    }
    if (ax < HUGE_VAL && IsPowerOfTwoFromOne(y))
        return std::copysign(x - y * std::trunc(quotient), x);
    return std::fmod(x, y);
}

}  // namespace op
