// COpMidiFileIn playing files the tests write: timing, tempo, looping, and what it reports.
#include <gtest/gtest.h>

#include "midi/COpMidiFileIn.h"
#include "MidiFixtures.h"
#include "PatchHarness.h"

namespace {

using namespace test;
using Entry = Recorder::Entry;

// Operator ids inside the patch; the readers test reuses 0x11 for its channel value, which works
// because that patch has no tempo constant.
constexpr uint32_t kFile = 0x10, kTempo = 0x11;

// The file operator reading "t.mid", its position on the taps; `tempo` connects a constant.
std::string FilePatch(bool tempo = false, double bpm = 0, const std::string& name = "t.mid")
{
    // Without a tempo the first input names id 0 instead of an operator, so the player follows the
    // file's own tempo or the default.
    std::string body = OpLine("MidiFileIn", kFile, 0, {{tempo ? kTempo : 0u, 0, 1}},
                              {0, 0, 0, 0, 0, 0, 0}, {}, NameSettings(name));
    // The constant is added only when the input refers to it, so its line and the connection above
    // must stay under the same condition.
    if (tempo)
        body += ValueLine(kTempo, bpm);
    return WithTaps(kFile, 5, body);
}

// Runs the patch for `samples` ticks with a recorder on the player, stamped with the sample.
struct Played {
    std::vector<Entry> log;
    // Entry k holds the player's seven outputs as they stood after tick k; it stays empty unless
    // keepOuts is set.
    std::vector<std::array<double, 7>> outs;
};

Played Play(PatchRun& run, uint32_t samples, bool keepOuts = false)
{
    auto* file = dynamic_cast<COpMidiFileIn*>(run.Op(kFile));
    Recorder rec;
    file->player.AddHandler(&rec);
    Played p;
    for (uint32_t k = 0; k < samples; ++k) {
        // Set before the tick, since the player calls the recorder during it: messages sent in the
        // first tick are stamped 0.
        rec.now = k;
        run.Tick();
        if (keepOuts) {
            std::array<double, 7> o;
            for (int j = 0; j < 7; ++j)
                o[j] = file->out[j];
            p.outs.push_back(o);
        }
    }
    // The player was given the address of a local recorder, and the run outlives this function, so
    // the recorder has to be taken off before returning.
    file->player.RemoveHandler(&rec);
    p.log = rec.log;
    return p;
}

// 120 beats per minute and 480 ticks per beat: 45.9375 samples per tick, so tick boundary T
// falls on sample floor(45.9375·T).
TEST(MidiFileIn, OneNoteAtTheDefaultAndTheFileTempo)
{
    // 500000 us per beat is 120 beats per minute, the same as the default, so both cases expect
    // one log. They differ only in output 4, which is 0 when the file names no tempo.
    struct Case {
        const char* what;
        Bytes tempo;
        double fileBpm;
    } cases[] = {{"no tempo event", {}, 0}, {"500000 us per beat", Tempo(0, 500000), 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InTempDir temp;
        std::vector<Bytes> events;
        if (!c.tempo.empty())
            events.push_back(c.tempo);
        // The first argument is a delta, not a position: the note off falls on tick 480 and the
        // track ends at 480 + 480 = 960, the length output 3 reports.
        for (const Bytes& e : {Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0}), EndOfTrack(480)})
            events.push_back(e);
        // Written before the patch is built, because the outputs are checked before the first
        // tick.
        WriteFile("t.mid", Smf(0, 480, {Track(events)}));
        PatchRun run(FilePatch());
        EXPECT_EQ(run.Out(kFile, 1), 1);
        EXPECT_EQ(run.Out(kFile, 2), 480);
        EXPECT_EQ(run.Out(kFile, 3), 960);
        EXPECT_EQ(run.Out(kFile, 4), c.fileBpm);
        // The second note off is at tick 960 + 480 = 1440, and 1440 · 45.9375 = 66150. Samples
        // count from 0, so reaching it takes 66151 ticks.
        Played p = Play(run, 66151);
        EXPECT_EQ(p.log, (std::vector<Entry>{{0, 0x90, 60, 100},
                                             {22050, 0x80, 60, 0},
                                             {44100, 0x90, 60, 100},
                                             {66150, 0x80, 60, 0}}));
    }
}

// The name settings: a length, then the bytes four to a word from the least significant up.
TEST(MidiFileIn, TheNameComesFromTheSettings)
{
    // A length over 16 rejects the name outright: cut to 16 bytes it would end at the zero byte
    // and load like the second case. A rejected or empty name gives 0 tracks and 0 ticks per beat.
    struct Case {
        const char* what;
        std::vector<uint32_t> settings;
        double tracks;
    } cases[] = {
        {"song.mid", {8, 1735290739, 1684630830, 0, 0}, 1},
        {"a zero byte ends the name", {16, 1735290739, 1684630830, 0, 0}, 1},
        {"cut by its length", {4, 1735290739, 1684630830, 0, 0}, 0},
        {"longer than 16 bytes", {17, 1735290739, 1684630830, 0, 0}, 0},
        {"empty", {0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InTempDir temp;
        WriteFile("song.mid", Smf(0, 480, {OneNoteTrack()}));
        // The name cut to four bytes finds this file, which exists but is empty, so that case also
        // covers a file with no MIDI content.
        WriteFile("song", Bytes{});
        PatchRun run(WithTaps(
            kFile, 5,
            OpLine("MidiFileIn", kFile, 0, {{0, 0, 1}}, {0, 0, 0, 0, 0, 0, 0}, {}, c.settings)));
        EXPECT_EQ(run.Out(kFile, 1), c.tracks);
        EXPECT_EQ(run.Out(kFile, 2), c.tracks * 480);
    }
}

TEST(MidiFileIn, TempoInputReplacesTheFileTempo)
{
    // Tick 480 is one beat, so it falls on sample 44100 · 60 / bpm: 29400 at 90 and 11025 at 240.
    // The sign is ignored. An input of 0 gives the default 120 (22050), not the file's 60, which
    // would give 44100.
    struct Case {
        double input;
        uint32_t noteOff;  // sample of tick boundary 480
    } cases[] = {{-90, 29400}, {90, 29400}, {0, 22050}, {240, 11025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        InTempDir temp;
        WriteFile("t.mid", Smf(0, 480,
                               {Track({Tempo(0, 1000000), Ev(0, {0x90, 60, 100}),
                                       Ev(480, {0x80, 60, 0}), EndOfTrack(480)})}));
        PatchRun run(FilePatch(true, c.input));
        // Output 4 keeps reporting the file's tempo whatever the input says.
        EXPECT_EQ(run.Out(kFile, 4), 60);
        Played p = Play(run, c.noteOff + 1);
        EXPECT_EQ(p.log, (std::vector<Entry>{{0, 0x90, 60, 100}, {c.noteOff, 0x80, 60, 0}}));
    }
}

// 22050 ticks per beat at 120 beats per minute: one tick per sample.
TEST(MidiFileIn, TracksLoopOnTheirOwnAndTheSongWrapsAtTheLongest)
{
    InTempDir temp;
    WriteFile("t.mid",
              Smf(1, 22050,
                  {
                      Track({Ev(0, {0x90, 60, 1}), Ev(480, {0x80, 60, 0}), EndOfTrack(480)}),
                      Track({Ev(0, {0x91, 62, 2}), Ev(720, {0x81, 62, 0}), EndOfTrack(720)}),
                  }));
    PatchRun run(FilePatch());
    EXPECT_EQ(run.Out(kFile, 1), 2);
    EXPECT_EQ(run.Out(kFile, 3), 1440);
    // Sample 2880 is the first after the start where the 960-tick and the 1440-tick track begin
    // together, so the run ends just after it.
    Played p = Play(run, 2881, true);

    std::vector<uint32_t> first, second;
    for (const Entry& e : p.log)
        if (e.status == 0x90)
            first.push_back(e.when);
        else if (e.status == 0x91)
            second.push_back(e.when);
    // The song's wrap at 1440 does not restart the shorter track; if it did, a note on would
    // appear at 1440.
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 960, 1920, 2880}));
    EXPECT_EQ(second, (std::vector<uint32_t>{0, 1440, 2880}));
    // On a shared boundary the tracks are served in file order.
    EXPECT_EQ(p.log.back(), (Entry{2880, 0x91, 62, 2}));

    // Output 5 counts from 0 to 1439. Output 6 is 0 on sample 0 too: the start of play is not a
    // wrap.
    for (uint32_t k : {0u, 1u, 1439u, 1441u, 2879u}) {
        EXPECT_EQ(p.outs[k][5], k % 1440) << k;
        EXPECT_EQ(p.outs[k][6], 0) << k;
    }
    // The wrap pulse lasts one sample, as 1441 above is already back to 0.
    for (uint32_t k : {1440u, 2880u}) {
        EXPECT_EQ(p.outs[k][5], 0) << k;
        EXPECT_EQ(p.outs[k][6], 1) << k;
    }
}

TEST(MidiFileIn, EventsOfOneTickGoOutInFileOrder)
{
    InTempDir temp;
    WriteFile("t.mid",
              Smf(1, 22050,
                  {
                      Track({Ev(2, {0xB0, 1, 1}), Ev(0, {0xB0, 2, 2}), Ev(0, {0xFF, 0x01, 0x00}),
                             Ev(3, {0xB0, 3, 3}), EndOfTrack(5)}),
                      Track({Ev(2, {0xB1, 9, 9}), EndOfTrack(8)}),
                      // Every delta 0: played once, not looped at one boundary for ever.
                      Track({Ev(0, {0xC2, 4}), EndOfTrack(0)}),
                  }));
    PatchRun run(FilePatch());
    // The first two tracks are 10 ticks long, so their events at tick 2 return at 10 + 2 = 12, the
    // last of these 13 samples.
    Played p = Play(run, 13);
    // The text event at tick 2 is not passed on, yet the delta after it still counts from there: 2
    // + 3 = 5. The program change has one data byte, and its second is recorded as 0.
    EXPECT_EQ(p.log, (std::vector<Entry>{{0, 0xC2, 4, 0},
                                         {2, 0xB0, 1, 1},
                                         {2, 0xB0, 2, 2},
                                         {2, 0xB1, 9, 9},
                                         {5, 0xB0, 3, 3},
                                         {12, 0xB0, 1, 1},
                                         {12, 0xB0, 2, 2},
                                         {12, 0xB1, 9, 9}}));
}

// The readers take the player as their source: a velocity-0 note on under running status is
// a note off for the gate, the velocity table and the voices alike.
TEST(MidiFileIn, ReadersSeeTheFileAsAPort)
{
    InTempDir temp;
    WriteFile("t.mid",
              Smf(0, 480, {Track({Ev(0, {0x90, 60, 100}), Ev(480, {60, 0}), EndOfTrack(480)})}));
    constexpr uint32_t kChannel = 0x11, kKey = 0x12, kGate = 0x20, kVelocity = 0x21, kKeys = 0x22;
    std::string body =
        OpLine("MidiFileIn", kFile, 0, {{0, 0, 1}}, {0, 0, 0, 0, 0, 0, 0}, {},
               NameSettings("t.mid")) +
        ValueLine(kChannel, 0) + ValueLine(kKey, 60) +
        OpLine("MidiIn", kGate, 3, {{kFile}, {kChannel}, {kKey}}, {0}, {1}, {0}) +
        OpLine("MidiIn", kVelocity, 3, {{kFile}, {kChannel}, {kKey}}, {0}, {1}, {3}) +
        OpLine("MidiInKey", kKeys, 2, {{kFile}, {kChannel}}, {0, 0, 0, 0, 0, 0}, {1});
    // The voices pull the file first: a note reaches them on their own tick.
    PatchRun run(WithTaps(kKeys, 0, body));

    struct Row {
        uint32_t sample;
        double gate, velocity, sounding, onPulse, offPulse, note;
    };
    std::vector<Row> rows;
    // The note off is at sample 22050; two more samples show its pulse ending.
    for (uint32_t k = 0; k <= 22052; ++k) {
        run.Tick();
        // No operator in the patch takes these two as input, so they are run by hand, after the
        // tick, when the file has already sent this sample's messages.
        for (uint32_t id : {kGate, kVelocity})
            gOpGraph.Find(id)->Proc();
        if (k <= 2 || k >= 22049)
            rows.push_back({k, run.Out(kGate), run.Out(kVelocity), run.Out(kKeys, 1),
                            run.Out(kKeys, 2), run.Out(kKeys, 3), run.Out(kKeys, 4)});
    }
    // Each pulse is high for two samples, 0 and 1 for the note on, 22050 and 22051 for the note
    // off. The note output keeps 60 after the release.
    const Row want[] = {
        {0, 1, 100, 1, 1, 0, 60},     {1, 1, 100, 1, 1, 0, 60},   {2, 1, 100, 1, 0, 0, 60},
        {22049, 1, 100, 1, 0, 0, 60}, {22050, 0, 0, 0, 0, 1, 60}, {22051, 0, 0, 0, 0, 1, 60},
        {22052, 0, 0, 0, 0, 0, 60},
    };
    // Fatal on a mismatch, because the loop below indexes both tables with one counter.
    ASSERT_EQ(rows.size(), std::size(want));
    for (size_t j = 0; j < rows.size(); ++j) {
        const Row& r = rows[j];
        const Row& w = want[j];
        SCOPED_TRACE(r.sample);
        EXPECT_EQ(r.sample, w.sample);
        EXPECT_EQ(r.gate, w.gate);
        EXPECT_EQ(r.velocity, w.velocity);
        EXPECT_EQ(r.sounding, w.sounding);
        EXPECT_EQ(r.onPulse, w.onPulse);
        EXPECT_EQ(r.offPulse, w.offPulse);
        EXPECT_EQ(r.note, w.note);
    }
}

}  // namespace
