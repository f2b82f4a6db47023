// Games played on the play state as the stage plays them, recorded, then played again by the
// verifier: each reproduces, and each kind of tampering is refused.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "CGmVerifier.h"
#include "RecordBytes.h"
#include "RecordedGame.h"

namespace {

using EResult = CGmVerifier::EResult;

// The service's CPU limit is for its own build; a sanitizer build on a loaded machine replays a
// long game many times slower, so these tests give it time enough. The limit itself has a test.
CGmVerifier::Outcome Verify(std::span<const uint8_t> record, int claimedScore)
{
    return CGmVerifier::Verify(record, claimedScore, 60.0);
}

struct Game {
    int seed;
    const char* steer;
};

void PrintTo(const Game& g, std::ostream* os)
{
    *os << g.seed << " " << g.steer;
}

class RecordedGames : public testing::TestWithParam<Game> {};

TEST_P(RecordedGames, ReproduceTheirScore)
{
    const test::RecordedGame game =
        test::PlayRecorded(GetParam().seed, test::Script(GetParam().steer));
    ASSERT_TRUE(game.ended);
    ASSERT_FALSE(game.record.empty());
    EXPECT_GT(game.loopsScored, 0);
    const CGmVerifier::Outcome outcome = Verify(game.record, game.score);
    EXPECT_EQ(outcome.result, EResult::kVerified) << outcome.why;
    EXPECT_EQ(outcome.score, game.score);
    EXPECT_EQ(outcome.beats, game.beats);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RecordedGames,
                         testing::Values(Game{31337, "RRRLRLLL"}, Game{31337, "LLRLRRLRRLLL"},
                                         Game{4711, "LLRRLRLLLRRR"}, Game{99, "RLLRRL"}));

}  // namespace

namespace {

// A game with loops scored, games over with a score of 0 inside it (the music restarted at
// each) and the dissolve at its end.
const test::RecordedGame& Played()
{
    static const test::RecordedGame game = test::PlayRecorded(3, test::Script("RLLRRL"));
    return game;
}

// The index of the n-th event of a kind in the played record, counting from 0.
size_t EventIndex(CGmEvent::Kind kind, size_t n)
{
    const CGmGame game = test::Unpack(Played().record);
    CGmEventReader reader(game);
    CGmEvent event;
    std::string why;
    for (size_t k = 0; reader.Next(event, why) == CGmEventReader::ENext::kEvent; ++k)
        if (event.kind == kind && n-- == 0)
            return k;
    ADD_FAILURE() << "no such event";
    return 0;
}

TEST(RecordedGame, HasWhatTheTamperingNeeds)
{
    const test::RecordedGame& game = Played();
    ASSERT_TRUE(game.ended);
    EXPECT_GT(game.restarts, 1);
    EXPECT_GT(game.loopsScored, 2);
    EXPECT_GT(game.score, 0);
    EXPECT_EQ(Verify(game.record, game.score).result, EResult::kVerified);
}

struct Tamper {
    const char* name;
    std::function<bool(size_t, CGmEvent&)> edit;
    const char* why;  // a part of the reason given
};

void PrintTo(const Tamper& t, std::ostream* os)
{
    *os << t.name;
}

// Changes the n-th event of a kind.
std::function<bool(size_t, CGmEvent&)> At(CGmEvent::Kind kind, size_t n,
                                          std::function<bool(CGmEvent&)> change)
{
    auto target = std::make_shared<size_t>(0);
    return [kind, n, change, target](size_t k, CGmEvent& event) {
        if (k == 0)
            *target = EventIndex(kind, n);
        return k == *target ? change(event) : true;
    };
}

class Tampered : public testing::TestWithParam<Tamper> {};

TEST_P(Tampered, IsRefused)
{
    const std::vector<uint8_t> record = test::Rewrite(Played().record, GetParam().edit);
    ASSERT_FALSE(record.empty());
    ASSERT_NE(record, Played().record);
    const CGmVerifier::Outcome outcome = Verify(record, Played().score);
    EXPECT_EQ(outcome.result, EResult::kRefused);
    EXPECT_NE(outcome.why.find(GetParam().why), std::string::npos) << outcome.why;
}

// The 40th beat is a move of the game's first trails: its direction decides the path.
INSTANTIATE_TEST_SUITE_P(
    Record, Tampered,
    testing::Values(
        Tamper{"DirectionFlipped",
               At(CGmEvent::kBeat, 40, [](CGmEvent& e) { return e.direction ^= 1, true; }), ""},
        Tamper{"DirectionUpwards",
               At(CGmEvent::kBeat, 40,
                  [](CGmEvent& e) { return e.direction = CGmPlay::DIR_NE, true; }),
               "cannot steer"},
        Tamper{"FrameMovedBack",
               At(CGmEvent::kFrame, 500, [](CGmEvent& e) { return e.time -= 0.5, true; }),
               "goes backwards"},
        Tamper{"FrameMovedOn",
               At(CGmEvent::kFrame, 500, [](CGmEvent& e) { return e.time += 0.5, true; }),
               "goes backwards"},
        Tamper{"BeatRemoved", At(CGmEvent::kBeat, 100, [](CGmEvent&) { return false; }),
               "is missing"},
        Tamper{"BeatOneSampleLate",
               At(CGmEvent::kBeat, 100, [](CGmEvent& e) { return ++e.sample, true; }),
               "is missing"},
        Tamper{"ScoreForged",
               At(CGmEvent::kEnd, 0, [](CGmEvent& e) { return e.score += 100, true; }), "score"},
        Tamper{"RestartRemoved", At(CGmEvent::kRestart, 0, [](CGmEvent&) { return false; }), ""},
        Tamper{"ClockReadingRemoved", At(CGmEvent::kClock, 2, [](CGmEvent&) { return false; }),
               "clock"},
        Tamper{"UpdatesRemoved",
               [](size_t k, CGmEvent& e) { return e.kind != CGmEvent::kUpdate || k % 3 != 0; },
               ""}));

TEST(Verifier, RefusesAScoreOtherThanTheRecords)
{
    const CGmVerifier::Outcome outcome = Verify(Played().record, Played().score + 1);
    EXPECT_EQ(outcome.result, EResult::kRefused);
    EXPECT_EQ(outcome.score, Played().score);
}

TEST(Verifier, SaysWhichRulesItDoesNotKnow)
{
    CGmGame game = test::Unpack(Played().record);
    test::Header header;
    header.rulesHash = game.rulesHash + 1;
    EXPECT_EQ(Verify(test::Pack(game.body, header), Played().score).result, EResult::kUnknown);
    header = test::Header();
    header.version = record::kVersion + 1;
    const CGmVerifier::Outcome outcome = Verify(test::Pack(game.body, header), Played().score);
    EXPECT_EQ(outcome.result, EResult::kUnknown);
    EXPECT_NE(outcome.why.find("version 2"), std::string::npos) << outcome.why;
}

TEST(Verifier, StopsAtItsCpuTime)
{
    const CGmVerifier::Outcome outcome = CGmVerifier::Verify(Played().record, Played().score, 0.0);
    EXPECT_EQ(outcome.result, EResult::kRefused);
    EXPECT_NE(outcome.why.find("CPU"), std::string::npos) << outcome.why;
}

// Frames whose clock runs a tenth faster than the music's samples: each beat alone is possible,
// but over the game the beats fall behind the frames by more than the audio ring holds.
TEST(Verifier, RefusesFramesThatDoNotKeepTimeWithTheBeats)
{
    test::Pace pace;
    pace.timeScale = 1.1;
    const test::RecordedGame game = test::PlayRecorded(2, test::Script("RLLRRL"), 200000, pace);
    ASSERT_TRUE(game.ended);
    const CGmVerifier::Outcome outcome = Verify(game.record, game.score);
    EXPECT_EQ(outcome.result, EResult::kRefused);
    EXPECT_NE(outcome.why.find("keep time"), std::string::npos) << outcome.why;
}

// Game after game on one play state and one music, as the stage plays them: each record starts
// from the music as the last game left it.
TEST(Verifier, PlaysGamesThatFollowEachOther)
{
    test::Pace pace;
    pace.jitter = 0.004;
    test::StageDriver driver(pace);
    const Game games[] = {{31337, "RRRLRLLL"}, {4711, "LLRRLRLLLRRR"}, {2, "RLLRRL"}};
    for (const Game& g : games) {
        const test::RecordedGame game = driver.Play(g.seed, test::Script(g.steer));
        ASSERT_TRUE(game.ended);
        ASSERT_FALSE(game.record.empty()) << g.seed;
        const CGmVerifier::Outcome outcome = Verify(game.record, game.score);
        EXPECT_EQ(outcome.result, EResult::kVerified) << g.seed << ": " << outcome.why;
    }
}

// A beat the engine gives where the recorder's copy of the music gives none: the music was
// loaded again behind its back. The game is not recorded, so its score goes unverified.
TEST(Recorder, StopsWhereTheMusicIsNotTheOneItFollows)
{
    test::StageDriver driver;
    driver.music.state.swingState = 12345;
    const test::RecordedGame game = driver.Play(31337, test::Script("RRRLRLLL"));
    ASSERT_TRUE(game.ended);
    EXPECT_TRUE(game.record.empty());
}

TEST(Recorder, RecordsNothingOfAGameLeftForTheMenu)
{
    test::StageDriver driver;
    const test::RecordedGame left = driver.Play(31337, test::Script("RRRLRLLL"), 2000);
    ASSERT_FALSE(left.ended);
    EXPECT_FALSE(driver.recorder.Recording());
    const test::RecordedGame next = driver.Play(4711, test::Script("LLRRLRLLLRRR"));
    ASSERT_TRUE(next.ended);
    EXPECT_EQ(Verify(next.record, next.score).result, EResult::kVerified);
}

}  // namespace
