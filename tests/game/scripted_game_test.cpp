// Whole games driven beat by beat with fixed steering, as the stage would drive them.
#include <string>

#include "PlayFixture.h"

namespace {

// Plays complete games against a fake handler whose clock advances in fixed frames, so the outcome
// depends on the seed and the steering string. On each frame PlayGame may make a step, then
// updates the game and has CheckInvariants inspect its state, until the handler records a game
// end. The parameterised test plays each script twice and compares the two results.
struct Outcome {
    int score = 0;
    unsigned beats = 0;
    int loopsScored = 0;
    bool submitted = false;
    std::vector<int> effects;
};

void CheckInvariants(const CGmPlay& play)
{
    ASSERT_GE(play.score, 0);
    ASSERT_NE(play.head, nullptr);
    ASSERT_GE(play.trailLength, 1);
    ASSERT_LE(play.trailLength, CGmPlay::kMaxTrail);
    ASSERT_GE(play.trailPos, 0);
    ASSERT_LT(play.trailPos, play.trailLength);
    // Slots past the trail's length must be null, so no pointer to a former trail block lingers
    // there.
    for (int i = play.trailLength; i < CGmPlay::kMaxTrail; ++i)
        ASSERT_EQ(play.trailCells[i], nullptr);
    for (const auto& cell : play.board.cells) {
        ASSERT_GE(cell->color, 0);
        ASSERT_LE(cell->color, 2);
        ASSERT_TRUE(cell->color != 0 || cell->fixed == 0) << "an empty cell cannot be leaving";
        // Marks may be nonzero only while the phase is Filling.
        if (play.phase != Phase::Filling) {
            ASSERT_EQ(cell->mark, 0);
        }
        // The current trail's standing blocks are all in its ring.
        if (cell->color != 0 && cell->fixed == 0 && cell->trailNo == play.trailCount) {
            bool inRing = false;
            for (int i = 0; i < play.trailLength; ++i)
                inRing = inRing || play.trailCells[i] == cell.get();
            ASSERT_TRUE(inRing) << "cell " << cell->row << "," << cell->column;
        }
    }
    if (play.phase == Phase::GameOver) {
        ASSERT_GE(play.gameOverProgress, 0.0f);
        ASSERT_LT(play.gameOverProgress, 1.0f);
    }
}

// Frames 1/64 s apart; beats start 20 frames apart and quicken every 40 beats, as the music
// does. Steering follows `steer` ('L' or 'R'), one letter per beat, over and over.
Outcome PlayGame(int seed, const std::string& steer)
{
    test::FakeHandler handler;
    CGmPlay play(handler, seed);
    play.board.Build();

    play.NewGame(StageState::Play);

    Outcome outcome;
    // 20 frames are 0.3125 s per beat; one frame is dropped at beats 40, 80 and so on, reaching
    // the floor of 12 (0.1875 s) at beat 320.
    int beatFrames = 20;
    int untilBeat = beatFrames;
    // The frame cap, about 3125 s of game time, keeps a game that never ends from hanging the
    // test.
    for (int frame = 1; frame < 200000 && handler.gameEnds.empty(); ++frame) {
        // Multiples of 1/64 are exact in binary, so the clock gathers no rounding error.
        handler.frame = frame / 64.0;
        handler.clock = handler.frame;
        if (--untilBeat == 0) {
            // Indexed before the count goes up, so the first beat takes letter 0; the string must
            // not be empty.
            const char s = steer[outcome.beats % steer.size()];
            play.Step(s == 'L' ? CGmPlay::DIR_SW : CGmPlay::DIR_SE);
            ++outcome.beats;
            if (outcome.beats % 40 == 0 && beatFrames > 12)
                --beatFrames;
            untilBeat = beatFrames;
        }
        play.Update();
        // A failed ASSERT leaves only CheckInvariants, hence the check for a fatal failure that
        // follows.
        CheckInvariants(play);
        if (testing::Test::HasFatalFailure())
            return outcome;
    }
    EXPECT_EQ(handler.gameEnds.size(), 1u) << "the game did not end";
    outcome.score = play.score;
    outcome.loopsScored = handler.Count(CGmPlay::EFFECT_SCORED);
    // The EXPECT above does not stop the function, so an empty list must be ruled out before
    // indexing.
    outcome.submitted = !handler.gameEnds.empty() && handler.gameEnds[0];
    outcome.effects = handler.effects;
    return outcome;
}

struct Script {
    int seed;
    const char* steer;
    int loops;  // loops this script happens to score
};

class ScriptedGame : public testing::TestWithParam<Script> {};

TEST_P(ScriptedGame, RunsToItsEndAndRepeatsWithTheSameSeed)
{
    const Script& p = GetParam();
    const Outcome first = PlayGame(p.seed, p.steer);
    if (HasFatalFailure())
        return;
    EXPECT_GT(first.beats, 100u);
    EXPECT_EQ(first.loopsScored, p.loops);
    EXPECT_EQ(first.submitted, first.score != 0);

    // PlayGame builds a new handler and game, so no state carries over from the first run.
    const Outcome second = PlayGame(p.seed, p.steer);
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.beats, first.beats);
    EXPECT_EQ(second.effects, first.effects);
}

INSTANTIATE_TEST_SUITE_P(Games, ScriptedGame,
                         testing::Values(Script{31337, "RRRLRLLL", 5},
                                         Script{31337, "LLRLRRLRRLLL", 5},
                                         Script{4711, "LLRRLRLLLRRR", 3}, Script{2031, "LR", 0}));

}  // namespace
