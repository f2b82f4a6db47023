/*
 * Checks the built board's cell grid and neighbour links, and the random number streams the play
 * state draws from. The PlayTest cases get a board already built by the fixture's constructor. The
 * Random cases construct CGmPlay directly and build no board, so they see the state as its
 * constructor leaves it, without a head or start cells.
 */
#include <set>

#include "PlayFixture.h"

namespace {

using test::PlayTest;

TEST_F(PlayTest, BoardGridAndCellsInCreationOrder)
{
    const CGmBoard& board = play.board;
    EXPECT_FLOAT_EQ(board.vertices[0].x, 8.0f);
    EXPECT_FLOAT_EQ(board.vertices[0].y, 70.0f);
    // The vertices lie 13 to a row, so row 24, column 12 is index 324, at (368, 790).
    EXPECT_FLOAT_EQ(board.vertices[13 * 24 + 12].x, 8.0f + 30.0f * 12);
    EXPECT_FLOAT_EQ(board.vertices[13 * 24 + 12].y, 70.0f + 30.0f * 24);

    ASSERT_EQ(board.cells.size(), 127u);
    ASSERT_EQ(board.fillMarks.size(), 127u);
    int index = 0;
    for (int r = 0; r < 23; ++r) {
        // Cells exist only where row and column have the same parity: 12 even rows of 6 and 11 odd
        // rows of 5 make the 127, indexed row by row.
        for (int c = r % 2; c <= 10; c += 2, ++index) {
            const CGmCell& cell = *board.cells[index];
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            EXPECT_EQ(cell.row, r);
            EXPECT_EQ(cell.column, c);
            EXPECT_EQ(cell.index, index);
            EXPECT_EQ(board.Cell(r, c), &cell);
            // The corners are vertex indices one grid step from the centre vertex, 13 * (r + 1) +
            // c + 1. Cell (0, 0) has south 1, east 15, north 27 and west 13 around vertex 14.
            EXPECT_EQ(cell.south, 13 * r + c + 1);
            EXPECT_EQ(cell.east, 13 * (r + 1) + c + 2);
            EXPECT_EQ(cell.north, 13 * (r + 2) + c + 1);
            EXPECT_EQ(cell.west, 13 * (r + 1) + c);
            EXPECT_FLOAT_EQ(cell.center.x, 38.0f + 30.0f * c);
            EXPECT_FLOAT_EQ(cell.center.y, 100.0f + 30.0f * r);
            EXPECT_FLOAT_EQ(cell.center.w, 1.0f);
            EXPECT_EQ(cell.color, 0);
        }
    }
    // One miss for each reason: (0, 1) has mixed parity, (23, 1) is past the last row, (1, 11)
    // past the last column.
    EXPECT_EQ(board.Cell(0, 1), nullptr);
    EXPECT_EQ(board.Cell(23, 1), nullptr);
    EXPECT_EQ(board.Cell(1, 11), nullptr);
}

TEST_F(PlayTest, NeighboursShareASideAndLinkBothWays)
{
    for (const auto& cell : play.board.cells) {
        const int r = cell->row;
        const int c = cell->column;
        EXPECT_EQ(cell->sw, At(r - 1, c - 1));
        EXPECT_EQ(cell->se, At(r - 1, c + 1));
        EXPECT_EQ(cell->nw, At(r + 1, c - 1));
        EXPECT_EQ(cell->ne, At(r + 1, c + 1));
        if (cell->sw) {
            EXPECT_EQ(cell->sw->ne, cell.get());
        }
        if (cell->se) {
            EXPECT_EQ(cell->se->nw, cell.get());
        }
        if (cell->nw) {
            EXPECT_EQ(cell->nw->se, cell.get());
        }
        if (cell->ne) {
            EXPECT_EQ(cell->ne->sw, cell.get());
        }
    }
    // Corners: the bottom-left cell only has a north-east neighbour.
    const CGmCell* corner = At(0, 0);
    EXPECT_EQ(corner->sw, nullptr);
    EXPECT_EQ(corner->se, nullptr);
    EXPECT_EQ(corner->nw, nullptr);
    EXPECT_EQ(corner->ne, At(1, 1));
}

TEST_F(PlayTest, StartCellsAndHeadAfterBuildAndRebuild)
{
    EXPECT_EQ(play.startLeft, At(22, 4));
    EXPECT_EQ(play.startRight, At(22, 6));
    EXPECT_EQ(play.head, At(22, 10));
    // 188 is the middle of the vertex grid, 8 + 30 * 6; the two starts lie at 158 and 218.
    EXPECT_LT(play.startLeft->center.x, 188.0f);
    EXPECT_GT(play.startRight->center.x, 188.0f);

    // A rebuild in the middle of a trail leaves no ring entry naming a deleted cell.
    StartGame();
    BeatsUntilFirstMove(0);
    // This beat makes the first move, so the trail is under way when the board is rebuilt.
    Beat(0);
    const int length = play.trailLength;
    play.board.Build();
    for (CGmCell* cell : play.trailCells)
        EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(play.trailPos, 0);
    EXPECT_EQ(play.trailLength, length);
    EXPECT_EQ(play.head, At(22, 10));
    EXPECT_EQ(play.startLeft, At(22, 4));
    Beat(0);
    EXPECT_EQ(play.head, At(21, 9));
    EXPECT_EQ(At(21, 9)->color, play.color);
}

TEST(Random, StepIsExactAndStreamsRepeat)
{
    int s = CGmPlay::kAnimSeed;
    EXPECT_EQ(CGmPlay::NextRandom(s), 1628249688);
    EXPECT_EQ(CGmPlay::NextRandom(s), 279197775);
    EXPECT_EQ(CGmPlay::NextRandom(s), 610274124);
    // The largest state overflows 32 bits in the product.
    s = CGmPlay::kRandomModulus - 1;
    // For modulus m, 40014 * (m - 1) leaves m - 40014, here 2147483563 - 40014.
    EXPECT_EQ(CGmPlay::NextRandom(s), 2147443549);

    test::FakeHandler h;
    CGmPlay a(h, 2031), b(h, 2031);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.NextRandom(), b.NextRandom());
    const int seed = CGmPlay::LocalTimeSeed();
    EXPECT_GE(seed, 1970);
    EXPECT_LE(seed, 7 * 60 + 23 + 31 + 9999);
}

TEST(Random, FreshPlayStateDrawsItsFirstTrailLength)
{
    test::FakeHandler h;
    const CGmPlay play(h, 2031);
    EXPECT_EQ(play.rng, 81268434);  // 40014 * 2031
    // 81268434 is a multiple of 9, so this length is 1, the shortest.
    EXPECT_EQ(play.trailLength, 81268434 % 9 + 1);
    EXPECT_EQ(play.animRng, 40692);
    EXPECT_EQ(play.head, nullptr);
    EXPECT_EQ(play.startLeft, nullptr);
    EXPECT_EQ(play.color, 0);
    EXPECT_EQ(play.direction, CGmPlay::DIR_SE);
    EXPECT_EQ(play.trailCount, 0);
    EXPECT_EQ(play.state, StageState::Menu);
    EXPECT_EQ(play.phase, Phase::Moving);
    EXPECT_EQ(play.trailPos, 0);
    EXPECT_EQ(play.score, 0);
    EXPECT_EQ(play.beatsInState, 0u);
    EXPECT_EQ(play.beatsInTrail, 0u);
    EXPECT_EQ(play.beatsSinceScore, 0u);
}

TEST(Random, AZeroSeedDoesNotStickAtZero)
{
    test::FakeHandler h;
    CGmPlay play(h, 0);
    EXPECT_NE(play.NextRandom(), 0);
    // A multiplicative generator maps 0 to 0 for ever, and a seed equal to the modulus reduces to
    // 0 as well.
    CGmPlay wrapped(h, CGmPlay::kRandomModulus);
    EXPECT_NE(wrapped.NextRandom(), 0);
}

TEST(Random, TrailLengthsCoverOneToNine)
{
    test::FakeHandler h;
    CGmPlay play(h, 777);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i) {
        // Clearing the ring also draws a new trail length.
        play.ClearTrailRing();
        seen.insert(play.trailLength);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
