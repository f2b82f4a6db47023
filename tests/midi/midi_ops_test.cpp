// The readers and the sender on ports the test controls.
#include <gtest/gtest.h>

#include "MidiFixtures.h"
#include "PatchHarness.h"

namespace {

using namespace test;

// Operator ids, distinct within a patch. The k-th key or value line takes kKey0 + k.
constexpr uint32_t kDev = 0x10, kChannel = 0x11, kReader = 0x20, kKey0 = 0x30;

// COpMidiDevIn (port 0) read by COpMidiIn in `mode` through the given key constants.
std::string ReaderPatch(uint32_t mode, double channel, const std::vector<double>& keys,
                        int32_t sourceKind = 0)
{
    // The reader takes the device first, then the channel, then the keys; output k answers for key
    // k.
    std::vector<Slot> slots{{kDev}, {kChannel}};
    std::string body =
        OpLine("MidiDevIn", kDev, 0, {}, {0}, {}, {0}) + ValueLine(kChannel, channel);
    for (size_t k = 0; k < keys.size(); ++k) {
        slots.push_back({uint32_t(kKey0 + k)});
        body += ValueLine(uint32_t(kKey0 + k), keys[k]);
    }
    body += OpLine("MidiIn", kReader, 3, slots, std::vector<double>(keys.size(), 0), {sourceKind},
                   {mode});
    return WithTaps(kReader, 0, body);
}

// Channel 15.6 rounds to 16 and is clamped to 15, the channel of status 0x9F. The keys 60.4, 60.5,
// -0.5 and 200 become 60, 61, 0 and 127. Mode 0 gives 1 while the key is down.
TEST(MidiInOp, KeyAndChannelValuesAreRoundedAndClamped)
{
    // Must come before run: its constructor installs these ports, which the patch opens on
    // loading, and the opened ports refer back to it, so it has to be destroyed last.
    FakePorts ports;
    PatchRun run(ReaderPatch(0, 15.6, {60.4, 60.5, -0.5, 200}));
    ports.Deliver(0x9F, 61, 1);
    ports.Deliver(0x9F, 0, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kReader, 0), 0);  // key 60
    EXPECT_EQ(run.Out(kReader, 1), 1);  // key 61
    EXPECT_EQ(run.Out(kReader, 2), 1);  // key 0
    EXPECT_EQ(run.Out(kReader, 3), 0);  // key 127
    // Shows that the 0 above meant key 127 was up, not that the value 200 was ignored.
    ports.Deliver(0x9F, 127, 1);
    run.Tick();
    EXPECT_EQ(run.Out(kReader, 3), 1);
}

// Mode 1 reports a press and mode 2 a release. Both slots read key 60, and the first one to see
// the edge uses it up.
TEST(MidiInOp, EdgesAreOneTickAndSharedPerKey)
{
    FakePorts ports;
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        PatchRun run(ReaderPatch(mode, 0, {60, 60}));
        std::vector<double> seen, second;
        auto step = [&] {
            run.Tick();
            seen.push_back(run.Out(kReader, 0));
            second.push_back(run.Out(kReader, 1));
        };
        ports.Deliver(0x90, 60, 100);
        step();
        step();
        ports.Deliver(0x80, 60, 0);
        step();
        step();
        ports.Deliver(0x90, 60, 100);  // on and off between two ticks: no edge
        ports.Deliver(0x80, 60, 0);
        step();
        // The five ticks are press, hold, release, idle, and a press with release in between. Mode
        // 1 therefore fires on the first tick and mode 2 on the third; on the fifth the key is up
        // again, as it was a tick before.
        std::vector<double> want =
            mode == 1 ? std::vector<double>{1, 0, 0, 0, 0} : std::vector<double>{0, 0, 1, 0, 0};
        EXPECT_EQ(seen, want);
        EXPECT_EQ(second, std::vector<double>(5, 0));  // the first slot took the edge
    }
}

// Each message carries a different value, so a mode that reads the wrong table shows up. Key 64
// serves as note or controller number where the table has one.
TEST(MidiInOp, ValueModes)
{
    FakePorts ports;
    struct Case {
        uint32_t mode;
        // For mode 8 the bend is data1 plus data2 times 256: 1 + 0x40 * 256 = 16385. Mode 9 does
        // not exist and gives 0.
        double want;
    } cases[] = {{3, 90}, {4, 44}, {5, 33}, {6, 7}, {7, 55}, {8, 16384 + 1}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PatchRun run(ReaderPatch(c.mode, 2, {64}));
        for (auto [s, a, b] : std::vector<std::array<uint8_t, 3>>{{0x92, 64, 90},
                                                                  {0xA2, 64, 44},
                                                                  {0xB2, 64, 33},
                                                                  {0xC2, 7, 0},
                                                                  {0xD2, 55, 0},
                                                                  {0xE2, 1, 0x40}})
            ports.Deliver(s, a, b);
        run.Tick();
        EXPECT_EQ(run.Out(kReader, 0), c.want);
    }
}

// A device calls for kind 0. With any of these other kinds the operator is marked invalid, its
// parameter becomes -1 and its output stays 0, though key 60 is down and mode 0 would otherwise
// give 1.
TEST(MidiInOp, AReaderWithoutAFittingSourceIsInvalid)
{
    FakePorts ports;
    struct Case {
        const char* what;
        int32_t kind;
    } cases[] = {{"kind -1", -1}, {"kind 2", 2}, {"kind 1 on a device", 1}};
    for (const Case& c : cases) {
        PatchRun run(ReaderPatch(0, 0, {60}, c.kind));
        EXPECT_TRUE(run.Op(kReader)->invalid) << c.what;
        EXPECT_EQ(gOpGraph.Find(kReader)->intParams.size(), 1u);
        EXPECT_EQ(*run.Op(kReader)->intParams[0], -1) << c.what;
        ports.Deliver(0x90, 60, 1);
        run.Tick();
        EXPECT_EQ(run.Out(kReader, 0), 0) << c.what;
    }
}

constexpr uint32_t kKeys = 0x40;

// Output 0 is the number of voices and output 1 how many are held. Four outputs per voice follow:
// on pulse, off pulse, note and velocity. Voice v starts at 2 + 4 * v, so voice 1 uses 6 to 9.
std::string KeyPatch(uint32_t voices, double channel)
{
    std::string body = OpLine("MidiDevIn", kDev, 0, {}, {0}, {}, {0}) +
                       ValueLine(kChannel, channel) +
                       OpLine("MidiInKey", kKeys, 2, {{kDev}, {kChannel}},
                              std::vector<double>(2 + 4 * voices, 0), {0});
    return WithTaps(kKeys, 1, body);
}

TEST(MidiInKeyOp, VoicesAreTakenStolenAndReleased)
{
    FakePorts ports;
    PatchRun run(KeyPatch(2, 3));
    auto out = [&](uint32_t k) { return run.Out(kKeys, k); };
    // Set on loading, before the first tick.
    EXPECT_EQ(out(0), 2);

    ports.Deliver(0x93, 60, 100);
    run.Tick();
    ports.Deliver(0x93, 62, 101);
    ports.Deliver(0x92, 65, 1);  // another channel
    run.Tick();
    // Two voices are held, not three: the note on channel 2 is ignored by a patch that listens on
    // channel 3.
    EXPECT_EQ(out(1), 2);
    EXPECT_EQ(out(4), 60);
    EXPECT_EQ(out(8), 62);
    EXPECT_EQ(out(9), 101);

    ports.Deliver(0x93, 64, 102);  // steals voice 0, the oldest
    run.Tick();
    EXPECT_EQ(out(1), 2);
    EXPECT_EQ(out(4), 64);
    EXPECT_EQ(out(5), 102);

    // Voice 0 now plays 64, so this release matches no voice and the held count stays at 2.
    ports.Deliver(0x83, 60, 0);  // nobody holds 60 any more
    run.Tick();
    EXPECT_EQ(out(1), 2);
    ports.Deliver(0x93, 62, 0);  // a note off for voice 1
    run.Tick();
    EXPECT_EQ(out(1), 1);
    EXPECT_EQ(out(6), 0);
    EXPECT_EQ(out(7), 1);
    EXPECT_EQ(out(8), 62);  // note and velocity stay
}

// A note on before tick 1 raises the on pulse for ticks 1 and 2; the note off before tick 4 raises
// the off pulse for ticks 4 and 5. Holding the key does not stretch the pulse.
TEST(MidiInKeyOp, PulsesLastTwoTicks)
{
    FakePorts ports;
    PatchRun run(KeyPatch(1, 0));
    std::vector<double> on, off;
    for (int k = 0; k < 8; ++k) {
        if (k == 1)
            ports.Deliver(0x90, 60, 100);
        if (k == 4)
            ports.Deliver(0x80, 60, 0);
        run.Tick();
        on.push_back(run.Out(kKeys, 2));
        off.push_back(run.Out(kKeys, 3));
    }
    EXPECT_EQ(on, (std::vector<double>{0, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(off, (std::vector<double>{0, 0, 0, 0, 1, 1, 0, 0}));
}

// A single voice already needs 2 + 4 = 6 outputs. With one output, a note on and three ticks must
// leave the count as it was.
TEST(MidiInKeyOp, TooFewOutputsLeaveNoVoice)
{
    FakePorts ports;
    std::string body = OpLine("MidiDevIn", kDev, 0, {}, {0}, {}, {0}) + ValueLine(kChannel, 0) +
                       OpLine("MidiInKey", kKeys, 2, {{kDev}, {kChannel}}, {0}, {0});
    PatchRun run(WithTaps(kKeys, 0, body));
    ports.Deliver(0x90, 60, 100);
    run.Ticks(3);
    EXPECT_EQ(run.Op(kKeys)->outCount, 1u);
}

constexpr uint32_t kOut = 0x50, kSend = 0x51, kDevOut = 0x52;

// Inputs are the device, the send gate, the channel, then the values, which are taken in pairs as
// the two data bytes.
std::string OutPatch(uint32_t kind, double send, double channel, const std::vector<double>& values)
{
    std::vector<Slot> slots{{kDevOut}, {kSend}, {kChannel}};
    std::string body = OpLine("MidiDevOut", kDevOut, 0, {}, {0}, {}, {1}) + ValueLine(kSend, send) +
                       ValueLine(kChannel, channel);
    for (size_t k = 0; k < values.size(); ++k) {
        slots.push_back({uint32_t(kKey0 + k)});
        body += ValueLine(uint32_t(kKey0 + k), values[k]);
    }
    body += OpLine("MidiOut", kOut, 1, slots, {0}, {}, {kind});
    return WithTaps(kOut, 0, body);
}

// Channel 4.5 rounds to 5, 59.5 to 60, and 300 is clamped to 127. Kinds 4 and 5 are program change
// and channel pressure, which carry one data byte, so the second value is dropped. Kind 7 sends
// nothing.
TEST(MidiOutOp, SendsTheBytesOfEachKind)
{
    struct Case {
        uint32_t kind;
        Bytes bytes;
    } cases[] = {
        {0, {0x95, 60, 127}}, {1, {0x85, 60, 127}}, {2, {0xA5, 60, 127}}, {3, {0xB5, 60, 127}},
        {4, {0xC5, 60}},      {5, {0xD5, 60}},      {6, {0xE5, 60, 127}}, {7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Fresh ports for each case, so that sent starts out empty.
        FakePorts ports;
        PatchRun run(OutPatch(c.kind, 1, 4.5, {59.5, 300}));
        // The port is opened by loading the patch, before any tick.
        EXPECT_EQ(ports.openOut, 1);
        run.Tick();
        EXPECT_EQ(ports.sent, c.bytes.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.bytes});
    }
}

TEST(MidiOutOp, OneMessagePerPairPerTickWhileSendIsAboveZero)
{
    FakePorts ports;
    // Channel -3 is clamped to 0. The pairs are (5, 99) and (6, 0), so ten ticks send 10 * 2 = 20
    // messages; an unchanged value is sent again on the next tick.
    PatchRun run(OutPatch(4, 1, -3, {5, 99, 6, 0, 7}));  // the 7 has no partner
    run.Ticks(10);
    ASSERT_EQ(ports.sent.size(), 20u);
    EXPECT_EQ(ports.sent[0], (Bytes{0xC0, 5}));
    EXPECT_EQ(ports.sent[1], (Bytes{0xC0, 6}));
    run.Set(kSend, 0);
    run.Ticks(3);
    EXPECT_EQ(ports.sent.size(), 20u);
}

// The first input is a plain value where the device belongs. Send is 1 and a full pair is present,
// so the wrong source alone keeps the message back.
TEST(MidiOutOp, OnlyADeviceOperatorIsSentThrough)
{
    FakePorts ports;
    std::string body =
        ValueLine(kSend, 1) + ValueLine(kChannel, 0) + ValueLine(kKey0, 60) +
        OpLine("MidiOut", kOut, 1, {{kSend}, {kSend}, {kChannel}, {kKey0}, {kKey0}}, {0}, {}, {0});
    PatchRun run(WithTaps(kOut, 0, body));
    EXPECT_TRUE(run.Op(kOut)->invalid);
    run.Tick();
    EXPECT_TRUE(ports.sent.empty());
}

}  // namespace
