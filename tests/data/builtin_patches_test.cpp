// The built-in patches as the sound bank uses them: the ten effects rendered until they stop,
// the music run sample by sample with the game reading its beat through the host interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/COpGraph.h"
#include "core/COpInter.h"
#include "EmbeddedFile.h"

// The music costs some microseconds a sample in an optimised build and fifty times that under the
// sanitizers, where a few beats show all there is to show: runs are shorter there, and the
// pace's whole cycle (17 million samples of the beat generator) runs in optimised builds only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
#define VORNIK_SLOW_ENGINE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORNIK_SLOW_ENGINE 1
#endif
#endif

namespace {

constexpr double kSwing = 0.04875554809405006;

#ifdef VORNIK_SLOW_ENGINE
constexpr bool kSlowEngine = true;
#else
constexpr bool kSlowEngine = false;
#endif

// How many beats of the whole music a test runs.
constexpr size_t Beats(size_t optimised, size_t slow)
{
    return kSlowEngine ? slow : optimised;
}

const char* Text(const std::string& name)
{
    const EmbeddedFile* file = FindBuiltinPatch(name);
    return file ? file->Text() : nullptr;
}

struct Rendered {
    std::vector<double> left, right;
};

// As the sound bank renders an effect: until the first sample after which the graph has stopped.
Rendered RenderEffect(const std::string& name)
{
    Rendered sound;
    const char* text = Text(name);
    if (!text || !gOpGraph.Prepare(text)) {
        ADD_FAILURE() << name << " does not load";
        return sound;
    }
    while (sound.left.size() < 10 * 44100) {
        auto [left, right] = gOpGraph.ComputeSample();
        sound.left.push_back(left);
        sound.right.push_back(right);
        if (gOpGraph.stopCount > 0)
            break;
    }
    return sound;
}

TEST(BuiltinPatches, TheTableHasElevenFixedSlots)
{
    ASSERT_EQ(kBuiltinPatchesCount, 11u);
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(kBuiltinPatches[k].name, "effect" + std::to_string(k));
    EXPECT_STREQ(kBuiltinPatches[10].name, "music");
}

TEST(BuiltinPatches, EffectsRenderTheirFrameCountsAsCleanMonoSounds)
{
    const uint32_t frames[10] = {8307, 8307, 35972, 12461, 92443, 126295, 6748, 74347, 6501, 9070};
    std::vector<Rendered> sounds;
    for (int k = 0; k < 10; ++k) {
        std::string name = "effect" + std::to_string(k);
        SCOPED_TRACE(name);
        Rendered sound = RenderEffect(name);
        EXPECT_EQ(sound.left.size(), frames[k]);
        double peak = 0;
        size_t bad = 0;
        for (size_t i = 0; i < sound.left.size(); ++i) {
            double l = sound.left[i], r = sound.right[i];
            if (!(l == r) || !(l >= -1 && l <= 1))
                ++bad;
            peak = std::max(peak, std::fabs(l));
        }
        EXPECT_EQ(bad, 0u) << "samples that are NaN, outside -1 ... 1 or differ between channels";
        EXPECT_GT(peak, 0.1);
        sounds.push_back(std::move(sound));
    }
    // No two effects are the same sound, even where their lengths agree (effects 0 and 1).
    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b)
            EXPECT_NE(sounds[a].left, sounds[b].left) << "effect" << a << " and effect" << b;
}

// An effect cut off above silence clicks each time it ends. Its stopping step pulses once more
// in the last frame, so a sound triggered by that pulse starts again right there.
TEST(BuiltinPatches, EveryEffectEndsAtSilence)
{
    constexpr size_t kLastMillisecond = 44;
    for (int k = 0; k < 10; ++k) {
        std::string name = "effect" + std::to_string(k);
        SCOPED_TRACE(name);
        Rendered sound = RenderEffect(name);
        ASSERT_GT(sound.left.size(), kLastMillisecond);
        for (size_t i = sound.left.size() - kLastMillisecond; i < sound.left.size(); ++i)
            ASSERT_LE(std::fabs(sound.left[i]), 0.01)
                << "frame " << i << " of " << sound.left.size();
    }
}

// The game's side of the music: runs it sample by sample, reading the beat as the sound bank
// does, and records the tick of every beat.
class Music {
public:
    explicit Music(const char* text)
    {
        loaded = text && gOpGraph.Prepare(text);
        for (COp* op : loaded ? gOpGraph.Ops() : std::vector<COp*>())
            if (std::string(typeid(*op).name()).find("COpInter") != std::string::npos)
                mainStep = op->in[0].op;
        loaded = loaded && mainStep;
    }

    bool loaded = false;
    uint64_t tick = 0;
    std::vector<uint64_t> beats;
    std::vector<uint64_t> steps;  // ticks of the main step sequencer's step pulses
    COp* mainStep = nullptr;  // the sequencer the beat comes from

    // One sample; a pulse of 1 on hostToPatch[1] in this sample when restart is set.
    std::pair<double, double> Step(bool restart = false)
    {
        if (restart)
            gOpInterface.hostToPatch[1] = 1;
        auto sample = gOpGraph.ComputeSample();
        gOpInterface.hostToPatch[1] = 0;
        if (gOpInterface.patchToHost[0] != 0)
            beats.push_back(tick);
        if (mainStep->out[1] != 0)
            steps.push_back(tick);
        ++tick;
        return sample;
    }

    void RunBeats(size_t count)
    {
        size_t target = beats.size() + count;
        while (beats.size() < target && tick < 400000000)
            Step();
    }
};

// The operators the beat depends on, cut out of the music: everything the host interface's
// slots reach, behind two taps that read the interface. It keeps the pace's long cycle testable
// in a few seconds.
std::string BeatGenerator(const std::string& music)
{
    std::map<uint32_t, std::string> lines;
    std::map<uint32_t, std::vector<uint32_t>> sources;
    uint32_t inter = 0, top = 0;
    std::istringstream in(music);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cut(line.substr(line.find(':') + 1));
        for (std::string field; std::getline(cut, field, ':');)
            fields.push_back(field);
        uint32_t id = std::stoul(fields[2], nullptr, 16);
        uint32_t nIn = fields[4].empty() ? 0 : std::stoul(fields[4], nullptr, 16);
        for (uint32_t j = 0; j < nIn; ++j)
            if (!fields[5 + 3 * j].empty())
                sources[id].push_back(std::stoul(fields[5 + 3 * j], nullptr, 16));
        lines[id] = line + "\n";
        if (fields[0] == "COpInter")
            inter = id;
        top = std::max(top, id);
    }
    std::set<uint32_t> keep;
    std::vector<uint32_t> todo = {inter};
    while (!todo.empty()) {
        uint32_t id = todo.back();
        todo.pop_back();
        if (keep.insert(id).second)
            for (uint32_t source : sources[id])
                todo.push_back(source);
    }
    char taps[128];
    std::snprintf(taps, sizeof taps, ":COpNop::%x::1:%x:::1:::::\n:COpNop::%x::1:%x:::1:::::\n",
                  top + 1, inter, top + 2, inter);
    std::string text = taps;
    for (uint32_t id : keep)
        text += lines[id];
    return text;
}

TEST(BuiltinPatches, MusicIsCleanAndInTime)
{
    Music music(Text("music"));
    ASSERT_TRUE(music.loaded);
    ASSERT_EQ(gOpInterface.HostToPatchCount(), 3u);
    ASSERT_EQ(gOpInterface.PatchToHostCount(), 1u);
    double peak = 0;
    size_t bad = 0;
    const size_t beats = Beats(16, 5);
    while (music.beats.size() < beats) {
        auto [l, r] = music.Step();
        if (!(l == r) || !(l >= -1 && l <= 1))
            ++bad;
        peak = std::max(peak, std::fabs(l));
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(peak, 0.1);
    // About 13930 samples a beat at the start, each within the swing's range of two steps.
    EXPECT_NEAR(double(music.beats.back() - music.beats.front()) / (beats - 1), 13930,
                beats >= 16 ? 150 : 13932 * kSwing);
    for (size_t k = 1; k < music.beats.size(); ++k)
        EXPECT_NEAR(double(music.beats[k] - music.beats[k - 1]), 13932 - 6 * double(k),
                    13932 * kSwing + 20);
}

TEST(BuiltinPatches, TheCutBeatGeneratorKeepsTheMusicsBeat)
{
    Music whole(Text("music"));
    ASSERT_TRUE(whole.loaded);
    whole.RunBeats(Beats(12, 4));
    Music beat(BeatGenerator(Text("music")).c_str());
    ASSERT_TRUE(beat.loaded);
    beat.RunBeats(Beats(12, 4));
    EXPECT_EQ(beat.beats, whole.beats);
}

// Step lengths from beats: a beat is two steps, 1 - d and 1 + d of the nominal length.
TEST(BuiltinPatches, ThePaceQuickensAndStartsOverAfterAbout4610Steps)
{
#ifdef VORNIK_SLOW_ENGINE
    GTEST_SKIP() << "the pace's whole cycle runs in the optimised build";
#endif
    Music music(BeatGenerator(Text("music")).c_str());
    ASSERT_TRUE(music.loaded);
    music.RunBeats(2400);
    std::vector<double> lengths;
    for (size_t k = 1; k < music.beats.size(); ++k)
        lengths.push_back(double(music.beats[k] - music.beats[k - 1]));
    // Each beat is two steps; each step 1.5 samples shorter: 6 samples less per beat, on average.
    size_t restartBeat = 0;
    for (size_t k = 1; k < lengths.size(); ++k)
        if (lengths[k] > lengths[k - 1] + 3000) {
            restartBeat = k;
            break;
        }
    ASSERT_NE(restartBeat, 0u) << "the pace never started over";
    // 13832 / 3 steps to the comparison's limit, two steps a beat.
    EXPECT_NEAR(double(restartBeat), 4610 / 2.0, 3);
    double early = 0, late = 0;
    for (size_t k = 0; k < 100; ++k) {
        early += lengths[k];
        late += lengths[1000 + k];
    }
    EXPECT_NEAR((early - late) / 100 / 1000, 6.0, 0.2);
    // After 1000 beats a beat is about 7930 samples; just after the restart about 13930 again.
    EXPECT_NEAR(late / 100, 13932 - 6 * 1050, 200);
    EXPECT_NEAR(lengths[restartBeat + 1], 13930, 13932 * kSwing * 2);
    // The swing: every step is its nominal length (13932 - 3n) / 2 times a factor within
    // 1 +- kSwing, drawn anew on every step.
    ASSERT_GT(music.steps.size(), 2001u);
    double lowest = 2, highest = 0;
    for (size_t n = 0; n < 2000; ++n) {
        double factor = double(music.steps[n + 1] - music.steps[n]) / ((13932 - 3.0 * n) / 2);
        lowest = std::min(lowest, factor);
        highest = std::max(highest, factor);
    }
    EXPECT_GE(lowest, 1 - kSwing - 0.001);
    EXPECT_LE(highest, 1 + kSwing + 0.001);
    EXPECT_LT(lowest, 1 - kSwing * 0.9);
    EXPECT_GT(highest, 1 + kSwing * 0.9);
}

TEST(BuiltinPatches, TheRestartPulseBringsThePaceBack)
{
    Music music(BeatGenerator(Text("music")).c_str());
    ASSERT_TRUE(music.loaded);
    music.RunBeats(60);
    double before = double(music.beats[59] - music.beats[49]) / 10;
    EXPECT_NEAR(before, 13932 - 6 * 55, 250);
    uint64_t pulse = music.tick;
    music.Step(true);
    music.RunBeats(11);
    ASSERT_GE(music.beats[60], pulse);
    // The step sequencer starts again from the pulse: the first beat two steps later.
    EXPECT_NEAR(double(music.beats[60] - pulse), 13932, 13932 * kSwing + 10);
    EXPECT_NEAR(double(music.beats[70] - music.beats[60]) / 10, 13932 - 6 * 5, 250);
}

// The kick drum plays on the game's beats, whenever in a step the game's restart pulse comes: the
// music's patterns restart with the beat.
TEST(BuiltinPatches, KicksFallOnTheGamesBeatsAfterAnyRestart)
{
    Music music(Text("music"));
    ASSERT_TRUE(music.loaded);
    COp* kickTrigger = nullptr;
    for (COp* op : gOpGraph.Ops())
        if (std::string(typeid(*op).name()).find("COpOscSin") != std::string::npos)
            kickTrigger = op->in[2].op;  // the sine's reset starts each kick
    ASSERT_NE(kickTrigger, nullptr);
    music.RunBeats(3);
    std::vector<uint64_t> offsets = {2500, 9000, 4100};
    offsets.resize(Beats(3, 2));
    for (uint64_t offset : offsets) {
        while (music.tick < music.beats.back() + offset)
            music.Step();
        uint64_t pulse = music.tick;
        size_t first = music.beats.size();
        std::vector<uint64_t> kicks;
        for (music.Step(true); music.beats.size() < first + Beats(6, 5);) {
            if (kickTrigger->out[0] > 0)
                kicks.push_back(music.tick);
            music.Step();
        }
        std::set<uint64_t> beats(music.beats.begin() + first, music.beats.end());
        // The main sequencer restarts a sample after the pulse (it reads the interface inside
        // the interface's own computation); its start pulse is a beat of the patterns.
        beats.insert(pulse + 1);
        ASSERT_GE(kicks.size(), 2u);
        for (uint64_t kick : kicks)
            // The trigger is read after its sample: a kick in the sample after a beat's.
            EXPECT_TRUE(beats.count(kick - 1))
                << "a kick off the beat, " << kick - pulse << " samples after the restart";
    }
}

// The game prepares the music after rendering the effects, vornik-patch as the first thing it
// does; a patch whose preparation computed part of the graph would sound different in the two.
TEST(BuiltinPatches, TheMusicDoesNotDependOnWhatRanBefore)
{
    constexpr int kTicks = 20000;
    std::string command =
        std::string(VORNIK_PATCH_TOOL) + " dump builtin:music --ticks " + std::to_string(kTicks);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<double> fresh;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        long tick = 0;
        double left = 0, right = 0;
        if (std::sscanf(line, "%ld,%lf,%lf", &tick, &left, &right) == 3)
            fresh.push_back(left);
    }
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(fresh.size(), size_t(kTicks));

    RenderEffect("effect3");
    Music music(Text("music"));
    ASSERT_TRUE(music.loaded);
    std::vector<double> afterEffects;
    for (int k = 0; k < kTicks; ++k)
        afterEffects.push_back(music.Step().first);
    EXPECT_EQ(afterEffects, fresh);
}

TEST(BuiltinPatches, TheSeedChangesTheMusic)
{
    auto render = [](double seed) {
        Music music(Text("music"));
        std::vector<double> samples;
        if (!music.loaded)
            return samples;
        gOpInterface.hostToPatch[2] = seed;
        music.Step(true);
        while (music.beats.size() < Beats(6, 3))
            samples.push_back(music.Step().first);
        return samples;
    };
    std::vector<double> a = render(123456789), b = render(987654321), c = render(123456789);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, c);
    EXPECT_NE(a, b);
}

}  // namespace
