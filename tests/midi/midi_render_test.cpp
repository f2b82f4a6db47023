// A MIDI file played by a patch, rendered with vornik-patch as a user would: the notes must
// start at the samples the file's timing gives.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MidiFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// File operator 0x10 ("t.mid") → key voices 0x20 (channel 0) → an envelope 0x25 triggered by
// the note-on pulse and released by the note-off pulse, gating a 441 Hz sine 0x24 that starts
// at its crest.
const char* const kPatch =
    ":COpNop::1::1:7:::1:::::\n"
    ":COpNop::2::1:7:1::1:::::\n"
    ":COpFileWav::7::3:30:::30:::::1:2:::::::\n"
    ":COpMidiFileIn::10::1:::1:7:::::::::5:5:1768762996:100:0:0:0:\n"
    ":COpMidiInKey::20:2:2:10:::21:::6:::::::1:1:0:0:\n"
    ":COpValue::21:c::1:0::::\n"
    ":COpValue::22:c::1:441::::\n"
    ":COpValue::23:c::1:0.25::::\n"
    ":COpOscSin::24::3:22:::23::1:::1:2:::1:0:0:1:0:\n"
    ":COpEnvAdsr::25::9:20:2::20:3::26:::27:::27:::28:::29:::29:::29:::1:::0:0:0:\n"
    ":COpValue::26:c::1:1::::\n"
    ":COpValue::27:c::1:10::::\n"
    ":COpValue::28:c::1:100::::\n"
    ":COpValue::29:c::1:0::::\n"
    ":COpMul::30:10:2:24:::25:::1:::::\n";

std::vector<float> ReadWav(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> frames(size_t(info.frames) * info.channels);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left;
    for (size_t k = 0; k < frames.size(); k += info.channels)
        left.push_back(frames[k]);
    return left;
}

// Samples at which the sound starts after at least `gap` silent samples (or at the start).
std::vector<size_t> Onsets(const std::vector<float>& x, size_t gap)
{
    std::vector<size_t> onsets;
    size_t silent = gap;
    for (size_t k = 0; k < x.size(); ++k) {
        if (std::fabs(x[k]) > 1e-6f) {
            if (silent >= gap)
                onsets.push_back(k);
            silent = 0;
        } else {
            ++silent;
        }
    }
    return onsets;
}

float Peak(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0;
    for (size_t k = from; k < to; ++k)
        peak = std::max(peak, std::fabs(x[k]));
    return peak;
}

TEST(MidiRender, NotesStartWhereTheFileSays)
{
    fs::path dir = fs::temp_directory_path() / ("vornik-midi-render-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // 480 ticks per beat at 120 beats per minute: tick T starts at sample floor(45.9375·T).
    WriteFile(dir / "t.mid",
              Smf(0, 480,
                  {Track({
                      Ev(0, {0x90, 60, 100}), Ev(240, {0x80, 60, 0}),  // 11025
                      Ev(61, {0x90, 62, 90}),  // 13827
                      Ev(179, {0x90, 62, 0}),  // 22050, a note off as a velocity-0 note on
                      EndOfTrack(480),  // 44100: the track starts again
                  })}));
    std::ofstream(dir / "notes.patch") << kPatch;

    std::string command = "cd '" + dir.string() + "' && " + VORNIK_PATCH_TOOL +
                          " render notes.patch -o notes.wav --frames 50000 --format f32";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<float> x = ReadWav(dir / "notes.wav");
    fs::remove_all(dir);
    ASSERT_EQ(x.size(), 50000u);

    std::vector<size_t> onsets = Onsets(x, 1000);
    ASSERT_EQ(onsets.size(), 3u);
    // The envelope's first two steps after its trigger are at level 0.
    size_t lag = onsets[0];
    EXPECT_EQ(lag, 2u);
    EXPECT_EQ(onsets[1], 13827 + lag);
    EXPECT_EQ(onsets[2], 44100 + lag);
    // Each note sounds until its note off and then dies out within the release.
    for (size_t off : {11025u, 22050u}) {
        EXPECT_GT(Peak(x, off + lag - 100, off + lag), 0.9f) << off;
        EXPECT_EQ(Peak(x, off + lag + 101, off + lag + 1000), 0.0f) << off;
    }
}

}  // namespace
