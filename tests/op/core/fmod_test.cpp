// The remainder's exact ways against the library's fmod, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/COpTkFmod.h"

namespace {

void ExpectFmodBits(double x, double y)
{
    const double expected = std::fmod(x, y), got = op::Fmod(x, y);
    // NaNs are alike whatever their payload: fmod's comes from the library.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << x << " mod " << y;
        return;
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected))
        << std::hexfloat << x << " mod " << y << ": " << got << ", fmod " << expected;
}

}  // namespace

TEST(Fmod, EdgesGiveTheLibrarysBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double xs[] = {0.0,         -0.0,
                         tiny,        -tiny,
                         0.5,         1.0,
                         -1.0,        3.0,
                         4.0,         -4.0,
                         7.999,       64.0,
                         -128.0,      1e6 + 0.25,
                         0x1p52,      0x1p53 - 1,
                         0x1p53,      0x1p53 + 2,
                         -0x1p53 + 1, 0x1p60 + 4096,
                         1e300,       -1e308,
                         inf,         -inf,
                         nan,         6.283185307179586,
                         2e-310};
    const double ys[] = {1.0,
                         -1.0,
                         2.0,
                         4.0,
                         -4.0,
                         64.0,
                         3.0,
                         -7.0,
                         0.5,
                         0.25,
                         1.5,
                         0.0,
                         -0.0,
                         1e-300,
                         tiny,
                         0x1p1023,
                         inf,
                         -inf,
                         nan,
                         1e6,
                         33.0,
                         0x1p52 + 1,
                         6.283185307179586};
    for (double x : xs)
        for (double y : ys)
            ExpectFmodBits(x, y);
}

TEST(Fmod, SweepsOfEveryShortcutGiveTheLibrarysBits)
{
    std::mt19937_64 random(29);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    auto whole = [&](int64_t lo, int64_t hi) {
        return static_cast<double>(std::uniform_int_distribution<int64_t>(lo, hi)(random));
    };
    auto anyBits = [&] { return std::bit_cast<double>(random()); };
    for (int k = 0; k < 20000; ++k) {
        // Powers of two from 1 up, against phases of every size and sign.
        const double power = std::ldexp(k % 2 ? 1.0 : -1.0, k % 70);
        ExpectFmodBits(uniform(-1e3, 1e3), power);
        ExpectFmodBits(std::ldexp(uniform(-1, 1), k % 1100), power);
        // Whole numbers, near the limit of 2^53 too.
        ExpectFmodBits(whole(-100000, 100000), whole(-300, 300));
        ExpectFmodBits(whole(-(int64_t(1) << 53), int64_t(1) << 53), whole(1, int64_t(1) << 40));
        ExpectFmodBits(whole((int64_t(1) << 53) - 64, int64_t(1) << 53), whole(-1000, 1000));
        // Whatever bits: the library's own paths.
        ExpectFmodBits(anyBits(), anyBits());
        ExpectFmodBits(anyBits(), power);
    }
}

TEST(Fmod, RoundedQuotientsGiveTheLibrarysBits)
{
    // The quotient's rounding puts it one beyond n where x is just below a multiple of y: those
    // dividends above all, of every sign and size, the divisors fractions too.
    std::mt19937_64 random(2027);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    auto either = [&](double v) { return random() & 1 ? v : -v; };
    const double twoPi = 6.283185307179586;
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (int k = 0; k < 20000; ++k) {
        // A phase against 2 pi, as the saw reads it, up to hours of cycles.
        ExpectFmodBits(uniform(-1e7, 1e7), twoPi);
        ExpectFmodBits(std::ldexp(uniform(0, 1), k % 60), either(twoPi));
        // Near multiples, a few last places either way.
        const double y = either(std::ldexp(uniform(0.5, 1), k % 40 - 20));
        const double multiple = std::trunc(std::ldexp(uniform(1, 2), k % 52)) * y;
        double x = multiple;
        for (int step = 0; step < 4; ++step) {
            x = std::nextafter(x, 0.0);
            ExpectFmodBits(x, y);
            ExpectFmodBits(-x, y);
        }
        x = multiple;
        for (int step = 0; step < 4; ++step) {
            x = std::nextafter(x, 2 * x);
            ExpectFmodBits(x, y);
        }
        ExpectFmodBits(multiple, y);
        // Quotients at the limit of 2^53, on both sides of it.
        const double limit = std::ldexp(1.0, 53 - k % 3) * y;
        ExpectFmodBits(std::nextafter(limit, 0.0), y);
        ExpectFmodBits(limit, y);
        ExpectFmodBits(std::nextafter(limit, 2 * limit), -y);
        // Subnormal operands, and a subnormal divisor of a normal dividend.
        const double sub = std::ldexp(uniform(0, 1), -1030);
        ExpectFmodBits(sub, tiny * double(1 + k % 1000));
        ExpectFmodBits(either(std::ldexp(uniform(1, 2), -1000)), sub);
        ExpectFmodBits(uniform(-4, 4), either(sub));
        // Fractions of fractions, of any exponents that keep the quotient small.
        const int e = k % 2000 - 1000;
        ExpectFmodBits(std::ldexp(uniform(-1, 1), e + k % 50), std::ldexp(uniform(0.1, 1), e));
    }
}
