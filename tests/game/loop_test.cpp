#include <set>

#include "PlayFixture.h"

namespace {

using test::Lattice;
using test::PlayTest;

class LoopTest : public PlayTest {
protected:
    // Runs frames 1/64 s apart until the phase leaves Filling; returns the fill steps' times
    // relative to the moment the loop was found.
    std::vector<double> RunFill()
    {
        std::vector<double> fillTimes;
        const double found = handler.frame;
        for (int frame = 1; frame < 640 && play.phase == Phase::Filling; ++frame) {
            handler.frame = found + frame / 64.0;
            const int fills = handler.Count(CGmPlay::EFFECT_FILL);
            play.Update();
            if (handler.Count(CGmPlay::EFFECT_FILL) != fills)
                fillTimes.push_back(handler.frame - found);
        }
        return fillTimes;
    }
};

struct ScoreCase {
    const char* name;
    int centreColour;  // of the cell the ring encloses, -1 for no ring but the smallest loop
    int scoreGain;
    int popupSame;
    int popupOther;
    int fillSteps;  // passes that add cells, before the empty one
};

class ScoreTest : public LoopTest, public testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreTest, LoopIsFilledCountedAndScored)
{
    const ScoreCase& p = GetParam();
    std::vector<std::pair<int, int>> loop;
    if (p.centreColour < 0) {
        loop = {{10, 4}, {11, 3}, {11, 5}, {12, 4}};
    } else {
        loop = RingAround(10, 4);
        if (p.centreColour > 0)
            Place({{10, 4}}, p.centreColour, 1);
    }
    MovingTrailAt(loop.back().first, loop.back().second);
    loop.pop_back();
    Place(loop, 1, 1);
    play.score = 5;
    handler.frame = 10.0;

    play.Update();
    ASSERT_EQ(play.phase, Phase::Filling);
    EXPECT_EQ(handler.Count(CGmPlay::EFFECT_LOOP), 1);
    EXPECT_EQ(play.CountMarked(-1), static_cast<int>(loop.size()) + 1);

    const std::vector<double> fills = RunFill();
    ASSERT_EQ(static_cast<int>(fills.size()), p.fillSteps);
    for (size_t i = 0; i < fills.size(); ++i)
        EXPECT_DOUBLE_EQ(fills[i], 0.25 * (i + 1));
    EXPECT_EQ(play.phase, Phase::Scored);
    EXPECT_DOUBLE_EQ(play.phaseTime, 10.0 + 0.25 * (p.fillSteps + 1));
    EXPECT_EQ(handler.effects.back(), CGmPlay::EFFECT_SCORED);

    EXPECT_EQ(play.score, 5 + p.scoreGain);
    EXPECT_EQ(play.loopBlocks / 3, p.popupSame);
    EXPECT_EQ(play.loopOthers / 3, p.popupOther);
    EXPECT_FLOAT_EQ(play.popupPos.x, At(10, 4)->center.x);
    EXPECT_FLOAT_EQ(play.popupPos.y,
                    p.centreColour < 0 ? At(11, 3)->center.y : At(10, 4)->center.y);
    EXPECT_EQ(play.CountMarked(-1), 0);
    if (p.centreColour >= 0) {
        const CGmCell* centre = At(10, 4);
        EXPECT_EQ(centre->color, p.centreColour == 0 ? 1 : p.centreColour);
        EXPECT_EQ(centre->fixed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, ScoreTest,
                         testing::Values(ScoreCase{"Smallest", -1, 42, 4, 0, 0},
                                         ScoreCase{"AroundEmpty", 0, 57, 9, 0, 1},
                                         ScoreCase{"AroundOther", 2, 126, 8, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, ALargerRingFillsLayerByLayerBeforeTheScore)
{
    // A ring five cells wide on the neighbour lattice around a 3 x 3 inside.
    std::vector<std::pair<int, int>> ring;
    for (int du = -2; du <= 2; ++du)
        for (int dv = -2; dv <= 2; ++dv)
            if (std::abs(du) == 2 || std::abs(dv) == 2)
                ring.push_back(Lattice(11, 5, du, dv));
    MovingTrailAt(ring.back().first, ring.back().second);
    ring.pop_back();
    Place(ring, 1, 1);
    handler.frame = 4.0;
    play.Update();
    ASSERT_EQ(play.phase, Phase::Filling);

    const std::vector<double> fills = RunFill();
    ASSERT_GE(fills.size(), 2u);
    for (size_t i = 0; i < fills.size(); ++i)
        EXPECT_DOUBLE_EQ(fills[i], 0.25 * (i + 1));
    EXPECT_EQ(play.loopBlocks / 3, 25);
    EXPECT_EQ(play.score, 25 * 3 + 30);
    // Nothing outside the ring was taken.
    for (const auto& cell : play.board.cells) {
        const int du = (cell->row - 11 + cell->column - 5) / 2;
        const int dv = (cell->row - 11 - (cell->column - 5)) / 2;
        const bool inside = std::abs(du) <= 2 && std::abs(dv) <= 2;
        EXPECT_EQ(cell->fixed == 1, inside) << cell->row << "," << cell->column;
    }
}

TEST_F(LoopTest, NoLoopThroughOtherColoursFixedBlocksOrAnOpenChain)
{
    std::vector<std::pair<int, int>> loop = RingAround(10, 4);
    MovingTrailAt(loop.back().first, loop.back().second);
    loop.pop_back();
    Place(loop, 1, 1);
    const std::pair<int, int> gap = loop[3];

    Place({gap}, 2, 1);
    play.Update();
    EXPECT_EQ(play.phase, Phase::Moving) << "a block of the other colour breaks the ring";

    Place({gap}, 1, 1);
    At(gap.first, gap.second)->fixed = 1;
    play.Update();
    EXPECT_EQ(play.phase, Phase::Moving) << "a block leaving the board breaks the ring";

    // Only blocks of earlier trails next to the head start the check.
    At(gap.first, gap.second)->fixed = 0;
    for (CGmCell* n : {play.head->nw, play.head->sw, play.head->ne, play.head->se})
        if (n)
            n->trailNo = play.trailCount;
    play.Update();
    EXPECT_EQ(play.phase, Phase::Moving);
    EXPECT_TRUE(handler.effects.empty());
    EXPECT_EQ(play.CountMarked(-1), 0);
}

TEST_F(LoopTest, LoopClosedByAStepPlaysNoSoundAndCostsNoPoint)
{
    // Head (12, 4) steps down-left onto (11, 3), closing the smallest loop.
    MovingTrailAt(12, 4);
    Place({{11, 3}, {11, 5}, {10, 4}}, 1, 1);
    play.score = 10;
    play.lastBeatTime = handler.frame = 3.0;
    handler.frame = 3.3;
    EXPECT_TRUE(play.Step(0));
    EXPECT_EQ(play.phase, Phase::Filling);
    EXPECT_DOUBLE_EQ(play.phaseTime, 3.3);
    EXPECT_EQ(play.head, At(12, 4));
    EXPECT_EQ(play.score, 10);
    EXPECT_TRUE(handler.effects.empty());
    EXPECT_EQ(play.CountMarked(1), 4);
}

TEST_F(LoopTest, StepOntoOwnColourWithoutLoopEndsTheTrail)
{
    MovingTrailAt(12, 4);
    Place({{11, 3}}, 1, 1);
    play.Step(0);
    EXPECT_EQ(play.phase, Phase::Moving);
    EXPECT_EQ(play.trailCount, 3);
    EXPECT_EQ(handler.Count(CGmPlay::EFFECT_TRAIL_END), 1);
}

// The head entry and those before it, oldest first; `taken` marks the blocks the loop took.
struct CutCase {
    const char* name;
    int length;
    std::vector<bool> taken;  // ring entries 1, 2, ..., head last; missing entries stay empty
    int newLength;  // 0: a new trail starts
    int headEntry;  // ring entry that becomes the head
};

class CutBackTest : public PlayTest, public testing::WithParamInterface<CutCase> {};

TEST_P(CutBackTest, TrailContinuesFromItsLastBlockNotTaken)
{
    const CutCase& p = GetParam();
    MovingTrailAt(22, 4);
    play.trailLength = p.length;
    std::vector<CGmCell*> blocks;
    for (size_t i = 0; i < p.taken.size(); ++i) {
        CGmCell* cell = At(21 - static_cast<int>(i), 3 + static_cast<int>(i % 2));
        cell->color = 1;
        cell->trailNo = 2;
        cell->fixed = p.taken[i];
        play.trailCells[(i + 1) % p.length] = cell;
        play.trailDirs[(i + 1) % p.length] = static_cast<int>(i % 2);
        blocks.push_back(cell);
    }
    play.trailPos = static_cast<int>(p.taken.size()) % p.length;
    const int count = play.trailCount;

    play.CutTrailBack();
    if (p.newLength == 0) {
        EXPECT_EQ(play.trailCount, count + 1);
        EXPECT_TRUE(play.head == play.startLeft || play.head == play.startRight);
        return;
    }
    EXPECT_EQ(play.trailCount, count);
    EXPECT_EQ(play.trailLength, p.newLength);
    EXPECT_EQ(play.trailPos, p.newLength - 1);
    CGmCell* head = blocks[p.headEntry - 1];
    EXPECT_EQ(play.head, head);
    EXPECT_EQ(play.trailCells[p.newLength - 1], head);
    EXPECT_EQ(play.trailDirs[p.newLength - 1], (p.headEntry - 1) % 2);
    // The entries kept keep their ring order, oldest first.
    for (int j = p.newLength - 2, entry = p.headEntry - 1; j >= 0; --j, --entry) {
        CGmCell* expected = entry >= 1 ? blocks[entry - 1] : nullptr;
        EXPECT_EQ(play.trailCells[j], expected) << "position " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trail, CutBackTest,
    testing::Values(CutCase{"FullRing", 5, {false, false, false, false, true}, 4, 4},
                    CutCase{"TwoTaken", 5, {false, false, false, true, true}, 3, 3},
                    CutCase{
                        "WrappedRing", 4, {false, false, false, false, false, true, true}, 2, 5},
                    CutCase{"PartRingKeepsEmptyEntries", 9, {false, true, true}, 7, 1},
                    CutCase{"AllTaken", 4, {true, true, true, true}, 0, 0},
                    CutCase{"EmptyEntryReached", 9, {true, true, true}, 0, 0},
                    CutCase{"LengthOne", 1, {true}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, ScoredBlocksStopTrailsUntilTheyHaveLeftAndMovingResumesAfterTwoBeats)
{
    std::vector<std::pair<int, int>> loop = {{10, 4}, {11, 3}, {11, 5}, {12, 4}};
    MovingTrailAt(12, 4);
    Place({{10, 4}, {11, 3}, {11, 5}}, 1, 1);
    handler.frame = 20.0;
    play.Update();
    RunFill();
    ASSERT_EQ(play.phase, Phase::Scored);
    const double scored = handler.frame;
    // The cells in index order take the animation stream's first values from 40692:
    // 1628249688, 279197775, 610274124, 473202863; odd spins -1.
    const float spins[] = {1.0f, -1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 4; ++i) {
        const CGmCell* cell = At(loop[i].first, loop[i].second);
        EXPECT_EQ(cell->fixed, 1);
        EXPECT_DOUBLE_EQ(cell->animStart, scored);
        EXPECT_NEAR(cell->fixDuration, 0.45, 1e-12);
        EXPECT_EQ(cell->spin, spins[i]) << "cell " << cell->index;
    }
    // Its only block was taken: a new trail of the other colour.
    EXPECT_EQ(play.trailCount, 3);
    EXPECT_EQ(play.color, 2);

    play.beatsInTrail = 2;
    handler.frame = scored + 0.45;
    play.Update();
    EXPECT_EQ(At(11, 3)->color, 1);
    play.Step(1);
    play.Update();
    EXPECT_EQ(play.phase, Phase::Scored);
    play.Step(1);
    handler.frame = scored + 0.46;
    play.Update();
    EXPECT_EQ(play.phase, Phase::Moving);
    for (auto [r, c] : loop) {
        EXPECT_EQ(At(r, c)->color, 0);
        EXPECT_EQ(At(r, c)->fixed, 0);
    }
}

TEST_F(LoopTest, SearchStopsAtTheFirstMarkedNeighbour)
{
    // Head (10, 4) closes the smallest loop through its north-west neighbour first; the last
    // cell of that cycle, (11, 5), meets the head on its south-west side before it would look
    // south-east, so the second loop hanging from it there is never reached.
    MovingTrailAt(10, 4);
    const std::vector<std::pair<int, int>> first = {{11, 3}, {12, 4}, {11, 5}};
    const std::vector<std::pair<int, int>> second = {{10, 6}, {11, 7}, {10, 8}, {9, 7}};
    Place(first, 1, 1);
    Place(second, 1, 1);
    EXPECT_TRUE(play.FindLoop());
    EXPECT_EQ(play.head->mark, 1);
    for (auto [r, c] : first)
        EXPECT_EQ(At(r, c)->mark, 1) << r << "," << c;
    for (auto [r, c] : second)
        EXPECT_EQ(At(r, c)->mark, 0) << r << "," << c;
}

TEST_F(LoopTest, SearchMarksTheCyclesAndThePathToThem)
{
    // A tail of two blocks hangs from the head into the smallest loop.
    MovingTrailAt(14, 4);
    Place({{13, 3}, {12, 4}, {11, 3}, {11, 5}, {10, 4}}, 1, 1);
    Place({{13, 5}}, 1, 1);  // a dead end beside the path
    EXPECT_TRUE(play.FindLoop());
    for (auto [r, c] :
         std::vector<std::pair<int, int>>{{14, 4}, {13, 3}, {12, 4}, {11, 3}, {11, 5}, {10, 4}})
        EXPECT_EQ(At(r, c)->mark, 1) << r << "," << c;
    EXPECT_EQ(At(13, 5)->mark, 1) << "(13, 5) closes a second cycle through (12, 4)";
    EXPECT_EQ(play.loopBlocks, 30);
    EXPECT_EQ(play.loopOthers, 0);
}

}  // namespace

namespace {

TEST_F(LoopTest, EachCornerCellOfTheRingProposesTheEnclosedCell)
{
    std::vector<std::pair<int, int>> ring = RingAround(10, 4);
    MovingTrailAt(ring.back().first, ring.back().second);
    Place(ring, 1, 1);
    ASSERT_TRUE(play.FindLoop());
    EXPECT_EQ(play.FillPass(1), 4);
    EXPECT_EQ(At(10, 4)->mark, 1);
    EXPECT_EQ(At(10, 4)->color, 1);
    EXPECT_EQ(play.FillPass(1), 0);
    EXPECT_EQ(play.CountMarked(1), 9);
    EXPECT_EQ(play.CountMarked(2), 0);
}

}  // namespace

namespace {

// A ring around three cells on the neighbour lattice, bent one way. Beside a concave bend in a
// row the row-parity rule keeps the cell outside; above or below one the cell is taken without
// that test, so the fill may spill one cell out there.
struct BendCase {
    const char* name;
    std::vector<std::pair<int, int>> inside;  // lattice offsets from (11, 5)
    std::pair<int, int> outside;  // the cell beside the bend
    bool outsideTaken;
};

class BendTest : public test::PlayTest, public testing::WithParamInterface<BendCase> {};

TEST_P(BendTest, FillTakesTheInsideAndWhatTheRulesAllow)
{
    const BendCase& p = GetParam();
    std::set<std::pair<int, int>> inside, ring;
    for (auto [du, dv] : p.inside)
        inside.insert(Lattice(11, 5, du, dv));
    for (auto [du, dv] : p.inside)
        for (int u = -1; u <= 1; ++u)
            for (int v = -1; v <= 1; ++v)
                if (!inside.count(Lattice(11, 5, du + u, dv + v)))
                    ring.insert(Lattice(11, 5, du + u, dv + v));
    std::vector<std::pair<int, int>> blocks(ring.begin(), ring.end());
    MovingTrailAt(blocks.back().first, blocks.back().second);
    blocks.pop_back();
    Place(blocks, 1, 1);

    ASSERT_TRUE(play.FindLoop());
    ASSERT_EQ(play.CountMarked(-1), 12);
    int passes = 0;
    while (play.FillPass(1) != 0)
        ASSERT_LT(++passes, 10);
    for (auto [r, c] : inside)
        EXPECT_EQ(At(r, c)->mark, 1) << r << "," << c;
    EXPECT_EQ(At(p.outside.first, p.outside.second)->mark, p.outsideTaken ? 1 : 0);
    EXPECT_EQ(play.CountMarked(1), p.outsideTaken ? 16 : 15);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, BendTest,
    testing::Values(BendCase{"OpenLeft", {{0, 0}, {-1, 0}, {0, 1}}, {11, 1}, false},
                    BendCase{"OpenRight", {{0, 0}, {1, 0}, {0, -1}}, {11, 9}, false},
                    BendCase{"OpenUp", {{0, 0}, {1, 0}, {0, 1}}, {15, 5}, true},
                    BendCase{"OpenDown", {{0, 0}, {-1, 0}, {0, -1}}, {7, 5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
