// The record's writer and its strict parser: what is written reads back exactly, and every
// kind of damaged, cut, oversized or over-compressed record is refused before it costs more
// than the caps allow.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>

#include "RecordBytes.h"

namespace {

using EResult = CGmRecordParser::EResult;

// The play state's two steering directions.
constexpr int kDownLeft = 0;
constexpr int kDownRight = 1;

std::vector<uint8_t> SmallRecord()
{
    CGmRecordWriter writer;
    writer.Begin(record::BuiltinRulesHash(), 4711, CGmBeatSchedule::State());
    writer.Clock(3.1);
    writer.Frame(3.25);
    writer.Restart(0);
    writer.Beat(14036, kDownRight);
    writer.Update();
    writer.Frame(3.2666);
    writer.Beat(27931, kDownLeft);
    writer.Update();
    return writer.Finish(42, 30000);
}

TEST(Record, ReadsBackWhatWasWritten)
{
    CGmRecordWriter writer;
    CGmBeatSchedule music;
    music.Restart();
    uint64_t beat = 0;
    music.NextBeat(100000, beat);
    writer.Begin(1234, 987654321, music.state);
    // Frame times as a clock gives them, going back once (the parser leaves that to the
    // verifier), and far apart.
    const std::vector<double> times = {3.25, 3.2666666666666666, 3.2, 1e6, 1e6 + 1e-9};
    const std::vector<CGmEvent> events = {
        {CGmEvent::kClock, 0, 0, 3.1, 0},      {CGmEvent::kFrame, 0, 0, times[0], 0},
        {CGmEvent::kRestart, 0, 0, 0, 0},      {CGmEvent::kBeat, 1, 0, 0, 14036},
        {CGmEvent::kUpdate, 0, 0, 0, 0},       {CGmEvent::kFrame, 0, 0, times[1], 0},
        {CGmEvent::kBeat, 3, 0, 0, 14036 + 1}, {CGmEvent::kFrame, 0, 0, times[2], 0},
        {CGmEvent::kClock, 0, 0, 3.5, 0},      {CGmEvent::kFrame, 0, 0, times[3], 0},
        {CGmEvent::kRestart, 0, 0, 0, 900000}, {CGmEvent::kFrame, 0, 0, times[4], 0},
        {CGmEvent::kBeat, 0, 0, 0, 1u << 30},  {CGmEvent::kEnd, 0, -7, 0, (1u << 30) + 5},
    };
    std::vector<uint8_t> bytes;
    for (const CGmEvent& e : events) {
        switch (e.kind) {
        case CGmEvent::kFrame: writer.Frame(e.time); break;
        case CGmEvent::kUpdate: writer.Update(); break;
        case CGmEvent::kClock: writer.Clock(e.time); break;
        case CGmEvent::kRestart: writer.Restart(e.sample); break;
        case CGmEvent::kBeat: writer.Beat(e.sample, e.direction); break;
        case CGmEvent::kEnd: bytes = writer.Finish(e.score, e.sample); break;
        }
    }
    ASSERT_FALSE(bytes.empty());

    CGmGame game;
    std::string why;
    ASSERT_EQ(CGmRecordParser::Parse(bytes, game, why), EResult::kOk) << why;
    EXPECT_EQ(game.rulesHash, 1234u);
    EXPECT_EQ(game.seed, 987654321);
    EXPECT_EQ(game.music, music.state);
    EXPECT_EQ(game.eventCount, events.size());
    CGmEventReader reader(game);
    CGmEvent read;
    for (const CGmEvent& e : events) {
        ASSERT_EQ(reader.Next(read, why), CGmEventReader::ENext::kEvent) << why;
        EXPECT_EQ(read.kind, e.kind);
        EXPECT_EQ(read.direction, e.direction);
        EXPECT_EQ(read.score, e.score);
        EXPECT_EQ(std::bit_cast<uint64_t>(read.time), std::bit_cast<uint64_t>(e.time));
        EXPECT_EQ(read.sample, e.sample);
    }
    EXPECT_EQ(reader.Next(read, why), CGmEventReader::ENext::kDone);
}

TEST(Record, EndsRecordingAtTheCap)
{
    CGmRecordWriter writer;
    writer.Begin(1, 1, CGmBeatSchedule::State());
    double t = 1.0;
    for (size_t k = 0; k < record::kMaxEventBytes && writer.Ok(); ++k) {
        writer.Frame(t);
        t = std::nextafter(t + 0.0166, 2e9);
    }
    EXPECT_FALSE(writer.Ok());
    EXPECT_LE(writer.EventBytes(), record::kMaxEventBytes);
    EXPECT_TRUE(writer.Finish(1, 0).empty());
}

struct Damage {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    EResult result;
    const char* why;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

std::vector<uint8_t> Body()
{
    return test::Unpack(SmallRecord()).body;
}

// The fixed part of a good body followed by these event bytes.
std::vector<uint8_t> WithEvents(std::vector<uint8_t> events)
{
    const CGmGame game = test::Unpack(SmallRecord());
    std::vector<uint8_t> body(game.body.begin(), game.body.begin() + game.eventsAt);
    body.insert(body.end(), events.begin(), events.end());
    return test::Pack(body);
}

test::Header Sized(int64_t body, int64_t packed)
{
    test::Header h;
    h.bodyBytes = body;
    h.packedBytes = packed;
    return h;
}

class Damaged : public testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsRefused)
{
    CGmGame game;
    std::string why;
    EXPECT_EQ(CGmRecordParser::Parse(GetParam().bytes(), game, why), GetParam().result);
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Parser, Damaged,
    testing::Values(
        Damage{"Empty", [] { return std::vector<uint8_t>(); }, EResult::kMalformed, "header"},
        Damage{"Garbage", [] { return std::vector<uint8_t>(300, 'x'); }, EResult::kMalformed,
               "not a game record"},
        Damage{"TruncatedHeader",
               [] {
                   auto b = SmallRecord();
                   b.resize(20);
                   return b;
               },
               EResult::kMalformed, "header"},
        Damage{"Truncated",
               [] {
                   auto b = SmallRecord();
                   b.pop_back();
                   return b;
               },
               EResult::kMalformed, "truncated"},
        Damage{"TrailingBytes",
               [] {
                   auto b = SmallRecord();
                   b.push_back(0);
                   return b;
               },
               EResult::kMalformed, "after the record"},
        Damage{"UnknownVersion",
               [] {
                   test::Header h;
                   h.version = 7;
                   return test::Pack(Body(), h);
               },
               EResult::kUnknown, "version 7"},
        Damage{"Flags",
               [] {
                   test::Header h;
                   h.flags = 1;
                   return test::Pack(Body(), h);
               },
               EResult::kMalformed, "flags"},
        Damage{"BodyOverTheCap",
               [] { return test::Pack(Body(), Sized(record::kMaxEventBytes + 1, -1)); },
               EResult::kTooLarge, "cap"},
        Damage{"CompressedOverTheCap",
               [] {
                   auto b = test::Pack(Body(), Sized(-1, record::kMaxRecordBytes + 1));
                   b.resize(record::kHeaderBytes + record::kMaxRecordBytes + 1);
                   return b;
               },
               EResult::kTooLarge, "cap"},
        Damage{"StatedCompressedOverTheCap",
               [] { return test::Pack(Body(), Sized(-1, record::kMaxRecordBytes + 1)); },
               EResult::kTooLarge, "cap"},
        // 64 MiB of zeros in about 64 KiB: inflating stops at the small size the header states.
        Damage{"DecompressionBomb",
               [] {
                   auto bomb = test::Pack(std::vector<uint8_t>(64u << 20), Sized(4096, -1));
                   return bomb;
               },
               EResult::kTooLarge, "beyond its stated size"},
        Damage{
            "BodyShorterThanStated",
            [] { return test::Pack(Body(), Sized(static_cast<int64_t>(Body().size()) + 1, -1)); },
            EResult::kMalformed, "damaged"},
        Damage{"CompressedBytesDamaged",
               [] {
                   auto b = SmallRecord();
                   b[record::kHeaderBytes + 5] ^= 0x55;
                   return b;
               },
               EResult::kMalformed, ""},
        Damage{"NoEnd",
               [] {
                   return WithEvents({2, 2});
               },
               EResult::kMalformed, "no end"},
        Damage{"AfterTheEnd",
               [] {
                   return WithEvents({9, 2, 0, 2});
               },
               EResult::kMalformed, "after the record's end"},
        Damage{"UnknownTag",
               [] {
                   return WithEvents({2, 42, 9, 2, 0});
               },
               EResult::kMalformed, "tag 42"},
        Damage{"CutVarint",
               [] {
                   return WithEvents({2, 5, 0x80});
               },
               EResult::kMalformed, "cut short"},
        Damage{"OverlongVarint",
               [] {
                   return WithEvents(
                       {5, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 9, 2, 0});
               },
               EResult::kMalformed, "cut short"},
        Damage{"ScoreOutOfRange",
               [] {
                   return WithEvents({9, 0xff, 0xff, 0xff, 0xff, 0x7f, 0});
               },
               EResult::kMalformed, "score"},
        Damage{"NotANumber",
               [] {
                   // The first frame's delta is its bits: a quiet NaN's.
                   std::vector<uint8_t> e = {1};
                   uint64_t v = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN())
                                << 1;
                   while (v >= 0x80) {
                       e.push_back(static_cast<uint8_t>(v | 0x80));
                       v >>= 7;
                   }
                   e.push_back(static_cast<uint8_t>(v));
                   e.insert(e.end(), {9, 2, 0});
                   return WithEvents(e);
               },
               EResult::kMalformed, "not a number"},
        Damage{"ImpossibleMusic",
               [] {
                   auto body = Body();
                   body[4] = 7;  // the sequencer's index
                   return test::Pack(body);
               },
               EResult::kMalformed, "music"},
        Damage{"BodyTooShort", [] { return test::Pack(std::vector<uint8_t>(10)); },
               EResult::kMalformed, "too short"}));

}  // namespace
