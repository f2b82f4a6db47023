// fmod without the library's long division where an exact way is certain. fmod(x, y) is
// x - n * y for n = trunc(x / y) taken exactly, and that value is always representable (it is a
// multiple of the smaller of x's and y's last places, below |y| <= |x| in magnitude), so any
// exact way to it gives fmod's bits. The cheap shortcuts first:
// - |x| < |y|: x itself (a zero too, with its sign; y infinite for finite x);
// - |y| a power of two >= 1, x finite: x / y and n * y only move the exponent; x and n * y are
//   both multiples of x's last place where that is at most |y|, so x - n * y is exact; above,
//   x is a multiple of 2|y| and the remainder is 0;
// - x and y whole, |x| < 2^53: a quotient that is not whole lies at least 1 / |y| from every
//   whole number, more than its rounding error |x / y| * 2^-53, so trunc(x / y) is n, and
//   n * y and x - n * y are whole numbers below 2^53;
// then any other quotient below 2^53 (a phase against 2 pi), in FmodRounded():
// - the quotient q = trunc(x / y) rounded, |x / y| below 2^53 once rounded. Rounding to nearest
//   is monotonic and n, n + 1 (as magnitudes) are representable below 2^53 + 1, so from
//   |n| <= |x / y| < |n| + 1 the rounded quotient lies in [|n|, |n| + 1] and q is n, or one
//   beyond it in x / y's direction. q * y is taken exactly as p + e (Dekker's product, exact
//   where nothing overflows and nothing underflows: with |x| < 2^900 no product comes near
//   2^1024, and q whole with |y| >= 2^-900 makes every partial product a multiple of 2^-952,
//   far above the subnormal last place). |q * y| lies in (|x| / 2, |x|] for q = n and in
//   (|x|, |x| + |y|] for q one beyond, so x - p is exact (Sterbenz), and (x - p) - e is the
//   exact x - q * y rounded once: for q = n it is the remainder, representable, so exact; for
//   q one beyond, the exact value is x - n * y - y, of the other sign than x, and a multiple of
//   2^-1074 (as x and q * y are), so it does not round to 0 and its sign shows the step back to
//   n. |x| >= |y| keeps the quotient from underflowing; a zero divisor, an infinite dividend
//   and NaNs fail the bounds. (std::fma would do it in one step, but a library's may not be
//   exact: mingw's is not).
// The remainder takes the sign of x, a zero one too, as fmod's does. Everything else (huge
// quotients of divisors that are not powers of two, extreme exponents, infinities, NaNs, a zero
// divisor) is fmod's.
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

// a * b = p + e exactly, for a and b as Fmod admits them.
inline void ExactProduct(double a, double b, double& p, double& e)
{
    constexpr double kSplit = 134217729.0;  // 2^27 + 1: halves of 26 bits and a sign
    p = a * b;
    double t = kSplit * a;
    const double ah = t - (t - a);
    const double al = a - ah;
    t = kSplit * b;
    const double bh = t - (t - b);
    const double bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// x - q * y rounded once, for the q of Fmod.
inline double RemainderOf(double x, double q, double y)
{
    double p, e;
    ExactProduct(q, y, p, e);
    return (x - p) - e;
}

// Fmod past its shortcuts, for |x| >= |y|.
inline double FmodRounded(double x, double y)
{
    const double quotient = x / y;
    if (std::fabs(x) < 0x1p900 && std::fabs(y) >= 0x1p-900 && std::fabs(quotient) < 0x1p53) {
        const double q = std::trunc(quotient);
        double r = RemainderOf(x, q, y);
        if (r != 0 && std::signbit(r) != std::signbit(x))
            r = RemainderOf(x, q > 0 ? q - 1 : q + 1, y);
        return std::copysign(r, x);
    }
    return std::fmod(x, y);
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
    return FmodRounded(x, y);
}

}  // namespace op
