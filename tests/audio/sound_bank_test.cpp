#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BeatMusic.h"
#include "CSoundBank.h"
#include "ConvertSample.h"
#include "EmbeddedFile.h"
#include "FakeAudio.h"
#include "core/COpGraph.h"
#include "core/COpInter.h"

namespace {

using test::FakeAudioDevice;
using test::OpLine;

constexpr uint32_t kRing = CAudioOut::kRingFrames;

// The expected shape of the mix, worked out apart from the bank. It rises to 1 at x = 1 and then
// falls: 0.9 gives 1.35 - 0.3645 = 0.9855, while 2 gives 3 - 4 = -1.
double SoftClip(double x)
{
    return 1.5 * x - 0.5 * (x * x * x);
}

// The game's side of the mix: whether it plays, and when its beats came (in streamed frames).
struct Game : CSoundBank::CHandler {
    explicit Game(CSoundBank& bank) : bank(bank) {}
    bool MusicRuns() override { return play; }
    bool OnBeat() override
    {
        beats.push_back(bank.streamedFrames);
        if (restartOnBeat != 0 && beats.size() == restartOnBeat)
            bank.musicTrigger[1] = true;
        return beatSound;
    }
    int RandomState() override { return seed; }
    void OnMusicRestart() override { restarts.push_back(bank.musicSamples); }

    CSoundBank& bank;
    bool play = true;
    bool beatSound = false;
    // The beat, counted from 1, that queues a restart, as a game that starts over itself would.
    size_t restartOnBeat = 0;
    int seed = 1;
    std::vector<uint32_t> beats;
    std::vector<uint64_t> restarts;  // the music's samples when each restart went in
};

// A bank on a fake device, started, whose stream plays exactly what the test releases.
struct BankFixture : ::testing::Test {
    BankFixture() : bank(device), game(bank)
    {
        bank.Open();
        bank.Start();
    }
    // The graph is global and outlives the fixture, so music left in it would play on into the
    // next test.
    ~BankFixture() override { gOpGraph.Clear(); }

    test::FakeStream& Out() { return device.Last(); }
    // Frames f of the stream after the start silence, as (left, right).
    std::pair<int16_t, int16_t> Frame(size_t f)
    {
        // The stream begins with one full ring of silence, and samples are interleaved, two to a
        // frame. Frame 0 of the mix is thus at index 2 * kRing; at() throws if the frame has not
        // been written yet.
        size_t k = 2 * (kRing + f);
        return {Out().written.at(k), Out().written.at(k + 1)};
    }
    size_t StreamedFrames() { return Out().written.size() / 2 - kRing; }
    uint32_t Stream(uint32_t free)  // with free frames available
    {
        // kRing - queued frames are already free, so only the difference is consumed. After a
        // refused call with 441 free, asking for 442 consumes one more frame. The argument must
        // not be below what is already free, because the unsigned subtraction would wrap.
        Out().Consume(free - (kRing - Out().queued));
        return bank.StreamAudio(game);
    }

    // The bank is built from the device and the game from the bank, so these three must stay
    // declared in this order.
    FakeAudioDevice device;
    CSoundBank bank;
    Game game;
};

std::unique_ptr<CSound> Sound(std::vector<double> left, std::vector<double> right)
{
    auto sound = std::make_unique<CSound>();
    // The length is taken before left is moved away. Right must have the same length, since only
    // left is counted.
    sound->frameCount = static_cast<uint32_t>(left.size());
    sound->left = std::move(left);
    sound->right = std::move(right);
    return sound;
}

// The music's left and right samples over the first frames, rendered on its own.
std::vector<std::pair<double, double>> RenderMusic(const std::string& text, uint32_t frames,
                                                   std::vector<uint32_t>* beatTicks = nullptr)
{
    // This takes over the global graph and empties it at the end, so call it before the bank loads
    // its music, not after.
    EXPECT_TRUE(gOpGraph.Prepare(text.c_str()));
    std::vector<std::pair<double, double>> samples;
    for (uint32_t t = 1; t <= frames; ++t) {
        samples.push_back(gOpGraph.ComputeSample());
        // The beat output is read after the sample is computed, so ticks count from 1: the first
        // sample's beat is recorded as 1.
        if (beatTicks && gOpInterface.patchToHost.at(0) != 0.0)
            beatTicks->push_back(t);
    }
    gOpGraph.Clear();
    return samples;
}

TEST(SoundBank, Effect0Renders8307EqualFramesWithinTheClip)
{
    const EmbeddedFile* file = FindBuiltinPatch("effect0");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<CSound> sound = CSoundBank::Render(file->Text());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->frameCount, 8307u);
    ASSERT_EQ(sound->left.size(), 8307u);
    ASSERT_EQ(sound->right.size(), 8307u);
    EXPECT_EQ(sound->position, 0u);
    EXPECT_FALSE(sound->playing);
    double peak = 0.0;
    for (uint32_t f = 0; f < sound->frameCount; ++f) {
        ASSERT_EQ(sound->left[f], sound->right[f]) << f;
        ASSERT_GE(sound->left[f], -1.0) << f;
        ASSERT_LE(sound->left[f], 1.0) << f;
        peak = std::max(peak, std::fabs(sound->left[f]));
    }
    EXPECT_GT(peak, 0.05) << "it sounds";
    gOpGraph.Clear();
}

TEST(SoundBank, LoadSoundsRendersWhatLoadsAndKeepsTheMusic)
{
    const std::string music = test::BeatMusic(1000);
    const std::string broken = ":COpNoSuchThing::1::::\n:COpNop::2::1:1:::1:::::\n";
    // A patch that never stops: the taps read a constant, no system operator.
    const std::string endless = " " + OpLine("Nop", 1, 0, {{3, 0, 0}}, {0}) +
                                OpLine("Nop", 2, 0, {{3, 0, 0}}, {0}) +
                                OpLine("Value", 3, 0xc, {}, {0.5});
    const EmbeddedFile* effect0 = FindBuiltinPatch("effect0");
    ASSERT_NE(effect0, nullptr);

    FakeAudioDevice device;
    CSoundBank bank(device);
    bank.musicTrigger[0] = bank.musicTrigger[1] = true;
    std::array<const char*, CSoundBank::kEffects> texts{};
    texts[0] = effect0->Text();
    texts[3] = broken.c_str();
    texts[4] = endless.c_str();
    texts[9] = effect0->Text();
    testing::internal::CaptureStderr();
    bank.LoadSounds(texts, music.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    for (int k = 0; k < CSoundBank::kEffects; ++k)
        EXPECT_EQ(bank.effects[k] != nullptr, k == 0 || k == 9) << k;
    EXPECT_EQ(bank.effects[9]->frameCount, 8307u);
    EXPECT_NE(said.find("did not end"), std::string::npos) << said;
    EXPECT_TRUE(bank.MusicLoaded());
    EXPECT_FALSE(bank.musicTrigger[0]);
    EXPECT_FALSE(bank.musicTrigger[1]);
    EXPECT_EQ(gOpInterface.HostToPatchCount(), 3u);
    EXPECT_EQ(gOpGraph.stopCount, 0u);

    bank.PlayEffect(3);  // missing: ignored
    bank.PlayEffect(-1);
    bank.PlayEffect(10);
    bank.ReleaseSounds();
    for (const auto& sound : bank.effects)
        EXPECT_EQ(sound, nullptr);
    bank.PlayEffect(0);

    bank.LoadSounds(texts, broken.c_str());
    EXPECT_FALSE(bank.MusicLoaded());
    EXPECT_TRUE(gOpGraph.Ops().empty()) << "no effect is left loaded as music";
    gOpGraph.Clear();
}

namespace {

// Stops after a few frames; its Fibonacci sequence starts from what its first slot reads when
// the graph is reset, which is the counter's initial 7 where the pull at tick 0 computes
// nothing, and the counter's 0 at any other tick.
std::string StartsFromTheTick()
{
    return " " + OpLine("Nop", 1, 0, {{0x10}}, {0}) + OpLine("Nop", 2, 0, {{0x20, 6}}, {0}) +
           OpLine("Value", 3, 0xc, {}, {1}) + OpLine("Value", 4, 0xc, {}, {5}) +
           OpLine("SeqFibo", 0x10, 0, {{3}, {0x11}, {0, 0, 1}, {0, 0, 1}}, {0}, {0, 1}) +
           OpLine("Accum", 0x11, 0, {{0, 0, 1}, {0, 0, 1}}, {7}, {}, {0}, {0}) +
           OpLine("Sub", 0x12, 0, {{0x11}, {4}}, {0}) +
           OpLine("Sys", 0x20, 0, {{0, 0, 1}, {0x12}, {0, 0, 1}, {0, 0, 1}}, {0, 0, 0, 0, 0, 0, 0});
}

std::string TalksToTheHost()
{
    return " " + OpLine("Nop", 1, 0, {{0x20, 0}}, {0}) + OpLine("Nop", 2, 0, {{0x21, 6}}, {0}) +
           OpLine("Inter", 0x20, 0x23, {{5, 0, 1}}, {0.25}) + OpLine("Value", 5, 0xc, {}, {1}) +
           OpLine("Sys", 0x21, 0, {{0, 0, 1}, {5}, {0, 0, 1}, {0, 0, 1}}, {0, 0, 0, 0, 0, 0, 0});
}

}  // namespace

TEST(SoundBank, EffectsRenderAsTheEngineRenderedThemOneAfterAnother)
{
    const std::string broken = ":COpNoSuchThing::1::::\n:COpNop::2::1:1:::1:::::\n";
    const std::string fromTheTick = StartsFromTheTick(), host = TalksToTheHost();
    std::array<const char*, CSoundBank::kEffects> builtins{};
    for (int k = 0; k < CSoundBank::kEffects; ++k)
        if (const EmbeddedFile* file = FindBuiltinPatch("effect" + std::to_string(k)))
            builtins[k] = file->Text();
    struct Case {
        const char* what;
        std::array<const char*, CSoundBank::kEffects> texts;
    } cases[] = {
        {"the built-ins", builtins},
        // The first that computes a sample is the only one rendered from tick 0; one that talks
        // to the host renders on the engine's graph, between the others.
        {"missing and broken first",
         {nullptr, broken.c_str(), fromTheTick.c_str(), host.c_str(), fromTheTick.c_str(),
          builtins[5], nullptr, host.c_str(), fromTheTick.c_str(), broken.c_str()}},
    };
    for (const Case& c : cases) {
        // The reference: one graph, one effect after another, as the engine always did.
        gOpGraph.tick = 0;
        std::array<std::unique_ptr<CSound>, CSoundBank::kEffects> expected;
        for (int k = 0; k < CSoundBank::kEffects; ++k)
            if (c.texts[k])
                expected[k] = CSoundBank::Render(c.texts[k]);
        const uint32_t tickAfter = gOpGraph.tick;

        gOpGraph.tick = 0;
        FakeAudioDevice device;
        CSoundBank bank(device);
        bank.RenderEffects(c.texts);
        EXPECT_EQ(gOpGraph.tick, tickAfter) << c.what;
        for (int k = 0; k < CSoundBank::kEffects; ++k) {
            ASSERT_EQ(bank.effects[k] != nullptr, expected[k] != nullptr) << c.what << " " << k;
            if (!expected[k])
                continue;
            EXPECT_EQ(bank.effects[k]->frameCount, expected[k]->frameCount) << c.what << " " << k;
            EXPECT_EQ(bank.effects[k]->left, expected[k]->left) << c.what << " " << k;
            EXPECT_EQ(bank.effects[k]->right, expected[k]->right) << c.what << " " << k;
        }
        gOpGraph.Clear();
    }
    // The fixture tells the two starts apart, or the case above would show nothing.
    gOpGraph.tick = 0;
    const std::unique_ptr<CSound> atZero = CSoundBank::Render(fromTheTick.c_str());
    const std::unique_ptr<CSound> later = CSoundBank::Render(fromTheTick.c_str());
    ASSERT_TRUE(atZero && later);
    EXPECT_NE(atZero->left, later->left);
    gOpGraph.Clear();
}

// A load started on its own thread gives what a load gives: every effect, the music graph where
// it stands, and the engine's tick, whether it starts from tick 0 (the first load) or later (F9).
TEST(SoundBank, AStartedLoadIsTheLoadTheBankWouldHaveDone)
{
    const std::string music = test::BeatMusic(1000);
    const std::string fromTheTick = StartsFromTheTick();
    std::array<const char*, CSoundBank::kEffects> texts{};
    for (int k = 0; k < CSoundBank::kEffects; ++k)
        if (const EmbeddedFile* file = FindBuiltinPatch("effect" + std::to_string(k)))
            texts[k] = file->Text();
    texts[1] = fromTheTick.c_str();
    struct Loaded {
        std::array<std::vector<double>, CSoundBank::kEffects> left;
        uint32_t tick = 0;
        std::vector<std::pair<double, double>> music;
    };
    auto take = [](CSoundBank& bank) {
        Loaded loaded;
        for (int k = 0; k < CSoundBank::kEffects; ++k)
            if (bank.effects[k])
                loaded.left[k] = bank.effects[k]->left;
        loaded.tick = gOpGraph.tick;
        EXPECT_TRUE(bank.MusicLoaded());
        for (int f = 0; f < 2000; ++f)
            loaded.music.push_back(gOpGraph.ComputeSample());
        gOpGraph.Clear();
        return loaded;
    };
    for (const uint32_t startTick : {0u, 123456u}) {
        FakeAudioDevice device;
        gOpGraph.tick = startTick;
        CSoundBank reference(device);
        reference.LoadSounds(texts, music.c_str());
        const Loaded expected = take(reference);

        gOpGraph.tick = startTick;
        CSoundBank bank(device);
        bank.StartLoading(texts, music.c_str());
        EXPECT_FALSE(bank.MusicLoaded()) << "not before the load is taken";
        bank.LoadSounds();
        const Loaded got = take(bank);
        EXPECT_EQ(got.tick, expected.tick) << startTick;
        for (int k = 0; k < CSoundBank::kEffects; ++k)
            EXPECT_EQ(got.left[k], expected.left[k]) << startTick << " effect " << k;
        EXPECT_EQ(got.music, expected.music) << startTick;
    }
}

// While a started load runs, the bank's other calls wait for it, and a bank that goes away
// waits too.
TEST(SoundBank, CallsDuringAStartedLoadWaitForIt)
{
    FakeAudioDevice device;
    {
        CSoundBank bank(device);
        bank.StartLoading();
        bank.PlayEffect(0);
        ASSERT_NE(bank.effects[0], nullptr);
        EXPECT_TRUE(bank.effects[0]->playing);
        EXPECT_TRUE(bank.MusicLoaded());
        bank.LoadSounds();  // the load already taken: this one renders again
        EXPECT_FALSE(bank.effects[0]->playing);
    }
    {
        CSoundBank bank(device);
        bank.StartLoading();
        bank.ReleaseSounds();
        for (const auto& sound : bank.effects)
            EXPECT_EQ(sound, nullptr);
    }
    {
        CSoundBank bank(device);
        bank.StartLoading();
    }
    {
        // A second start while the first runs (or waits to be taken) is no second load.
        CSoundBank bank(device);
        bank.StartLoading();
        bank.StartLoading(std::array<const char*, CSoundBank::kEffects>{}, nullptr);
        bank.LoadSounds();
        EXPECT_NE(bank.effects[0], nullptr);
        EXPECT_TRUE(bank.MusicLoaded());
    }
    gOpGraph.Clear();
}

TEST(SoundBank, LoadSoundsUsesTheBuiltinPatchesByName)
{
    FakeAudioDevice device;
    CSoundBank bank(device);
    bank.LoadSounds();
    ASSERT_NE(bank.effects[0], nullptr);
    EXPECT_EQ(bank.effects[0]->frameCount, 8307u);
    for (int k = 1; k < CSoundBank::kEffects; ++k)
        EXPECT_EQ(bank.effects[k] != nullptr,
                  FindBuiltinPatch("effect" + std::to_string(k)) != nullptr)
            << k;
    EXPECT_EQ(bank.MusicLoaded(), FindBuiltinPatch("music") != nullptr);
    if (bank.MusicLoaded()) {
        EXPECT_GE(gOpInterface.HostToPatchCount(), 3u) << "the music talks to the game";
    }
    gOpGraph.Clear();
}

// 442 free frames is the least the bank works for. Below that it must neither write nor advance
// the graph, or music would be computed and lost.
TEST_F(BankFixture, TooFewFreeFramesDoNoWork)
{
    bank.LoadMusic(test::BeatMusic(1000).c_str());
    const uint32_t tick = gOpGraph.tick;
    EXPECT_EQ(Stream(441), 0u);
    EXPECT_EQ(device.sleeps, 0u);
    EXPECT_EQ(bank.streamedFrames, 0u);
    EXPECT_EQ(gOpGraph.tick, tick);
    EXPECT_EQ(Stream(442), 442u);
    EXPECT_EQ(device.sleeps, 1u);
    EXPECT_EQ(bank.streamedFrames, 442u);
    EXPECT_EQ(StreamedFrames(), 442u);
}

TEST_F(BankFixture, TheStreamIsTheMixedMusicAndEffects)
{
    const std::string music = test::BeatMusic(700, 0.9);
    // Rendered first because it needs the global graph; LoadMusic then starts the same patch from
    // its beginning.
    std::vector<std::pair<double, double>> expected = RenderMusic(music, 3000);
    bank.LoadMusic(music.c_str());
    std::vector<double> a(900), b(900);
    for (size_t f = 0; f < a.size(); ++f) {
        a[f] = std::sin(0.01 * f);
        b[f] = -0.5 * std::cos(0.003 * f);
    }
    bank.effects[2] = Sound(a, b);
    bank.masterGain = 0.8;
    bank.PlayEffect(2);

    // Two blocks show that the music carries on across the boundary at frame 1500, while the
    // effect ends inside the first block at frame 900.
    uint32_t written = Stream(1500) + Stream(1500);
    ASSERT_EQ(written, 3000u);
    for (uint32_t f = 0; f < written; ++f) {
        double fx = f < 900 ? a[f] : 0.0, fy = f < 900 ? b[f] : 0.0;
        // Music is weighted 0.7 and effects 0.6 before the clip; the master gain is applied after
        // it.
        int16_t l = ConvertSample(SoftClip(0.7 * expected[f].first + 0.6 * fx), 0.8);
        int16_t r = ConvertSample(SoftClip(0.7 * expected[f].second + 0.6 * fy), 0.8);
        ASSERT_EQ(Frame(f), std::make_pair(l, r)) << f;
    }
    EXPECT_FALSE(bank.effects[2]->playing);
    EXPECT_EQ(bank.effects[2]->position, 0u);
    EXPECT_EQ(bank.nonFiniteFrames, 0u);
}

// The music's and the effects' volumes scale each before they meet; at full volume the mix is
// the one above, bit for bit.
TEST_F(BankFixture, MusicAndEffectsHaveVolumesOfTheirOwn)
{
    const std::string music = test::BeatMusic(700, 0.9);
    const std::vector<std::pair<double, double>> expected = RenderMusic(music, 2000);
    const std::vector<double> fx(2000, 0.3);
    const struct {
        double music, effects;
    } cases[] = {{0.4, 1.0}, {1.0, 0.0}, {0.0, 0.5}, {1.0, 1.0}};
    size_t start = 0;
    for (const auto& c : cases) {
        bank.LoadMusic(music.c_str());
        bank.effects[3] = Sound(fx, fx);
        bank.musicVolume = c.music;
        bank.effectsVolume = c.effects;
        bank.PlayEffect(3);
        ASSERT_EQ(Stream(1000) + Stream(1000), 2000u);
        for (uint32_t f = 0; f < 2000; ++f) {
            const int16_t l = ConvertSample(
                SoftClip(0.7 * expected[f].first * c.music + 0.6 * fx[f] * c.effects), 1.0);
            ASSERT_EQ(Frame(start + f).first, l) << c.music << " " << c.effects << " frame " << f;
        }
        start += 2000;
    }
}

TEST_F(BankFixture, AnEffectStartedTwiceRestartsAndTwoEffectsAdd)
{
    // Every frame of the ramp has its own value, so a wrong playing position shows up as a wrong
    // sample.
    std::vector<double> ramp(1000);
    for (size_t f = 0; f < ramp.size(); ++f)
        ramp[f] = f / 1000.0;
    bank.effects[1] = Sound(ramp, ramp);
    bank.effects[5] = Sound(std::vector<double>(600, 0.25), std::vector<double>(600, -0.25));

    bank.PlayEffect(1);
    ASSERT_EQ(Stream(500), 500u);
    bank.PlayEffect(1);  // restarts from its first frame
    bank.PlayEffect(5);
    ASSERT_EQ(Stream(700), 700u);
    for (uint32_t f = 0; f < 1200; ++f) {
        // From frame 500 the ramp starts over and the constant sounds for 600 frames. At frame 600
        // the left sum is 0.1 + 0.25 = 0.35, and from frame 1100 the ramp is alone again.
        double l = f < 500 ? ramp[f] : ramp[f - 500] + (f - 500 < 600 ? 0.25 : 0.0);
        double r = f < 500 ? ramp[f] : ramp[f - 500] - (f - 500 < 600 ? 0.25 : 0.0);
        ASSERT_EQ(Frame(f), std::make_pair(ConvertSample(SoftClip(0.6 * l), 1.0),
                                           ConvertSample(SoftClip(0.6 * r), 1.0)))
            << f;
    }
    EXPECT_FALSE(bank.effects[5]->playing);
    EXPECT_TRUE(bank.effects[1]->playing);
    EXPECT_EQ(bank.effects[1]->position, 700u);

    bank.StopAllEffects();
    EXPECT_FALSE(bank.effects[1]->playing);
    EXPECT_EQ(bank.effects[1]->position, 0u);
    ASSERT_EQ(Stream(500), 500u);
    EXPECT_EQ(Frame(1200), std::make_pair(int16_t(0), int16_t(0)));
}

TEST_F(BankFixture, TheSoftClipFoldsBackBeforeTheSampleLimit)
{
    // Three sources of 10/9 make x = 2: y = 3 - 4 = -1, and a gain of 2 then hits the limit.
    for (int k : {0, 1, 2})
        bank.effects[k] =
            Sound(std::vector<double>(1000, 10.0 / 9.0), std::vector<double>(1000, 0.5));
    for (int k : {0, 1, 2})
        bank.PlayEffect(k);
    bank.masterGain = 1.0;
    ASSERT_EQ(Stream(500), 500u);
    EXPECT_EQ(Frame(0).first, -32760);
    EXPECT_EQ(Frame(0).second, ConvertSample(SoftClip(0.9), 1.0));
    EXPECT_DOUBLE_EQ(SoftClip(0.6 * 3 * 10.0 / 9.0), -1.0);
    bank.masterGain = 2.0;
    ASSERT_EQ(Stream(500), 500u);
    EXPECT_EQ(Frame(500).first, -32760);
    EXPECT_EQ(Frame(500).second, 32760);
}

// A patch whose beat output is always set, whose left channel is the restart input and whose
// right channel is the seed.
std::string InterProbe()
{
    return " " + OpLine("Nop", 1, 0, {{0x20, 1, 0}}, {0}) +
           OpLine("Nop", 2, 0, {{0x20, 2, 0}}, {0}) +
           OpLine("Inter", 0x20, 0x23, {{5, 0, 1}}, {0, 0, 0}) + OpLine("Value", 5, 0xc, {}, {1});
}

TEST_F(BankFixture, TheRestartPulseLastsOneFrameAndHidesOnlyItsBeat)
{
    ASSERT_TRUE(bank.LoadMusic(InterProbe().c_str()));
    // A zero seed keeps the right channel silent.
    game.seed = 0;
    ASSERT_EQ(Stream(1000), 1000u);
    EXPECT_EQ(game.beats.size(), 999u) << "the first tick's beat is seen before the second sample";

    game.beats.clear();
    bank.musicTrigger[1] = true;
    ASSERT_EQ(Stream(800), 800u);
    EXPECT_FALSE(bank.musicTrigger[1]);
    EXPECT_EQ(gOpInterface.hostToPatch[1], 0.0);
    // The beat left by tick 1000 would be reported at frame 1000, but the restart drops it. The
    // remaining 799 frames each report the beat of the tick before.
    ASSERT_EQ(game.beats.size(), 799u);
    EXPECT_EQ(game.beats.front(), 1001u) << "no beat in the block's first frame";
    const int16_t pulse = ConvertSample(SoftClip(0.7), 1.0);
    EXPECT_EQ(Frame(1000).first, pulse);
    for (uint32_t f = 1001; f < 1800; ++f)
        ASSERT_EQ(Frame(f).first, 0) << f;
    for (uint32_t f = 0; f < 1000; ++f)
        ASSERT_EQ(Frame(f).first, 0) << f;

    // musicTrigger[0] pulses output 0 and leaves the beat alone.
    game.beats.clear();
    bank.musicTrigger[0] = true;
    ASSERT_EQ(Stream(500), 500u);
    // All 500 frames report a beat, the first being the one left over from the previous block.
    EXPECT_EQ(game.beats.size(), 500u);
    EXPECT_FALSE(bank.musicTrigger[0]);
}

TEST_F(BankFixture, ARestartQueuedByABeatGoesInWithTheNextBlock)
{
    ASSERT_TRUE(bank.LoadMusic(InterProbe().c_str()));
    game.restartOnBeat = 5;
    ASSERT_EQ(Stream(1000), 1000u);
    EXPECT_TRUE(bank.musicTrigger[1]);
    EXPECT_TRUE(game.restarts.empty()) << "told only when it reaches the music";
    for (uint32_t f = 0; f < 1000; ++f)
        ASSERT_EQ(Frame(f).first, 0) << f;

    ASSERT_EQ(Stream(600), 600u);
    EXPECT_FALSE(bank.musicTrigger[1]);
    EXPECT_EQ(game.restarts, std::vector<uint64_t>{1000});
    EXPECT_EQ(Frame(1000).first, ConvertSample(SoftClip(0.7), 1.0));
    EXPECT_EQ(Frame(1001).first, 0);
}

// The game's record counts the music's own samples: only those the music computed, from its
// loading, with the restart told at the sample it goes in with.
TEST_F(BankFixture, TheMusicsSamplesAndItsRestartAreCountedAsTheMusicComputesThem)
{
    ASSERT_TRUE(bank.LoadMusic(InterProbe().c_str()));
    ASSERT_EQ(Stream(1000), 1000u);
    EXPECT_EQ(bank.musicSamples, 1000u);
    game.play = false;
    bank.musicTrigger[1] = true;
    ASSERT_EQ(Stream(600), 600u);
    EXPECT_EQ(bank.musicSamples, 1000u) << "the music stood still";
    EXPECT_TRUE(game.restarts.empty()) << "a restart that never reached the music";
    game.play = true;
    bank.musicTrigger[1] = true;
    ASSERT_EQ(Stream(800), 800u);
    EXPECT_EQ(bank.musicSamples, 1800u);
    EXPECT_EQ(game.restarts, std::vector<uint64_t>{1000});
    ASSERT_TRUE(bank.LoadMusic(InterProbe().c_str()));
    EXPECT_EQ(bank.musicSamples, 0u);
}

TEST_F(BankFixture, TheSeedReachesTheMusicBeforeItsFirstSample)
{
    ASSERT_TRUE(bank.LoadMusic(InterProbe().c_str()));
    // Until the music has computed a sample, a later call may still replace the seed: the 1 sent
    // here gives way to the larger value below.
    game.seed = 1;
    game.play = false;
    EXPECT_EQ(Stream(100), 0u);  // too few frames: the seed is still sent
    EXPECT_EQ(gOpInterface.hostToPatch[2], 1.0);
    game.play = true;
    game.seed = 2147483562;
    ASSERT_EQ(Stream(600), 600u);
    // The two seeds are easy to tell apart here: 1 would give SoftClip(0.7) = 0.8785, while the
    // large one folds over to the negative limit.
    EXPECT_EQ(Frame(0).second, ConvertSample(SoftClip(0.7 * 2147483562.0), 1.0));
    game.seed = 7;
    ASSERT_EQ(Stream(600), 600u);
    EXPECT_EQ(gOpInterface.hostToPatch[2], 2147483562.0) << "sent once";
}

TEST_F(BankFixture, OutsidePlayTheMusicIsFrozenAndSilentAndNoBeatComes)
{
    ASSERT_TRUE(bank.LoadMusic(test::BeatMusic(100).c_str()));
    bank.effects[4] = Sound(std::vector<double>(300, 0.5), std::vector<double>(300, 0.5));
    ASSERT_EQ(Stream(1000), 1000u);
    ASSERT_FALSE(game.beats.empty());
    const uint32_t tick = gOpGraph.tick;
    const double beat = gOpInterface.patchToHost[0];

    game.play = false;
    game.beats.clear();
    bank.PlayEffect(4);
    ASSERT_EQ(Stream(2048), 2048u);
    EXPECT_TRUE(game.beats.empty());
    EXPECT_EQ(gOpGraph.tick, tick);
    EXPECT_EQ(gOpInterface.patchToHost[0], beat);
    const int16_t fx = ConvertSample(SoftClip(0.3), 1.0);
    for (uint32_t f = 0; f < 2048; ++f)
        ASSERT_EQ(Frame(1000 + f),
                  f < 300 ? std::make_pair(fx, fx) : std::make_pair(int16_t(0), int16_t(0)))
            << f;

    // Back in Play the music goes on from where it stopped.
    game.play = true;
    ASSERT_EQ(Stream(500), 500u);
    EXPECT_EQ(gOpGraph.tick, tick + 500);
}

TEST_F(BankFixture, EveryBeatInABlockStepsTheGameOnTheFrameAfterIt)
{
    const std::string music = test::BeatMusic(100);
    std::vector<uint32_t> ticks;
    RenderMusic(music, 2048, &ticks);
    ASSERT_GE(ticks.size(), 9u);
    ASSERT_TRUE(bank.LoadMusic(music.c_str()));
    bank.effects[0] = Sound(std::vector<double>(50, 0.5), std::vector<double>(50, 0.5));
    game.beatSound = true;
    ASSERT_EQ(Stream(2048), 2048u);

    // The beat of tick t (counted from 1) is seen before the sample of tick t + 1, when t
    // frames have been streamed.
    std::vector<uint32_t> expected;
    // A beat on tick 2048 would only be seen at the start of the next block, so it is left out.
    for (uint32_t t : ticks)
        if (t < 2048)
            expected.push_back(t);
    EXPECT_EQ(game.beats, expected);
    EXPECT_EQ(expected[1] - expected[0], 200u);
    // The sound lasts 50 frames, so it can still be playing here only if a beat started it near
    // the end of the block.
    EXPECT_TRUE(bank.effects[0]->playing) << "effect 0 sounds on a beat";
}

TEST_F(BankFixture, WithoutMusicTheStreamIsSilent)
{
    gOpGraph.Clear();
    ASSERT_EQ(Stream(1000), 1000u);
    EXPECT_TRUE(game.beats.empty());
    for (uint32_t f = 0; f < 1000; ++f)
        ASSERT_EQ(Frame(f), std::make_pair(int16_t(0), int16_t(0)));
}

}  // namespace
