/*
 * Checks the neighbour lists that o_connect derives from a grid of cell numbers. number_grid
 * numbers the active cells row by row from 1 and hands out row pointers, and o_connect fills one
 * array per direction, indexed by cell number. A 0 in a list means no neighbour on that side.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cell_numbering.h"

namespace {

// A cell-number grid [0..rows+1][0..cols+1] from rows of 0/1 activity flags; the ring
// outside the grid holds `ring`, which the edges must never take as a neighbour.
struct number_grid {
  explicit number_grid(const std::vector<std::vector<int>>& active, long ring = 0)
      : rows(static_cast<int64_t>(active.size())),
        cols(static_cast<int64_t>(active[0].size())),
        cells(rows + 2, std::vector<long>(cols + 2, ring)) {
    for (int64_t r = 1; r <= rows; ++r) {
      for (int64_t c = 1; c <= cols; ++c) {
        cells[r][c] = active[r - 1][c - 1] != 0 ? ++count : 0;
      }
    }
    for (auto& row : cells) pointers.push_back(row.data());
  }
  int64_t rows;
  int64_t cols;
  long count = 0;
  std::vector<std::vector<long>> cells;
  // These point into the rows of cells, so they hold only while those vectors are neither resized
  // nor replaced; a copied number_grid would still point into the one it came from.
  std::vector<long*> pointers;
};

TEST(CellConnectivity, FullTwoByTwoGridLinksEveryNeighbour) {
  // With a ring of 77, an edge lookup that read the ring would put 77 in a list where 0 is
  // expected.
  number_grid grid({{1, 1}, {1, 1}}, 77);
  // Four cells need five elements because element 0 belongs to no cell. The 9s show what was
  // written: element 0 must keep its 9, and a missing neighbour must be stored as 0.
  std::vector<long> east(5, 9), south(5, 9), north(5, 9), west(5, 9);
  o_connect(grid.rows, grid.cols, east.data(), south.data(), north.data(), west.data(),
            grid.pointers.data());
  EXPECT_EQ(east, (std::vector<long>{9, 2, 0, 4, 0}));
  EXPECT_EQ(south, (std::vector<long>{9, 3, 4, 0, 0}));
  EXPECT_EQ(north, (std::vector<long>{9, 0, 0, 1, 2}));
  EXPECT_EQ(west, (std::vector<long>{9, 0, 1, 0, 3}));
}

TEST(CellConnectivity, InactiveCellsAndGridEdgesGiveNoNeighbour) {
  // 1 2 .
  // . 3 4
  number_grid grid({{1, 1, 0}, {0, 1, 1}});
  std::vector<long> east(5, 9), south(5, 9), north(5, 9), west(5, 9);
  o_connect(grid.rows, grid.cols, east.data(), south.data(), north.data(), west.data(),
            grid.pointers.data());
  EXPECT_EQ(east, (std::vector<long>{9, 2, 0, 4, 0}));
  // Cell 2 sits above cell 3, so south[2] is 3 and north[3] is 2. Cell 1 has an inactive cell
  // below it and gets 0.
  EXPECT_EQ(south, (std::vector<long>{9, 0, 3, 0, 0}));
  EXPECT_EQ(north, (std::vector<long>{9, 0, 0, 2, 0}));
  EXPECT_EQ(west, (std::vector<long>{9, 0, 1, 0, 3}));
}

}  // namespace
