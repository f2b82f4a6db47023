// One diamond cell of the board: its place in the grid, its block and the state of the two
// animations a block can run (sliding in or out, leaving the board after a score).
#pragma once

#include "CVector4.h"

class CGmCell {
public:
    // mark: the cell is on a found loop or inside it (fillMarks use the same value).
    static constexpr int kMarked = 1;
    // fixed: the block was scored (or dissolved) and is leaving the board.
    static constexpr int kLeaving = 1;
    // slideSide: which edge the slide animation grows from or shrinks onto.
    enum SlideSide : int {
        SLIDE_NONE = 0,
        SLIDE_IN_FROM_NE = 1,  // entered moving down-left: grows towards the south-west
        SLIDE_IN_FROM_NW = 2,  // entered moving down-right: grows towards the south-east
        SLIDE_OUT_ONTO_SW = 3,  // the next block lies down-left: shrinks onto that edge
        SLIDE_OUT_ONTO_SE = 4,
    };

    // Fraction 0...1 of the slide animation at frame time now; a zero duration counts as done.
    double SlideProgress(double now) const
    {
        if (slideDuration <= 0.0)
            return now > animStart ? 1.0 : 0.0;
        const double p = (now - animStart) / slideDuration;
        return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
    }

    // Fraction of the removal animation, not clamped: the flying copy keeps growing with it.
    double RemovalProgress(double now) const
    {
        if (fixDuration <= 0.0)
            return now > animStart ? 1.0 : 0.0;
        return (now - animStart) / fixDuration;
    }

    bool RemovalDone(double now) const { return now - animStart > fixDuration; }

    void Clear()
    {
        color = 0;
        trailNo = 0;
        mark = 0;
        fixed = 0;
    }

    // Geometry: vertex indices of the corners
    int south = 0;
    int east = 0;
    int north = 0;
    int west = 0;
    int column = 0;  // board column c, 0...10, of the same parity as row
    int row = 0;
    int index = 0;
    CGmCell* sw = nullptr;
    CGmCell* se = nullptr;
    CGmCell* nw = nullptr;
    CGmCell* ne = nullptr;
    CVector4<float> center;

    // Block
    int color = 0;  // 0 empty, 1 or 2
    int trailNo = 0;
    int mark = 0;  // kMarked or 0
    int fixed = 0;  // kLeaving or 0

    // Animation
    double animStart = 0.0;
    double fixDuration = 0.0;
    double slideDuration = 0.0;
    float spin = 1.0f;
    int slideSide = SLIDE_NONE;
    bool sliding = false;
    int slideColor = 0;
};
