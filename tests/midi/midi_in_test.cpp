// The record of received values, its listeners, and the ports it is fed from.
#include <gtest/gtest.h>

#include "CMidiInDevice.h"
#include "CMidiOutDevice.h"
#include "MidiFixtures.h"

namespace {

using test::Recorder;

struct MessageCase {
    const char* what;
    uint8_t status, data1, data2;
    Recorder::Entry told;  // as the handler hears it (pitch bend: low and high byte of the word)
};

TEST(MidiIn, EachMessageKindUpdatesItsTableThenTellsTheHandlers)
{
    const MessageCase cases[] = {
        {"note on", 0x93, 60, 100, {0, 0x93, 60, 100}},
        {"note off keeps the release velocity", 0x83, 60, 33, {0, 0x83, 60, 33}},
        {"note on at velocity 0 is a note off", 0x93, 60, 0, {0, 0x83, 60, 0}},
        {"poly pressure", 0xA3, 61, 7, {0, 0xA3, 61, 7}},
        {"control change", 0xB3, 74, 90, {0, 0xB3, 74, 90}},
        {"program change", 0xC3, 12, 0, {0, 0xC3, 12, 0}},
        {"channel pressure", 0xD3, 55, 0, {0, 0xD3, 55, 0}},
        {"pitch bend centre", 0xE3, 0x00, 0x40, {0, 0xE3, 0x00, 0x40}},
    };
    CMidiIn midi;
    Recorder rec;
    midi.AddHandler(&rec);
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        rec.log.clear();
        midi.ProcessMessage(c.status, c.data1, c.data2);
        ASSERT_EQ(rec.log.size(), 1u);
        EXPECT_EQ(rec.log[0], c.told);
    }
    EXPECT_EQ(midi.noteOn[3][60], 0);
    EXPECT_EQ(midi.velocity[3][60], 0);  // the velocity-0 note on came last
    EXPECT_EQ(midi.polyPressure[3][61], 7);
    EXPECT_EQ(midi.controller[3][74], 90);
    EXPECT_EQ(midi.program[3], 12);
    EXPECT_EQ(midi.channelPressure[3], 55);
    EXPECT_EQ(midi.pitchBend[3], 16384u);

    midi.ProcessMessage(0x95, 70, 80);
    EXPECT_EQ(midi.noteOn[5][70], 1);
    EXPECT_EQ(midi.velocity[5][70], 80);

    // System messages and data bytes without a status change nothing and tell no one.
    rec.log.clear();
    for (uint8_t status : {0xF0, 0xF8, 0xFF, 0x40})
        midi.ProcessMessage(status, 1, 2);
    EXPECT_TRUE(rec.log.empty());

    // A data byte above 127 (files store them unchecked) reaches the handlers but no cell.
    midi.ProcessMessage(0x90, 200, 100);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].data1, 200);

    midi.ClearState();
    EXPECT_EQ(midi.controller[3][74], 0);
    EXPECT_EQ(midi.pitchBend[3], 0u);
    EXPECT_EQ(midi.handlers.size(), 1u);
}

TEST(MidiIn, HandlersAreListedOnceInOrderAndDetachedTogether)
{
    CMidiIn midi;
    Recorder a, b;
    std::vector<char> order;
    struct Tagged : Recorder {
        Tagged(std::vector<char>& order, char tag) : order(order), tag(tag) {}
        void OnProgram(uint8_t, uint8_t) override { order.push_back(tag); }
        std::vector<char>& order;
        char tag;
    } first(order, '1'), second(order, '2');

    midi.AddHandler(&second);
    midi.AddHandler(nullptr);
    midi.AddHandler(&first);
    midi.AddHandler(&second);
    ASSERT_EQ(midi.handlers.size(), 2u);
    midi.ProcessMessage(0xC0, 1, 0);
    EXPECT_EQ(order, (std::vector<char>{'2', '1'}));

    EXPECT_EQ(midi.RemoveHandler(&second), 1u);
    EXPECT_EQ(midi.RemoveHandler(&second), 0u);
    midi.AddHandler(&a);
    midi.AddHandler(&b);
    midi.DetachAll();
    EXPECT_TRUE(midi.handlers.empty());
    EXPECT_EQ(first.detached + a.detached + b.detached, 3);
    EXPECT_EQ(second.detached, 0);
}

TEST(MidiDevices, OpenCloseFollowThePortCount)
{
    test::FakePorts ports(2);
    CMidiInDevice in;
    EXPECT_FALSE(in.Close());  // nothing open
    EXPECT_TRUE(in.Open(1));
    EXPECT_FALSE(in.Open(1));  // already open: stays open
    EXPECT_EQ(in.deviceIndex, 1);
    EXPECT_EQ(ports.openIn, 1);
    EXPECT_FALSE(in.Open(2));  // beyond the count: the old port is closed all the same
    EXPECT_EQ(in.deviceIndex, -1);
    EXPECT_EQ(in.handle, nullptr);
    EXPECT_TRUE(in.Open(0));
    EXPECT_TRUE(in.Close());
    EXPECT_EQ(ports.openIn, -1);

    CMidiOutDevice out;
    EXPECT_TRUE(out.Open(0));
    EXPECT_FALSE(out.Open(0));
    EXPECT_EQ(out.deviceIndex, 0);
    out.Send(0x00643C90);
    EXPECT_TRUE(out.Close());
    out.Send(0x00643C90);  // closed: nothing goes out
    EXPECT_EQ(ports.sent, (std::vector<test::Bytes>{{0x90, 0x3C, 0x64}}));
}

// A queued message reaches the tables only when the reading side drains the queue.
TEST(MidiDevices, MessagesFromThePortWaitForTheReader)
{
    test::FakePorts ports(1);
    CMidiInDevice in;
    ASSERT_TRUE(in.Open(0));
    ports.Deliver(0x90, 64, 90);
    ports.Deliver(0xB1, 7, 100);
    EXPECT_EQ(in.noteOn[0][64], 0);
    in.Drain();
    EXPECT_EQ(in.noteOn[0][64], 1);
    EXPECT_EQ(in.controller[1][7], 100);
}

// With no sequencer, or ports it cannot open, every device stays closed and nothing is printed.
TEST(MidiDevices, TheSystemPortsFailSilently)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        CMidiInDevice in;
        CMidiOutDevice out;
        bool inOpened = in.Open(UINT32_MAX - 1);
        bool outOpened = out.Open(UINT32_MAX - 1);
        EXPECT_FALSE(inOpened);
        EXPECT_FALSE(outOpened);
        EXPECT_EQ(in.deviceIndex, -1);
        EXPECT_EQ(out.deviceIndex, -1);
        out.Send(0x90);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
