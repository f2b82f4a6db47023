#include "core/COpPatchParser.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

enum class HexRead {
    Ok,
    NoNumber,
    OutOfRange
};

// Reads a field as "%x" reads it (leading white space, a sign, an optional 0x, digits up to the
// first other character), but says so where "%x" would give an undefined or invented value: a
// field without digits, and a number that does not fit 32 bits (a negative one included).
HexRead ReadHex(const char* field, uint32_t& value)
{
    const char* p = field;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0)
        p += 2;
    if (HexDigit(*p) < 0)
        return HexRead::NoNumber;
    uint64_t number = 0;
    for (int digit; (digit = HexDigit(*p)) >= 0; ++p) {
        number = number * 16 + digit;
        if (number > UINT32_MAX)
            return HexRead::OutOfRange;
    }
    if (negative && number != 0)
        return HexRead::OutOfRange;
    value = static_cast<uint32_t>(number);
    return HexRead::Ok;
}

}  // namespace

COpPatchParser::~COpPatchParser()
{
    for (CNewOp& entry : created)
        delete entry.op;
}

bool COpPatchParser::Fail(uint32_t line, uint32_t field, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The reason quotes patch text, which may hold any byte.
    for (char* p = buffer; *p; ++p)
        if (*p < 32 || *p > 126)
            *p = '?';
    graph.lastError.line = line;
    graph.lastError.field = field;
    graph.lastError.reason = buffer;
    return false;
}

bool COpPatchParser::Parse(const char* text)
{
    graph.lastError.Clear();
    uint32_t lineNumber = 1;
    const char* rest = text;
    std::string line;
    for (;;) {
        const char* colon = std::strchr(rest, ':');
        if (!colon)
            break;
        // Deliberately, a last line without its newline is not read: that is the format, and
        // every stored patch ends with a newline.
        const char* newline = std::strchr(colon + 1, '\n');
        if (!newline)
            break;
        for (const char* p = rest; p < colon; ++p)
            lineNumber += *p == '\n';
        line.assign(colon + 1, newline);
        if (!ParseLine(line.data(), lineNumber))
            return false;
        ++lineNumber;
        rest = newline + 1;
    }
    if (!Resolve())
        return false;

    for (CNewOp& entry : created)
        graph.ops.push_back(entry.op);
    created.clear();
    graph.ValidateAll();
    return true;
}

bool COpPatchParser::ParseLine(char* line, uint32_t lineNumber)
{
    // Cut the fields; the text after the last ':' is the tail and is never read.
    std::vector<const char*> fields;
    for (char* p = line; char* colon = std::strchr(p, ':'); p = colon + 1) {
        *colon = '\0';
        fields.push_back(p);
    }
    if (fields.empty())
        return true;
    for (size_t f = 2; f < fields.size(); ++f)
        if (*fields[f] == '\0')
            fields[f] = "0";

    COp* op = graph.Create(fields[0]);
    if (!op) {
        // A known class whose creator refuses: COpInter, of which a patch may hold only one.
        if (graph.Knows(fields[0]))
            return Fail(lineNumber, 0,
                        "class '%.64s' refused another operator: a patch may hold only one",
                        fields[0]);
        return Fail(lineNumber, 0, "unknown class '%.64s'", fields[0]);
    }
    created.push_back({op, lineNumber, std::vector<uint32_t>(op->inCount, 0)});
    CNewOp& entry = created.back();
    // A class that does not itself vary its counts reads and writes its slots and outputs by
    // fixed number: a patch may give it more of them, never fewer.
    const uint32_t classFlags = op->flags;
    const uint32_t classInCount = op->inCount;
    const uint32_t classOutCount = op->outCount;

    // A line may end before all its sections; what it does not reach keeps its defaults.
    size_t f = 2;
    auto have = [&] { return f < fields.size(); };
    auto hex = [&](size_t field, uint32_t& value) {
        switch (ReadHex(fields[field], value)) {
        case HexRead::Ok: return true;
        case HexRead::NoNumber:
            return Fail(lineNumber, field, "'%.32s' is not a hexadecimal number", fields[field]);
        case HexRead::OutOfRange: break;
        }
        return Fail(lineNumber, field, "'%.32s' does not fit 32 bits", fields[field]);
    };

    if (!have())
        return true;
    uint32_t id = 0;
    if (!hex(f, id))
        return false;
    // The counter goes to id + 1, which for the largest identifier would wrap to 0, the mark of
    // an unconnected slot, and give later operators identifiers already taken.
    if (id == UINT32_MAX)
        return Fail(lineNumber, f, "identifier %x leaves none for the operators made after it", id);
    ++f;
    op->id = id;
    if (id >= graph.nextId)
        graph.nextId = id + 1;

    if (!have())
        return true;
    if (!hex(f++, op->flags))
        return false;

    if (!have())
        return true;
    uint32_t nIn = 0;
    if (!hex(f, nIn))
        return false;
    if (op->flags & COp::FLAG_VARIN) {
        if (nIn > kMaxCount)
            return Fail(lineNumber, f, "%u input slots, more than %u", nIn, kMaxCount);
        if (nIn != 0 && nIn < classInCount && !(classFlags & COp::FLAG_VARIN))
            return Fail(lineNumber, f, "%s needs its %u input slots, not %u", fields[0],
                        classInCount, nIn);
        op->ResizeInputs(nIn);
        entry.sources.resize(op->inCount, 0);
    } else if (nIn != op->inCount) {
        return Fail(lineNumber, f, "%s takes %u input slots, not %u", fields[0], op->inCount, nIn);
    }
    ++f;
    for (uint32_t slot = 0; slot < nIn; ++slot) {
        if (f + 2 >= fields.size()) {
            f = fields.size();
            return true;
        }
        if (!hex(f, entry.sources[slot]) || !hex(f + 1, op->in[slot].outIndex) ||
            !hex(f + 2, op->in[slot].flags))
            return false;
        f += 3;
    }

    if (!have())
        return true;
    uint32_t nOut = 0;
    if (!hex(f, nOut))
        return false;
    if (op->flags & COp::FLAG_VAROUT) {
        if (nOut > kMaxCount)
            return Fail(lineNumber, f, "%u outputs, more than %u", nOut, kMaxCount);
        if (nOut != 0 && nOut < classOutCount && !(classFlags & COp::FLAG_VAROUT))
            return Fail(lineNumber, f, "%s needs its %u outputs, not %u", fields[0], classOutCount,
                        nOut);
        op->ResizeOutputs(nOut);
    } else if (nOut != op->outCount) {
        return Fail(lineNumber, f, "%s has %u outputs, not %u", fields[0], op->outCount, nOut);
    }
    ++f;
    for (uint32_t j = 0; j < nOut && have(); ++j, ++f)
        std::sscanf(fields[f], "%lf", &op->out[j]);

    auto section = [&](const char* what, size_t count, auto read) {
        if (!have())
            return true;
        uint32_t n = 0;
        if (!hex(f, n))
            return false;
        if (n != count)
            return Fail(lineNumber, f, "%s has %zu %s settings, not %u", fields[0], count, what, n);
        ++f;
        for (size_t j = 0; j < count && have(); ++j, ++f)
            read(j, fields[f]);
        return true;
    };
    return section("integer", op->intParams.size(),
                   [&](size_t j, const char* s) { std::sscanf(s, "%d", op->intParams[j]); }) &&
           section("unsigned", op->uintParams.size(),
                   [&](size_t j, const char* s) { std::sscanf(s, "%u", op->uintParams[j]); }) &&
           section("real", op->realParams.size(),
                   [&](size_t j, const char* s) { std::sscanf(s, "%lf", op->realParams[j]); });
}

bool COpPatchParser::Resolve()
{
    // The later of two operators with one identifier wins.
    std::unordered_map<uint32_t, COp*> byId;
    byId.reserve(created.size());
    for (CNewOp& entry : created)
        byId[entry.op->id] = entry.op;
    for (CNewOp& entry : created) {
        COp* op = entry.op;
        for (uint32_t slot = 0; slot < op->inCount; ++slot) {
            uint32_t source = entry.sources[slot];
            if (source == 0)
                continue;
            // An identifier that no operator of this patch has leaves the slot unconnected.
            auto named = byId.find(source);
            COp* found = named == byId.end() ? nullptr : named->second;
            op->in[slot].op = found;
            if (found && op->in[slot].outIndex >= found->outCount)
                return Fail(entry.line, 6 + 3 * slot,
                            "slot %u reads output %u of operator %x, which has %u outputs", slot,
                            op->in[slot].outIndex, source, found->outCount);
        }
        op->RefreshSlots();
    }
    return true;
}
