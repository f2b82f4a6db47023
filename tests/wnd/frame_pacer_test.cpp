#include <gtest/gtest.h>

#include "CFramePacer.h"

namespace {

using namespace std::chrono_literals;
using Clock = CFramePacer::Clock;

// Frames of the given lengths (work plus swap) on a fake clock; the sleeps the pacer asks for.
std::vector<Clock::duration> Sleeps(CFramePacer& pacer,
                                    std::initializer_list<Clock::duration> frames)
{
    std::vector<Clock::duration> sleeps;
    Clock::time_point now{};
    for (Clock::duration frame : frames) {
        now += frame;
        const Clock::duration sleep = pacer.Wait(now);
        sleeps.push_back(sleep);
        now += sleep;
    }
    return sleeps;
}

TEST(FramePacer, FastFramesAreHeldToThePeriodAndLateOnesDoNotCatchUp)
{
    CFramePacer pacer(50.0);  // 20 ms
    ASSERT_EQ(pacer.Period(), 20ms);
    // The first frame sets the schedule; then work of 2 ms sleeps 18; a 35 ms frame is late and
    // the next one starts at once; after it, the schedule goes on from the late frame.
    const auto sleeps = Sleeps(pacer, {2ms, 2ms, 5ms, 35ms, 1ms, 2ms});
    const std::vector<Clock::duration> expected = {0ms, 18ms, 15ms, 0ms, 19ms, 18ms};
    EXPECT_EQ(sleeps, expected);
}

TEST(FramePacer, ASwapThatWaitsForTheDisplayGetsNoExtraSleep)
{
    // A swap that blocks makes every frame a period long (with a little jitter both ways).
    CFramePacer pacer(50.0);
    const auto sleeps = Sleeps(pacer, {20ms, 20ms, 21ms, 19ms + 900us, 20ms});
    for (size_t k = 0; k < sleeps.size(); ++k)
        EXPECT_LE(sleeps[k], 100us) << k;
}

TEST(FramePacer, UnknownRatesGiveSixtyHertzAndRestartDropsTheSchedule)
{
    for (double hz : {0.0, -1.0, 1e9, 10.0})
        EXPECT_EQ(CFramePacer(hz).Period(), CFramePacer(60.0).Period()) << hz;
    EXPECT_EQ(CFramePacer(144.0).Period(), std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(1.0 / 144)));

    CFramePacer pacer(50.0);
    Clock::time_point now{};
    pacer.Wait(now);
    pacer.Restart();
    EXPECT_EQ(pacer.Wait(now + 1ms), 0ms) << "a new schedule starts without a wait";
    EXPECT_EQ(pacer.Wait(now + 2ms), 19ms);
}

}  // namespace
