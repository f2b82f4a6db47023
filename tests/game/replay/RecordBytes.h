// Records put together by hand: a header around any body, and a record rewritten event by
// event, for the parser's and the verifier's refusals.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CGmRecord.h"

namespace test {

inline void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

struct Header {
    uint32_t magic = record::kMagic;
    uint16_t version = record::kVersion;
    uint16_t flags = 0;
    uint64_t rulesHash = record::BuiltinRulesHash();
    int64_t bodyBytes = -1;  // -1: the body's own size
    int64_t packedBytes = -1;  // -1: the compressed size
};

// The body compressed, behind the header.
inline std::vector<uint8_t> Pack(const std::vector<uint8_t>& body, Header h = {})
{
    uLongf packed = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> data(packed);
    compress2(data.data(), &packed, body.data(), static_cast<uLong>(body.size()), 9);
    data.resize(packed);
    std::vector<uint8_t> out;
    PutLe(out, h.magic, 4);
    PutLe(out, h.version, 2);
    PutLe(out, h.flags, 2);
    PutLe(out, h.rulesHash, 8);
    PutLe(out, h.bodyBytes < 0 ? body.size() : static_cast<uint64_t>(h.bodyBytes), 4);
    PutLe(out, h.packedBytes < 0 ? data.size() : static_cast<uint64_t>(h.packedBytes), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The record's body, inflated; empty when it does not parse.
inline CGmGame Unpack(const std::vector<uint8_t>& record)
{
    CGmGame game;
    std::string why;
    if (CGmRecordParser::Parse(record, game, why) != CGmRecordParser::EResult::kOk)
        ADD_FAILURE() << why;
    return game;
}

// Writes the record again, each event through `edit`, which may change it or return false to
// leave it out. The end's score and sample come from the end event as edited.
inline std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& record,
                                    const std::function<bool(size_t, CGmEvent&)>& edit)
{
    const CGmGame game = Unpack(record);
    CGmEventReader reader(game);
    CGmRecordWriter writer;
    writer.Begin(game.rulesHash, game.seed, game.music);
    CGmEvent event;
    std::string why;
    for (size_t n = 0; reader.Next(event, why) == CGmEventReader::ENext::kEvent; ++n) {
        if (!edit(n, event))
            continue;
        switch (event.kind) {
        case CGmEvent::kFrame: writer.Frame(event.time); break;
        case CGmEvent::kUpdate: writer.Update(); break;
        case CGmEvent::kClock: writer.Clock(event.time); break;
        case CGmEvent::kRestart: writer.Restart(event.sample); break;
        case CGmEvent::kBeat: writer.Beat(event.sample, event.direction); break;
        case CGmEvent::kEnd: return writer.Finish(event.score, event.sample);
        }
    }
    return {};
}

}  // namespace test
