#include "PlayFixture.h"

namespace {

using test::PlayTest;

int BlocksOnBoard(const CGmPlay& play)
{
    int n = 0;
    for (const auto& cell : play.board.cells)
        n += cell->color != 0;
    return n;
}

// Steered left from (22, 4) the trail lays five blocks down to (18, 0); a ring of five or more
// still covers the start cell when the edge ends the trail, so that game ends.
class EdgeTest : public PlayTest, public testing::WithParamInterface<int> {};

TEST_P(EdgeTest, TrailSteeredLeftReachesTheEdgeAndStartsANewTrail)
{
    const int length = GetParam();
    const bool gameOver = length >= 5;
    StartGame();
    play.head = play.startLeft;
    play.trailLength = length;
    for (int beat = 1; beat <= 5; ++beat) {
        Beat(0);
        EXPECT_EQ(play.head, At(22, 4)) << "no move before the sixth beat";
    }
    const int path[][2] = {{21, 3}, {20, 2}, {19, 1}, {18, 0}};
    for (auto [r, c] : path) {
        Beat(0);
        EXPECT_EQ(play.head, At(r, c));
        EXPECT_EQ(At(r, c)->color, 1);
    }
    EXPECT_EQ(BlocksOnBoard(play), std::min(length, 5));
    EXPECT_EQ(At(22, 4)->color != 0, gameOver);
    EXPECT_EQ(play.trailCount, 1);

    handler.effects.clear();
    Beat(0);
    EXPECT_EQ(play.trailCount, 2);
    EXPECT_EQ(play.color, 2);
    EXPECT_EQ(play.phase, gameOver ? Phase::GameOver : Phase::Moving);
    const int first = gameOver ? CGmPlay::EFFECT_GAME_OVER : CGmPlay::EFFECT_GO;
    EXPECT_EQ(handler.effects, (std::vector<int>{first, CGmPlay::EFFECT_TRAIL_END}));
    ASSERT_TRUE(play.head == play.startLeft || play.head == play.startRight);
    EXPECT_EQ(At(18, 0)->color, 1) << "the old trail stays on the board";
    EXPECT_EQ(play.score, 0);
    if (!gameOver) {
        // The new trail's first block is laid in the same beat.
        EXPECT_EQ(play.head->color, 2);
        EXPECT_EQ(play.head->trailNo, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Trail, EdgeTest, testing::Values(1, 3, 4, 5, 9));

TEST_F(PlayTest, TrailOfLengthOneIsASingleMovingBlock)
{
    StartGame();
    play.head = play.startLeft;
    play.trailLength = 1;
    BeatsUntilFirstMove(1);
    for (int move = 0; move < 6; ++move) {
        CGmCell* before = play.head;
        const int d = move % 2;
        Beat(d);
        EXPECT_NE(play.head, before);
        EXPECT_EQ(BlocksOnBoard(play), 1);
        EXPECT_EQ(play.head->color, 1);
        EXPECT_EQ(before->color, 0);
        // With a ring of one the tail's slide follows the move's own direction.
        EXPECT_TRUE(before->sliding);
        EXPECT_EQ(before->slideSide, d == 0 ? 3 : 4);
    }
}

TEST_F(PlayTest, SlideSetUpForHeadAndTail)
{
    StartGame();
    play.head = play.startLeft;
    play.trailLength = 3;
    BeatsUntilFirstMove(1);
    Beat(0);  // (21, 3), entered down-left
    Beat(1);  // (20, 4), entered down-right; the ring is full: start, (21, 3), (20, 4)
    CGmCell* start = At(22, 4);
    ASSERT_EQ(start->color, 1);

    const double t = handler.frame + 0.3;
    Beat(0);  // to (19, 3): the start block is the tail, (21, 3) follows it down-left
    CGmCell* head = At(19, 3);
    EXPECT_EQ(play.head, head);
    EXPECT_TRUE(head->sliding);
    EXPECT_EQ(head->slideSide, 1);
    EXPECT_EQ(head->slideColor, 1);
    EXPECT_DOUBLE_EQ(head->animStart, t);
    EXPECT_NEAR(head->slideDuration, 0.15, 1e-12);
    EXPECT_TRUE(start->sliding);
    EXPECT_EQ(start->slideSide, 3);
    EXPECT_NEAR(start->slideDuration, 0.15, 1e-12);
    EXPECT_EQ(start->color, 0) << "the tail block is cleared as the head grows";
    EXPECT_EQ(BlocksOnBoard(play), 3);

    Beat(1);  // tail (21, 3) is followed by (20, 4), entered down-right
    EXPECT_EQ(At(21, 3)->slideSide, 4);
    EXPECT_EQ(At(18, 4)->slideSide, 2);

    // The update ends a slide once its half beat is over.
    play.beatsInTrail = 0;  // keep the update to its animations
    handler.frame += 0.1;
    play.Update();
    EXPECT_TRUE(At(18, 4)->sliding);
    handler.frame += 0.06;
    play.Update();
    EXPECT_FALSE(At(18, 4)->sliding);
}

// A zigzag trail of length 9 from (22, 4) makes k moves and then runs into a foreign block.
struct EndCase {
    int moves;
    int score;
    bool gameOver;
    int effect;
};

class TrailEndTest : public PlayTest, public testing::WithParamInterface<EndCase> {};

TEST_P(TrailEndTest, GameEndsWhenTrailStillCoversItsStart)
{
    const EndCase& p = GetParam();
    StartGame();
    play.head = play.startLeft;
    play.trailLength = 9;
    play.score = p.score;
    Place({{21 - p.moves, p.moves % 2 == 0 ? 3 : 4}}, 2, 0);
    BeatsUntilFirstMove(0);
    for (int move = 0; move < p.moves; ++move)
        Beat(move % 2);
    EXPECT_EQ(play.head->row, 22 - p.moves);
    EXPECT_EQ(play.trailCount, 1);

    handler.effects.clear();
    Beat(p.moves % 2);
    EXPECT_EQ(play.trailCount, 2);
    EXPECT_EQ(play.phase == Phase::GameOver, p.gameOver);
    ASSERT_FALSE(handler.effects.empty());
    EXPECT_EQ(handler.effects.back(), p.effect);
    if (p.gameOver) {
        EXPECT_EQ(play.dissolveIndex, 0);
        EXPECT_DOUBLE_EQ(play.phaseTime, handler.frame);
        EXPECT_DOUBLE_EQ(play.dissolveTime, handler.frame);
        EXPECT_EQ(play.gameOverProgress, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Trail, TrailEndTest,
                         testing::Values(EndCase{0, 0, true, CGmPlay::EFFECT_GAME_OVER},
                                         EndCase{4, 0, true, CGmPlay::EFFECT_GAME_OVER},
                                         EndCase{8, 0, true, CGmPlay::EFFECT_GAME_OVER},
                                         EndCase{8, 50, true, CGmPlay::EFFECT_GAME_OVER_SCORE},
                                         EndCase{9, 0, false, CGmPlay::EFFECT_GO},
                                         EndCase{12, 50, false, CGmPlay::EFFECT_GO}));

TEST_F(PlayTest, ColoursAlternateFromAFreshPlayState)
{
    EXPECT_EQ(play.color, 0);
    // Each trail draws its start cell, then its length, from the game stream.
    auto next = [](int64_t s) { return 40014 * s % 2147483563; };
    for (int trail = 1; trail <= 12; ++trail) {
        const int64_t side = next(play.rng);
        const int64_t length = next(side);
        play.NewTrail();
        EXPECT_EQ(play.color, trail % 2 == 1 ? 1 : 2);
        EXPECT_EQ(play.trailCount, trail);
        EXPECT_EQ(play.head, side % 2 != 0 ? play.startLeft : play.startRight);
        EXPECT_EQ(play.trailLength, length % 9 + 1);
        EXPECT_EQ(play.rng, length);
        EXPECT_EQ(play.beatsInTrail, 0u);
    }
    // Before the board's first game the start cells carry trail 0: no game over.
    EXPECT_EQ(play.phase, Phase::Moving);
    EXPECT_TRUE(handler.effects.empty()) << "no effect 7 outside state Play";
}

TEST_F(PlayTest, OnlyMovingBeatsCostAPointAndTheScoreStaysAtZero)
{
    StartGame();
    play.head = play.startLeft;
    play.trailLength = 2;
    play.score = 2;
    for (int beat = 1; beat <= 5; ++beat)
        Beat(1);
    EXPECT_EQ(play.score, 2);
    const int expected[] = {1, 0, 0, 0};
    for (int score : expected) {
        Beat(1);
        EXPECT_EQ(play.score, score);
    }
}

TEST_F(PlayTest, StepRecordsTheBeatInterval)
{
    StartGame();
    handler.frame = 1.0;
    play.Step(1);
    EXPECT_DOUBLE_EQ(play.beatInterval, 1.0);
    handler.frame = 1.25;
    play.Step(1);
    EXPECT_DOUBLE_EQ(play.beatInterval, 0.25);
    EXPECT_DOUBLE_EQ(play.lastBeatTime, 1.25);
}

}  // namespace
