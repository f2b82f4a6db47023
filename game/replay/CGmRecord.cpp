#include "CGmRecord.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <string_view>

#include "EmbeddedFile.h"

namespace {

// Bumped whenever the play state's rules change what a record replays to.
constexpr std::string_view kRulesName = "vornik play rules 1\n";

// Tags of the coded events; a beat's tag carries its direction.
constexpr uint8_t kTagFrame = 1;
constexpr uint8_t kTagUpdate = 2;
constexpr uint8_t kTagClock = 3;
constexpr uint8_t kTagRestart = 4;
constexpr uint8_t kTagBeat = 5;  // 5 ... 8: directions 0 ... 3
constexpr uint8_t kTagEnd = 9;
constexpr int kDirections = 4;
// The longest event: a tag and two ten-byte varints.
constexpr size_t kMaxEvent = 21;
constexpr size_t kMusicBytes = 4 + 4 + 4 + 8 + 8 + 8 + 1 + 8 + 8 + 4 + 4 + 8 + 1 + 1 + 1 + 8 + 1;
constexpr size_t kFixedBytes = 4 + kMusicBytes;

uint64_t ZigZag(int64_t v)
{
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t UnZigZag(uint64_t v)
{
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Little-endian fields of the fixed part and the header.
class CPut {
public:
    explicit CPut(std::vector<uint8_t>& out_) : out(out_) {}
    void U(uint64_t v, int bytes)
    {
        for (int k = 0; k < bytes; ++k)
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    void D(double v) { U(std::bit_cast<uint64_t>(v), 8); }
    void B(bool v) { U(v ? 1 : 0, 1); }

private:
    std::vector<uint8_t>& out;
};

class CGet {
public:
    CGet(std::span<const uint8_t> in_, size_t at_ = 0) : in(in_), at(at_) {}
    uint64_t U(int bytes)
    {
        uint64_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= uint64_t{in[at++]} << (8 * k);
        return v;
    }
    double D() { return std::bit_cast<double>(U(8)); }
    bool B(bool& v)
    {
        const uint64_t b = U(1);
        v = b == 1;
        return b <= 1;
    }
    size_t At() const { return at; }

private:
    std::span<const uint8_t> in;
    size_t at;
};

void PutMusic(CPut& put, const CGmBeatSchedule::State& m)
{
    put.U(static_cast<uint32_t>(m.index), 4);
    put.U(m.tickCount, 4);
    put.U(m.wholePeriod, 4);
    put.D(m.carry);
    put.D(m.periodCache);
    put.D(m.fraction);
    put.B(m.pending);
    put.D(m.pace);
    put.D(m.lastNominal);
    put.U(static_cast<uint32_t>(m.swingItem), 4);
    put.U(static_cast<uint32_t>(m.swingState), 4);
    put.D(m.swingDepth);
    put.B(m.wrapped);
    put.B(m.restartSeen);
    put.B(m.restartNext);
    put.U(m.samples, 8);
    put.B(m.prepared);
}

bool GetMusic(CGet& get, CGmBeatSchedule::State& m)
{
    m.index = static_cast<int32_t>(get.U(4));
    m.tickCount = static_cast<uint32_t>(get.U(4));
    m.wholePeriod = static_cast<uint32_t>(get.U(4));
    m.carry = get.D();
    m.periodCache = get.D();
    m.fraction = get.D();
    bool ok = get.B(m.pending);
    m.pace = get.D();
    m.lastNominal = get.D();
    m.swingItem = static_cast<int32_t>(get.U(4));
    m.swingState = static_cast<int32_t>(get.U(4));
    m.swingDepth = get.D();
    ok = get.B(m.wrapped) && ok;
    ok = get.B(m.restartSeen) && ok;
    ok = get.B(m.restartNext) && ok;
    m.samples = get.U(8);
    ok = get.B(m.prepared) && ok;
    return ok && m.Plausible();
}

}  // namespace

namespace record {

uint64_t RulesHash(std::string_view musicText)
{
    // FNV-1a: the hash names a version, it protects nothing.
    uint64_t h = 14695981039346656037u;
    for (std::string_view part : {kRulesName, musicText})
        for (const char c : part) {
            h ^= static_cast<uint8_t>(c);
            h *= 1099511628211u;
        }
    return h;
}

uint64_t BuiltinRulesHash()
{
    const EmbeddedFile* music = FindBuiltinPatch("music");
    return RulesHash(music ? std::string_view(music->Text()) : std::string_view());
}

}  // namespace record

// ---- Writer ----------------------------------------------------------------------------------

void CGmRecordWriter::Begin(uint64_t hash, int32_t seed, const CGmBeatSchedule::State& music)
{
    events.clear();
    events.reserve(record::kMaxEventBytes + kMaxEvent);
    rulesHash = hash;
    lastFrameBits = 0;
    lastSample = 0;
    recording = true;
    overflowed = false;
    CPut put(events);
    put.U(static_cast<uint32_t>(seed), 4);
    PutMusic(put, music);
}

void CGmRecordWriter::Put(uint8_t byte)
{
    events.push_back(byte);
}

void CGmRecordWriter::Varint(uint64_t v)
{
    while (v >= 0x80) {
        Put(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    Put(static_cast<uint8_t>(v));
}

void CGmRecordWriter::Tag(uint8_t tag)
{
    if (!recording || overflowed)
        return;
    // The end's room is kept: a full record still ends properly.
    if (events.size() + 2 * kMaxEvent > record::kMaxEventBytes) {
        overflowed = true;
        return;
    }
    Put(tag);
}

void CGmRecordWriter::Frame(double frameTime)
{
    Tag(kTagFrame);
    if (!Ok())
        return;
    const uint64_t bits = std::bit_cast<uint64_t>(frameTime);
    Varint(ZigZag(static_cast<int64_t>(bits - lastFrameBits)));
    lastFrameBits = bits;
}

void CGmRecordWriter::Clock(double clockTime)
{
    Tag(kTagClock);
    if (Ok())
        Varint(ZigZag(static_cast<int64_t>(std::bit_cast<uint64_t>(clockTime) - lastFrameBits)));
}

void CGmRecordWriter::Restart(uint64_t sample)
{
    Tag(kTagRestart);
    if (!Ok())
        return;
    Varint(sample - lastSample);
    lastSample = sample;
}

void CGmRecordWriter::Beat(uint64_t sample, int direction)
{
    Tag(static_cast<uint8_t>(kTagBeat + (direction & (kDirections - 1))));
    if (!Ok())
        return;
    Varint(sample - lastSample);
    lastSample = sample;
}

std::vector<uint8_t> CGmRecordWriter::Finish(int score, uint64_t sample)
{
    std::vector<uint8_t> bytes;
    if (!Ok()) {
        recording = false;
        return bytes;
    }
    Put(kTagEnd);
    Varint(ZigZag(score));
    Varint(sample - lastSample);
    recording = false;

    uLongf packed = compressBound(static_cast<uLong>(events.size()));
    bytes.resize(record::kHeaderBytes + packed);
    if (compress2(bytes.data() + record::kHeaderBytes, &packed, events.data(),
                  static_cast<uLong>(events.size()), Z_BEST_COMPRESSION) != Z_OK ||
        packed > record::kMaxRecordBytes) {
        bytes.clear();
        return bytes;
    }
    bytes.resize(record::kHeaderBytes + packed);
    std::vector<uint8_t> header;
    CPut put(header);
    put.U(record::kMagic, 4);
    put.U(record::kVersion, 2);
    put.U(0, 2);
    put.U(rulesHash, 8);
    put.U(events.size(), 4);
    put.U(packed, 4);
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

// ---- Parser ----------------------------------------------------------------------------------

bool CGmEventReader::Varint(uint64_t& v)
{
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= data.size())
            return false;
        const uint8_t b = data[at++];
        // The tenth byte holds the top bit only.
        if (shift == 63 && b > 1)
            return false;
        v |= uint64_t{b & 0x7fu} << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

CGmEventReader::ENext CGmEventReader::Next(CGmEvent& event, std::string& why)
{
    if (at >= data.size()) {
        if (ended)
            return ENext::kDone;
        why = "the record has no end";
        return ENext::kBad;
    }
    if (ended) {
        why = "bytes after the record's end";
        return ENext::kBad;
    }
    const uint8_t tag = data[at++];
    uint64_t v = 0;
    event = CGmEvent();
    auto cut = [&why]() {
        why = "an event is cut short";
        return ENext::kBad;
    };
    switch (tag) {
    case kTagFrame:
        if (!Varint(v))
            return cut();
        frameBits += static_cast<uint64_t>(UnZigZag(v));
        event.kind = CGmEvent::kFrame;
        event.time = std::bit_cast<double>(frameBits);
        break;
    case kTagUpdate: event.kind = CGmEvent::kUpdate; break;
    case kTagClock:
        if (!Varint(v))
            return cut();
        event.kind = CGmEvent::kClock;
        event.time = std::bit_cast<double>(frameBits + static_cast<uint64_t>(UnZigZag(v)));
        break;
    case kTagEnd: {
        uint64_t s = 0;
        if (!Varint(v) || !Varint(s))
            return cut();
        const int64_t score = UnZigZag(v);
        if (score < INT32_MIN || score > INT32_MAX) {
            why = "the score is out of range";
            return ENext::kBad;
        }
        event.kind = CGmEvent::kEnd;
        event.score = static_cast<int32_t>(score);
        sample += s;
        event.sample = sample;
        ended = true;
        break;
    }
    default:
        if (tag != kTagRestart && (tag < kTagBeat || tag >= kTagBeat + kDirections)) {
            why = "an unknown event tag " + std::to_string(tag);
            return ENext::kBad;
        }
        if (!Varint(v))
            return cut();
        sample += v;
        event.sample = sample;
        if (tag == kTagRestart) {
            event.kind = CGmEvent::kRestart;
        } else {
            event.kind = CGmEvent::kBeat;
            event.direction = tag - kTagBeat;
        }
        break;
    }
    return ENext::kEvent;
}

CGmRecordParser::EResult CGmRecordParser::Parse(std::span<const uint8_t> bytes, CGmGame& game,
                                                std::string& why)
{
    game = CGmGame();
    if (bytes.size() < record::kHeaderBytes) {
        why = "shorter than a record's header";
        return EResult::kMalformed;
    }
    CGet head(bytes);
    if (head.U(4) != record::kMagic) {
        why = "not a game record";
        return EResult::kMalformed;
    }
    game.version = static_cast<uint16_t>(head.U(2));
    const uint64_t flags = head.U(2);
    game.rulesHash = head.U(8);
    const uint64_t bodyBytes = head.U(4);
    const uint64_t packedBytes = head.U(4);
    if (game.version != record::kVersion) {
        why = "record version " + std::to_string(game.version) + " is not known";
        return EResult::kUnknown;
    }
    if (flags != 0) {
        why = "unknown header flags";
        return EResult::kMalformed;
    }
    if (packedBytes > record::kMaxRecordBytes || bodyBytes > record::kMaxEventBytes) {
        why = "the record is over the cap";
        return EResult::kTooLarge;
    }
    if (packedBytes != bytes.size() - record::kHeaderBytes) {
        why = packedBytes > bytes.size() - record::kHeaderBytes ? "the record is truncated"
                                                                : "bytes after the record";
        return EResult::kMalformed;
    }
    if (bodyBytes < kFixedBytes) {
        why = "the record's body is too short";
        return EResult::kMalformed;
    }

    // Inflating stops at the stated size: one byte more of output is refused.
    game.body.resize(bodyBytes + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        why = "cannot inflate";
        return EResult::kMalformed;
    }
    z.next_in = const_cast<Bytef*>(bytes.data() + record::kHeaderBytes);
    z.avail_in = static_cast<uInt>(packedBytes);
    z.next_out = game.body.data();
    z.avail_out = static_cast<uInt>(game.body.size());
    const int status = inflate(&z, Z_FINISH);
    const uint64_t produced = z.total_out;
    const uInt leftIn = z.avail_in;
    inflateEnd(&z);
    if (produced > bodyBytes) {
        why = "the record inflates beyond its stated size";
        return EResult::kTooLarge;
    }
    if (status != Z_STREAM_END || produced != bodyBytes || leftIn != 0) {
        why = "the record's compressed data is damaged or cut short";
        return EResult::kMalformed;
    }
    game.body.resize(bodyBytes);

    CGet get(game.body);
    game.seed = static_cast<int32_t>(get.U(4));
    if (!GetMusic(get, game.music)) {
        why = "the music's state is not one the music can be in";
        return EResult::kMalformed;
    }
    game.eventsAt = get.At();

    CGmEventReader reader(game);
    CGmEvent event;
    for (;;) {
        const CGmEventReader::ENext next = reader.Next(event, why);
        if (next == CGmEventReader::ENext::kDone)
            break;
        if (next == CGmEventReader::ENext::kBad)
            return EResult::kMalformed;
        if ((event.kind == CGmEvent::kFrame || event.kind == CGmEvent::kClock) &&
            !std::isfinite(event.time)) {
            why = "a time that is not a number";
            return EResult::kMalformed;
        }
        ++game.eventCount;
    }
    return EResult::kOk;
}
