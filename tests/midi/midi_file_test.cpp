// Reading Standard MIDI Files: what is stored, what is skipped, what is refused.
#include <gtest/gtest.h>

#include <array>

#include "CMidiFile.h"
#include "MidiFixtures.h"

namespace {

using namespace test;

bool Load(CMidiFile& file, const Bytes& bytes)
{
    return file.Load(bytes.data(), bytes.size());
}

std::vector<std::array<uint32_t, 4>> Events(const CMidiTrack& track)
{
    std::vector<std::array<uint32_t, 4>> events;
    for (const CMidiEvent& e : track.events)
        events.push_back({e.delta, e.status, e.data1, e.data2});
    return events;
}

TEST(MidiFile, OneNoteFile)
{
    CMidiFile file;
    ASSERT_TRUE(Load(file, Smf(0, 480, {OneNoteTrack()})));
    EXPECT_EQ(file.format, 0u);
    EXPECT_EQ(file.division, 480u);
    EXPECT_EQ(file.tempo, 0u);
    ASSERT_EQ(file.tracks.size(), 1u);
    const CMidiTrack& t = *file.tracks[0];
    EXPECT_EQ(Events(t), (std::vector<std::array<uint32_t, 4>>{
                             {0, 0x90, 60, 100}, {480, 0x80, 60, 0}, {480, 0, 0, 0}}));
    EXPECT_EQ(t.length, 960u);
    EXPECT_EQ(t.cursor, CMidiTrack::BEFORE_FIRST);
    EXPECT_EQ(t.pendingEvent, nullptr);
}

TEST(MidiFile, EventsStoredAndSkipped)
{
    Bytes text = {0xFF, 0x01, 0x04, 't', 'e', 'x', 't'};
    CMidiFile file;
    ASSERT_TRUE(Load(
        file, Smf(1, 96,
                  {Track({
                      Ev(0, {0x90, 60, 100}),
                      Ev(10, {62, 101}),  // running status
                      Ev(5, text),  // its delta goes to the next stored event
                      Ev(1, {64, 102}),  // running status survives the meta event
                      Ev(2, {0xD2, 77}),  // channel pressure: one data byte
                      Ev(3, {0xC2, 5}),  // program change: one data byte
                      Ev(4, {0xFF, 0x60, 0x02, 0xAA, 0xBB}),  // unknown meta: skipped by its length
                      Ev(5, {0xF7, 0x03, 1, 2, 3}),  // escape: skipped by its length
                      Ev(6, {0xF0, 0x02, 0x7E, 0xF7}),  // sysex: skipped by its length
                      Ev(7, {0xFF, 0x00, 0x02, 0x00, 0x01}),  // sequence number
                      Ev(8, {0xFF, 0x20, 0x01, 0x00}),  // channel prefix
                      Ev(9, {0xFF, 0x58, 0x04, 4, 2, 24, 8}),  // time signature
                      Ev(1, {0xFF, 0x59, 0x02, 0, 0}),  // key signature
                      Ev(1, {0xFF, 0x54, 0x05, 0, 0, 0, 0, 0}),  // SMPTE offset
                      Ev(1, {0xF8}),  // a system real-time byte: nothing more
                      Ev(1, {0xFF, 0x2F, 0x01}),  // end of track with a length: read on
                      Ev(1, {0xB0, 200, 201}),  // data bytes are stored unchecked
                      EndOfTrack(2),
                  })})));
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(Events(*file.tracks[0]),
              (std::vector<std::array<uint32_t, 4>>{
                  {0, 0x90, 60, 100},
                  {10, 0x90, 62, 101},
                  {6, 0x90, 64, 102},
                  {2, 0xD2, 77, 0},
                  {3, 0xC2, 5, 0},
                  {4 + 5 + 6 + 7 + 8 + 9 + 1 + 1 + 1 + 1 + 1, 0xB0, 200, 201},
                  {2, 0, 0, 0},
              }));
    EXPECT_EQ(file.tracks[0]->length, 67u);
}

TEST(MidiFile, TracksKeptDroppedAndEnded)
{
    CMidiFile file;
    ASSERT_TRUE(Load(
        file, Smf(1, 480,
                  {
                      Track({Tempo(0, 400000), Ev(0, {0xFF, 0x03, 0x01, 'x'}),
                             EndOfTrack(100)}),  // meta only
                      Track({Ev(3, {0x91, 1, 2}), Ev(4, {0xFF, 0x01, 0x00})}),  // no end of track
                      Track({Tempo(0, 500000), Ev(0, {0x92, 1, 2}), EndOfTrack(0)}),
                  })));
    EXPECT_EQ(file.tempo, 500000u);  // the last tempo read, from any track
    ASSERT_EQ(file.tracks.size(), 2u);
    EXPECT_EQ(Events(*file.tracks[0]),
              (std::vector<std::array<uint32_t, 4>>{{3, 0x91, 1, 2}, {0, 0, 0, 0}}));
    EXPECT_EQ(file.tracks[0]->length, 7u);
    EXPECT_EQ(file.tracks[1]->events.size(), 2u);
}

// Chunks of 256 and 512 bytes, whose length needs more than one byte.
TEST(MidiFile, LongChunksLoad)
{
    for (uint32_t size : {256u, 512u}) {
        Bytes note = Ev(0, {0x90, 60, 1}), end = EndOfTrack(0);
        uint32_t textLength =
            size - uint32_t(note.size() + end.size()) - 5;  // delta, FF, 01, 2-byte count
        Bytes text = {0x00, 0xFF, 0x01, uint8_t(0x80 | (textLength >> 7)),
                      uint8_t(textLength & 0x7F)};
        text.resize(text.size() + textLength, 'a');
        Bytes body = note;
        Append(body, text);
        Append(body, end);
        ASSERT_EQ(body.size(), size);
        Bytes bytes = Header(0, 1, 480);
        Append(bytes, Chunk("MTrk", body));
        CMidiFile file;
        EXPECT_TRUE(Load(file, bytes)) << size;
        EXPECT_EQ(file.tracks.size(), 1u) << size;
    }
}

struct Refusal {
    const char* what;
    Bytes bytes;
    size_t kept;  // tracks that stay after the failure
};

TEST(MidiFile, BrokenFilesAreRefused)
{
    Bytes good = OneNoteTrack();
    auto withHeader = [](Bytes header, std::vector<Bytes> chunks) {
        for (const Bytes& c : chunks)
            Append(header, c);
        return header;
    };
    Bytes badType = Header(0, 1, 480);
    badType[3] = 'x';
    Bytes header = Header(0, 1, 480);
    Bytes header7 = Chunk("MThd", {0, 0, 0, 1, 1, 0xE0, 0});
    const Refusal cases[] = {
        {"empty file", {}, 0},
        {"shorter than its header", Bytes(header.begin(), header.begin() + 13), 0},
        {"header type", withHeader(badType, {good}), 0},
        {"header length 7", withHeader(header7, {good}), 0},
        {"format 2", withHeader(Header(2, 1, 480), {good}), 0},
        {"format 0 with two tracks", withHeader(Header(0, 2, 480), {good, good}), 0},
        {"no tracks", Header(1, 0, 480), 0},
        {"track type",
         withHeader(Header(0, 1, 480), {Chunk("MTrx", Bytes(good.begin() + 8, good.end()))}), 0},
        {"track length 0", withHeader(Header(0, 1, 480), {Chunk("MTrk", {})}), 0},
        {"fewer chunks than announced", withHeader(Header(1, 2, 480), {good}), 1},
        {"second track broken", withHeader(Header(1, 3, 480), {good, Chunk("XTrk", {0}), good}), 1},
        {"chunk longer than the file",
         withHeader(Header(0, 1, 480), {Bytes(good.begin(), good.end() - 1)}), 0},
        {"event past its chunk",
         withHeader(Header(1, 2, 480), {good, Track({Ev(0, {0x90, 60})}), good}), 1},
        {"sysex count past its chunk",
         withHeader(Header(0, 1, 480), {Track({Ev(0, {0xF0, 0x40, 1})})}), 0},
        {"delta past its chunk", withHeader(Header(0, 1, 480), {Track({{0x81, 0x80}})}), 0},
    };
    for (const Refusal& c : cases) {
        CMidiFile file;
        EXPECT_FALSE(Load(file, c.bytes)) << c.what;
        EXPECT_EQ(file.tracks.size(), c.kept) << c.what;
    }
}

// Every cut of a valid file is refused without reading past what was read.
TEST(MidiFile, EveryTruncationIsRefused)
{
    Bytes whole =
        Smf(1, 480, {OneNoteTrack(), Track({Tempo(0, 500000), Ev(0, {0xC0, 3}), EndOfTrack(10)})});
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + n);
        CMidiFile file;
        EXPECT_FALSE(file.Load(cut.data(), cut.size())) << n;
        EXPECT_LE(file.tracks.size(), 1u) << n;
    }
}

TEST(MidiFile, LoadByName)
{
    InTempDir temp;
    WriteFile("song.mid", Smf(0, 96, {OneNoteTrack()}));
    CMidiFile file;
    EXPECT_TRUE(file.Load("song.mid"));
    EXPECT_EQ(file.division, 96u);
    EXPECT_FALSE(file.Load("missing.mid"));
    EXPECT_TRUE(file.tracks.empty());
    EXPECT_EQ(file.division, 0u);
    EXPECT_FALSE(file.Load("."));  // a folder is not a file
}

}  // namespace
