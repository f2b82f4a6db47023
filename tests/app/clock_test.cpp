/*
 * Checks the clocks against a fake time source whose three functions read global variables, so a
 * test moves time by changing a number. A source is set up by the first clock built on it, so the
 * tests that build one set the globals before that. Both ways of measuring are covered, the
 * counter with its frequency and the millisecond ticks, and then the frame clock, whose time
 * stands still between calls of Advance.
 */
#include <gtest/gtest.h>

#include "Clock.h"

namespace {

// A hand-driven time source; frequency 0 means the system has no counter.
uint64_t gCounter = 0;
uint64_t gFrequency = 0;
uint32_t gTicks = 0;

ClockSource FakeSource()
{
    // The lambdas read the globals at each call, so a change made after the source is built still
    // reaches its clocks.
    return ClockSource{[] { return gCounter; }, [] { return gFrequency; }, [] { return gTicks; }};
}

TEST(Clock, TickDifferenceSurvivesTheWrap)
{
    struct Case {
        uint32_t start, now;
        double seconds;
    };
    // The third case in 32-bit unsigned arithmetic: 0x100 - 0xFFFFFF00 is 0x200, which is 512
    // ticks or 0.512 s.
    const Case cases[] = {
        {0, 0, 0.0},
        {1000, 2500, 1.5},
        {0xFFFFFF00u, 0x00000100u, 0.512},  // across the wrap
        {0x7FFFFFFFu, 0x80000000u, 0.001},  // across the sign of a 32-bit value
        {0xFFFFFFFFu, 0x00000000u, 0.001},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Clock::TickSeconds(c.start, c.now), c.seconds)
            << c.start << " -> " << c.now;
}

TEST(Clock, WithoutCounterAdvancesInMillisecondsAcrossTheWrap)
{
    gFrequency = 0;
    gTicks = 0xFFFFFFF0u;
    ClockSource source = FakeSource();
    Clock clock(source);
    EXPECT_FALSE(source.usePerformanceCounter);
    gTicks += 1;
    EXPECT_DOUBLE_EQ(clock.Seconds(), 0.001);
    // 0xFFFFFFF1 + 0x20 wraps to 0x11, and 0x11 less the start 0xFFFFFFF0 is 33 ticks.
    gTicks += 0x20;  // wraps past 0
    EXPECT_DOUBLE_EQ(clock.Seconds(), 0.033);
    clock.Restart();
    EXPECT_DOUBLE_EQ(clock.Seconds(), 0.0);
}

TEST(Clock, CounterIsSetUpOnceForAllClocksOfASource)
{
    gFrequency = 1000000;
    gCounter = 5000000;
    ClockSource source = FakeSource();
    Clock first(source);
    EXPECT_TRUE(source.usePerformanceCounter);
    EXPECT_DOUBLE_EQ(source.counterPeriod, 1e-6);
    gFrequency = 0;  // a later clock does not repeat the set-up
    Clock second(source);
    EXPECT_EQ(source.users, 2);
    // 250000 counts of 1e-6 s are 0.25 s, and both clocks began at the same count.
    gCounter += 250000;
    EXPECT_DOUBLE_EQ(first.Seconds(), 0.25);
    EXPECT_DOUBLE_EQ(second.Seconds(), 0.25);
}

TEST(FrameClock, FrameTimeHoldsWithinAFrame)
{
    gFrequency = 1000;
    gCounter = 0;
    ClockSource source = FakeSource();
    FrameClock clock(source);
    gCounter = 100;
    clock.Advance();
    const double first = clock.frameTime;
    gCounter = 150;  // the clock moves on, the frame time does not
    EXPECT_DOUBLE_EQ(clock.frameTime, first);
    EXPECT_DOUBLE_EQ(clock.Seconds(), 0.15);
    // The second frame runs from count 100 to 150 at 1000 counts a second: its delta is 0.05, and
    // the 0.1 of the first frame becomes previousDelta.
    clock.Advance();
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.15);
    EXPECT_DOUBLE_EQ(clock.delta, 0.05);
    EXPECT_DOUBLE_EQ(clock.previousDelta, 0.1);
    EXPECT_EQ(clock.frameCount, 2u);
    clock.Restart();
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.0);
}

}  // namespace
