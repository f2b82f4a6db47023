#include "CSubmission.h"

#include "CheckValue.h"

#include <charconv>
#include <optional>

namespace {

bool IsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Strict decoding: only unreserved characters and complete %XX escapes. A raw '+', quote,
// space or stray '%' means the query was not written by the game.
std::optional<std::string> Decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsUnreserved(c)) {
            out += c;
            continue;
        }
        // The bounds test comes first, so both digits exist before they are read: "%4" at the end
        // is refused.
        if (c != '%' || i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 ||
            HexDigit(text[i + 2]) < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, an 'A'. Any byte can result, even 0 or a line feed;
        // IsValidName refuses those in a name.
        out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
    }
    return out;
}

// A decimal integer with an optional minus sign and no more than 12 characters.
std::optional<long long> ParseInteger(std::string_view text)
{
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12a" parses as 12 and only the
    // end test refuses it.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool IsValidName(std::string_view name)
{
    return IsValidPlayerName(name);
}

bool IsValidScore(long long score)
{
    return score >= 1 && score <= CSubmission::kMaxScore;
}

std::string CSubmission::Parse(std::string_view query)
{
    if (query.size() > kMaxQueryChars)
        return "query too long";

    std::optional<std::string> fields[3];
    static constexpr std::string_view keys[3] = {"name", "score", "cs"};
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return "malformed query";
        const std::string_view key = pair.substr(0, eq);
        int slot = -1;
        for (int k = 0; k < 3; ++k) {
            if (key == keys[k])
                slot = k;
        }
        if (slot < 0)
            return "unknown field";
        // An empty value still fills its slot, so "name=&name=x" counts as repeated.
        if (fields[slot])
            return "repeated field";
        // Only the value is decoded; the key was compared raw, so an escaped key is unknown.
        fields[slot] = Decode(pair.substr(eq + 1));
        if (!fields[slot])
            return "malformed query";
        if (amp == std::string_view::npos)
            break;
        // After a trailing '&' the rest is empty, has no '=' and is refused as malformed.
        query.remove_prefix(amp + 1);
    }
    if (!fields[0] || !fields[1] || !fields[2])
        return "missing field";

    if (!IsValidName(*fields[0]))
        return "bad name";
    const std::optional<long long> score = ParseInteger(*fields[1]);
    if (!score)
        return "bad score";
    if (!IsValidScore(*score))
        return "score out of range";
    const std::optional<long long> cs = ParseInteger(*fields[2]);
    if (!cs || *cs != CheckValue(static_cast<int>(*score), static_cast<int>(fields[0]->size())))
        return "bad check value";

    name = *fields[0];
    this->score = static_cast<int>(*score);
    return {};
}
