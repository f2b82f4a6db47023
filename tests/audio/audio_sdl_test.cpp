// The output through SDL's own drivers: the disk driver writes what it plays to a file, the
// dummy driver and a driver that does not exist leave the output silent.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BeatMusic.h"
#include "CSoundBank.h"
#include "core/COpGraph.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Game : CSoundBank::CHandler {
    bool MusicRuns() override { return true; }
    bool OnBeat() override
    {
        beats.push_back(Clock::now());
        return true;
    }
    int RandomState() override { return 12345; }
    std::vector<Clock::time_point> beats;
};

// Frames that are not both zero, in order.
std::vector<int16_t> Sounding(const int16_t* samples, size_t frames)
{
    std::vector<int16_t> kept;
    for (size_t f = 0; f < frames; ++f)
        if (samples[2 * f] != 0 || samples[2 * f + 1] != 0) {
            kept.push_back(samples[2 * f]);
            kept.push_back(samples[2 * f + 1]);
        }
    return kept;
}

TEST(AudioSDL, TheDiskDriverFileHoldsExactlyTheStream)
{
    const std::string path =
        testing::TempDir() + "vornik-disk-" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    Game game;
    std::vector<int16_t> streamed;
    {
        CSoundBank bank;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(bank.Open());
        std::string said = testing::internal::GetCapturedStderr();  // SDL announces the disk driver
        EXPECT_EQ(said.find("sound is off"), std::string::npos) << said;
        ASSERT_TRUE(bank.LoadMusic(test::BeatMusic(700, 0.9).c_str()));
        std::vector<double> tone(3000);
        for (size_t f = 0; f < tone.size(); ++f)
            tone[f] = 0.8 * std::sin(0.02 * f);
        auto sound = std::make_unique<CSound>();
        sound->frameCount = 3000;
        sound->left = tone;
        sound->right = tone;
        bank.effects[3] = std::move(sound);
        bank.masterGain = 0.9;
        bank.Start();

        // About a second of sound, then until the device has taken all of it.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (streamed.size() < 2 * 44100 && Clock::now() < deadline) {
            if (streamed.size() % 10000 < 4096)
                bank.PlayEffect(3);
            uint32_t n = bank.StreamAudio(game);
            streamed.insert(streamed.end(), bank.audio.block.begin(),
                            bank.audio.block.begin() + 2 * n);
        }
        ASSERT_GE(streamed.size(), 2u * 44100);
        while (bank.audio.FreeFrames() < CAudioOut::kRingFrames && Clock::now() < deadline)
            SDL_Delay(5);
        EXPECT_FALSE(bank.audio.Silent());
        bank.Close();
        gOpGraph.Clear();
    }
    EXPECT_FALSE(game.beats.empty());

    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_EQ(bytes.size() % 4, 0u);
    const size_t fileFrames = bytes.size() / 4;
    EXPECT_GE(fileFrames, streamed.size() / 2 + CAudioOut::kRingFrames);
    // Silence may come before the stream (the device runs before Start) and wherever the
    // device ran dry; everything else is the stream, sample for sample.
    std::vector<int16_t> played =
        Sounding(reinterpret_cast<const int16_t*>(bytes.data()), fileFrames);
    std::vector<int16_t> expected = Sounding(streamed.data(), streamed.size() / 2);
    ASSERT_GT(expected.size(), 44100u);
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

// Beats every 0.1 s of music: two steps of 2205 samples.
void ExpectBeatsAtTheMusicsRate(const char* driver, const char* said)
{
    SDL_setenv("SDL_AUDIODRIVER", driver, 1);
    Game game;
    CSoundBank bank;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bank.Open());
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("vornik: sound is off: ", 0), 0u) << line;
    EXPECT_NE(line.find(said), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    ASSERT_TRUE(bank.LoadMusic(test::BeatMusic(2205).c_str()));
    bank.Start();

    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (game.beats.size() < 17 && Clock::now() < deadline)
        bank.StreamAudio(game);
    ASSERT_EQ(game.beats.size(), 17u);
    EXPECT_TRUE(bank.audio.Silent());
    bank.Close();
    gOpGraph.Clear();

    // Beat 1 to beat 16: 1.5 s of music. The music runs at most a ring (46 ms) ahead of the
    // clock, so it may never be faster than that; a busy machine can only make it later, and the
    // upper bound is loose for that.
    double seconds = std::chrono::duration<double>(game.beats[16] - game.beats[1]).count();
    EXPECT_GE(seconds, 1.5 - 0.06);
    EXPECT_LE(seconds, 2.5);
}

TEST(AudioSDL, WithTheDummyDriverBeatsKeepTheirPace)
{
    ExpectBeatsAtTheMusicsRate("dummy", "dummy");
}

TEST(AudioSDL, WithoutAnyDriverBeatsKeepTheirPace)
{
    ExpectBeatsAtTheMusicsRate("vornik-no-such-driver", "no audio driver could start");
}

}  // namespace
