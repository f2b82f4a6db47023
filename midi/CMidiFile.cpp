#include "CMidiFile.h"

#include <cstdio>
#include <cstring>

namespace {

uint32_t Be16(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reads within [pos, end) of one chunk. Every read checks the end: a chunk whose events run
// past it is broken, whatever bytes happen to follow in the file.
class CChunkReader {
public:
    CChunkReader(const uint8_t* bytes, size_t pos, size_t end) : bytes(bytes), pos(pos), end(end) {}

    bool AtEnd() const { return pos >= end; }

    bool Byte(uint8_t& b)
    {
        if (pos >= end)
            return false;
        b = bytes[pos++];
        return true;
    }

    // One to four bytes of seven bits each, most significant group first.
    bool Number(uint32_t& value)
    {
        value = 0;
        for (int k = 0; k < 4; ++k) {
            uint8_t b;
            if (!Byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return true;
    }

    bool Skip(size_t count)
    {
        if (count > end - pos)
            return false;
        pos += count;
        return true;
    }

private:
    const uint8_t* bytes;
    size_t pos, end;
};

enum Meta {
    META_BROKEN,
    META_SKIPPED,
    META_END
};

// The meta event after 0xFF; only a tempo is taken and only the end of track is stored.
Meta ReadMeta(CChunkReader& r, uint32_t& tempo)
{
    uint8_t type, length;
    if (!r.Byte(type))
        return META_BROKEN;
    uint32_t count;
    switch (type) {
    case 0x00:
        if (!r.Byte(length))
            return META_BROKEN;
        return length != 2 || r.Skip(2) ? META_SKIPPED : META_BROKEN;
    case 0x20:
    case 0x21: return r.Skip(2) ? META_SKIPPED : META_BROKEN;
    case 0x2F:
        // A non-zero length byte is consumed alone and the track goes on.
        if (!r.Byte(length))
            return META_BROKEN;
        return length == 0 ? META_END : META_SKIPPED;
    case 0x51: {
        uint8_t b[4];
        for (uint8_t& x : b)
            if (!r.Byte(x))
                return META_BROKEN;
        if (b[0] == 3)
            tempo = (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        return META_SKIPPED;
    }
    case 0x54: return r.Skip(6) ? META_SKIPPED : META_BROKEN;
    case 0x58: return r.Skip(5) ? META_SKIPPED : META_BROKEN;
    case 0x59: return r.Skip(3) ? META_SKIPPED : META_BROKEN;
    default:
        // 0x01 to 0x09, 0x7F and every unknown type: a counted block.
        return r.Number(count) && r.Skip(count) ? META_SKIPPED : META_BROKEN;
    }
}

}  // namespace

void CMidiFile::Clear()
{
    tracks.clear();
    data.clear();
    data.shrink_to_fit();
    format = 0;
    division = 0;
    tempo = 0;
}

void CMidiFile::RewindTracks()
{
    for (auto& track : tracks)
        track->Rewind();
}

bool CMidiFile::Load(const char* name)
{
    Clear();
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        return false;
    bool read = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        if (size >= 0 && static_cast<unsigned long>(size) <= MAX_SIZE &&
            std::fseek(file, 0, SEEK_SET) == 0) {
            data.resize(static_cast<size_t>(size));
            read = std::fread(data.data(), 1, data.size(), file) == data.size();
        }
    }
    std::fclose(file);
    if (!read) {
        Clear();
        return false;
    }
    return Parse();
}

bool CMidiFile::Load(const uint8_t* bytes, size_t size)
{
    Clear();
    if (size > MAX_SIZE)
        return false;
    data.assign(bytes, bytes + size);
    return Parse();
}

bool CMidiFile::Parse()
{
    const uint8_t* p = data.data();
    if (data.size() < 14 || std::memcmp(p, "MThd", 4) != 0 || Be32(p + 4) != 6) {
        Clear();
        return false;
    }
    uint32_t fileFormat = Be16(p + 8), trackCount = Be16(p + 10);
    if (fileFormat > 1 || trackCount == 0 || (fileFormat == 0 && trackCount != 1)) {
        Clear();
        return false;
    }
    format = fileFormat;
    division = Be16(p + 12);

    size_t pos = 14;
    for (uint32_t t = 0; t < trackCount; ++t) {
        if (data.size() - pos < 8 || std::memcmp(p + pos, "MTrk", 4) != 0) {
            RewindTracks();
            return false;
        }
        uint32_t length = Be32(p + pos + 4);
        if (length == 0 || length > data.size() - pos - 8) {
            RewindTracks();
            return false;
        }
        auto track = std::make_unique<CMidiTrack>();
        if (!ReadTrack(pos + 8, pos + 8 + length, *track)) {
            RewindTracks();
            return false;
        }
        // A track of nothing but its end marker (meta events only, say) is not kept.
        if (track->events.size() >= 2)
            tracks.push_back(std::move(track));
        pos += 8 + size_t(length);
    }
    RewindTracks();
    return true;
}

bool CMidiFile::ReadTrack(size_t begin, size_t end, CMidiTrack& track)
{
    CChunkReader r(data.data(), begin, end);
    uint8_t running = 0;
    uint32_t skipped = 0;
    bool ended = false;

    while (!r.AtEnd()) {
        uint32_t d;
        if (!r.Number(d))
            return false;
        track.length += d;
        uint32_t delta = d + skipped;

        uint8_t status;
        if (!r.Byte(status))
            return false;
        bool haveData1 = false;
        uint8_t data1 = 0;
        if (status < 0x80) {
            data1 = status;
            haveData1 = true;
            status = running;
        } else if (status < 0xF0) {
            // Only channel messages set the running status: files that put a meta event between
            // running-status notes still read as their writers meant.
            running = status;
        }

        bool stored = false;
        CMidiEvent event{delta, status, 0, 0};
        switch (status & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            if ((!haveData1 && !r.Byte(data1)) || !r.Byte(event.data2))
                return false;
            event.data1 = data1;
            stored = true;
            break;
        case 0xC0:
        case 0xD0:
            if (!haveData1 && !r.Byte(data1))
                return false;
            event.data1 = data1;
            stored = true;
            break;
        case 0xF0:
            if (status == 0xF0 || status == 0xF7) {
                uint32_t count;
                if (!r.Number(count) || !r.Skip(count))
                    return false;
            } else if (status == 0xFF) {
                Meta meta = ReadMeta(r, tempo);
                if (meta == META_BROKEN)
                    return false;
                if (meta == META_END) {
                    event = CMidiEvent{delta, 0, 0, 0};
                    stored = true;
                    ended = true;
                }
            }
            break;
        default:
            // A data byte with no running status before it: skipped on its own.
            break;
        }

        if (stored) {
            track.events.push_back(event);
            track.period += delta;
            skipped = 0;
        } else {
            skipped = delta;
        }
        if (ended)
            break;
    }
    if (!ended)
        track.events.push_back(CMidiEvent{});
    return true;
}
