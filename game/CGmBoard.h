// The fixed board: a 13 x 25 vertex grid and 127 diamond cells on a staggered grid of 23 rows.
// Row 0 is the bottom row; even rows hold the columns 0, 2, ..., 10, odd rows 1, 3, ..., 9.
// Cells are created bottom row first, left to right, and every pass over all cells in the game
// walks them in that order.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "CGmCell.h"
#include "CVector4.h"

class CGmPlay;

class CGmBoard {
public:
    static constexpr int kRows = 23;
    static constexpr int kMaxColumn = 10;
    static constexpr int kCellCount = 127;
    static constexpr int kVertexColumns = 13;
    static constexpr int kVertexRows = 25;
    static constexpr int kVertexCount = kVertexColumns * kVertexRows;

    CGmBoard() = default;
    CGmBoard(const CGmBoard&) = delete;
    CGmBoard& operator=(const CGmBoard&) = delete;

    // Creates (or re-creates) the vertices and cells, and points the play state's start cells
    // and head at the new cells.
    void Build();

    // The cell in board row r and column c, or null where there is none.
    CGmCell* Cell(int r, int c) const;

    std::array<CVector4<float>, kVertexCount> vertices;
    std::vector<std::unique_ptr<CGmCell>> cells;
    std::vector<int> fillMarks;
    CGmPlay* play = nullptr;  // not owned

private:
    // Index of the first cell of each row, and one past the last row.
    std::array<int, kRows + 1> rowStart{};
};
