#include "PatchTool.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "core/COpGraph.h"
#include "core/COpInter.h"
#include "EmbeddedFile.h"
#include "Os.h"

int UsageError(const std::string& message)
{
    // One line, so a script can show or match it whole.
    std::fprintf(stderr, "vornik-patch: %s (try 'vornik-patch --help')\n", message.c_str());
    return kExitUsage;
}

bool IsHelp(std::string_view arg)
{
    return arg == "--help" || arg == "-h";
}

bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool ParseSeconds(const std::string& text, uint64_t& frames)
{
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400)
        return false;
    frames = static_cast<uint64_t>(seconds * 44100.0);
    return true;
}

bool ReadPatch(const std::string& patch, std::string& text)
{
    if (patch.rfind("builtin:", 0) == 0) {
        const EmbeddedFile* file = FindBuiltinPatch(patch.substr(8));
        if (!file) {
            std::fprintf(stderr,
                         "vornik-patch: no built-in patch '%s' (see 'vornik-patch builtins')\n",
                         patch.c_str() + 8);
            return false;
        }
        text.assign(file->Text(), file->size);
        return true;
    }
    const char* shownName = patch == "-" ? "standard input" : patch.c_str();
    auto readLimited = [&](std::istream& stream) {
        text.clear();
        char buffer[65536];
        while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
            text.append(buffer, static_cast<size_t>(stream.gcount()));
            if (text.size() > kMaxPatchBytes) {
                std::fprintf(stderr, "vornik-patch: cannot read '%s': larger than %zu MiB\n",
                             shownName, kMaxPatchBytes >> 20);
                return false;
            }
        }
        if (stream.bad()) {
            std::fprintf(stderr, "vornik-patch: cannot read '%s'\n", shownName);
            return false;
        }
        return true;
    };
    if (patch == "-")
        return readLimited(std::cin);
    std::error_code error;
    if (std::filesystem::is_directory(patch, error)) {
        std::fprintf(stderr, "vornik-patch: cannot read '%s': %s\n", patch.c_str(),
                     std::strerror(EISDIR));
        return false;
    }
    std::ifstream file(patch, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vornik-patch: cannot read '%s': %s\n", patch.c_str(),
                     std::strerror(errno));
        return false;
    }
    return readLimited(file);
}

namespace {

// The loader's reason for the last rejected text, with its line and field.
std::string LoadErrorLine(const std::string& name, const std::string& text)
{
    const COpLoadError& error = gOpGraph.lastError;
    if (error.line)
        return "vornik-patch: " + name + ": line " + std::to_string(error.line) + ", field " +
               std::to_string(error.field) + ": " + error.reason;
    if (error.chain)
        return "vornik-patch: " + name + ": " + error.reason;
    // Too few operators: the text ran out where the next operator line was due.
    const char* end = text.c_str() + std::strlen(text.c_str());
    size_t lines = std::count(text.c_str(), end, '\n');
    const char* lastNewline =
        std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(text.c_str()), '\n')
            .base();
    bool unterminated = std::find(lastNewline, end, ':') != end;
    return "vornik-patch: " + name + ": line " + std::to_string(lines + 1) + ": " + error.reason +
           (unterminated ? " (the last line has no newline and is not read)" : "");
}

}  // namespace

bool LoadPatch(const std::string& name, const std::string& text)
{
    // The loader reads a C string: text after a NUL byte is not part of the patch.
    if (gOpGraph.Load(text.c_str()))
        return true;
    std::fprintf(stderr, "%s\n", LoadErrorLine(name, text).c_str());
    return false;
}

bool ParseHostSet(const std::string& text, CHostSet& set, bool tickRequired)
{
    if (text.rfind("h2p:", 0) != 0)
        return false;
    size_t equals = text.find('=');
    size_t at = text.rfind('@');
    if (equals == std::string::npos || (at != std::string::npos && at < equals))
        return false;
    if (at == std::string::npos) {
        if (tickRequired)
            return false;
        at = text.size();
        set.tick = 0;
    } else if (!ParseUnsigned(text.substr(at + 1), set.tick)) {
        return false;
    }
    uint64_t element = 0;
    if (!ParseUnsigned(text.substr(4, equals - 4), element) || element > UINT32_MAX)
        return false;
    std::string valueText = text.substr(equals + 1, at - equals - 1);
    char* end = nullptr;
    set.value = std::strtod(valueText.c_str(), &end);
    if (valueText.empty() || *end != '\0' || !std::isfinite(set.value))
        return false;
    set.element = static_cast<uint32_t>(element);
    return true;
}

bool AddHostSet(const std::string& text, std::vector<CHostSet>& sets, int& status,
                bool tickRequired)
{
    CHostSet set;
    if (!ParseHostSet(text, set, tickRequired)) {
        status = UsageError("--set '" + text + "': expected h2p:K=V@T" +
                            (tickRequired ? "" : " or h2p:K=V") + " (K and T whole numbers)");
        return false;
    }
    sets.push_back(set);
    return true;
}

bool CheckHostSets(std::vector<CHostSet>& sets, int& status)
{
    uint32_t count = gOpInterface.HostToPatchCount();
    for (const CHostSet& set : sets)
        if (set.element >= count) {
            status = UsageError("--set h2p:" + std::to_string(set.element) +
                                ": the patch's host interface has " + std::to_string(count) +
                                " host-to-patch elements");
            return false;
        }
    std::stable_sort(sets.begin(), sets.end(),
                     [](const CHostSet& a, const CHostSet& b) { return a.tick < b.tick; });
    return true;
}

void ApplyHostSets(const std::vector<CHostSet>& sets, size_t& next, uint64_t tick)
{
    for (; next < sets.size() && sets[next].tick <= tick; ++next)
        gOpInterface.hostToPatch[sets[next].element] = sets[next].value;
}

uint32_t ComputeToNextSet(const std::vector<CHostSet>& sets, size_t& nextSet, uint64_t tick,
                          uint64_t most, double* left, double* right,
                          const COpGraph::CBlockEnd& end)
{
    ApplyHostSets(sets, nextSet, tick);
    uint64_t length = std::min<uint64_t>(most, COpGraph::kMaxBlock);
    if (nextSet < sets.size())
        length = std::min<uint64_t>(length, sets[nextSet].tick - tick);
    return gOpGraph.ComputeBlock(uint32_t(length), left, right, end);
}

bool ParseProbe(const std::string& text, CProbe& probe, std::string& error)
{
    if (text == "stop") {
        probe = {};
        return true;
    }
    if (text.rfind("p2h:", 0) == 0) {
        uint64_t element = 0;
        if (!ParseUnsigned(text.substr(4), element)) {
            error = "--probe '" + text + "': expected p2h:K, K a whole number";
            return false;
        }
        // The interface's size is known once the patch is prepared: see CheckProbe.
        probe = {CProbe::PATCH_TO_HOST, nullptr,
                 static_cast<uint32_t>(std::min<uint64_t>(element, UINT32_MAX))};
        return true;
    }
    size_t colon = text.find(':');
    uint64_t outIndex = 0;
    std::string idText = text.substr(0, colon);
    // Read as the loader reads an identifier: an optional 0x, any number of leading zeros.
    if (idText.size() > 2 && idText[0] == '0' && (idText[1] == 'x' || idText[1] == 'X'))
        idText.erase(0, 2);
    if (idText.size() > 1)
        idText.erase(0, std::min(idText.find_first_not_of('0'), idText.size() - 1));
    if (colon == std::string::npos || idText.empty() ||
        idText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
        idText.size() > 8 || !ParseUnsigned(text.substr(colon + 1), outIndex)) {
        error = "--probe '" + text + "': expected ID:OUT or 'stop'";
        return false;
    }
    uint32_t id = static_cast<uint32_t>(std::strtoul(idText.c_str(), nullptr, 16));
    COp* op = gOpGraph.Find(id);
    if (!op) {
        error = "--probe '" + text + "': the patch has no operator " + idText;
        return false;
    }
    if (outIndex >= op->outCount) {
        error = "--probe '" + text + "': operator " + idText + " has " +
                std::to_string(op->outCount) + " outputs";
        return false;
    }
    probe = {CProbe::OUTPUT, op, static_cast<uint32_t>(outIndex)};
    return true;
}

bool CheckProbe(const CProbe& probe, std::string& error)
{
    if (probe.kind != CProbe::PATCH_TO_HOST || probe.index < gOpInterface.PatchToHostCount())
        return true;
    error = "--probe p2h:" + std::to_string(probe.index) + ": the patch's host interface has " +
            std::to_string(gOpInterface.PatchToHostCount()) + " patch-to-host elements";
    return false;
}

double ProbeValue(const CProbe& probe)
{
    switch (probe.kind) {
    case CProbe::OUTPUT: return probe.op->out[probe.index];
    case CProbe::PATCH_TO_HOST: return gOpInterface.patchToHost[probe.index];
    default: return gOpGraph.stopCount;
    }
}

namespace {

// The file being written, removed when a signal ends the program before the rename.
const char* volatile partialFile = nullptr;

}  // namespace

bool CWavFile::Open(const std::string& target, bool asFloat, std::string& error)
{
    Abandon();
    replacement.emplace(target);
    if (!replacement->Open()) {
        error = "cannot write '" + target + "': " + std::strerror(errno);
        replacement.reset();
        return false;
    }
    partialFile = replacement->TemporaryPath().c_str();
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (asFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    // The descriptor stays the replacement's, which flushes and closes it.
    file = sf_open_fd(replacement->Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        error = "cannot write '" + target + "': " + sf_strerror(nullptr);
        Abandon();
        return false;
    }
    frames = 0;
    ok = true;
    return true;
}

bool CWavFile::Write(const int16_t* samples, size_t count)
{
    ok = ok && file &&
         sf_writef_short(file, samples, static_cast<sf_count_t>(count)) ==
             static_cast<sf_count_t>(count);
    frames += count;
    return ok;
}

bool CWavFile::Write(const float* samples, size_t count)
{
    ok = ok && file &&
         sf_writef_float(file, samples, static_cast<sf_count_t>(count)) ==
             static_cast<sf_count_t>(count);
    frames += count;
    return ok;
}

bool CWavFile::Commit(std::string& error)
{
    if (file && sf_close(file) != 0)
        ok = false;
    file = nullptr;
    if (ok && replacement && replacement->Commit()) {
        replacement.reset();
        partialFile = nullptr;
        return true;
    }
    error = "cannot write '" + (replacement ? replacement->Path() : std::string()) + "'";
    Abandon();
    return false;
}

void CWavFile::Abandon()
{
    if (file)
        sf_close(file);
    file = nullptr;
    // The signal handler lets go of the name before it goes.
    partialFile = nullptr;
    replacement.reset();
}

void CWavFile::RemovePartial()
{
    if (partialFile)
        unlink(partialFile);
}
