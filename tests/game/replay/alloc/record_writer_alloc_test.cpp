// Writing a record allocates only in Begin and Finish: the calls a game makes on every frame
// and beat, up to the cap and past it, allocate nothing.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "CGmRecord.h"

namespace {
const auto& allocations = test::Allocations();
}  // namespace

TEST(RecordWriter, AllocatesNothingWhileTheGameRuns)
{
    CGmRecordWriter writer;
    writer.Begin(1, 4711, CGmBeatSchedule::State());
    const long before = allocations;
    double t = 3.25;
    uint64_t sample = 0;
    // Far past the cap: a frame, an update, a beat every third frame and a clock reading.
    for (int frame = 0; frame < 1000000; ++frame) {
        writer.Frame(t);
        if (frame % 3 == 0) {
            sample += 14000;
            writer.Beat(sample, frame % 2);
        }
        if (frame % 1000 == 0)
            writer.Clock(t + 0.001);
        if (frame % 5000 == 0)
            writer.Restart(sample + 1);
        writer.Update();
        t += 1 / 60.0;
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_FALSE(writer.Ok()) << "the loop did not reach the cap";
}
