/*
 * Lays out a board of diamond cells over a vertex grid and finds cells by row and column. Build
 * makes the vertices, then the cells with their row offsets, then the neighbour links, which need
 * Cell and thus the finished offsets. Last it points the play state, if there is one, at the new
 * cells.
 */
#include "CGmBoard.h"

#include "CGmPlay.h"

namespace {

int VertexIndex(int r, int c)
{
    return CGmBoard::kVertexColumns * r + c;
}

}  // namespace

void CGmBoard::Build()
{
    for (int r = 0; r < kVertexRows; ++r)
        for (int c = 0; c < kVertexColumns; ++c)
            vertices[VertexIndex(r, c)] =
                CVector4<float>(static_cast<float>(8 + 30 * c), static_cast<float>(70 + 30 * r));

    cells.clear();
    cells.reserve(kCellCount);
    for (int r = 0; r < kRows; ++r) {
        rowStart[r] = static_cast<int>(cells.size());
        // Only columns with the row's parity hold a cell. Cell (0, 0) has corners (38,70),
        // (68,100), (38,130) and (8,100), so its center is (38,100).
        for (int c = r % 2; c <= kMaxColumn; c += 2) {
            auto cell = std::make_unique<CGmCell>();
            cell->south = VertexIndex(r, c + 1);
            cell->east = VertexIndex(r + 1, c + 2);
            cell->north = VertexIndex(r + 2, c + 1);
            cell->west = VertexIndex(r + 1, c);
            cell->row = r;
            cell->column = c;
            cell->index = static_cast<int>(cells.size());
            CVector4<float> sum = vertices[cell->south] + vertices[cell->east] +
                                  vertices[cell->north] + vertices[cell->west];
            cell->center = sum * 0.25f;
            cells.push_back(std::move(cell));
        }
    }
    // The total must be stored before the linking below, because Cell returns null while it is 0.
    rowStart[kRows] = static_cast<int>(cells.size());

    for (auto& cell : cells) {
        const int r = cell->row;
        const int c = cell->column;
        // Each cell links down to the row before it and sets the reverse link there, so one pass
        // fills both directions.
        if (r >= 1 && c >= 1) {
            cell->sw = Cell(r - 1, c - 1);
            cell->sw->ne = cell.get();
        }
        if (r >= 1 && c <= 9) {
            cell->se = Cell(r - 1, c + 1);
            cell->se->nw = cell.get();
        }
    }

    fillMarks.assign(cells.size(), 0);

    if (play) {
        play->startLeft = Cell(22, 4);
        play->startRight = Cell(22, 6);
        play->head = Cell(22, 10);
        // A rebuild during a game must not leave the trail naming cells that are gone.
        play->trailCells.fill(nullptr);
        play->trailDirs.fill(0);
        play->trailPos = 0;
    }
}

CGmCell* CGmBoard::Cell(int r, int c) const
{
    if (r < 0 || r >= kRows || c < 0 || c > kMaxColumn || (c - r) % 2 != 0 || rowStart[kRows] == 0)
        return nullptr;
    // Halving the column gives the place within either kind of row: columns 4 and 5 are both
    // third, at offset 2.
    return cells[rowStart[r] + c / 2].get();
}
