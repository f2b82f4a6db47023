/*
 * Runs the rules of the game at two paces. Step acts once per beat: it moves the head, lays a
 * block and drops the oldest one of the trail ring, or ends the trail. Update acts once per frame
 * and carries the phases: Moving looks for a loop, Filling spreads the marks inwards layer by
 * layer until Score, Scored waits for beats, GameOver dissolves the board. Both share the cells'
 * marks, the trail ring and the phase, and Step moves the head only in Moving. The board has to be
 * built before a game starts, because head and the start cells point into it.
 */
#include "CGmPlay.h"

#include <cstdint>
#include <ctime>

namespace {

constexpr double kFillStep = 0.25;  // seconds per fill layer
constexpr double kFixedBeats = 1.5;  // removal of scored blocks, in beats
constexpr double kDissolveFixDuration = 5.0;
constexpr double kSlideBeats = 0.5;

CGmCell* Neighbour(const CGmCell& cell, int d)
{
    switch (d) {
    case CGmPlay::DIR_SW: return cell.sw;
    case CGmPlay::DIR_SE: return cell.se;
    case CGmPlay::DIR_NW: return cell.nw;
    case CGmPlay::DIR_NE: return cell.ne;
    default: return nullptr;
    }
}

}  // namespace

CGmPlay::CGmPlay(CHandler& handler_) : CGmPlay(handler_, LocalTimeSeed()) {}

// The board is still empty here and head is null; Step and FindLoop test head for that. The seed
// is folded into 0 ... modulus - 1 in 64 bits, since the intermediate sum can pass the int range:
// -1 becomes 2147483562.
CGmPlay::CGmPlay(CHandler& handler_, int seed) : handler(handler_)
{
    board.play = this;
    // 0 is the stream's fixed point: a seed that reduces to it would repeat 0 forever.
    rng = static_cast<int>(((static_cast<int64_t>(seed) % kRandomModulus) + kRandomModulus) %
                           kRandomModulus);
    if (rng == 0)
        rng = 1;
    ClearTrailRing();
}

// Adds up a few parts of the local time: second 30, hour 14, day 5 of 2025 give 210 + 14 + 5 +
// 2025 = 2254. Minute and month do not enter, so different moments can share a seed.
int CGmPlay::LocalTimeSeed()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return 7 * local.tm_sec + local.tm_hour + local.tm_mday + (local.tm_year + 1900);
}

int CGmPlay::NextRandom(int& state)
{
    // The product needs 64 bits: 40014 times a state near the modulus is far beyond an int. A
    // state of 1 becomes 40014.
    state = static_cast<int>(static_cast<int64_t>(40014) * state % kRandomModulus);
    return state;
}

// Ends the current trail and sets up the next one on a random start cell in the other colour (0
// and 2 lead to 1, 1 leads to 2). No block is laid here; Step does that while the head's cell is
// empty.
void CGmPlay::NewTrail()
{
    const double now = handler.FrameTime();
    // The game is over when the trail that just ended still covers a start cell. Before the first
    // trail, trailCount is 0 and so is every empty cell's trailNo, hence the extra test against 0
    // below.
    const bool startCovered = (startLeft && startLeft->trailNo == trailCount) ||
                              (startRight && startRight->trailNo == trailCount);
    if (trailCount != 0 && startCovered) {
        phaseTime = now;
        gameOverProgress = 0.0f;
        phase = Phase::GameOver;
        dissolveIndex = 0;
        dissolveTime = now;
        handler.PlayEffect(score == 0 ? EFFECT_GAME_OVER : EFFECT_GAME_OVER_SCORE);
    } else if (beatsInState > kFirstMoveBeat && state == StageState::Play) {
        handler.PlayEffect(EFFECT_GO);
    }

    head = NextRandom() % 2 != 0 ? startLeft : startRight;
    color = color % 2 + 1;
    trailCount = trailCount + 1;
    ClearTrailRing();
    beatsInTrail = 0;
}

// The counters run on every beat, but the head moves only in phase Moving and after the waiting
// beats. A loop closed by running into a block of the same colour leaves at once, with FindLoop
// having set the phase to Filling.
bool CGmPlay::Step(int d)
{
    const double now = handler.FrameTime();
    ++beatsInState;
    ++beatsInTrail;
    ++beatsSinceScore;

    if (head && phase == Phase::Moving && beatsInState >= kFirstMoveBeat &&
        beatsInTrail >= kTrailMoveBeat) {
        CGmCell* target = Neighbour(*head, d);
        direction = d;
        if (!target) {
            NewTrail();
            handler.PlayEffect(EFFECT_TRAIL_END);
        } else if (target->color != 0) {
            if (target->color == color && FindLoop())
                return true;
            handler.PlayEffect(EFFECT_TRAIL_END);
            NewTrail();
        } else {
            head = target;
            head->slideSide = (d == DIR_SW || d == DIR_NW) ? CGmCell::SLIDE_IN_FROM_NE
                                                           : CGmCell::SLIDE_IN_FROM_NW;
            head->slideColor = color;
            head->animStart = now;
            head->slideDuration = kSlideBeats * beatInterval;
            head->sliding = true;

            // The slot after trailPos holds the oldest block, which is dropped further down. It
            // shrinks towards the block that followed it, whose entry direction is in the next
            // slot. With a length of 1 that follower is the head now entering, so d is used.
            CGmCell* tail = trailCells[(trailPos + 1) % trailLength];
            if (tail) {
                const int next = trailLength == 1 ? d : trailDirs[(trailPos + 2) % trailLength];
                tail->slideSide = (next == DIR_SW || next == DIR_NW) ? CGmCell::SLIDE_OUT_ONTO_SW
                                                                     : CGmCell::SLIDE_OUT_ONTO_SE;
                // The colour is copied because Clear zeroes the cell's own colour on this same
                // beat, while the slide still has to be drawn.
                tail->slideColor = color;
                tail->animStart = now;
                tail->slideDuration = kSlideBeats * beatInterval;
                tail->sliding = true;
            }
        }
        // Every beat in which the trail moves or ends costs one point, down to 0.
        if (score > 0)
            --score;
    }

    // Lays the block for a head that has just moved as well as for the first block of a new trail.
    // After a score the head can stand on a block that is already laid; then nothing changes.
    if (head && head->color == 0) {
        trailPos = (trailPos + 1) % trailLength;
        if (CGmCell* old = trailCells[trailPos])
            old->Clear();
        head->color = color;
        head->trailNo = trailCount;
        trailCells[trailPos] = head;
        trailDirs[trailPos] = d;
    }

    beatInterval = now - lastBeatTime;
    lastBeatTime = now;
    return true;
}

void CGmPlay::ClearTrailRing()
{
    trailCells.fill(nullptr);
    trailDirs.fill(0);
    trailPos = 0;
    trailLength = NextRandom() % kMaxTrail + 1;
}

void CGmPlay::ResetBoardMarks()
{
    for (auto& cell : board.cells)
        cell->Clear();
}

void CGmPlay::ClearMarks()
{
    for (auto& cell : board.cells)
        cell->mark = 0;
}

// Old marks must go first, because Search takes a marked cell for one on its own path. On success
// the marks stay and are the outline that FillPass works from.
bool CGmPlay::FindLoop()
{
    ClearMarks();
    if (!head)
        return false;
    const bool found = Search(head, nullptr);
    if (found) {
        phase = Phase::Filling;
        phaseTime = handler.FrameTime();
        loopBlocks = 30;
        loopOthers = 0;
    }
    return found;
}

// Depth first; a cell stays marked when its search met a cycle, so the marks end up on every
// cycle met and on the paths from the head to them. The depth is bounded by the 127 cells.
bool CGmPlay::Search(CGmCell* cell, const CGmCell* from)
{
    cell->mark = CGmCell::kMarked;
    bool found = false;
    // The cell the search came from is skipped, or any two touching blocks would count as a loop.
    // Leaving blocks keep their colour until their animation ends, so they are excluded by their
    // flag.
    for (CGmCell* n : {cell->nw, cell->sw, cell->ne, cell->se}) {
        if (!n || n->color != color || n->fixed == CGmCell::kLeaving || n == from)
            continue;
        if (n->mark == CGmCell::kMarked)
            return true;
        const bool r = Search(n, cell);
        if (!found)
            found = r;
    }
    if (!found)
        cell->mark = 0;
    return found;
}

// Cells are indexed left to right within a row, so comparing indices tells the marked cells left
// of x from those right of it.
int CGmPlay::MarkedInRow(const CGmCell& x, bool before) const
{
    int count = 0;
    for (const auto& cell : board.cells) {
        if (cell->row != x.row || cell->mark != CGmCell::kMarked)
            continue;
        if (before ? cell->index < x.index : cell->index > x.index)
            ++count;
    }
    return count;
}

// Grows the marked area by one layer and returns 0 when nothing was left to add. The neighbour
// tests read mark, which stays unchanged during the walk, while proposals go to fill. A cell
// proposed from two sides counts twice, so only zero or not zero has a meaning.
int CGmPlay::FillPass(int loopColour)
{
    auto& fill = board.fillMarks;
    for (const auto& cell : board.cells)
        fill[cell->index] = cell->mark;

    int added = 0;
    auto marked = [](const CGmCell* c) { return c && c->mark == CGmCell::kMarked; };
    auto propose = [&](const CGmCell* c) {
        fill[c->index] = CGmCell::kMarked;
        ++added;
    };
    for (const auto& cell : board.cells) {
        const CGmCell& x = *cell;
        if (fill[x.index] != CGmCell::kMarked)
            continue;
        const bool nwM = marked(x.nw);
        const bool swM = marked(x.sw);
        const bool neM = marked(x.ne);
        const bool seM = marked(x.se);
        if (nwM + swM + neM + seM < 2)
            continue;

        // The cell to the left counts as inside when an odd number of marked cells lies left of x.
        // With an outline at columns 2 and 8, x at 8 has one and proposes column 6; x at 2 has
        // none and leaves column 0 alone.
        if (swM && nwM) {
            const CGmCell* left = x.sw->nw;
            if (left && left->mark != CGmCell::kMarked && MarkedInRow(x, true) % 2 == 1)
                propose(left);
        }
        if (swM && seM) {
            const CGmCell* below = x.sw->se;
            if (below && below->mark != CGmCell::kMarked)
                propose(below);
        }
        if (nwM && neM) {
            const CGmCell* above = x.nw->ne;
            if (above && above->mark != CGmCell::kMarked)
                propose(above);
        }
        if (seM && neM) {
            const CGmCell* right = x.se->ne;
            if (right && right->mark != CGmCell::kMarked && MarkedInRow(x, false) % 2 == 1)
                propose(right);
        }
    }

    if (added != 0) {
        for (auto& cell : board.cells) {
            if (fill[cell->index] != CGmCell::kMarked)
                continue;
            // Empty cells inside take the loop's colour and later count as its own blocks; blocks
            // of the other colour keep theirs and raise the multiplier in Score.
            cell->mark = CGmCell::kMarked;
            if (cell->color == 0)
                cell->color = loopColour;
        }
    }
    return added;
}

int CGmPlay::CountMarked(int colour) const
{
    int count = 0;
    for (const auto& cell : board.cells)
        if (cell->mark == CGmCell::kMarked && (colour < 0 || cell->color == colour))
            ++count;
    return count;
}

CVector4<float> CGmPlay::MarkedCentre() const
{
    CVector4<float> sum(0.0f, 0.0f, 0.0f, 1.0f);
    int count = 0;
    for (const auto& cell : board.cells) {
        if (cell->mark != CGmCell::kMarked)
            continue;
        sum = sum + cell->center;
        ++count;
    }
    if (count == 0)
        return CVector4<float>(0.0f, 0.0f, 0.0f, 1.0f);
    const float n = static_cast<float>(count);
    return CVector4<float>(sum.x / n, sum.y / n, sum.z / n, 1.0f);
}

// Makes the newest block that is not leaving the head again. The search starts one behind the old
// head, which is itself part of any loop found. If the ring holds no such block, a new trail
// starts.
void CGmPlay::CutTrailBack()
{
    int k = 1;
    int found = -1;
    for (; k < trailLength; ++k) {
        const int index = ((trailPos - k) % trailLength + trailLength) % trailLength;
        CGmCell* cell = trailCells[index];
        if (!cell)
            break;
        head = cell;
        if (cell->fixed != CGmCell::kLeaving) {
            found = index;
            break;
        }
    }
    if (found < 0) {
        NewTrail();
        return;
    }

    // The surviving slots are copied oldest first, and the ring shrinks to them. With length 5,
    // trailPos 1 and k = 2, found is 4 and n is 3: slots 2, 3, 4 become 0, 1, 2, and the next
    // block replaces slot 0.
    const int n = trailLength - k;
    std::array<CGmCell*, kMaxTrail> cells{};
    std::array<int, kMaxTrail> dirs{};
    for (int j = 0; j < n; ++j) {
        const int from = ((found - (n - 1) + j) % trailLength + trailLength) % trailLength;
        cells[j] = trailCells[from];
        dirs[j] = trailDirs[from];
    }
    trailCells = cells;
    trailDirs = dirs;
    trailPos = n - 1;
    trailLength = n;
}

void CGmPlay::StartRemoval(CGmCell& cell, double now, double duration)
{
    cell.animStart = now;
    cell.fixed = CGmCell::kLeaving;
    cell.fixDuration = duration;
    // The spin comes from its own stream, so animations do not shift the numbers the game draws.
    cell.spin = NextRandom(animRng) % 2 != 0 ? -1.0f : 1.0f;
}

void CGmPlay::FinishAnimations()
{
    const double now = handler.FrameTime();
    for (auto& cell : board.cells) {
        if (cell->color != 0 && cell->fixed == CGmCell::kLeaving) {
            if (cell->RemovalDone(now))
                cell->Clear();
        } else if (cell->sliding && cell->SlideProgress(now) >= 1.0) {
            cell->sliding = false;
        }
    }
}

bool CGmPlay::CheckHeadNeighbours()
{
    if (!head)
        return false;
    for (const CGmCell* n : {head->nw, head->sw, head->ne, head->se}) {
        if (!n || n->color == 0 || n->color != color || n->trailNo >= trailCount)
            continue;
        if (FindLoop()) {
            handler.PlayEffect(EFFECT_LOOP);
            return true;
        }
    }
    return false;
}

void CGmPlay::Score()
{
    const double now = handler.FrameTime();
    const int same = CountMarked(color);
    const int other = CountMarked(color % 2 + 1);
    loopBlocks = 3 * same;
    loopOthers = 3 * other;
    // Eight blocks of the loop's colour and one other give (3 + 1) * 24 + 30 = 126 points; a bare
    // ring of four gives 12 + 30 = 42.
    score = score + (3 * other + 1) * (3 * same) + 30;
    popupPos = MarkedCentre();
    // The blocks must be flagged as leaving before CutTrailBack, which looks for the first one
    // that is not.
    for (auto& cell : board.cells)
        if (cell->mark == CGmCell::kMarked)
            StartRemoval(*cell, now, kFixedBeats * beatInterval);
    ClearMarks();
    // A new trail started here may announce the game's end, but the phase still becomes Scored.
    CutTrailBack();
    phaseTime = now;
    phase = Phase::Scored;
    beatsSinceScore = 0;
    handler.PlayEffect(EFFECT_SCORED);
}

// Turns at most one cell per call into a leaving block of random colour, empty cells included. At
// 60 calls a second the 127 cells take about 2.1 s of the 3.38 s the dissolve lasts.
void CGmPlay::Dissolve()
{
    const double now = handler.FrameTime();
    if (now - dissolveTime >= kDissolveStep) {
        dissolveTime = now;
        if (dissolveIndex < CGmBoard::kCellCount) {
            CGmCell& cell = *board.cells[dissolveIndex];
            if (cell.fixed != CGmCell::kLeaving) {
                cell.color = NextRandom() % 2 + 1;
                StartRemoval(cell, now, kDissolveFixDuration);
            }
            ++dissolveIndex;
        }
    }
    gameOverProgress = static_cast<float>((now - phaseTime) / kDissolveBeat / kDissolveBeats);
    if (gameOverProgress >= 1.0f) {
        phase = Phase::Moving;
        if (score != 0)
            handler.OnGameEnd(true);
        else
            StartOver();
    }
}

void CGmPlay::StartOver()
{
    NewGame(StageState::Play);
    handler.OnGameEnd(false);
}

// The board is cleared before NewTrail, since a start cell still carrying the last trail's number
// would end the new game at once. trailCount itself runs on across games.
void CGmPlay::NewGame(StageState newState)
{
    state = newState;
    ResetBoardMarks();
    score = 0;
    color = 0;
    phase = Phase::Moving;
    NewTrail();
    lastBeatTime = handler.ClockTime();
    ResetStateCounters();
}

void CGmPlay::ResetStateCounters()
{
    beatsInState = 0;
    beatInterval = 0.0;
    beatsInTrail = 0;
    stateTime = handler.ClockTime();
}

void CGmPlay::Update()
{
    FinishAnimations();
    if (!UpdateRuns())
        return;

    switch (phase) {
    case Phase::Moving: CheckHeadNeighbours(); break;
    case Phase::Filling: {
        const double now = handler.FrameTime();
        // Each layer waits 0.25 s. A loop that needs two layers fills at 0.25 s and 0.5 s and
        // scores at 0.75 s, when the pass adds nothing.
        if (now - phaseTime >= kFillStep) {
            phaseTime = now;
            if (FillPass(color) != 0)
                handler.PlayEffect(EFFECT_FILL);
            else
                Score();
        }
        break;
    }
    case Phase::Scored:
        // The second beat after the score ends this phase, so the head moves again on the third at
        // the earliest.
        if (beatsSinceScore > 1)
            phase = Phase::Moving;
        break;
    case Phase::GameOver: Dissolve(); break;
    }
}
