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
#include "PatchPlay.h"
#include "PatchTool.h"
#include "Os.h"

namespace {

// A patch that never stops would otherwise run for ever under --until-stop.
constexpr uint64_t kMaxUntilStopFrames = 600ull * 44100;
// Longer than any effect of the game: past this a render says it is still going on.
constexpr uint64_t kUntilStopNote = 10ull * 44100;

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
    "  play PATCH [--seconds S] [--midi-in PORT] [--midi-out PORT] [--watch]\n"
    "       [--record OUT.wav] [--set h2p:K=V[@T]]... [--probe p2h:K | ID:OUT | stop]...\n"
    "       [--quiet]\n"
    "        play the patch live through the sound card until Ctrl-C\n"
    "  midi-ports     list the MIDI ports that play can use\n"
    "  builtins       list the patches built into the game\n"
    "  export NAME    print a built-in patch text\n"
    "\n"
    "PATCH is a file, '-' for standard input, or builtin:NAME.\n"
    "dump, render and play take --eval block|plan|pull: how the graph is computed. 'block'\n"
    "(the default) computes what it can a block of samples at a time and the rest as 'plan'\n"
    "does; 'plan' runs a precomputed order; 'pull' pulls every input depth first, the\n"
    "reference that the others match bit for bit.\n"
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
     "                  (at most N samples with --ticks, else at most 600 s of samples; a\n"
     "                  patch that cannot stop is refused then)\n"
     "  --probe ID:OUT  also print output OUT (decimal) of operator ID (hexadecimal)\n"
     "  --probe stop    also print the stop count\n"
     "  --probe p2h:K   also print element K of the patch-to-host interface (what the game\n"
     "                  reads, the music's beat in element 0)\n"
     "  --set h2p:K=V@T set element K of the host-to-patch interface to V before tick T; it\n"
     "                  stays until another --set of K (repeatable; the game's restart pulse\n"
     "                  is --set h2p:1=1@T --set h2p:1=0@T+1, its seed --set h2p:2=SEED@0)\n"
     "  --eval block|plan|pull  how the graph is computed (default block; pull is the reference)\n"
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
     "                  at most 600 s; a patch that cannot stop, having no COpSys stop or\n"
     "                  quit input, is refused)\n"
     "  --format s16    16-bit PCM, converted as the game's audio output converts (default)\n"
     "  --format f32    32-bit float, the tap values unchanged\n"
     "  --set h2p:K=V@T set element K of the host-to-patch interface to V before tick T (counted\n"
     "                  from 0); it stays until another --set of K (repeatable)\n"
     "  --eval block|plan|pull  how the graph is computed (default block; pull is the reference)\n"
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

// Set by RequestQuit and tested by the sample loops of Dump and Render after each sample. The
// sample during which it was set is still printed or written, and then the loop ends. Nothing
// resets it, which suits a program that runs one command.
bool quitRequested = false;

// Installed as gOpQuitHandler. It only raises the flag, so the sample being computed is finished
// and the output is closed in the normal way.
void RequestQuit()
{
    quitRequested = true;
}

// A patch stops only through a COpSys whose stop or quit input can rise above 0: one without
// would run all 600 s of --until-stop. Call after ResetAll, when the constants hold their values.
bool CanStop(const COpGraph& graph)
{
    for (const COp* op : graph.Ops()) {
        if (op->key != "Sys")
            continue;
        for (uint32_t slot : {0u, 1u}) {
            const COp* source = slot < op->inCount ? op->in[slot].op : nullptr;
            const bool constantOff = source && source->key == "Value" &&
                                     op->in[slot].outIndex < source->outCount &&
                                     !(source->out[op->in[slot].outIndex] > 0);
            if (source && !constantOff)
                return true;
        }
    }
    return false;
}

int NeverStops(const char* command)
{
    return UsageError(std::string(command) +
                      ": the patch never stops (no COpSys has a stop or quit input that can rise "
                      "above 0); give " +
                      (std::string(command) == "dump" ? "--ticks" : "--seconds or --frames"));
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

    std::vector<CProbe> probes(probeArgs.size());
    std::string header = "tick,left,right";
    for (size_t k = 0; k < probeArgs.size(); ++k) {
        header += "," + probeArgs[k];
        std::string error;
        if (!ParseProbe(probeArgs[k], probes[k], error))
            return UsageError(error);
    }

    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();
    gOpQuitHandler = &RequestQuit;
    for (const CProbe& probe : probes) {
        std::string error;
        if (!CheckProbe(probe, error))
            return UsageError(error);
    }
    if (!CheckHostSets(sets, status))
        return status;
    if (untilStop && !ticksGiven && !CanStop(gOpGraph))
        return NeverStops("dump");
    size_t nextSet = 0;

    uint64_t limit = untilStop && !ticksGiven ? kMaxUntilStopFrames : ticks;
    std::printf("%s\n", header.c_str());
    uint64_t tick = 0;
    // A probe reads the graph after every sample, so it takes blocks of one.
    const uint64_t blockLimit = probes.empty() ? COpGraph::kMaxBlock : 1;
    COpGraph::CBlockEnd blockEnd;
    blockEnd.flag = &quitRequested;
    blockEnd.onStop = untilStop;
    bool stopped = false;
    while (tick < limit && !stopped) {
        double left[COpGraph::kMaxBlock];
        double right[COpGraph::kMaxBlock];
        const uint32_t given = ComputeToNextSet(
            sets, nextSet, tick, std::min(blockLimit, limit - tick), left, right, blockEnd);
        for (uint32_t i = 0; i < given; ++i, ++tick) {
            std::printf("%" PRIu64 ",%.17g,%.17g", tick, left[i], right[i]);
            for (const CProbe& probe : probes) {
                if (probe.kind == CProbe::STOP)
                    std::printf(",%u", gOpGraph.stopCount);
                else
                    std::printf(",%.17g", ProbeValue(probe));
            }
            std::printf("\n");
        }
        stopped = (untilStop && gOpGraph.stopCount > 0) || quitRequested;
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

void RemovePartialFile(int signal)
{
    CWavFile::RemovePartial();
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
            if (!hasValue || !ParseSeconds(args[++k], frames))
                return UsageError("--seconds needs a number of seconds from 0 to 86400");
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
    if (untilStop && !CanStop(gOpGraph))
        return NeverStops("render");
    size_t nextSet = 0;

    // Caught before the file exists: a stop at any moment after leaves no part of it behind.
    OnStopSignals(&RemovePartialFile);
    CWavFile file;
    std::string error;
    if (!file.Open(output, asFloat, error)) {
        std::fprintf(stderr, "vornik-patch: %s\n", error.c_str());
        return kExitUsage;
    }

    constexpr size_t kChunk = 1024;
    std::vector<short> pcm(2 * kChunk);
    std::vector<float> samples(2 * kChunk);
    uint64_t limit = untilStop ? kMaxUntilStopFrames : frames;
    uint64_t done = 0;
    bool stopped = false;
    bool ok = true;
    COpGraph::CBlockEnd blockEnd;
    blockEnd.flag = &quitRequested;
    blockEnd.onStop = untilStop;
    while (ok && done < limit && !stopped) {
        size_t count = 0;
        while (count < kChunk && done < limit && !stopped) {
            double left[COpGraph::kMaxBlock];
            double right[COpGraph::kMaxBlock];
            // A block also ends where the note on a long render is due.
            uint64_t most = std::min<uint64_t>(kChunk - count, limit - done);
            if (done < kUntilStopNote)
                most = std::min(most, kUntilStopNote - done);
            const uint32_t given =
                ComputeToNextSet(sets, nextSet, done, most, left, right, blockEnd);
            for (uint32_t i = 0; i < given; ++i, ++count) {
                if (asFloat) {
                    samples[2 * count] = static_cast<float>(left[i]);
                    samples[2 * count + 1] = static_cast<float>(right[i]);
                } else {
                    pcm[2 * count] = ConvertSample(left[i], 1.0);
                    pcm[2 * count + 1] = ConvertSample(right[i], 1.0);
                }
            }
            done += given;
            stopped = (untilStop && gOpGraph.stopCount > 0) || quitRequested;
            if (untilStop && !stopped && done == kUntilStopNote)
                std::fprintf(stderr,
                             "vornik-patch: no stop after %" PRIu64
                             " s of sound; rendering on until it stops, at most %" PRIu64
                             " s (Ctrl-C leaves no file)\n",
                             kUntilStopNote / 44100, kMaxUntilStopFrames / 44100);
        }
        ok = asFloat ? file.Write(samples.data(), count) : file.Write(pcm.data(), count);
    }
    if (!file.Commit(error)) {
        std::fprintf(stderr, "vornik-patch: %s\n", error.c_str());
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
    // "-" is let through as standard input, while anything else starting with a dash is refused,
    // as check has no options of its own.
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

    // The map keeps the classes in name order, so the report for a patch does not depend on the
    // order of its operators.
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
    // Printed in hexadecimal, the form in which dump's --probe takes an operator's identifier.
    for (uint32_t id : invalid)
        std::printf(" %x", id);
    std::printf("\n");
    return kExitOk;
}

// Follows the other commands up to the prepared graph, then leaves the evaluation of the samples
// to TracePatchGraph and the choice of format to WritePatchGraph. An output left empty stands for
// standard output, which is why -o refuses an empty name.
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
    // Written by size and not as a C string, so the bytes come out as embedded, with no newline
    // added.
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
    const char* helpText = help != kCommandHelp.end() ? help->second : PlayHelp(command);
    if (!helpText)
        return UsageError("unknown command '" + command + "'");
    for (const std::string& arg : args)
        if (IsHelp(arg)) {
            std::fputs(helpText, stdout);
            return kExitOk;
        }

    gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
    for (size_t k = 0;
         k < args.size() && (command == "dump" || command == "render" || command == "play"); ++k) {
        if (args[k] != "--eval")
            continue;
        const std::map<std::string, COpGraph::EEval> evals = {{"plan", COpGraph::EEval::kPlan},
                                                              {"pull", COpGraph::EEval::kPull},
                                                              {"block", COpGraph::EEval::kBlock}};
        auto eval = k + 1 < args.size() ? evals.find(args[k + 1]) : evals.end();
        if (eval == evals.end())
            return UsageError("--eval needs plan, pull or block");
        gOpGraph.SetEvaluation(eval->second);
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
    if (command == "play")
        return Play(args);
    if (command == "midi-ports")
        return ListMidiPorts(args);
    if (command == "builtins")
        return Builtins(args);
    return Export(args);
}

int main(int argc, char** argv)
{
    // Dumps, exports and patches read from standard input are the same bytes on every platform.
    UseBinaryStandardStreams();
    // A patch may ask for more slots and outputs than memory holds: say so, do not abort.
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vornik-patch: out of memory\n");
        return kExitUsage;
    }
}
