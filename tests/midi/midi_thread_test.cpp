// Messages from a port's own thread while the graph runs on this one. Run under ThreadSanitizer
// (a VORNIK_TSAN build) this shows that the tables, the handlers and the key outputs are only
// touched on the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MidiFixtures.h"
#include "PatchHarness.h"

namespace {

using namespace test;

constexpr uint32_t kDev = 0x10, kChannel = 0x11, kKey = 0x12, kGate = 0x20, kControl = 0x21,
                   kKeys = 0x22;

TEST(MidiThreads, APortThreadFeedsARunningGraph)
{
    FakePorts ports;
    std::string body =
        OpLine("MidiDevIn", kDev, 0, {}, {0}, {}, {0}) + ValueLine(kChannel, 0) +
        ValueLine(kKey, 60) +
        OpLine("MidiIn", kGate, 3, {{kDev}, {kChannel}, {kKey}}, {0}, {0}, {0}) +
        OpLine("MidiIn", kControl, 3, {{kDev}, {kChannel}, {kKey}}, {0}, {0}, {5}) +
        OpLine("MidiInKey", kKeys, 2, {{kDev}, {kChannel}}, std::vector<double>(10, 0), {0}) +
        OpLine("Mix", 0x30, 1,
               {{kGate, 0, 1}, {0, 0, 1}, {kControl, 0, 1}, {0, 0, 1}, {kKeys, 1, 1}, {0, 0, 1}},
               {0, 0}, {}, {0});
    PatchRun run(WithTaps(0x30, 1, body));

    // Fewer messages than the queue holds, so none is dropped however the threads interleave.
    constexpr int kMessages = 3000;
    std::atomic<bool> done{false};
    std::thread port([&] {
        for (int k = 0; k < kMessages; ++k) {
            if (k % 3 == 0)
                ports.Deliver(0x90, 60, 100);
            else if (k % 3 == 1)
                ports.Deliver(0xB0, 60, uint8_t(k % 128));
            else
                ports.Deliver(0x80, 60, 0);
            if (k % 64 == 0)
                std::this_thread::yield();
        }
        done = true;
    });
    while (!done)
        run.Tick();
    port.join();
    run.Tick();

    // The last messages were a note on, a controller value and a note off.
    EXPECT_EQ(run.Out(kGate), 0);
    EXPECT_EQ(run.Out(kControl), (kMessages - 2) % 128);
    EXPECT_EQ(run.Out(kKeys, 1), 0);  // every note on was matched by its note off
    EXPECT_EQ(run.Out(kKeys, 4), 60);
}

}  // namespace
