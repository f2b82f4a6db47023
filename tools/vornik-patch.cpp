// vornik-patch: render and inspect patches from the command line.
// Exit status: 0 success, 1 the patch was rejected by the loader, 2 a usage error or an
// unreadable file.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/COpGraph.h"
#include "core/COpInter.h"
#include "core/COpSys.h"
#include "ConvertSample.h"
#include "EmbeddedFile.h"
#include "PatchGraph.h"
#include "Platform.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRejected = 1;
constexpr int kExitUsage = 2;

// A patch that never stops would otherwise run for ever under --until-stop.
constexpr uint64_t kMaxUntilStopFrames = 600ull * 44100;

// The built-in patches are a few kilobytes; a larger file is not a patch (or /dev/zero).
constexpr size_t kMaxPatchBytes = size_t(16) << 20;

const char* const kUsage =
    "usage: vornik-patch COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  dump PATCH [--ticks N] [--until-stop] [--probe ID:OUT | p2h:K | stop]...\n"
    "       [--set h2p:K=V@T]...\n"
    "        print computed samples as CSV\n"
    "  render PATCH -o OUT.wav [--seconds S | --frames N | --until-stop] [--format s16|f32]\n"
    "       [--set h2p:K=V@T]...\n"
    "        write a 44100 Hz stereo WAV file\n"
    "  check PATCH    load a patch and report its operators\n"
    "  graph PATCH [-o FILE.dot|FILE.svg|FILE.png] [--ticks N]\n"
    "        draw the patch's operators and connections\n"
    "  builtins       list the patches built into the game\n"
    "  export NAME    print a built-in patch text\n"
    "\n"
    "PATCH is a file, '-' for standard input, or builtin:NAME.\n"
    "dump and render take --eval plan|pull: how the graph is computed. 'plan' (the default)\n"
    "runs a precomputed order; 'pull' pulls every input depth first, the reference that the\n"
    "plan matches bit for bit.\n"
    "'vornik-patch COMMAND --help' describes a command.\n"
    "Exit status: 0 success, 1 the patch was rejected, 2 a usage error or an unreadable file.\n";

const std::map<std::string, const char*> kCommandHelp = {
    {"dump",
     "usage: vornik-patch dump PATCH [--ticks N] [--until-stop] [--probe ID:OUT | p2h:K | "
     "stop]...\n"
     "                         [--set h2p:K=V@T]...\n"
     "\n"
     "Loads PATCH, resets and updates it, then computes samples and prints one CSV line each:\n"
     "  tick,left,right[,probe...]\n"
     "The tick counts from 0; numbers are printed with 17 significant digits.\n"
     "\n"
     "  --ticks N       compute N samples (default 1)\n"
     "  --until-stop    stop after the first sample after which the stop count is above 0\n"
     "                  (at most N samples with --ticks, else at most 600 s of samples)\n"
     "  --probe ID:OUT  also print output OUT (decimal) of operator ID (hexadecimal)\n"
     "  --probe stop    also print the stop count\n"
     "  --probe p2h:K   also print element K of the patch-to-host interface (what the game\n"
     "                  reads, the music's beat in element 0)\n"
     "  --set h2p:K=V@T set element K of the host-to-patch interface to V before tick T; it\n"
     "                  stays until another --set of K (repeatable; the game's restart pulse\n"
     "                  is --set h2p:1=1@T --set h2p:1=0@T+1, its seed --set h2p:2=SEED@0)\n"
     "  --eval plan|pull  how the graph is computed (default plan; pull is the reference)\n"
     "\n"
     "Exit status: 0 success, 1 the patch was rejected, 2 a usage error or an unreadable file.\n"},
    {"render",
     "usage: vornik-patch render PATCH -o OUT.wav [--seconds S | --frames N | --until-stop]\n"
     "                           [--format s16|f32] [--set h2p:K=V@T]...\n"
     "\n"
     "Loads PATCH, resets and updates it, and writes its taps as a 44100 Hz stereo WAV file.\n"
     "\n"
     "  -o OUT.wav      the file to write (replaced only when the render succeeds)\n"
     "  --seconds S     render S seconds (rounded down to whole frames)\n"
     "  --frames N      render N frames\n"
     "  --until-stop    render until the patch stops, as the game renders an effect (default;\n"
     "                  at most 600 s)\n"
     "  --format s16    16-bit PCM, converted as the game's audio output converts (default)\n"
     "  --format f32    32-bit float, the tap values unchanged\n"
     "  --set h2p:K=V@T set element K of the host-to-patch interface to V before tick T (counted\n"
     "                  from 0); it stays until another --set of K (repeatable)\n"
     "  --eval plan|pull  how the graph is computed (default plan; pull is the reference)\n"
     "\n"
     "Exit status: 0 success, 1 the patch was rejected, 2 a usage error or an unreadable or\n"
     "unwritable file.\n"},
    {"check",
     "usage: vornik-patch check PATCH\n"
     "\n"
     "Loads PATCH and prints the number of operators, the count of each class and the\n"
     "identifiers of invalid operators (a mandatory input left unconnected).\n"
     "\n"
     "Exit status: 0 the patch loads, 1 it was rejected, 2 a usage error or an unreadable file.\n"},
    {"graph",
     "usage: vornik-patch graph PATCH [-o FILE] [--ticks N]\n"
     "\n"
     "Loads PATCH and draws its graph: one box per operator (class, label in quotes, identifier;\n"
     "a COpValue shows its number), one arrow per connected input slot, from the source to the\n"
     "reader, labelled OUT\u2192SLOT. The output taps are marked \"left tap\" and \"right tap\",\n"
     "invalid operators \"invalid\". The patch is evaluated for N samples to see the order in\n"
     "which its operators read their inputs: an arrow drawn red and dashed is where a feedback\n"
     "cycle is cut (the read re-enters an operator still being computed and gets the previous\n"
     "sample); grey dotted arrows were not read in those samples.\n"
     "\n"
     "  -o FILE     write FILE: SVG when it ends in .svg, PNG when it ends in .png, otherwise\n"
     "              Graphviz DOT (default: DOT on standard output)\n"
     "  --ticks N   samples to evaluate (default 44100, one second)\n"
     "\n"
     "Exit status: 0 success, 1 the patch was rejected, 2 a usage error or an unreadable or\n"
     "unwritable file.\n"},
    {"builtins",
     "usage: vornik-patch builtins\n"
     "\n"
     "Lists the names of the patches built into the game, one a line.\n"
     "\n"
     "Exit status: 0.\n"},
    {"export",
     "usage: vornik-patch export NAME\n"
     "\n"
     "Prints the text of the built-in patch NAME unchanged (see 'vornik-patch builtins').\n"
     "\n"
     "Exit status: 0 success, 2 no such built-in patch.\n"},
};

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

// Reads PATCH into text; on failure prints why and returns false.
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

// Loads the patch text into the graph; on failure prints the loader's reason.
bool LoadPatch(const std::string& name, const std::string& text)
{
    // The loader reads a C string: text after a NUL byte is not part of the patch.
    if (gOpGraph.Load(text.c_str()))
        return true;
    const COpLoadError& error = gOpGraph.lastError;
    if (error.line) {
        std::fprintf(stderr, "vornik-patch: %s: line %u, field %u: %s\n", name.c_str(), error.line,
                     error.field, error.reason.c_str());
        return false;
    }
    // Too few operators: the text ran out where the next operator line was due.
    const char* end = text.c_str() + std::strlen(text.c_str());
    size_t lines = std::count(text.c_str(), end, '\n');
    const char* lastNewline =
        std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(text.c_str()), '\n')
            .base();
    bool unterminated = std::find(lastNewline, end, ':') != end;
    std::fprintf(stderr, "vornik-patch: %s: line %zu: %s%s\n", name.c_str(), lines + 1,
                 error.reason.c_str(),
                 unterminated ? " (the last line has no newline and is not read)" : "");
    return false;
}

bool quitRequested = false;

void RequestQuit()
{
    quitRequested = true;
}

struct CProbe {
    enum EKind {
        OUTPUT,
        STOP,
        PATCH_TO_HOST
    } kind = STOP;
    COp* op = nullptr;
    uint32_t index = 0;  // the output, or the element of patchToHost
};

// One --set h2p:K=V@T.
struct CHostSet {
    uint64_t tick = 0;
    uint32_t element = 0;
    double value = 0;
};

// Reads "h2p:K=V@T"; false when it has another form.
bool ParseHostSet(const std::string& text, CHostSet& set)
{
    if (text.rfind("h2p:", 0) != 0)
        return false;
    size_t equals = text.find('=');
    size_t at = text.rfind('@');
    if (equals == std::string::npos || at == std::string::npos || at < equals)
        return false;
    uint64_t element = 0;
    if (!ParseUnsigned(text.substr(4, equals - 4), element) || element > UINT32_MAX ||
        !ParseUnsigned(text.substr(at + 1), set.tick))
        return false;
    std::string valueText = text.substr(equals + 1, at - equals - 1);
    char* end = nullptr;
    set.value = std::strtod(valueText.c_str(), &end);
    if (valueText.empty() || *end != '\0' || !std::isfinite(set.value))
        return false;
    set.element = static_cast<uint32_t>(element);
    return true;
}

// Adds the --set given as text; on a bad form reports the usage error and returns false.
bool AddHostSet(const std::string& text, std::vector<CHostSet>& sets, int& status)
{
    CHostSet set;
    if (!ParseHostSet(text, set)) {
        status = UsageError("--set '" + text + "': expected h2p:K=V@T (K and T whole numbers)");
        return false;
    }
    sets.push_back(set);
    return true;
}

// After the patch is prepared: every element named must exist in its host interface. Sorts the
// sets by tick, keeping the command line's order within a tick.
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

// Applies the sets due before tick; next is the first set not yet applied.
void ApplyHostSets(const std::vector<CHostSet>& sets, size_t& next, uint64_t tick)
{
    for (; next < sets.size() && sets[next].tick <= tick; ++next)
        gOpInterface.hostToPatch[sets[next].element] = sets[next].value;
}

int Dump(const std::vector<std::string>& args)
{
    std::string patch;
    uint64_t ticks = 1;
    bool ticksGiven = false;
    bool untilStop = false;
    std::vector<std::string> probeArgs;
    std::vector<CHostSet> sets;
    int status = kExitOk;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        bool hasValue = k + 1 < args.size();
        if (arg == "--ticks") {
            if (!hasValue || !ParseUnsigned(args[++k], ticks))
                return UsageError("--ticks needs a whole number");
            ticksGiven = true;
        } else if (arg == "--until-stop") {
            untilStop = true;
        } else if (arg == "--probe") {
            if (!hasValue)
                return UsageError("--probe needs ID:OUT, p2h:K or 'stop'");
            probeArgs.push_back(args[++k]);
        } else if (arg == "--set") {
            if (!hasValue)
                return UsageError("--set needs h2p:K=V@T");
            if (!AddHostSet(args[++k], sets, status))
                return status;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("dump: unknown option '" + arg + "'");
        } else if (patch.empty()) {
            patch = arg;
        } else {
            return UsageError("dump: more than one PATCH given");
        }
    }
    if (patch.empty())
        return UsageError("dump: no PATCH given");

    std::string text;
    if (!ReadPatch(patch, text))
        return kExitUsage;
    if (!LoadPatch(patch, text))
        return kExitRejected;

    std::vector<CProbe> probes;
    std::string header = "tick,left,right";
    for (const std::string& probeArg : probeArgs) {
        header += "," + probeArg;
        if (probeArg == "stop") {
            probes.push_back({});
            continue;
        }
        if (probeArg.rfind("p2h:", 0) == 0) {
            uint64_t element = 0;
            if (!ParseUnsigned(probeArg.substr(4), element))
                return UsageError("--probe '" + probeArg + "': expected p2h:K, K a whole number");
            // The interface's size is known once the patch is prepared; checked below.
            probes.push_back({CProbe::PATCH_TO_HOST, nullptr,
                              static_cast<uint32_t>(std::min<uint64_t>(element, UINT32_MAX))});
            continue;
        }
        size_t colon = probeArg.find(':');
        uint64_t outIndex = 0;
        std::string idText = probeArg.substr(0, colon);
        // Read as the loader reads an identifier: an optional 0x, any number of leading zeros.
        if (idText.size() > 2 && idText[0] == '0' && (idText[1] == 'x' || idText[1] == 'X'))
            idText.erase(0, 2);
        if (idText.size() > 1)
            idText.erase(0, std::min(idText.find_first_not_of('0'), idText.size() - 1));
        if (colon == std::string::npos || idText.empty() ||
            idText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
            idText.size() > 8 || !ParseUnsigned(probeArg.substr(colon + 1), outIndex))
            return UsageError("--probe '" + probeArg + "': expected ID:OUT or 'stop'");
        uint32_t id = static_cast<uint32_t>(std::strtoul(idText.c_str(), nullptr, 16));
        COp* op = gOpGraph.Find(id);
        if (!op)
            return UsageError("--probe '" + probeArg + "': the patch has no operator " + idText);
        if (outIndex >= op->outCount)
            return UsageError("--probe '" + probeArg + "': operator " + idText + " has " +
                              std::to_string(op->outCount) + " outputs");
        probes.push_back({CProbe::OUTPUT, op, static_cast<uint32_t>(outIndex)});
    }

    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();
    gOpQuitHandler = &RequestQuit;
    for (const CProbe& probe : probes)
        if (probe.kind == CProbe::PATCH_TO_HOST && probe.index >= gOpInterface.PatchToHostCount())
            return UsageError(
                "--probe p2h:" + std::to_string(probe.index) + ": the patch's host interface has " +
                std::to_string(gOpInterface.PatchToHostCount()) + " patch-to-host elements");
    if (!CheckHostSets(sets, status))
        return status;
    size_t nextSet = 0;

    uint64_t limit = untilStop && !ticksGiven ? kMaxUntilStopFrames : ticks;
    std::printf("%s\n", header.c_str());
    uint64_t tick = 0;
    for (; tick < limit; ++tick) {
        ApplyHostSets(sets, nextSet, tick);
        auto [left, right] = gOpGraph.ComputeSample();
        std::printf("%" PRIu64 ",%.17g,%.17g", tick, left, right);
        for (const CProbe& probe : probes) {
            if (probe.kind == CProbe::OUTPUT)
                std::printf(",%.17g", probe.op->out[probe.index]);
            else if (probe.kind == CProbe::PATCH_TO_HOST)
                std::printf(",%.17g", gOpInterface.patchToHost[probe.index]);
            else
                std::printf(",%u", gOpGraph.stopCount);
        }
        std::printf("\n");
        if ((untilStop && gOpGraph.stopCount > 0) || quitRequested) {
            ++tick;
            break;
        }
    }
    if (untilStop && gOpGraph.stopCount == 0 && !quitRequested && !ticksGiven)
        std::fprintf(stderr, "vornik-patch: the patch did not stop within %" PRIu64 " samples\n",
                     limit);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vornik-patch: cannot write the output\n");
        return kExitUsage;
    }
    return kExitOk;
}

// The render in progress, removed when a signal ends the program before the rename.
const char* volatile partialFile = nullptr;

void RemovePartialFile(int signal)
{
    if (partialFile)
        unlink(partialFile);
    _exit(128 + signal);
}

int Render(const std::vector<std::string>& args)
{
    std::string patch, output;
    uint64_t frames = 0;
    int lengths = 0;
    bool untilStop = true;
    bool asFloat = false;
    std::vector<CHostSet> sets;
    int status = kExitOk;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        bool hasValue = k + 1 < args.size();
        if (arg == "-o") {
            if (!hasValue)
                return UsageError("-o needs a file name");
            output = args[++k];
        } else if (arg == "--seconds") {
            char* end = nullptr;
            double seconds = hasValue ? std::strtod(args[k + 1].c_str(), &end) : -1;
            if (!hasValue || *end != '\0' || args[k + 1].empty() || !(seconds >= 0) ||
                seconds > 86400)
                return UsageError("--seconds needs a number of seconds from 0 to 86400");
            ++k;
            frames = static_cast<uint64_t>(seconds * 44100.0);
            untilStop = false;
            ++lengths;
        } else if (arg == "--frames") {
            if (!hasValue || !ParseUnsigned(args[++k], frames))
                return UsageError("--frames needs a whole number");
            untilStop = false;
            ++lengths;
        } else if (arg == "--until-stop") {
            untilStop = true;
            ++lengths;
        } else if (arg == "--format") {
            if (!hasValue)
                return UsageError("--format needs s16 or f32");
            const std::string& format = args[++k];
            if (format != "s16" && format != "f32")
                return UsageError("--format '" + format + "': expected s16 or f32");
            asFloat = format == "f32";
        } else if (arg == "--set") {
            if (!hasValue)
                return UsageError("--set needs h2p:K=V@T");
            if (!AddHostSet(args[++k], sets, status))
                return status;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("render: unknown option '" + arg + "'");
        } else if (patch.empty()) {
            patch = arg;
        } else {
            return UsageError("render: more than one PATCH given");
        }
    }
    if (patch.empty())
        return UsageError("render: no PATCH given");
    if (output.empty())
        return UsageError("render: no output file given (-o OUT.wav)");
    if (lengths > 1)
        return UsageError("render: give only one of --seconds, --frames and --until-stop");

    std::string text;
    if (!ReadPatch(patch, text))
        return kExitUsage;
    if (!LoadPatch(patch, text))
        return kExitRejected;
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();
    gOpQuitHandler = &RequestQuit;
    if (!CheckHostSets(sets, status))
        return status;
    size_t nextSet = 0;

    // Written beside the target and renamed at the end, so a failed render leaves no file.
    std::string temporary = output + ".partial-XXXXXX";
    int fd = OpenNewTemporaryFile(temporary);
    if (fd < 0) {
        std::fprintf(stderr, "vornik-patch: cannot write '%s': %s\n", output.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    partialFile = temporary.c_str();
    OnStopSignals(&RemovePartialFile);
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (asFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        std::fprintf(stderr, "vornik-patch: cannot write '%s': %s\n", output.c_str(),
                     sf_strerror(nullptr));
        unlink(temporary.c_str());
        partialFile = nullptr;
        return kExitUsage;
    }

    constexpr size_t kChunk = 1024;
    std::vector<short> pcm(2 * kChunk);
    std::vector<float> samples(2 * kChunk);
    uint64_t limit = untilStop ? kMaxUntilStopFrames : frames;
    uint64_t done = 0;
    bool stopped = false;
    bool ok = true;
    while (ok && done < limit && !stopped) {
        size_t count = 0;
        while (count < kChunk && done < limit && !stopped) {
            ApplyHostSets(sets, nextSet, done);
            auto [left, right] = gOpGraph.ComputeSample();
            if (asFloat) {
                samples[2 * count] = static_cast<float>(left);
                samples[2 * count + 1] = static_cast<float>(right);
            } else {
                pcm[2 * count] = ConvertSample(left, 1.0);
                pcm[2 * count + 1] = ConvertSample(right, 1.0);
            }
            ++count;
            ++done;
            stopped = (untilStop && gOpGraph.stopCount > 0) || quitRequested;
        }
        sf_count_t written = asFloat ? sf_writef_float(file, samples.data(), count)
                                     : sf_writef_short(file, pcm.data(), count);
        ok = written == static_cast<sf_count_t>(count);
    }
    if (sf_close(file) != 0)
        ok = false;
    bool renamed = ok && std::rename(temporary.c_str(), output.c_str()) == 0;
    if (!renamed)
        unlink(temporary.c_str());
    partialFile = nullptr;
    if (!renamed) {
        std::fprintf(stderr, "vornik-patch: cannot write '%s'\n", output.c_str());
        return kExitUsage;
    }
    if (untilStop && !stopped)
        std::fprintf(stderr, "vornik-patch: the patch did not stop within %" PRIu64 " frames\n",
                     limit);
    std::fprintf(stderr, "vornik-patch: wrote %" PRIu64 " frames to %s\n", done, output.c_str());
    return kExitOk;
}

int Check(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].empty() || (args[0][0] == '-' && args[0] != "-"))
        return UsageError(args.empty() ? "check: no PATCH given"
                                       : "check: expected exactly one PATCH");
    std::string text;
    if (!ReadPatch(args[0], text))
        return kExitUsage;
    if (!LoadPatch(args[0], text))
        return kExitRejected;
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();

    std::map<std::string, int> perClass;
    std::vector<uint32_t> invalid;
    for (COp* op : gOpGraph.Ops()) {
        // Every operator of a loaded patch was made by the registry, under its key.
        perClass["COp" + op->key]++;
        if (op->invalid)
            invalid.push_back(op->id);
    }
    std::printf("operators %zu\n", gOpGraph.Ops().size());
    for (const auto& [name, count] : perClass)
        std::printf("%s %d\n", name.c_str(), count);
    std::printf("invalid %zu", invalid.size());
    for (uint32_t id : invalid)
        std::printf(" %x", id);
    std::printf("\n");
    return kExitOk;
}

int Graph(const std::vector<std::string>& args)
{
    std::string patch, output;
    uint64_t ticks = 44100;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        bool hasValue = k + 1 < args.size();
        if (arg == "-o") {
            if (!hasValue || args[k + 1].empty())
                return UsageError("-o needs a file name");
            output = args[++k];
        } else if (arg == "--ticks") {
            if (!hasValue || !ParseUnsigned(args[++k], ticks))
                return UsageError("--ticks needs a whole number");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("graph: unknown option '" + arg + "'");
        } else if (patch.empty()) {
            patch = arg;
        } else {
            return UsageError("graph: more than one PATCH given");
        }
    }
    if (patch.empty())
        return UsageError("graph: no PATCH given");

    std::string text;
    if (!ReadPatch(patch, text))
        return kExitUsage;
    const CPatchClassNames names(gOpGraph);
    if (!LoadPatch(patch, text))
        return kExitRejected;
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();
    const CPatchGraph picture = TracePatchGraph(gOpGraph, names, text, ticks);
    std::string error;
    if (!WritePatchGraph(gOpGraph, picture, output, error)) {
        std::fprintf(stderr, "vornik-patch: %s\n", error.c_str());
        return kExitUsage;
    }
    return kExitOk;
}

int Builtins(const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("builtins takes no arguments");
    for (size_t k = 0; k < kBuiltinPatchesCount; ++k)
        std::printf("%s\n", kBuiltinPatches[k].name);
    return kExitOk;
}

int Export(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return UsageError("export: expected exactly one NAME");
    // The name as PATCH gives it is accepted too.
    std::string name = args[0].rfind("builtin:", 0) == 0 ? args[0].substr(8) : args[0];
    const EmbeddedFile* file = FindBuiltinPatch(name);
    if (!file)
        return UsageError("export: no built-in patch '" + name + "' (see 'vornik-patch builtins')");
    std::fwrite(file->data, 1, file->size, stdout);
    return kExitOk;
}

}  // namespace

int Main(std::vector<std::string> args)
{
    if (args.empty())
        return UsageError("no command given");
    if (IsHelp(args[0])) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    std::string command = args[0];
    args.erase(args.begin());
    auto help = kCommandHelp.find(command);
    if (help == kCommandHelp.end())
        return UsageError("unknown command '" + command + "'");
    for (const std::string& arg : args)
        if (IsHelp(arg)) {
            std::fputs(help->second, stdout);
            return kExitOk;
        }

    for (size_t k = 0; k < args.size() && (command == "dump" || command == "render"); ++k) {
        if (args[k] != "--eval")
            continue;
        if (k + 1 >= args.size() || (args[k + 1] != "plan" && args[k + 1] != "pull"))
            return UsageError("--eval needs plan or pull");
        gOpGraph.SetEvaluation(args[k + 1] == "pull" ? COpGraph::EEval::kPull
                                                     : COpGraph::EEval::kPlan);
        args.erase(args.begin() + k, args.begin() + k + 2);
        --k;
    }

    if (command == "dump")
        return Dump(args);
    if (command == "render")
        return Render(args);
    if (command == "check")
        return Check(args);
    if (command == "graph")
        return Graph(args);
    if (command == "builtins")
        return Builtins(args);
    return Export(args);
}

int main(int argc, char** argv)
{
    // A patch may ask for more slots and outputs than memory holds: say so, do not abort.
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vornik-patch: out of memory\n");
        return kExitUsage;
    }
}
