// A Standard MIDI File (format 0 or 1) read whole into memory, its channel messages kept per
// track as events with delta times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct CMidiEvent {
    uint32_t delta = 0;  // ticks since the previous stored event of the track
    uint8_t status = 0;  // 0 in the end marker
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct CMidiTrack {
    enum : uint32_t {
        BEFORE_FIRST = UINT32_MAX
    };

    void Rewind()
    {
        cursor = BEFORE_FIRST;
        pendingEvent = nullptr;
        countdown = 0;
        finished = false;
    }

    std::vector<CMidiEvent> events;  // the last one is the end marker
    uint32_t cursor = BEFORE_FIRST;  // index of the event most recently made pending
    const CMidiEvent* pendingEvent = nullptr;
    uint32_t countdown = 0;
    uint32_t length = 0;  // sum of every delta read in the chunk, stored or not
    // Sum of the stored deltas: the track's period when it loops. A track whose period is 0
    // plays its events once and then rests until the next rewind.
    uint32_t period = 0;
    bool finished = false;
};

class CMidiFile {
public:
    // A larger file is refused rather than read into memory.
    enum : size_t {
        MAX_SIZE = 16u << 20
    };

    bool Load(const char* name);
    // The same from bytes in memory: the whole file as Load would have read it.
    bool Load(const uint8_t* bytes, size_t size);
    void Clear();
    void RewindTracks();

    std::vector<uint8_t> data;
    uint32_t format = 0;
    uint32_t division = 0;
    uint32_t tempo = 0;  // microseconds per quarter note, 0 without a tempo event
    std::vector<std::unique_ptr<CMidiTrack>> tracks;

private:
    bool Parse();
    bool ReadTrack(size_t begin, size_t end, CMidiTrack& track);
};
