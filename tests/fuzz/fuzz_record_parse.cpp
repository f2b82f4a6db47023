// Feeds arbitrary bytes to the game record's parser, then reads every event of what it
// accepted: neither may read outside the record nor inflate beyond its caps. An input whose
// first byte is odd is a body: it is compressed behind a good header first, so that the fuzzer
// reaches the events and not only the compressed stream's checks.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CGmRecord.h"

namespace {

std::vector<uint8_t> Wrap(std::span<const uint8_t> body)
{
    uLongf packed = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> out(record::kHeaderBytes + packed);
    compress2(out.data() + record::kHeaderBytes, &packed, body.data(),
              static_cast<uLong>(body.size()), 1);
    out.resize(record::kHeaderBytes + packed);
    const uint64_t fields[] = {
        record::kMagic, record::kVersion, 0, record::BuiltinRulesHash(), body.size(), packed};
    const int widths[] = {4, 2, 2, 8, 4, 4};
    size_t at = 0;
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < widths[f]; ++k)
            out[at++] = static_cast<uint8_t>(fields[f] >> (8 * k));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    std::span<const uint8_t> input(bytes, size);
    std::vector<uint8_t> wrapped;
    if (size > 0 && (bytes[0] & 1) != 0) {
        wrapped = Wrap(input.subspan(1));
        input = wrapped;
    }
    CGmGame game;
    std::string why;
    if (CGmRecordParser::Parse(input, game, why) != CGmRecordParser::EResult::kOk)
        return 0;
    CGmEventReader reader(game);
    CGmEvent event;
    size_t events = 0;
    while (reader.Next(event, why) == CGmEventReader::ENext::kEvent)
        ++events;
    // The parser counted the same events; a difference is a fault.
    if (events != game.eventCount)
        __builtin_trap();
    return 0;
}
