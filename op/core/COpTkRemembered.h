// The last result of a costly function of two operands, taken again only when an operand's
// bits change: told apart by their bits, not by ==, so that 0 and -0, and NaNs, are each their
// own operands, and the result is always the one the function gives.
#pragma once

#include <bit>
#include <cstdint>

struct COpTkRemembered {
    template <class F>
    double Of(double a, double b, F f)
    {
        uint64_t aNow = std::bit_cast<uint64_t>(a);
        uint64_t bNow = std::bit_cast<uint64_t>(b);
        if (!known || aNow != aBits || bNow != bBits) {
            result = f(a, b);
            aBits = aNow;
            bBits = bNow;
            known = true;
        }
        return result;
    }

    bool known = false;
    uint64_t aBits = 0;
    uint64_t bBits = 0;
    double result = 0;
};
