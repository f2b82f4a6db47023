/*
 * Runs CAudioOut against the fake device, without sound hardware or real waiting. The tests play
 * the part of the device: they take frames from a stream or move the clock, then ask how many
 * frames the output has room for and write them. While a stream works, the room follows its queue.
 * When the device cannot be opened, is lost or refuses a block, the output turns silent and takes
 * frames by the clock, 44100 a second. The conversion of single samples is checked by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CAudioOut.h"
#include "ConvertSample.h"
#include "FakeAudio.h"

namespace {

using test::FakeAudioDevice;

// The most frames the output keeps queued: the free room is this number less what the stream still
// holds.
constexpr uint32_t kRing = CAudioOut::kRingFrames;

TEST(AudioOut, RingWindowFollowsTheQueue)
{
    FakeAudioDevice device;
    CAudioOut out(device);
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(out.block.size(), 2u * 2048u);
    EXPECT_EQ(out.FreeFrames(), 0u) << "not started";

    out.Start();
    test::FakeStream& stream = device.Last();
    EXPECT_TRUE(stream.playing);
    EXPECT_EQ(stream.queued, kRing) << "one ring of silence";
    EXPECT_EQ(out.FreeFrames(), 0u);

    stream.Consume(500);
    EXPECT_EQ(out.FreeFrames(), 500u);
    // Fills the block with -300 to 299, so that a lost, swapped or repeated sample shows in the
    // comparison below.
    for (uint32_t k = 0; k < 2 * 300; ++k)
        out.block[k] = static_cast<int16_t>(k - 300);
    EXPECT_TRUE(out.WriteBlock(300));
    // 500 were free and 300 have been written, so 200 remain.
    EXPECT_EQ(out.FreeFrames(), 200u);
    // A successful write sleeps once, here for 3 ms; the fake only adds it up.
    EXPECT_EQ(device.sleeps, 1u);
    EXPECT_EQ(device.sleptMs, 3u);

    // An empty queue is the whole window; a larger write is cut to the block.
    stream.Consume(10000);
    EXPECT_EQ(out.FreeFrames(), kRing);
    EXPECT_TRUE(out.WriteBlock(5000));
    EXPECT_EQ(stream.queued, 2048u);

    // The ring of silence, the 300 frames and the cut block follow each other without a gap, two
    // samples to a frame.
    ASSERT_EQ(stream.written.size(), 2u * (kRing + 300 + 2048));
    for (uint32_t k = 0; k < 2 * kRing; ++k)
        ASSERT_EQ(stream.written[k], 0) << k;
    for (uint32_t k = 0; k < 2 * 300; ++k)
        ASSERT_EQ(stream.written[2 * kRing + k], static_cast<int16_t>(k - 300)) << k;
    EXPECT_TRUE(device.reports.empty());
}

TEST(AudioOut, ConvertSample)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Full scale is 32760 and results are held within it on both sides. Fractions are cut toward
    // zero, so -12.7 gives -12 and not -13. A product that overflows to infinity is held at the
    // limit, not-a-number gives 0, and 0.5 at gain 0.5 gives 32760 / 4 = 8190.
    struct Case {
        double y, gain;
        int16_t expected;
    } cases[] = {
        {1.0, 1.0, 32760},       {-1.5, 1.0, -32760},          {12.7 / 32760, 1.0, 12},
        {-12.7 / 32760, 1.0, -12}, {12.7, 1.0 / 32760, 12},    {0.5, 0.5, 8190},
        {2.0, 1.0, 32760},       {-1e300, 1.0, -32760},        {1e300, 1e300, 32760},
        {nan, 1.0, 0},           {inf, 1.0, 32760},            {-inf, 1.0, -32760},
        {0.999, 0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertSample(c.y, c.gain), c.expected) << c.y << " x " << c.gain;
}

TEST(AudioOut, TwoOutputsShareOneDevice)
{
    FakeAudioDevice device;
    // Held by pointer so that the test can destroy it while the second output is still in use.
    auto first = std::make_unique<CAudioOut>(device);
    CAudioOut second(device);
    ASSERT_TRUE(first->Open());
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(device.acquires, 1);
    EXPECT_EQ(device.users, 2u);
    ASSERT_EQ(device.streams.size(), 2u);
    first->Start();
    second.Start();

    first.reset();  // closes
    // The device is released only when its last user goes, and the second output is still open.
    EXPECT_EQ(device.releases, 0);
    EXPECT_EQ(device.users, 1u);
    device.streams[1]->Consume(1000);
    EXPECT_EQ(second.FreeFrames(), 1000u);
    second.block[0] = 77;
    EXPECT_TRUE(second.WriteBlock(1000));
    // The first ring of the stream is silence, so the written block begins at sample 2 * kRing.
    EXPECT_EQ(device.streams[1]->written[2 * kRing], 77);

    second.Close();
    EXPECT_EQ(device.releases, 1);
    EXPECT_EQ(device.users, 0u);
    second.Close();
    EXPECT_EQ(device.releases, 1) << "a second Close releases nothing";

    // The next first user acquires the device again.
    CAudioOut third(device);
    EXPECT_TRUE(third.Open());
    EXPECT_EQ(device.acquires, 2);
}

// Writes whatever is free, the way the sound bank does, while the clock advances by stepNs.
uint64_t Pump(CAudioOut& out, FakeAudioDevice& device, uint64_t stepNs, int steps)
{
    uint64_t written = 0;
    for (int k = 0; k < steps; ++k) {
        device.nowNs += stepNs;
        uint32_t n = out.FreeFrames();
        // 441 frames are 10 ms; a smaller room is left to grow, so some frames may be unwritten
        // when the loop ends.
        if (n > 441) {
            out.WriteBlock(n);
            written += n;
        }
    }
    return written;
}

TEST(AudioOut, WithoutADeviceTheOutputTakesFramesAtTheWallClockRate)
{
    // The two ways in which opening fails; each must give its own reason but the same silent
    // behaviour.
    struct Case {
        bool acquireWorks, sinkOpens;
        const char* why;
    } cases[] = {
        {false, true, "sound is off: the fake device has no driver"},
        {true, false, "sound is off: the fake device cannot open a stream"},
    };
    for (const Case& c : cases) {
        FakeAudioDevice device;
        device.acquireWorks = c.acquireWorks;
        device.sinkOpens = c.sinkOpens;
        CAudioOut out(device);
        EXPECT_FALSE(out.Open());
        EXPECT_TRUE(out.Silent());
        out.Start();
        // The silent output starts with a full ring as well, so there is no room until the clock
        // moves.
        EXPECT_EQ(out.FreeFrames(), 0u);
        device.nowNs += 10000000;  // 10 ms: 441 frames
        EXPECT_EQ(out.FreeFrames(), 441u);
        device.nowNs += 10000000;
        EXPECT_EQ(out.FreeFrames(), 882u);
        EXPECT_TRUE(out.WriteBlock(882));
        EXPECT_EQ(out.FreeFrames(), 0u);

        // Ten seconds in uneven frames: exactly 441000 frames more, ahead by at most a ring.
        uint64_t written = Pump(out, device, 16666667, 600);
        // 600 steps of 16666667 ns are just over 10 s, or about 441000.009 frames. Up to a ring
        // may still be unwritten, which the lower bound allows for; the upper one leaves a single
        // frame for rounding.
        EXPECT_GE(written + kRing, 441000u);
        EXPECT_LE(written, 441000u + 1);
        // Idle time is not banked: after a long stall the window is one ring, no more.
        device.nowNs += 5000000000ull;
        // Five seconds would be 220500 frames; handing them out at once would make the music race
        // to catch up.
        EXPECT_EQ(out.FreeFrames(), kRing);
        // One report and one Acquire, however often the output was asked for its room in between.
        ASSERT_EQ(device.reports.size(), 1u);
        EXPECT_EQ(device.reports[0], c.why);
        EXPECT_EQ(device.acquires, 1);
    }
}

TEST(AudioOut, ARemovedDeviceFallsBackToSilenceAndComesBack)
{
    FakeAudioDevice device;
    CAudioOut out(device);
    ASSERT_TRUE(out.Open());
    out.Start();
    device.Last().Consume(1000);
    EXPECT_EQ(out.FreeFrames(), 1000u);

    device.Last().lost = true;
    device.sinkOpens = false;
    // This call finds the loss and switches over, so the 1000 frames free a moment ago are gone.
    EXPECT_EQ(out.FreeFrames(), 0u) << "the silent output starts with a ring queued";
    EXPECT_TRUE(out.Silent());
    ASSERT_EQ(device.reports.size(), 1u);
    EXPECT_EQ(device.reports[0], "sound is off: the fake device was removed");

    // The beat keeps its pace: 1 s gives 44100 frames.
    uint64_t written = Pump(out, device, 20000000, 50);
    // 50 steps of 20 ms give 882 frames each, 44100 together; the upper bound is exact, so the
    // output never runs ahead of the clock.
    EXPECT_GE(written + kRing, 44100u);
    EXPECT_LE(written, 44100u);
    EXPECT_EQ(device.reports.size(), 1u) << "said once";
    EXPECT_EQ(device.streams.size(), 1u) << "no device to reopen";

    // A device appears: the next try, at most kRetryNs later, opens it.
    device.sinkOpens = true;
    // 110 steps of 20 ms are 2.2 s of clock, enough to reach the next try.
    Pump(out, device, 20000000, 110);
    ASSERT_EQ(device.streams.size(), 2u);
    EXPECT_FALSE(out.Silent());
    EXPECT_EQ(device.reports.back(), "sound is on again");
    test::FakeStream& back = device.Last();
    EXPECT_TRUE(back.playing);
    // Nothing plays the new stream by itself, so Pump found no room after the reopening and only
    // the opening ring of silence is queued.
    EXPECT_EQ(back.queued, kRing);
    back.Consume(600);
    EXPECT_EQ(out.FreeFrames(), 600u);
}

TEST(AudioOut, AFailedWriteDropsTheBlockAndGoesSilent)
{
    FakeAudioDevice device;
    CAudioOut out(device);
    ASSERT_TRUE(out.Open());
    out.Start();
    device.Last().Consume(1000);
    device.Last().failQueue = true;
    // The switch to silence happens within this call, with no need for FreeFrames to notice it.
    // The refused block is not slept for either.
    EXPECT_FALSE(out.WriteBlock(1000));
    EXPECT_EQ(device.sleeps, 0u);
    EXPECT_TRUE(out.Silent());
    ASSERT_EQ(device.reports.size(), 1u);
    EXPECT_EQ(device.reports[0], "sound is off: the fake stream refused a block");
    device.nowNs += 100000000;
    // 100 ms are 4410 frames, more than the window holds, so the room is the full 2048.
    EXPECT_EQ(out.FreeFrames(), 2048u);
    EXPECT_TRUE(out.WriteBlock(2048));
}

}  // namespace
