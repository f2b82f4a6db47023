#pragma once

#include <cstdint>

namespace op {

// Block lengths the spectral operators accept: powers of two up to 65536 (about 1.5 s). Any
// other length leaves the operator invalid instead of overrunning its blocks.
constexpr uint32_t kMaxFFTLength = 65536;

inline bool IsServableFFTLength(uint32_t n)
{
    return n != 0 && n <= kMaxFFTLength && (n & (n - 1)) == 0;
}

}  // namespace op
