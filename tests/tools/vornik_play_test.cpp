// vornik-patch play run as a person runs it: through SDL's disk driver and without a sound
// card, reloaded while it plays, ended by Ctrl-C, fed by a real virtual MIDI port where the
// machine has a sequencer, and given bad input.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <RtMidi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Slurp;

// Frames of a 16-bit WAV file, interleaved; empty when it cannot be read.
std::vector<int16_t> ReadWav(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<int16_t> samples(size_t(info.frames) * info.channels);
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return info.channels == 2 && info.samplerate == 44100 ? samples : std::vector<int16_t>{};
}

// Frames that are not both zero, in order.
std::vector<int16_t> Sounding(const std::vector<int16_t>& samples)
{
    std::vector<int16_t> kept;
    for (size_t f = 0; 2 * f + 1 < samples.size(); ++f)
        if (samples[2 * f] != 0 || samples[2 * f + 1] != 0) {
            kept.push_back(samples[2 * f]);
            kept.push_back(samples[2 * f + 1]);
        }
    return kept;
}

std::vector<int16_t> Samples(const std::string& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A sine of `hz` at full scale on both taps.
std::string Sine(int hz)
{
    return ":COpNop::1::1:24:::1:::::\n"
           ":COpNop::2::1:24:::1:::::\n"
           ":COpValue::22:c::1:" +
           std::to_string(hz) +
           "::::\n"
           ":COpValue::23:c::1:0.25::::\n"
           ":COpOscSin::24::3:22:::23::1:::1:2:::1:0:0:1:0:\n";
}

// The rate of upward zero crossings of the left channel in frames [from, to), in Hz.
double Frequency(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    size_t crossings = 0;
    for (size_t f = from + 1; f < to && 2 * f < samples.size(); ++f)
        crossings += samples[2 * (f - 1)] < 0 && samples[2 * f] >= 0;
    return crossings * 44100.0 / (to - from);
}

class PlayTool : public test::CToolTest {
protected:
    // Starts the tool in the background with the variables of `environment` added and its output
    // in files.
    void Start(std::vector<std::string> args, const kit::CEnvironment& environment = {})
    {
        args.insert(args.begin(), VORNIK_PATCH_TOOL);
        ASSERT_TRUE(player.Start(args, {"", (dir / "stdout").string(), (dir / "stderr").string()},
                                 environment));
    }

    // Its exit status; one still playing after two minutes is killed.
    int Wait()
    {
        if (!player.Wait(std::chrono::minutes(2)))
            player.Kill();
        return player.Status();
    }

    kit::CProcess player;

    std::vector<int16_t> Render(const std::string& patch, uint64_t frames,
                                const std::string& options = "")
    {
        const fs::path out = dir / "render.wav";
        test::CToolResult result =
            RunTool({}, "render " + patch + " --frames " + std::to_string(frames) + " -o " +
                            out.string() + " " + options);
        EXPECT_EQ(result.status, 0) << result.err;
        return ReadWav(out);
    }
};

// SDL's driver, the variables it takes, and what play says of the sound card.
struct Output {
    const char* name;
    const char* driver;
    bool silent;
};

void PrintTo(const Output& output, std::ostream* os)
{
    *os << output.name;
}

class PlayThrough : public PlayTool, public ::testing::WithParamInterface<Output> {};

TEST_P(PlayThrough, TheRecordingIsTheRenderAndTheRunTakesRealTime)
{
    const Output output = GetParam();
    const fs::path disk = dir / "disk.raw";
    const auto start = Clock::now();
    const fs::path wav = dir / "out.wav";
    // A seed, as the game gives one, and the music's beat in the status line.
    Start({"play", "builtin:music", "--seconds", "2", "--record", wav.string(), "--set",
           "h2p:2=777", "--probe", "p2h:0"},
          {{"SDL_AUDIODRIVER", output.driver}, {"SDL_DISKAUDIOFILE", disk.string()}});
    ASSERT_EQ(Wait(), 0) << Slurp(dir / "stderr");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const std::string err = Slurp(dir / "stderr"), out = Slurp(dir / "stdout");
    // Never faster than the music; a busy machine may only make it later.
    EXPECT_GE(seconds, 2.0 - 0.05);
    if (!VORNIK_SANITIZED) {
        EXPECT_LE(seconds, 2.0 + 3.0);
    }
    EXPECT_EQ(CountOf(err, "sound is off"), output.silent ? 1u : 0u) << err;
    EXPECT_GE(CountOf(out, "dBFS"), 1u) << out;
    EXPECT_GE(CountOf(out, "engine "), 1u) << out;
    EXPECT_EQ(CountOf(out, "engine -"), 0u) << out;
    EXPECT_NE(err.find("recorded 88200 frames"), std::string::npos) << err;

    std::vector<int16_t> recorded = ReadWav(wav);
    ASSERT_EQ(recorded.size(), 2u * 88200);
    const std::vector<int16_t> seeded = Render("builtin:music", 88200, "--set h2p:2=777@0");
    EXPECT_TRUE(recorded == seeded) << "sample by sample";
    EXPECT_FALSE(seeded == Render("builtin:music", 88200)) << "the seed is heard";

    // The beats counted in the last status line are those the patch gave in that time.
    test::CToolResult dump = RunTool({}, "dump builtin:music --ticks 88200 --probe p2h:0");
    size_t beats = 0;
    double previous = 0;
    for (size_t at = dump.out.find('\n') + 1; at < dump.out.size();
         at = dump.out.find('\n', at) + 1) {
        double value =
            std::atof(dump.out.c_str() + dump.out.rfind(',', dump.out.find('\n', at)) + 1);
        beats += value > 0 && !(previous > 0);
        previous = value;
    }
    ASSERT_GT(beats, 2u);
    const std::string lastLine = out.substr(out.rfind('\n', out.size() - 2) + 1);
    EXPECT_NE(lastLine.find("rises " + std::to_string(beats) + "\n"), std::string::npos)
        << lastLine << " against " << beats;
    if (!output.silent) {
        std::vector<int16_t> played = Sounding(Samples(Slurp(disk)));
        EXPECT_TRUE(played == Sounding(recorded)) << "the device got what was recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, PlayThrough,
                         ::testing::Values(Output{"Disk", "disk", false},
                                           Output{"Dummy", "dummy", true},
                                           Output{"NoDriver", "vornik-no-such-driver", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayTool, WatchSwitchesOnEverySaveThatLoadsAndKeepsPlayingThroughABrokenOne)
{
    const fs::path patch = Write("sine.txt", Sine(440)), wav = dir / "watched.wav";
    Start({"play", patch.string(), "--watch", "--seconds", "3.5", "--quiet", "--record",
           wav.string()},
          {{"SDL_AUDIODRIVER", "dummy"}});
    std::string broken = Sine(660);
    broken.replace(broken.find(":COpOscSin::24::3"), 17, ":COpOscSin::24::x3");
    // The saves are timed from the start of play, which the output's one line marks.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Slurp(dir / "stderr").find("sound is off") == std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& text : {Sine(660), broken, Sine(880)}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Write("sine.txt", text);
    }
    ASSERT_EQ(Wait(), 0) << Slurp(dir / "stderr");

    const std::string err = Slurp(dir / "stderr");
    EXPECT_EQ(CountOf(err, "sine.txt: reloaded"), 2u) << err;
    EXPECT_EQ(CountOf(err, "line "), 1u) << err;
    EXPECT_NE(err.find("sine.txt: line 5, field 4: "), std::string::npos) << err;
    EXPECT_EQ(CountOf(err, "\n"), 5u) << "sound off, two reloads, the error, the recording:\n"
                                      << err;

    std::vector<int16_t> recorded = ReadWav(wav);
    ASSERT_EQ(recorded.size(), 2u * 154350);
    size_t quiet = 0, longest = 0;
    for (size_t f = 0; f < recorded.size() / 2; ++f) {
        quiet = std::abs(recorded[2 * f]) < 100 ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LE(longest, 441u) << "no gap longer than the fade";
    EXPECT_NEAR(Frequency(recorded, 0, 22050), 440, 5);
    // The middle sound plays somewhere in between, the last one to the end.
    bool middle = false;
    for (size_t f = 22050; f + 4410 < recorded.size() / 2; f += 4410)
        middle = middle || std::abs(Frequency(recorded, f, f + 4410) - 660) < 12;
    EXPECT_TRUE(middle);
    const size_t frames = recorded.size() / 2;
    EXPECT_NEAR(Frequency(recorded, frames - 8820, frames), 880, 6);
}

TEST_F(PlayTool, CtrlCEndsCleanlyWithACompleteRecording)
{
    const fs::path wav = dir / "interrupted.wav";
    Start({"play", "builtin:music", "--record", wav.string()}, {{"SDL_AUDIODRIVER", "dummy"}});
    // The first status line comes after a second of play.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Slurp(dir / "stdout").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player.Interrupt();
    ASSERT_EQ(Wait(), 0) << Slurp(dir / "stderr");

    // The header holds every frame said; a slow build may have played less than a second.
    std::vector<int16_t> recorded = ReadWav(wav);
    ASSERT_FALSE(recorded.empty());
    const std::string err = Slurp(dir / "stderr");
    EXPECT_NE(err.find("recorded " + std::to_string(recorded.size() / 2) + " frames"),
              std::string::npos)
        << err;
    EXPECT_TRUE(recorded == Render("builtin:music", recorded.size() / 2));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(PlayTool, BadInputIsOneClearLineAndLeavesNoFile)
{
    std::string brokenText = Sine(440);
    brokenText.replace(brokenText.find(":COpOscSin::24::3"), 17, ":COpOscSin::24::x3");
    const fs::path sine = Write("sine.txt", Sine(440)), broken = Write("broken.txt", brokenText);
    const std::string wav = (dir / "out.wav").string();
    struct Case {
        std::string args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"play " + (dir / "missing.txt").string(), 2, "cannot read"},
        {"play " + broken.string(), 1, "line 5, field 4"},
        {"play builtin:nosuch", 2, "no built-in patch"},
        {"play builtin:music --midi-in no-such-port", 2, "no MIDI input port matches"},
        {"play builtin:music --midi-out no-such-port", 2, "no MIDI output port matches"},
        {"play builtin:music --seconds -1", 2, "--seconds"},
        {"play builtin:music --seconds x", 2, "--seconds"},
        {"play builtin:music --record " + (dir / "no-dir" / "out.wav").string(), 2,
         "No such file or directory"},
        {"play " + sine.string() + " --set h2p:0=1", 2, "host-to-patch"},
        {"play " + sine.string() + " --probe 99:0", 2, "no operator 99"},
        {"play builtin:music --watch", 2, "--watch needs a patch file"},
        {"play", 2, "no PATCH"},
        {"play builtin:music --loud", 2, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A recording asked for in every case but the one that names its own; a case that
        // played for ever would end at the timeout.
        const std::string record =
            c.args.find("--record") == std::string::npos ? " --record " + wav : "";
        test::CToolResult result =
            RunTool({{"SDL_AUDIODRIVER", "dummy"}}, c.args + record, "", std::chrono::seconds(20));
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(CountOf(result.err, "\n"), 1u) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_FALSE(fs::exists(wav));
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
}

TEST_F(PlayTool, AVirtualPortOnTheSequencerTakesAKeyboardsNotes)
{
    if (access(VORNIK_MIDI_SEQUENCER, R_OK | W_OK) != 0)
        GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq)";
    // The left tap shows the first voice's note-on pulse, the right one its note-off pulse.
    const fs::path patch = Write("keys.txt",
                                 ":COpNop::1::1:20:2::1:::::\n"
                                 ":COpNop::2::1:20:3::1:::::\n"
                                 ":COpMidiDevIn::10::0:1::0:1:0:0:\n"
                                 ":COpMidiInKey::20:2:2:10:::21:::6:::::::1:0:0:0:\n"
                                 ":COpValue::21:c::1:0::::\n");
    const fs::path wav = dir / "keys.wav";
    Start({"play", patch.string(), "--seconds", "3", "--record", wav.string()},
          {{"SDL_AUDIODRIVER", "dummy"}});
    RtMidiOut keyboard(RtMidi::LINUX_ALSA, "vornik-test-keyboard");
    int port = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (port < 0 && Clock::now() < deadline) {
        for (unsigned k = 0; k < keyboard.getPortCount(); ++k)
            if (keyboard.getPortName(k).rfind("vornik:vornik", 0) == 0)
                port = static_cast<int>(k);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(port, 0) << "no port 'vornik'; " << Slurp(dir / "stderr");
    keyboard.openPort(static_cast<unsigned>(port));
    const unsigned char noteOn[] = {0x90, 60, 100}, noteOff[] = {0x80, 60, 0};
    keyboard.sendMessage(noteOn, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keyboard.sendMessage(noteOff, 3);
    ASSERT_EQ(Wait(), 0) << Slurp(dir / "stderr");
    EXPECT_NE(Slurp(dir / "stderr").find("virtual port 'vornik'"), std::string::npos);

    std::vector<int16_t> recorded = ReadWav(wav);
    size_t on = 0, off = 0;
    for (size_t f = 0; 2 * f + 1 < recorded.size(); ++f) {
        on += recorded[2 * f] == 32760;
        off += recorded[2 * f + 1] == 32760;
    }
    EXPECT_EQ(on, 2u) << "a pulse of two samples";
    EXPECT_EQ(off, 2u);
}

TEST_F(PlayTool, MidiPortsListsThePortsOrSaysThereAreNone)
{
    test::CToolResult result = RunTool({}, "midi-ports");
    EXPECT_EQ(result.status, 0);
    if (access(VORNIK_MIDI_SEQUENCER, R_OK | W_OK) != 0) {
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find("no MIDI ports"), std::string::npos) << result.err;
    }
    for (size_t at = 0; at < result.out.size(); at = result.out.find('\n', at) + 1)
        EXPECT_TRUE(result.out.compare(at, 3, "in ") == 0 || result.out.compare(at, 4, "out ") == 0)
            << result.out;
}

}  // namespace
