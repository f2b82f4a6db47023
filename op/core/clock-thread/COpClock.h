// The sample clock where the compiler keeps thread-local data natively (one load, as a global):
// each thread has its own tick, so a rendering thread computes a graph of its own.
#pragma once

#include <cstdint>

struct COpClock {
    static constexpr bool kTickPerThread = true;
    static inline thread_local uint32_t tick = 0;
};
