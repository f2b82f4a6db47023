// Seconds since a start mark, from the high-resolution counter when there is one and from the
// 32-bit millisecond ticks otherwise. The frame time is the copy of the clock taken once at the
// end of each frame; all animations of a frame share it.
#pragma once

#include <cstdint>
#include <ctime>

// Where a clock reads its time; the one-time set-up state is shared by all clocks of a source.
struct ClockSource {
    uint64_t (*counter)();
    uint64_t (*frequency)();  // 0: no counter
    uint32_t (*ticks)();  // milliseconds

    int users = 0;
    bool usePerformanceCounter = false;
    double counterPeriod = 0.0;
};

// SDL's performance counter and tick count.
ClockSource& SdlClockSource();

class Clock {
public:
    explicit Clock(ClockSource& source = SdlClockSource());
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock();

    void Start();
    void Stop();
    double Seconds() const;
    void Restart();

    // (now - start) * 0.001, with 2^32 added to a negative 32-bit difference.
    static double TickSeconds(uint32_t start, uint32_t now);

    double frameTime = 0.0;
    std::tm startDate = {};

protected:
    void Mark();

    ClockSource& source;
    uint32_t startTicks = 0;
    uint64_t startCounter = 0;
};

class FrameClock : public Clock {
public:
    using Clock::Clock;

    // At the end of every frame: frame time, delta, previous delta, frame count.
    void Advance();

    double delta = 0.0;
    double previousDelta = 0.0;
    uint64_t frameCount = 0;
};
