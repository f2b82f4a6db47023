// The cues of the colour-blind look that do not rely on colour: a light diamond in the middle of
// each block of the second colour, and a thin dark outline round every cell, so that blocks of
// one colour read as cells and not as one blob. Drawn over a cell's corners, in board space.
#pragma once

#include "CVector4.h"

struct CGmCellCorners {
    CVector4<float> south, east, north, west;
};

// The mark: the cell's diamond shrunk about its middle, at the given opacity.
void DrawBlockMark(const CGmCellCorners& cell, float alpha);
// The outline along the cell's four edges.
void DrawCellOutline(const CGmCellCorners& cell);

// The mark's share of the cell's diagonal, and its colour and the outline's (RGB).
constexpr float kBlockMarkSize = 0.36f;
constexpr float kBlockMarkColour[3] = {0.95f, 0.95f, 0.9f};
constexpr float kCellOutlineColour[3] = {0.08f, 0.08f, 0.08f};
