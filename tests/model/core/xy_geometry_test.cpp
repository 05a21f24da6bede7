/*
 * Checks the plane geometry on a grid of cells: distances, inverse-distance weights, the search
 * for the cells around a point, the outline of the active cells and the crossing of segments. The
 * mask tests share a small grid whose pattern, origin and numbering are set again before each
 * test. A point search yields cell numbers with distances, the form in which a point takes its
 * neighbours. The outline is a linked list of segments that the intersection test runs against,
 * and the segment tests check the crossing rules by themselves.
 */
#include "xy_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "allocators.h"

namespace {

// A 3 x 3 mask of 10 m cells, north 1030, west 500, numbering its active cells in row order.
class MaskFixture : public ::testing::Test {
 protected:
  // A test that wants another pattern calls set_active again.
  void SetUp() override { set_active({1, 1, 1, 1, 1, 1, 1, 1, 1}); }
  void TearDown() override { i2_free(&mask.grid); }

  // The nine flags run row by row from the north, while the grid counts from 1: cell (2, 3) takes
  // flag 5. Inactive cells get 0 and do not use up a number, so with only (2, 3) and (3, 3) active
  // these are cells 1 and 2. The grid is allocated on the first call only and refilled later,
  // which relies on its pointer starting as null.
  void set_active(const std::vector<int>& active) {
    if (mask.grid == nullptr) i2_alloc(&mask.grid, 3, 3, "test mask");
    mask.north = 1030;
    mask.west = 500;
    mask.rows = 3;
    mask.cols = 3;
    mask.cell_size = 10;
    long number = 0;
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 3; ++c) {
        mask.grid[r][c] = active[(r - 1) * 3 + (c - 1)] != 0 ? ++number : 0;
      }
    }
  }

  // GoogleTest builds a new fixture object for each test, so a moved origin does not reach the
  // next one.
  maskdata mask;
};

TEST(Dist, IsZeroBelowTheCoordinateToleranceAndEuclideanAbove) {
  // The result is exactly zero here, while an offset of 2e-5 along one axis is measured.
  EXPECT_EQ(dist(1.0, 2.0, 1.0 + 1e-6, 2.0 + 1e-6), 0.0);
  EXPECT_DOUBLE_EQ(dist(0, 0, 3, 4), 5.0);
  EXPECT_DOUBLE_EQ(dist(0, 0, 2e-5, 0), 2e-5);
}

TEST(Point, WeightsNeighboursByInverseSquareDistance) {
  // Indexed by cell number, so entry 0 is not used.
  const double values[3] = {0.0, 10.0, 20.0};
  point two(0, 0, 0.0, int64_t{1});
  two.add_neighbor(1, 1.0);
  two.add_neighbor(2, 2.0);
  two.compute_bottom();
  // The weights are 1 / 1 and 1 / 4, so the value is (10 * 1 + 20 * 0.25) / 1.25 = 12.
  EXPECT_DOUBLE_EQ(two.compute_nn_val(values), 12.0);

  // A lone neighbour gives its own value however far it is.
  point lone(0, 0, 0.0, int64_t{1});
  lone.add_neighbor(2, 500.0);
  lone.compute_bottom();
  EXPECT_DOUBLE_EQ(lone.compute_nn_val(values), 20.0);

  point close(0, 0, 0.0, int64_t{1});
  close.add_neighbor(1, 1e-7);
  // The plain inverse square of 1e-7 would be 1e14; the weight stops at 1e8, which is the weight
  // at a distance of 1e-4.
  EXPECT_DOUBLE_EQ(close.nn_weights[0], 1e8);
}

// Cell centres lie at x 505, 515, 525 and y 1025, 1015, 1005. The quarter of the cell that holds
// the point decides which neighbours are taken, and those outside the grid are dropped: (511,
// 1029) lies in the north half of row 1, so only cells 1 and 2 remain. The numbers are expected in
// row order from the north.
TEST_F(MaskFixture, FindsTheCellsWhoseCentresSurroundAPoint) {
  struct cell_case {
    const char* what;
    double x, y;
    std::vector<int64_t> numbers;
    std::vector<double> distances;
  };
  // From a shared corner to a centre it is 5 m along both axes.
  const double corner = std::sqrt(50.0);
  const std::vector<cell_case> cases = {
      {"shared corner of four cells", 510, 1020, {1, 2, 4, 5}, {corner, corner, corner, corner}},
      {"north-west quarter of a row-1 cell",
       511,
       1029,
       {1, 2},
       {dist(511, 1029, 505, 1025), dist(511, 1029, 515, 1025)}},
      {"south-east quarter of the centre cell",
       517,
       1013,
       {5, 6, 8, 9},
       {dist(517, 1013, 515, 1015), dist(517, 1013, 525, 1015), dist(517, 1013, 515, 1005),
        dist(517, 1013, 525, 1005)}},
      {"corner cell of the grid", 501, 1001, {7}, {dist(501, 1001, 505, 1005)}},
      {"on the centre line of a cell: its southern half",
       517,
       1015,
       {5, 6, 8, 9},
       {dist(517, 1015, 515, 1015), dist(517, 1015, 525, 1015), dist(517, 1015, 515, 1005),
        dist(517, 1015, 525, 1005)}},
  };
  // Moving the grid and the point together changes nothing.
  for (const double shift_x : {0.0, 3.0}) {
    // The shift is (3, -4), not a multiple of the 10 m cell, so the cell edges no longer lie on
    // round coordinates.
    const double shift_y = -shift_x * 4.0 / 3.0;
    mask.west = 500 + shift_x;
    mask.north = 1030 + shift_y;
    for (const cell_case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (shift_x != 0.0 ? ", grid moved" : ""));
      // Cleared for each case, so no result of the case before can pass for a new one.
      int64_t count = 0;
      int64_t numbers[4] = {};
      double distances[4] = {};
      mask.get_4_nn(c.x + shift_x, c.y + shift_y, count, numbers, distances);
      ASSERT_EQ(count, static_cast<int64_t>(c.numbers.size()));
      for (int64_t i = 0; i < count; ++i) {
        EXPECT_EQ(numbers[i], c.numbers[i]);
        EXPECT_NEAR(distances[i], c.distances[i], 1e-9);
      }
    }
  }
}

TEST_F(MaskFixture, TruncatesTowardZeroSoAPointJustOutsideTheWestEdgeIsInColumnOne) {
  int64_t row = 0;
  int64_t col = 0;
  // The column offset (495 - 500) / 10 = -0.5 truncates to 0 and gives column 1, where rounding
  // down would give 0. The row does the same at y 1035, half a cell north of the grid.
  mask.IJFromXY(495, 1025, row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  mask.IJFromXY(525, 1035, row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 3);
}

TEST_F(MaskFixture, APointOutsideTheActiveCellsTakesTheNearestCellWithWeightOne) {
  // The point lies in the inactive cell (1, 1). The centre of (2, 3) is about 22.4 m away and that
  // of (3, 3) about 28.3 m, and they are numbered 1 and 2.
  set_active({0, 0, 0, 0, 0, 1, 0, 0, 1});
  int64_t count = 0;
  int64_t numbers[4] = {};
  double distances[4] = {};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  mask.get_4_nn(505, 1025, count, numbers, distances);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // The coordinates are printed eight wide with two decimals, hence two blanks before 505.00 and
  // one before 1025.00.
  const std::string warning =
      "Warning... an XY output point (x=  505.00, y= 1025.00) is not located in an active cell. "
      "\n    The result will be the value of the single nearest neighbor.\n";
  EXPECT_EQ(out, warning);
  EXPECT_EQ(err, warning);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(numbers[0], 1);  // cell (2, 3), nearer than (3, 3)
  // Not the real distance of 22.4 m: a distance of 1 makes the inverse-square weight 1.
  EXPECT_EQ(distances[0], 1.0);

  // A mask without an active cell falls back on cell 1.
  set_active({0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Cleared because the call before also left 1 here.
  numbers[0] = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  mask.get_4_nn(505, 1025, count, numbers, distances);
  const std::string none =
      "Error: unable to find nearest neighbor for out-of-bound x/y value. Something is really "
      "messed up with your input. Reverting to cell id 1.\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warning + none);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + none);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(numbers[0], 1);
  EXPECT_EQ(distances[0], 1.0);
}

TEST_F(MaskFixture, ALoneCellsOutlineIsAClosedClockwiseSquare) {
  set_active({0, 0, 0, 0, 1, 0, 0, 0, 0});
  mask.create_bdy_segment_list();
  std::vector<const lineseg*> segments;
  for (const lineseg* s = mask.first_segment; s != nullptr; s = s->next) segments.push_back(s);
  ASSERT_EQ(segments.size(), 4u);
  // The tail pointer must name the segment that the walk from the head reaches last.
  EXPECT_EQ(mask.last_segment, segments.back());
  // North edge west to east, then east, south and west edges.
  const double expected[4][2] = {{510, 1020}, {520, 1020}, {520, 1010}, {510, 1010}};
  double signed_area = 0.0;
  for (std::size_t k = 0; k < 4; ++k) {
    const lineseg& s = *segments[k];
    EXPECT_DOUBLE_EQ(s.a->x, expected[k][0]);
    EXPECT_DOUBLE_EQ(s.a->y, expected[k][1]);
    // The modulus compares the end of the fourth segment with the start of the first, which closes
    // the outline.
    EXPECT_DOUBLE_EQ(s.b->x, segments[(k + 1) % 4]->a->x);
    EXPECT_DOUBLE_EQ(s.b->y, segments[(k + 1) % 4]->a->y);
    EXPECT_DOUBLE_EQ(s.length, 10.0);
    // Shoelace sum, twice the signed area: here -200 for the 10 m by 10 m cell.
    signed_area += s.a->x * s.b->y - s.b->x * s.a->y;
  }
  EXPECT_DOUBLE_EQ(signed_area / 2.0, -100.0);  // negative: clockwise
}

TEST_F(MaskFixture, AFullMaskOutlineHasOnlyItsTwelveOuterEdges) {
  mask.create_bdy_segment_list();
  int count = 0;
  lineseg crossing;
  crossing.create_AB(515, 1035, 515, 1025);  // over the north edge
  lineseg inside;
  inside.create_AB(512, 1018, 518, 1012);
  for (const lineseg* s = mask.first_segment; s != nullptr; s = s->next) ++count;
  // Three edges on each of four sides; an edge between two active cells is no part of the outline.
  EXPECT_EQ(count, 12);
  EXPECT_TRUE(mask.does_intersect(crossing));
  EXPECT_FALSE(mask.does_intersect(inside));
}

// A path broken at a point on the edge is thus counted once: by the segment that ends there, not
// by the one that starts there.
TEST(Lineseg, CountsACrossingAtTheOtherSegmentsEndButNotAtItsStart) {
  lineseg edge;
  edge.create_AB(0, 0, 10, 0);
  struct crossing_case {
    const char* what;
    double x1, y1, x2, y2;
    bool crosses;
  };
  const crossing_case cases[] = {
      {"through the middle", 5, -5, 5, 5, true}, {"starting on the edge", 5, 0, 5, 5, false},
      {"ending on the edge", 5, 5, 5, 0, true},  {"parallel", 0, 1, 10, 1, false},
      {"short of the edge", 5, 5, 5, 1, false},  {"beyond the edge's end", 12, -5, 12, 5, false},
  };
  for (const crossing_case& c : cases) {
    SCOPED_TRACE(c.what);
    lineseg other;
    other.create_AB(c.x1, c.y1, c.x2, c.y2);
    // The intersection test runs only if the boxes overlap. The diagonal cases below check the two
    // answers separately.
    EXPECT_EQ(edge.does_box_overlap(other) && edge.does_intersect(other), c.crosses);
  }

  // Inside each other's boxes, but the lines meet past one segment's end.
  const crossing_case diagonal_cases[] = {
      {"meeting past this segment's end", 8, 16, 16, 8, false},  // at (12, 12)
      {"meeting past the other's end", 0, 10, 4, 6, false},      // at (5, 5)
      {"meeting inside both", 0, 10, 6, 4, true},
      {"a unit edge crossed by a unit segment", 0.5, 0.5, 0.5, -0.5, true},
  };
  lineseg diagonal;
  diagonal.create_AB(0, 0, 10, 10);
  lineseg unit;
  unit.create_AB(0, 0, 1, 0);
  for (const crossing_case& c : diagonal_cases) {
    SCOPED_TRACE(c.what);
    // Picks the unit edge for the last row, the only one starting at x 0.5, a value that a double
    // holds exactly.
    const lineseg& base = c.x1 == 0.5 ? unit : diagonal;
    lineseg other;
    other.create_AB(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(base.does_box_overlap(other));
    EXPECT_EQ(base.does_intersect(other), c.crosses);
  }
}

TEST(Lineseg, IsParallelComparesTheMagnitudesOfBothDirections) {
  lineseg steep;
  steep.create_AB(0, 0, 1, 10);
  lineseg flat;
  flat.create_AB(0, 0, 10, 1);
  lineseg reversed;
  // Direction (-1, -10), opposite to the steep segment and still parallel to it.
  reversed.create_AB(5, 50, 4, 40);
  // The flat segment's y component is the smaller one: a signed test called them parallel.
  EXPECT_FALSE(steep.is_parallel(flat));
  EXPECT_FALSE(flat.is_parallel(steep));
  EXPECT_TRUE(steep.is_parallel(reversed));

  lineseg along;
  // Both ends satisfy y = 10 x, the line of the steep segment. The next segment has the same
  // direction but lies 10 m further east, so it is parallel without being colinear.
  along.create_AB(0.5, 5, 2, 20);
  lineseg apart;
  apart.create_AB(10, 0, 11, 10);
  EXPECT_TRUE(steep.is_colinear(along));
  EXPECT_FALSE(steep.is_colinear(apart));
}

}  // namespace
