// The beat generator computed on its own against the engine running the built-in music patch,
// driven as the sound bank drives it: a restart pulse on a block's first sample, the beat test
// before each sample, skipped on the restart's own sample.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <vector>

#include "CGmBeatSchedule.h"
#include "EmbeddedFile.h"
#include "core/COpGraph.h"
#include "core/COpInter.h"

namespace {

constexpr uint32_t kPaceId = 0xf;  // the music's pace accumulator

struct MusicRun {
    uint64_t samples = 0;
    std::set<uint64_t> restarts = {0};
    // The pace set by hand before this sample (0: never), to reach the slowest beat quickly.
    uint64_t paceAt = 0;
    double pace = 0.0;
};

void PrintTo(const MusicRun& run, std::ostream* os)
{
    *os << run.samples << " samples, " << run.restarts.size() << " restarts";
    if (run.paceAt != 0)
        *os << ", pace " << run.pace << " at " << run.paceAt;
}

std::vector<uint64_t> EngineBeats(const MusicRun& run)
{
    const EmbeddedFile* music = FindBuiltinPatch("music");
    EXPECT_NE(music, nullptr);
    if (!music || !gOpGraph.Prepare(music->Text()))
        return {};
    COp* pace = gOpGraph.Find(kPaceId);
    EXPECT_TRUE(pace && pace->key == "Accum" && pace->realParams.size() == 1);
    std::vector<double>& toPatch = gOpInterface.hostToPatch;
    const std::vector<double>& toHost = gOpInterface.patchToHost;
    toPatch[2] = 12345;

    std::vector<uint64_t> beats;
    for (uint64_t n = 0; n < run.samples; ++n) {
        const bool restart = run.restarts.count(n) != 0;
        if (n == run.paceAt && n != 0)
            *pace->realParams[0] = run.pace;
        if (restart)
            toPatch[1] = 1.0;
        if (toHost[0] != 0.0 && !restart)
            beats.push_back(n);
        gOpGraph.ComputeSample();
        toPatch[1] = 0.0;
    }
    gOpGraph.Clear();
    return beats;
}

std::vector<uint64_t> ScheduleBeats(const MusicRun& run)
{
    CGmBeatSchedule schedule;
    std::vector<uint64_t> beats;
    std::set<uint64_t> stops = run.restarts;
    stops.insert(run.samples);
    if (run.paceAt != 0)
        stops.insert(run.paceAt);
    for (uint64_t stop : stops) {
        uint64_t beat = 0;
        while (schedule.NextBeat(stop, beat))
            beats.push_back(beat);
        if (stop == run.paceAt && stop != 0)
            schedule.state.pace = run.pace;
        if (run.restarts.count(stop) != 0)
            schedule.Restart();
    }
    return beats;
}

class BeatSchedule : public testing::TestWithParam<MusicRun> {};

TEST_P(BeatSchedule, GivesTheEnginesBeats)
{
    const MusicRun& run = GetParam();
    const std::vector<uint64_t> engine = EngineBeats(run);
    ASSERT_GE(engine.size(), 20u);
    EXPECT_EQ(ScheduleBeats(run), engine);
}

// The first beats come at these samples: the restarts below sit on and around them, where the
// sequencer's step, its wrap and the restart meet.
constexpr uint64_t kStep = 7218;
constexpr uint64_t kWrap = 14035;

INSTANTIATE_TEST_SUITE_P(
    Music, BeatSchedule,
    testing::Values(MusicRun{1500000}, MusicRun{600000, {0, kStep - 1, 300000, 300001 + 6000}},
                    MusicRun{300000, {0, kStep}}, MusicRun{300000, {0, kStep + 1}},
                    MusicRun{300000, {0, kWrap - 1}}, MusicRun{300000, {0, kWrap}},
                    MusicRun{300000, {0, kWrap + 1}}, MusicRun{300000, {0, kWrap + 2}},
                    MusicRun{600000, {0, 123457, 123457 + 442, 500000}},
                    // Near the slowest pace, which returns to the start on its own.
                    MusicRun{600000, {0}, 2, 3.0 * 4560},
                    MusicRun{700000, {0, 400000}, 50000, 3.0 * 4590}));

TEST(BeatSchedule, GoesOnFromACopyOfItsState)
{
    CGmBeatSchedule whole;
    uint64_t beat = 0;
    std::vector<uint64_t> fromWhole, fromCopy;
    whole.Restart();
    while (whole.NextBeat(300000, beat))
        fromWhole.push_back(beat);
    CGmBeatSchedule copy(whole.state);
    EXPECT_TRUE(copy.state.Plausible());
    fromWhole.clear();
    for (CGmBeatSchedule* s : {&whole, &copy}) {
        s->Restart();
        std::vector<uint64_t>& beats = s == &whole ? fromWhole : fromCopy;
        while (s->NextBeat(2000000, beat))
            beats.push_back(beat);
    }
    EXPECT_GT(fromWhole.size(), 100u);
    EXPECT_EQ(fromCopy, fromWhole);
}

TEST(BeatSchedule, StateOutsideWhatTheMusicCanHoldIsNotPlausible)
{
    using S = CGmBeatSchedule::State;
    const std::vector<void (*)(S&)> breaks = {
        [](S& s) { s.index = 2; },        [](S& s) { s.tickCount = s.wholePeriod + 3; },
        [](S& s) { s.carry = -0.5; },     [](S& s) { s.fraction = 1.5; },
        [](S& s) { s.pace = 1.0; },       [](S& s) { s.pace = 3.0 * 5000; },
        [](S& s) { s.swingItem = -1; },   [](S& s) { s.swingState = 0; },
        [](S& s) { s.swingDepth = 0.5; }, [](S& s) { s.periodCache = std::nan(""); },
    };
    EXPECT_TRUE(S().Plausible());
    for (size_t k = 0; k < breaks.size(); ++k) {
        S s;
        breaks[k](s);
        EXPECT_FALSE(s.Plausible()) << "case " << k;
    }
}

}  // namespace
