#include "CheckValue.h"

#include <cstdint>

int CheckValue(int score, int nameLength)
{
    // All arithmetic on unsigned 32-bit words, so it wraps the same way on every platform.
    std::uint32_t x = static_cast<std::uint32_t>(score) * 0x9E3779B1u;
    x ^= static_cast<std::uint32_t>(nameLength) * 0x85EBCA77u + 0x564F524Bu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return static_cast<std::int32_t>(x);
}
