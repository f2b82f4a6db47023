/*
 * Checks the end of a game, when the board's cells dissolve one by one and the handler is told of
 * the end. Each test ends a game with EndGame, then sets frame times by hand through FrameAt,
 * which calls Update without a beat. The frame time moves while the clock time stays at 7.01, so
 * the expectations tell which of the two a value was taken from.
 */
#include <cmath>

#include "PlayFixture.h"

namespace {

class DissolveTest : public test::PlayTest {
protected:
    // Ends a trail that still covers its start cell, at frame time t0.
    void EndGame(int score)
    {
        play.state = StageState::Play;
        play.score = score;
        play.color = 1;
        play.trailCount = 1;
        play.startLeft->color = 1;
        play.startLeft->trailNo = 1;
        handler.frame = t0;
        handler.clock = t0 + 0.01;
        play.beatsInState = 40;
        // With the start cell still covered, this ends the game instead of starting a trail.
        play.NewTrail();
        ASSERT_EQ(play.phase, Phase::GameOver);
        // The update runs once the new trail has seen two beats.
        play.beatsInTrail = 2;
    }

    void FrameAt(double t)
    {
        handler.frame = t;
        play.Update();
    }

    const double t0 = 7.0;
};

TEST_F(DissolveTest, OneCellPerFrameInIndexOrder)
{
    EndGame(0);
    EXPECT_EQ(handler.effects, std::vector<int>{CGmPlay::EFFECT_GAME_OVER});
    CGmCell& alreadyLeaving = *play.board.cells[3];
    alreadyLeaving.color = 2;
    alreadyLeaving.fixed = 1;
    alreadyLeaving.animStart = t0;
    // Long enough that this block is still leaving when the test ends, 2 s later.
    alreadyLeaving.fixDuration = 100.0;

    FrameAt(t0);
    EXPECT_EQ(play.dissolveIndex, 0);
    // Colours come from the game stream, spins from the animation stream; a cell already
    // leaving draws from neither.
    auto next = [](int64_t s) { return 40014 * s % 2147483563; };
    // Read after EndGame, so draws made before the dissolve do not shift the expected values; 64
    // bits, because 40014 * s can exceed 32.
    int64_t game = play.rng;
    int64_t anim = play.animRng;
    for (int i = 0; i < 127; ++i) {
        FrameAt(t0 + (i + 1) / 64.0);
        ASSERT_EQ(play.dissolveIndex, i + 1);
        const CGmCell& cell = *play.board.cells[i];
        EXPECT_EQ(cell.fixed, 1);
        if (i != 3) {
            game = next(game);
            anim = next(anim);
            EXPECT_EQ(cell.color, game % 2 + 1) << "cell " << i;
            EXPECT_EQ(cell.spin, anim % 2 != 0 ? -1.0f : 1.0f) << "cell " << i;
        }
        // The cell already leaving still takes its turn in the index, but keeps its own start and
        // duration.
        EXPECT_DOUBLE_EQ(cell.fixDuration, i == 3 ? 100.0 : 5.0);
        EXPECT_DOUBLE_EQ(cell.animStart, i == 3 ? t0 : handler.frame);
    }
    FrameAt(t0 + 128 / 64.0);
    EXPECT_EQ(play.dissolveIndex, 127);
}

TEST_F(DissolveTest, StepsAreAtLeastTheirIntervalApart)
{
    EndGame(0);
    const double interval = CGmPlay::kDissolveStep;
    std::vector<double> steps;
    for (int ms = 1; ms <= 200; ++ms) {
        const int before = play.dissolveIndex;
        FrameAt(t0 + ms * 0.001);
        if (play.dissolveIndex != before)
            steps.push_back(handler.frame);
    }
    ASSERT_GT(steps.size(), 10u);
    double last = t0;
    for (double t : steps) {
        // Each step is timed from the one before, not from a fixed schedule. With frames 1 ms
        // apart it comes less than one frame late; 1e-9 covers rounding.
        EXPECT_GE(t - last, interval);
        EXPECT_LT(t - last, interval + 0.001 + 1e-9);
        last = t;
    }
}

TEST_F(DissolveTest, DissolveLastsItsFullLength)
{
    EndGame(12);
    FrameAt(t0 + 1.69);
    // Half of 3.38 s, the full length, which the frames at 3.37 and 3.39 enclose.
    EXPECT_NEAR(play.gameOverProgress, 0.5f, 1e-6);
    FrameAt(t0 + 3.37);
    EXPECT_EQ(play.phase, Phase::GameOver);
    EXPECT_TRUE(handler.gameEnds.empty());
    FrameAt(t0 + 3.39);
    EXPECT_EQ(play.phase, Phase::Moving);
    EXPECT_EQ(handler.gameEnds, std::vector<bool>{true});
    EXPECT_EQ(play.score, 12);
    EXPECT_EQ(play.state, StageState::Play) << "the stage moves on to the table";
}

TEST_F(DissolveTest, WithoutAScoreANewGameStartsAtOnce)
{
    EndGame(0);
    const int trails = play.trailCount;
    play.beatInterval = 0.3;
    handler.effects.clear();
    FrameAt(t0 + 3.39);
    EXPECT_EQ(handler.gameEnds, std::vector<bool>{false});
    EXPECT_EQ(play.phase, Phase::Moving);
    EXPECT_EQ(play.state, StageState::Play);
    EXPECT_EQ(play.trailCount, trails + 1);
    EXPECT_EQ(play.color, 1);
    EXPECT_EQ(play.score, 0);
    EXPECT_EQ(play.beatsInState, 0u);
    EXPECT_EQ(play.beatsInTrail, 0u);
    EXPECT_EQ(play.beatInterval, 0.0);
    EXPECT_DOUBLE_EQ(play.lastBeatTime, handler.clock);
    EXPECT_DOUBLE_EQ(play.stateTime, handler.clock);
    EXPECT_EQ(handler.effects, std::vector<int>{CGmPlay::EFFECT_GO});
    // The start cell coloured by EndGame has index 123, out of reach of one frame's dissolve, so
    // the new game itself must have emptied it.
    for (const auto& cell : play.board.cells) {
        EXPECT_EQ(cell->color, 0);
        EXPECT_EQ(cell->fixed, 0);
    }
}

}  // namespace
