#include "PatchPlay.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/COpGraph.h"
#include "core/COpInter.h"
#include "Os.h"
#include "PatchPlayer.h"
#include "PatchTool.h"
#include "PlayMidi.h"
#include "PlaySystem.h"

namespace {

const char* const kPlayHelp =
    "usage: vornik-patch play PATCH [--seconds S] [--midi-in PORT] [--midi-out PORT] [--watch]\n"
    "                         [--record OUT.wav] [--set h2p:K=V[@T]]... [--probe p2h:K]...\n"
    "                         [--quiet]\n"
    "\n"
    "Loads PATCH and plays it through the sound card in real time, in blocks of up to 64\n"
    "samples as the game computes its music (of one sample while a --probe is shown), until\n"
    "Ctrl-C, the patch's quit or stop, or S seconds. Without a sound card it plays silently at\n"
    "the same pace and says so once.\n"
    "\n"
    "  --seconds S      play S seconds (rounded down to whole frames)\n"
    "  --midi-in PORT   the MIDI input the patch's MidiDevIn operators read: a number or part\n"
    "                   of a name, as 'vornik-patch midi-ports' lists them (default: a virtual\n"
    "                   port 'vornik' that a keyboard or another program connects to, made\n"
    "                   when the patch has a MIDI input)\n"
    "  --midi-out PORT  likewise, where the patch's MidiDevOut operators send\n"
    "  --watch          load PATCH again whenever the file is saved: the new graph takes over\n"
    "                   with a 10 ms fade out and in; a text with an error is reported and the\n"
    "                   old graph plays on; a patch that quit or stopped waits for a save\n"
    "  --record OUT.wav write exactly what was played as 16-bit PCM, when play ends\n"
    "  --set h2p:K=V@T  set element K of the host-to-patch interface to V before tick T\n"
    "                   (from 0 without @T); counted from each load (repeatable)\n"
    "  --probe p2h:K    show element K of the patch-to-host interface in the status line,\n"
    "                   with how often it rose above 0 (the music's beats in element 0);\n"
    "                   ID:OUT and 'stop' as in dump\n"
    "  --quiet          no status line\n"
    "  --eval block|plan|pull how the graph is computed (default block)\n"
    "\n"
    "The status line (on standard output, in place on a terminal, a line a second otherwise):\n"
    "time played; peak and RMS level of each channel in dBFS and the frames beyond full\n"
    "scale; the engine's share of real time; output underruns; the last MIDI message.\n"
    "\n"
    "Exit status: 0 success (Ctrl-C included), 1 the patch was rejected, 2 a usage error, an\n"
    "unreadable file, an unknown MIDI port or an unwritable recording.\n";

const char* const kMidiPortsHelp =
    "usage: vornik-patch midi-ports\n"
    "\n"
    "Lists the MIDI input and output ports of this machine, one a line: 'in N: NAME' and\n"
    "'out N: NAME'; play's --midi-in and --midi-out take N or part of NAME.\n"
    "\n"
    "Exit status: 0.\n";

volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl-C ends play cleanly; a second one leaves at once, without a partial file.
void Interrupt(int signal)
{
    if (interrupted) {
        CWavFile::RemovePartial();
        _exit(128 + signal);
    }
    interrupted = 1;
}

// The game's SDL output, with the tool's name on its lines.
class CPlayAudioDevice : public CAudioDeviceSDL {
public:
    explicit CPlayAudioDevice(std::function<void(const std::string&)> say) : say(std::move(say)) {}
    void Report(const std::string& line) override
    {
        say(line.rfind("sound is off", 0) == 0 ? line + "; playing silently at real-time pace"
                                               : line);
    }

private:
    std::function<void(const std::string&)> say;
};

// The status line and the messages between its updates, which must not mix on a terminal.
class CStatusLine {
public:
    CStatusLine(bool quiet, bool terminal) : quiet(quiet), terminal(terminal) {}

    void Say(const std::string& line)
    {
        Clear();
        std::fprintf(stderr, "vornik-patch: %s\n", line.c_str());
        std::fflush(stderr);
    }

    void Show(const std::string& line)
    {
        if (quiet)
            return;
        if (terminal) {
            // A line longer than the terminal would wrap, and \r would rewrite only its end.
            int columns = TerminalColumns();
            std::string shownLine =
                columns > 1 ? line.substr(0, static_cast<size_t>(columns - 1)) : line;
            std::printf("\r%s\x1b[K", shownLine.c_str());
            shown = true;
        } else {
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    }

    void Finish()
    {
        if (shown)
            std::printf("\n");
        shown = false;
        std::fflush(stdout);
    }

    // Seconds between two updates.
    double Period() const { return terminal ? 0.2 : 1.0; }

private:
    void Clear()
    {
        if (!shown)
            return;
        std::printf("\r\x1b[K");
        std::fflush(stdout);
        shown = false;
    }

    bool quiet, terminal;
    bool shown = false;
};

std::string Decibels(double value)
{
    if (!(value > 0))
        return "-inf";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 20 * std::log10(value));
    return text;
}

std::string StatusText(const CPatchPlayer& player, const CPatchPlayer::CLevels& levels,
                       const std::string& midi)
{
    std::ostringstream line;
    char text[64];
    std::snprintf(text, sizeof text, "%7.1f s", static_cast<double>(player.Frames()) / 44100);
    line << text;
    const char* names[2] = {"L", "R"};
    uint64_t clips = 0;
    for (int c = 0; c < 2; ++c) {
        const CPatchPlayer::CLevel& level = levels.channel[c];
        double rms = levels.frames ? std::sqrt(level.sumSquares / levels.frames) : 0;
        line << "  " << names[c] << " " << Decibels(level.peak) << "/" << Decibels(rms);
        clips += level.clips;
    }
    line << " dBFS peak/rms  clips " << clips;
    double audioSeconds = static_cast<double>(levels.frames) / 44100;
    if (audioSeconds > 0) {
        std::snprintf(text, sizeof text, "  engine %.1f%%",
                      100 * levels.computeSeconds / audioSeconds);
        line << text;
    } else {
        line << "  engine -";
    }
    line << "  underruns " << player.Underruns();
    line << "  midi " << (midi.empty() ? "-" : midi);
    for (const CPatchPlayer::CWatched& w : player.watched) {
        std::snprintf(text, sizeof text, "%.6g", w.value);
        line << "  " << w.name << "=" << text << " rises " << w.rises;
    }
    if (player.Ended())
        line << "  (ended: waiting for a save)";
    return line.str();
}

// The patch file, looked at every 100 ms; a change counts once the file has kept its size and
// time for one look, so a save is not read half written.
class CFileWatch {
public:
    explicit CFileWatch(std::string path) : path(std::move(path)) { Look(seen); }

    // True with the new text when the file settled after a change.
    bool Changed(std::string& text)
    {
        CStamp now;
        if (!Look(now))
            return false;
        if (!(now == seen)) {
            seen = now;
            settling = true;
            return false;
        }
        if (!settling)
            return false;
        settling = false;
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return false;
        std::ostringstream read;
        read << file.rdbuf();
        text = read.str();
        return text.size() <= kMaxPatchBytes;
    }

private:
    struct CStamp {
        long long time = 0;
        uintmax_t size = 0;
        bool operator==(const CStamp&) const = default;
    };

    bool Look(CStamp& stamp) const
    {
        // Finer than std::filesystem's time, which has whole seconds on Windows: two saves of one
        // size within a second are two changes.
        if (!LastWriteTime(path, stamp.time))
            return false;
        std::error_code error;
        stamp.size = std::filesystem::file_size(path, error);
        return !error;
    }

    std::string path;
    CStamp seen;
    bool settling = false;
};

struct CPlayOptions {
    std::string patch, record, midiIn, midiOut;
    bool midiInGiven = false, midiOutGiven = false;
    uint64_t frames = 0;  // 0: no limit
    bool watch = false, quiet = false;
    std::vector<CHostSet> sets;
    std::vector<std::string> probes;
};

// Parses the arguments; false with the exit status set.
bool ParsePlay(const std::vector<std::string>& args, CPlayOptions& options, int& status)
{
    status = kExitUsage;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        bool hasValue = k + 1 < args.size();
        if (arg == "--seconds") {
            if (!hasValue || !ParseSeconds(args[++k], options.frames) || options.frames == 0) {
                UsageError("--seconds needs a number of seconds above 0, up to 86400");
                return false;
            }
        } else if (arg == "--midi-in" || arg == "--midi-out") {
            if (!hasValue || args[k + 1].empty()) {
                UsageError(arg + " needs a port: a number or part of a name");
                return false;
            }
            (arg == "--midi-in" ? options.midiIn : options.midiOut) = args[++k];
        } else if (arg == "--record") {
            if (!hasValue || args[k + 1].empty()) {
                UsageError("--record needs a file name");
                return false;
            }
            options.record = args[++k];
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--set") {
            if (!hasValue) {
                UsageError("--set needs h2p:K=V or h2p:K=V@T");
                return false;
            }
            if (!AddHostSet(args[++k], options.sets, status, false))
                return false;
        } else if (arg == "--probe") {
            if (!hasValue) {
                UsageError("--probe needs p2h:K, ID:OUT or 'stop'");
                return false;
            }
            options.probes.push_back(args[++k]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            UsageError("play: unknown option '" + arg + "'");
            return false;
        } else if (options.patch.empty()) {
            options.patch = arg;
        } else {
            UsageError("play: more than one PATCH given");
            return false;
        }
    }
    if (options.patch.empty()) {
        UsageError("play: no PATCH given");
        return false;
    }
    if (options.watch && (options.patch == "-" || options.patch.rfind("builtin:", 0) == 0)) {
        UsageError("play: --watch needs a patch file");
        return false;
    }
    return true;
}

// The probes and host settings against the graph just loaded; false with the reason when one
// does not fit it.
bool BindToGraph(const CPlayOptions& options, CPatchPlayer& player, std::string& error)
{
    player.watched.clear();
    for (const std::string& name : options.probes) {
        CPatchPlayer::CWatched w;
        w.name = name;
        if (!ParseProbe(name, w.probe, error) || !CheckProbe(w.probe, error))
            return false;
        player.watched.push_back(w);
    }
    for (const CHostSet& set : options.sets)
        if (set.element >= gOpInterface.HostToPatchCount()) {
            error = "--set h2p:" + std::to_string(set.element) +
                    ": the patch's host interface has " +
                    std::to_string(gOpInterface.HostToPatchCount()) + " host-to-patch elements";
            return false;
        }
    return true;
}

std::string InvalidOperators()
{
    std::string ids;
    for (COp* op : gOpGraph.Ops())
        if (op->invalid) {
            char id[16];
            std::snprintf(id, sizeof id, " %x", op->id);
            ids += id;
        }
    return ids;
}

}  // namespace

const char* PlayHelp(const std::string& command)
{
    if (command == "play")
        return kPlayHelp;
    if (command == "midi-ports")
        return kMidiPortsHelp;
    return nullptr;
}

int ListMidiPorts(const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("midi-ports takes no arguments");
    std::vector<std::string> lines = CPlayMidi::ListPorts(MidiPorts());
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    if (lines.empty())
        std::fprintf(stderr,
                     "vornik-patch: no MIDI ports (play makes a virtual port 'vornik' "
                     "where the system has a MIDI sequencer)\n");
    return kExitOk;
}

int Play(const std::vector<std::string>& args)
{
    CPlayOptions options;
    int status = kExitOk;
    if (!ParsePlay(args, options, status))
        return status;

    std::string text;
    if (!ReadPatch(options.patch, text))
        return kExitUsage;

    CStatusLine statusLine(options.quiet, StdoutIsTerminal());
    auto say = [&](const std::string& line) { statusLine.Say(line); };
    CPlayMidi midi(MidiPorts());
    // The patch's device operators hold ports of midi's.
    struct CGraphClear {
        ~CGraphClear() { gOpGraph.Clear(); }
    } clearGraphFirst;
    std::string error;
    if (!midi.ChooseIn(options.midiIn, error) || !midi.ChooseOut(options.midiOut, error))
        return UsageError(error);
    if (!LoadPatch(options.patch, text))
        return kExitRejected;
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();

    CPlayAudioDevice device(say);
    CAudioOut out(device);
    CPatchPlayer player(out, device);
    if (!BindToGraph(options, player, error))
        return UsageError(error);
    std::vector<CHostSet> sets = options.sets;
    if (!CheckHostSets(sets, status))
        return status;
    auto sayMidi = [&] {
        for (const std::string& line : midi.said)
            say(line);
        midi.said.clear();
    };
    sayMidi();
    std::string invalid = InvalidOperators();
    if (!invalid.empty())
        say(options.patch + ": invalid operators (a mandatory input unconnected):" + invalid);

    // From here a Ctrl-C ends play cleanly, the recording included.
    CatchInterrupts(&Interrupt);
    CWavFile recording;
    if (!options.record.empty()) {
        if (!recording.Open(options.record, false, error)) {
            std::fprintf(stderr, "vornik-patch: %s\n", error.c_str());
            return kExitUsage;
        }
        player.recorder = [&](const int16_t* samples, uint32_t frames) {
            return recording.Write(samples, frames);
        };
    }
    player.loaded = [&](bool ok) {
        if (!ok) {
            say(options.patch + ": the new text could not be loaded; waiting for a save");
            return;
        }
        std::string why;
        if (!BindToGraph(options, player, why)) {
            say(why + "; no probe is shown and nothing set from now on");
            player.watched.clear();
            player.sets.clear();
        }
        say(options.patch + ": reloaded");
        sayMidi();
        std::string ids = InvalidOperators();
        if (!ids.empty())
            say(options.patch + ": invalid operators (a mandatory input unconnected):" + ids);
    };

    out.Open();
    player.Begin(sets, options.frames, options.watch);
    out.Start();

    using Clock = std::chrono::steady_clock;
    std::unique_ptr<CFileWatch> watch;
    if (options.watch)
        watch = std::make_unique<CFileWatch>(options.patch);
    std::string lastText = text;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(statusLine.Period()));
    Clock::time_point nextWatch = Clock::now(), nextStatus = Clock::now() + period,
                      nextMidi = Clock::now();
    bool playing = true;
    while (playing && !interrupted) {
        playing = player.Pass();
        Clock::time_point now = Clock::now();
        if (watch && now >= nextWatch) {
            nextWatch = now + std::chrono::milliseconds(100);
            std::string newText;
            if (watch->Changed(newText) && newText != lastText) {
                lastText = newText;
                std::string errors;
                if (CheckPatchFileApart(options.patch, errors))
                    player.Replace(newText);
                else if (errors.empty())
                    say(options.patch +
                        ": the new text could not be checked; the old one plays on");
                else
                    say(errors.rfind("vornik-patch: ", 0) == 0 ? errors.substr(14) : errors);
            }
        }
        if (now >= nextMidi) {
            nextMidi = now + std::chrono::seconds(1);
            for (const std::string& line : midi.Check())
                say(line);
        }
        if (now >= nextStatus) {
            nextStatus = now + period;
            statusLine.Show(StatusText(player, player.TakeLevels(), midi.LastMessage()));
        }
    }
    if (player.Failed()) {
        statusLine.Finish();
        recording.Abandon();
        std::fprintf(stderr, "vornik-patch: cannot write '%s'\n", options.record.c_str());
        return kExitUsage;
    }
    if (!interrupted)
        player.Drain(1000);
    CPatchPlayer::CLevels last = player.TakeLevels();
    if (last.frames > 0)
        statusLine.Show(StatusText(player, last, midi.LastMessage()));
    statusLine.Finish();
    if (player.Quit() && !interrupted)
        say("the patch quit");
    else if (player.Ended() && !interrupted)
        say("the patch stopped");
    out.Close();

    if (!options.record.empty()) {
        uint64_t frames = recording.Frames();
        if (!recording.Commit(error)) {
            std::fprintf(stderr, "vornik-patch: %s\n", error.c_str());
            return kExitUsage;
        }
        std::fprintf(stderr, "vornik-patch: recorded %" PRIu64 " frames to %s\n", frames,
                     options.record.c_str());
    }
    return kExitOk;
}
