// The game's stream computes the music in blocks; the rule it keeps is the one it had when it
// computed one sample per frame, written out here as the oracle. Both stream the same scripted
// session (stream blocks of random lengths, beats that end the music, restarts, volumes,
// effects) and must write the same samples and tell the game of the same beats, each at the
// same frame and music sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BeatMusic.h"
#include "CSoundBank.h"
#include "ConvertSample.h"
#include "EmbeddedFile.h"
#include "FakeAudio.h"
#include "core/COpGraph.h"
#include "core/COpInter.h"

namespace {

double SoftClip(double x)
{
    return 1.5 * x - 0.5 * (x * x * x);
}

// The stream as it was, a frame at a time: the beat test before each sample, MusicRuns() asked
// for every frame, the triggers in the first frame.
uint32_t StreamPerSample(CSoundBank& bank, CSoundBank::CHandler& handler)
{
    std::vector<double>& toPatch = gOpInterface.hostToPatch;
    const std::vector<double>& toHost = gOpInterface.patchToHost;
    if (bank.streamedFrames == 0 && toPatch.size() > 2)
        toPatch[2] = static_cast<double>(handler.RandomState());
    uint32_t n = bank.audio.FreeFrames();
    if (n <= CSoundBank::kMinFreeFrames)
        return 0;
    n = std::min(n, bank.audio.blockFrames);
    for (size_t k = 0; k < 2; ++k)
        if (bank.musicTrigger[k] && toPatch.size() > k)
            toPatch[k] = 1.0;

    int16_t* out = bank.audio.block.data();
    for (uint32_t f = 0; f < n; ++f) {
        double musicL = 0.0, musicR = 0.0;
        if (handler.MusicRuns()) {
            if (!toHost.empty() && toHost[0] != 0.0 && !bank.musicTrigger[1] && handler.OnBeat())
                bank.PlayEffect(0);
            if (bank.MusicLoaded()) {
                if (bank.musicTrigger[1] && toPatch.size() > 1)
                    handler.OnMusicRestart();
                auto [left, right] = gOpGraph.ComputeSample();
                ++bank.musicSamples;
                musicL = 0.7 * left * bank.musicVolume;
                musicR = 0.7 * right * bank.musicVolume;
            }
        }
        double fxL = 0.0, fxR = 0.0;
        for (std::unique_ptr<CSound>& sound : bank.effects) {
            if (!sound || !sound->playing)
                continue;
            fxL += sound->left[sound->position];
            fxR += sound->right[sound->position];
            if (++sound->position >= sound->frameCount) {
                sound->position = 0;
                sound->playing = false;
            }
        }
        const double yL = SoftClip(musicL + 0.6 * fxL * bank.effectsVolume);
        const double yR = SoftClip(musicR + 0.6 * fxR * bank.effectsVolume);
        if (!std::isfinite(yL) || !std::isfinite(yR))
            ++bank.nonFiniteFrames;
        for (size_t k = 0; k < 2; ++k)
            if (bank.musicTrigger[k]) {
                if (toPatch.size() > k)
                    toPatch[k] = 0.0;
                bank.musicTrigger[k] = false;
            }
        const double gain = bank.masterGain * bank.volume;
        out[2 * f] = ConvertSample(yL, gain);
        out[2 * f + 1] = ConvertSample(yR, gain);
        ++bank.streamedFrames;
    }
    bank.audio.WriteBlock(n);
    return n;
}

// The game's side: its own dice decide which beats sound effect 0 and which end the music.
struct Game : CSoundBank::CHandler {
    Game(CSoundBank& bank, uint32_t seed) : bank(bank), dice(seed) {}
    bool MusicRuns() override { return runs; }
    bool OnBeat() override
    {
        beats.emplace_back(bank.streamedFrames, bank.musicSamples);
        if (dice() % 8 == 0)
            runs = false;
        return dice() % 2 == 0;
    }
    int RandomState() override { return 20260102; }
    void OnMusicRestart() override { restarts.push_back(bank.musicSamples); }

    CSoundBank& bank;
    std::mt19937 dice;
    bool runs = true;
    std::vector<std::pair<uint32_t, uint64_t>> beats;  // the frame and the music's sample
    std::vector<uint64_t> restarts;
};

struct Session {
    std::vector<int16_t> written;
    std::vector<std::pair<uint32_t, uint64_t>> beats;
    std::vector<uint64_t> restarts;
    uint64_t musicSamples = 0;
    uint64_t nonFinite = 0;
    uint32_t tick = 0;
};

std::unique_ptr<CSound> Ramp(uint32_t frames, double top)
{
    auto sound = std::make_unique<CSound>();
    sound->frameCount = frames;
    for (uint32_t f = 0; f < frames; ++f) {
        sound->left.push_back(top * f / frames);
        sound->right.push_back(-top * f / frames);
    }
    return sound;
}

Session Stream(const std::string& music, uint32_t seed, bool blocks)
{
    test::FakeAudioDevice device;
    CSoundBank bank(device);
    bank.Open();
    bank.Start();
    bank.effects[0] = Ramp(300, 0.8);
    bank.effects[3] = Ramp(5000, 0.5);
    // Both runs load the music at the same tick, the one thing of it a patch can see.
    gOpGraph.tick = 5000;
    EXPECT_TRUE(bank.LoadMusic(music.c_str()));
    // The plan, sample by sample, as the game computed the music before.
    if (!blocks)
        gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);

    Game game(bank, seed);
    std::mt19937 script(seed + 1);
    auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(script) < p; };
    for (int call = 0; call < 400; ++call) {
        device.Last().Consume(script() % (CAudioOut::kRingFrames + 1));
        if (!game.runs && chance(0.3))
            game.runs = true;
        if (chance(0.05))
            game.runs = false;
        if (chance(0.1))
            bank.musicTrigger[1] = true;
        if (chance(0.05))
            bank.musicTrigger[0] = true;
        if (chance(0.1))
            bank.musicVolume = std::uniform_real_distribution<>(0, 1)(script);
        if (chance(0.1))
            bank.effectsVolume = std::uniform_real_distribution<>(0, 1)(script);
        if (chance(0.1))
            bank.volume = std::uniform_real_distribution<>(0, 1)(script);
        if (chance(0.05))
            bank.PlayEffect(3);
        if (blocks)
            bank.StreamAudio(game);
        else
            StreamPerSample(bank, game);
    }
    Session session{device.Last().written, game.beats,           game.restarts,
                    bank.musicSamples,     bank.nonFiniteFrames, gOpGraph.tick};
    gOpGraph.Clear();
    return session;
}

// The beats of a music come a few times a second; those of a fast one, every few samples.
struct MusicCase {
    const char* name;
    std::string text;
    bool blockOperators;  // whether some of it computes a block at a time
};

class StreamBlocks : public ::testing::TestWithParam<std::tuple<int, uint32_t>> {
protected:
    static std::vector<MusicCase> Cases()
    {
        return {
            {"a beat every 200 samples", test::BeatMusic(100, 0.35, true), true},
            {"a beat every 6 samples", test::BeatMusic(3, 0.35, true), true},
            {"the game's music", FindBuiltinPatch("music")->Text(), false},
        };
    }
};

TEST_P(StreamBlocks, StreamAsTheyDidSampleBySample)
{
    const auto [which, seed] = GetParam();
    const MusicCase music = Cases().at(which);
    if (music.blockOperators) {
        gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
        ASSERT_TRUE(gOpGraph.Prepare(music.text.c_str()));
        const std::vector<COp*>& ops = gOpGraph.Ops();
        EXPECT_TRUE(std::any_of(ops.begin(), ops.end(),
                                [](const COp* op) { return gOpGraph.ComputesInBlocks(op); }))
            << music.name << ": the blocks would not be tested";
        gOpGraph.Clear();
    }

    const Session blocks = Stream(music.text, seed, true);
    const Session samples = Stream(music.text, seed, false);
    gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
    ASSERT_GT(samples.beats.size(), 5u) << music.name;
    ASSERT_GT(samples.restarts.size(), 5u) << music.name;
    EXPECT_EQ(blocks.beats, samples.beats) << music.name;
    EXPECT_EQ(blocks.restarts, samples.restarts) << music.name;
    EXPECT_EQ(blocks.musicSamples, samples.musicSamples) << music.name;
    EXPECT_EQ(blocks.nonFinite, samples.nonFinite) << music.name;
    EXPECT_EQ(blocks.tick, samples.tick) << music.name;
    ASSERT_EQ(blocks.written.size(), samples.written.size()) << music.name;
    const auto at =
        std::mismatch(blocks.written.begin(), blocks.written.end(), samples.written.begin());
    EXPECT_TRUE(at.first == blocks.written.end())
        << music.name << ": the streams part at frame " << (at.first - blocks.written.begin()) / 2;
}

// The game's music, slow to stream under the sanitizers, in one session.
INSTANTIATE_TEST_SUITE_P(Sessions, StreamBlocks,
                         ::testing::Values(std::make_tuple(0, 1u), std::make_tuple(0, 2u),
                                           std::make_tuple(0, 3u), std::make_tuple(1, 1u),
                                           std::make_tuple(1, 2u), std::make_tuple(1, 3u),
                                           std::make_tuple(2, 1u)));

}  // namespace
