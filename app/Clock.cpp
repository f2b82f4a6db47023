/*
 * Measures seconds from a mark that Start or Restart sets, using the counter or the ticks of a
 * ClockSource. A clock that starts while its source has no users decides which of the two is read,
 * and later ones share that choice. FrameClock builds on Seconds to give each frame its time and
 * delta.
 */
#include "Clock.h"

#include <SDL2/SDL_timer.h>

namespace {

uint64_t SdlCounter()
{
    return SDL_GetPerformanceCounter();
}

uint64_t SdlFrequency()
{
    return SDL_GetPerformanceFrequency();
}

uint32_t SdlTicks()
{
    return SDL_GetTicks();
}

}  // namespace

ClockSource& SdlClockSource()
{
    static ClockSource source{SdlCounter, SdlFrequency, SdlTicks};
    return source;
}

Clock::Clock(ClockSource& source_) : source(source_)
{
    Start();
}

Clock::~Clock()
{
    Stop();
}

void Clock::Start()
{
    if (source.users == 0) {
        const uint64_t frequency = source.frequency();
        if (frequency != 0) {
            source.counterPeriod = 1.0 / static_cast<double>(frequency);
            source.usePerformanceCounter = true;
        }
    }
    // Mark reads usePerformanceCounter, so the choice above has to come first.
    Mark();
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &startDate);
    ++source.users;
}

void Clock::Stop()
{
    --source.users;
}

void Clock::Mark()
{
    if (source.usePerformanceCounter)
        startCounter = source.counter();
    else
        startTicks = source.ticks();
}

double Clock::TickSeconds(uint32_t start, uint32_t now)
{
    // The 32-bit difference, as the tick counter's own arithmetic gives it.
    int64_t difference = static_cast<int32_t>(now - start);
    // A gap of 3000000000 ms wraps to -1294967296 and is brought back here, giving 3000000
    // seconds.
    if (difference < 0)
        difference += int64_t{1} << 32;
    return static_cast<double>(difference) * 0.001;
}

double Clock::Seconds() const
{
    if (source.usePerformanceCounter)
        return static_cast<double>(source.counter() - startCounter) * source.counterPeriod;
    return TickSeconds(startTicks, source.ticks());
}

void Clock::Restart()
{
    frameTime = 0.0;
    Mark();
}

void FrameClock::Advance()
{
    const double now = Seconds();
    previousDelta = delta;
    // frameTime still holds the previous frame's time here, so it may be overwritten only after
    // the subtraction.
    delta = now - frameTime;
    frameTime = now;
    ++frameCount;
}
