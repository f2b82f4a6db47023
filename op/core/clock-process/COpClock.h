// The sample clock where thread-local data would cost a call on every read (MinGW's GCC emulates
// it): one tick for the process, so only the engine's graph computes, on one thread at a time.
#pragma once

#include <cstdint>

struct COpClock {
    static constexpr bool kTickPerThread = false;
    static inline uint32_t tick = 0;
};
