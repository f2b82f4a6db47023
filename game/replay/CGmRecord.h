// The record of one game: what the play state needs to be run again to the same score. The
// stage writes it while the game runs; the highscore service parses it and plays it again.
// RECORD.md beside this file describes the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CGmBeatSchedule.h"

namespace record {

constexpr uint32_t kMagic = 0x524e5256;  // "VRNR" in file order
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderBytes = 24;
// The caps: a record whose events would pass kMaxEventBytes ends recording; a parser refuses
// more, and compressed bytes beyond kMaxRecordBytes, before it inflates anything.
constexpr size_t kMaxEventBytes = 4u << 20;
constexpr size_t kMaxRecordBytes = kMaxEventBytes + 4096;

// The hash of what a record was played with: the music patch and the rules' version.
uint64_t RulesHash(std::string_view musicText);
// The built-in music patch's.
uint64_t BuiltinRulesHash();

}  // namespace record

struct CGmEvent {
    enum Kind : uint8_t {
        kFrame = 1,  // the frame time the next calls read
        kUpdate = 2,  // the per-frame update
        kClock = 3,  // one clock reading made by the play state
        kRestart = 4,  // the music's restart pulse reached the music at `sample`
        kBeat = 5,  // a beat's step with `direction`, seen before `sample`
        kEnd = 6,  // the game ended with `score`; the music had run up to `sample`
    };
    Kind kind = kUpdate;
    int32_t direction = 0;
    int32_t score = 0;
    double time = 0.0;
    uint64_t sample = 0;  // samples since the game's first restart
};

// Everything a record holds, parsed: the events stay in their coded form, read in order by
// CGmEventReader, so a record costs its own size and no more.
struct CGmGame {
    uint16_t version = record::kVersion;
    uint64_t rulesHash = 0;
    int32_t seed = 1;  // the play state's game stream before the game's start
    CGmBeatSchedule::State music;  // the beat generator just before the game's restart
    std::vector<uint8_t> body;
    size_t eventsAt = 0;  // where the events begin in body
    size_t eventCount = 0;
};

class CGmEventReader {
public:
    enum class ENext {
        kEvent,
        kDone,
        kBad,
    };

    explicit CGmEventReader(const CGmGame& game) : data(game.body), at(game.eventsAt) {}
    ENext Next(CGmEvent& event, std::string& why);

private:
    bool Varint(uint64_t& v);

    std::span<const uint8_t> data;
    size_t at;
    uint64_t frameBits = 0;
    uint64_t sample = 0;
    bool ended = false;
};

// Writes a record while the game runs. Begin reserves the whole cap, so the calls during the
// game never allocate; a record that would pass the cap stops there and Ok() turns false.
class CGmRecordWriter {
public:
    void Begin(uint64_t rulesHash, int32_t seed, const CGmBeatSchedule::State& music);
    void Frame(double frameTime);
    void Update() { Tag(CGmEvent::kUpdate); }
    void Clock(double clockTime);
    void Restart(uint64_t sample);
    void Beat(uint64_t sample, int direction);
    // The finished record, compressed; empty when recording stopped at the cap or never began.
    std::vector<uint8_t> Finish(int score, uint64_t sample);

    bool Recording() const { return recording; }
    bool Ok() const { return recording && !overflowed; }
    size_t EventBytes() const { return events.size(); }

private:
    void Tag(uint8_t tag);
    void Varint(uint64_t v);
    void Put(uint8_t byte);

    std::vector<uint8_t> events;
    uint64_t rulesHash = 0;
    uint64_t lastFrameBits = 0;
    uint64_t lastSample = 0;
    bool recording = false;
    bool overflowed = false;
};

// Parses a whole record strictly: any fault refuses it, with the reason in `why`. The header's
// sizes are checked against the caps before anything is inflated, and inflating stops at the
// size the header gave.
class CGmRecordParser {
public:
    enum class EResult {
        kOk,
        kMalformed,  // not a record, truncated, inconsistent
        kTooLarge,  // beyond a cap
        kUnknown,  // a version or rules this parser does not know
    };

    static EResult Parse(std::span<const uint8_t> bytes, CGmGame& game, std::string& why);
};
