// The gage kernels against the inverse-distance formula, the exact-at-gage rule, the nearest-
// gage ties and failure, and serial against parallel runs.

#include "gage_rainfall.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "parallel_work.h"

namespace {

// A rows x cols grid of 10 m cells, north edge 1000, west edge 500, every cell active and
// numbered in row order, with `gages` gages and one rainfall period.
struct grid {
  int64_t rows;
  int64_t cols;
  double size = 10.0;
  double north = 1000.0;
  double west = 500.0;
  std::vector<std::vector<int64_t>> cells;
  std::vector<int64_t*> mask;
  std::vector<double> x{0.0};
  std::vector<double> y{0.0};
  std::vector<std::vector<double>> rate_rows;
  std::vector<double*> rates{nullptr};
  std::vector<double> ri;
  std::vector<int64_t> nearest;

  grid(int64_t r, int64_t c) : rows(r), cols(c), cells(r + 2, std::vector<int64_t>(c + 2, 0)) {
    int64_t n = 0;
    for (int64_t i = 1; i <= rows; ++i) {
      for (int64_t j = 1; j <= cols; ++j) cells[i][j] = ++n;
    }
    for (auto& row : cells) mask.push_back(row.data());
    ri.assign(n + 1, -1.0);
    nearest.assign(n + 1, 0);
  }
  int64_t count() const { return rows * cols; }
  double cx(int64_t c) const { return west + (c - 0.5) * size; }
  double cy(int64_t r) const { return north - (r - 0.5) * size; }
  void add_gage(double gx, double gy, double rate) {
    x.push_back(gx);
    y.push_back(gy);
    rate_rows.push_back({0.0, rate});
    rates.assign(1, nullptr);
    for (auto& row : rate_rows) rates.push_back(row.data());
  }
  int64_t gages() const { return static_cast<int64_t>(x.size()) - 1; }
  void inverse_distance() {
    inv_dist_rain(size, 1, mask.data(), gages(), y.data(), x.data(), north, west, rates.data(),
                  ri.data(), rows, cols);
  }
  bool neighbours(err_struct& err) {
    return find_neighbor(gages(), mask.data(), x.data(), y.data(), north, west, nearest.data(),
                         size, rows, cols, err);
  }
  void thiessen() { thiess_rain(1, gages(), nearest.data(), rates.data(), ri.data(), count()); }
};

TEST(GageRainfall, AGageAtACellCentreGivesThatCellItsRateExactly) {
  grid g(3, 4);
  g.add_gage(g.cx(2), g.cy(3), 7.3);
  g.add_gage(g.cx(4), g.cy(1), 1.1);
  g.inverse_distance();
  EXPECT_EQ(g.ri[g.cells[3][2]], 7.3);
  EXPECT_EQ(g.ri[g.cells[1][4]], 1.1);
  err_struct err;
  ASSERT_TRUE(g.neighbours(err));
  g.thiessen();
  EXPECT_EQ(g.ri[g.cells[3][2]], 7.3);
  EXPECT_EQ(g.ri[g.cells[1][4]], 1.1);
}

TEST(GageRainfall, OneGageGivesItsRateEverywhereWithBothMethods) {
  grid g(3, 4);
  g.add_gage(1e7, -1e7, 4.25);  // far away: no search is made with one gage
  g.inverse_distance();
  for (int64_t c = 1; c <= g.count(); ++c) EXPECT_EQ(g.ri[c], 4.25);
  g.ri.assign(g.ri.size(), -1.0);
  g.thiessen();
  for (int64_t c = 1; c <= g.count(); ++c) EXPECT_EQ(g.ri[c], 4.25);
}

TEST(GageRainfall, AnEventWithoutGagesRainsNothing) {
  grid g(3, 4);
  g.inverse_distance();
  for (int64_t c = 1; c <= g.count(); ++c) EXPECT_EQ(g.ri[c], 0.0);
  g.ri.assign(g.ri.size(), -1.0);
  // No nearest-gage array exists for such an event.
  thiess_rain(1, 0, nullptr, g.rates.data(), g.ri.data(), g.count());
  for (int64_t c = 1; c <= g.count(); ++c) EXPECT_EQ(g.ri[c], 0.0);
}

TEST(GageRainfall, TiesGoToTheLowerNumberedGage) {
  grid g(1, 3);
  // Both gages 15 m from the middle cell's centre, and within one cell size of neither.
  g.add_gage(g.cx(2) + 15.0, g.cy(1), 2.0);
  g.add_gage(g.cx(2) - 15.0, g.cy(1), 9.0);
  err_struct err;
  ASSERT_TRUE(g.neighbours(err));
  EXPECT_EQ(g.nearest[2], 1);
  EXPECT_EQ(g.nearest[1], 2);
  EXPECT_EQ(g.nearest[3], 1);

  // Both within one cell size of the middle cell: the lower-numbered gage alone.
  grid h(1, 3);
  h.add_gage(h.cx(2) + 4.0, h.cy(1), 2.0);
  h.add_gage(h.cx(2) - 4.0, h.cy(1), 9.0);
  h.inverse_distance();
  EXPECT_EQ(h.ri[2], 2.0);
}

TEST(GageRainfall, InverseDistanceSquaredWeightsTheGages) {
  grid g(1, 1);
  g.add_gage(g.cx(1) + 10.0, g.cy(1), 6.0);
  g.add_gage(g.cx(1), g.cy(1) - 20.0, 3.0);
  g.inverse_distance();
  EXPECT_DOUBLE_EQ(g.ri[1], (6.0 / 100 + 3.0 / 400) / (1.0 / 100 + 1.0 / 400));

  // A weighted mean: equal rates reproduce the rate, others stay between the extremes.
  grid e(5, 6);
  e.add_gage(480, 1020, 5.0);
  e.add_gage(580, 930, 5.0);
  e.add_gage(700, 1100, 5.0);
  e.inverse_distance();
  for (int64_t c = 1; c <= e.count(); ++c) EXPECT_NEAR(e.ri[c], 5.0, 1e-12);
  e.rate_rows[1][1] = 1.0;
  e.rate_rows[2][1] = 12.0;
  e.inverse_distance();
  for (int64_t c = 1; c <= e.count(); ++c) {
    EXPECT_GE(e.ri[c], 1.0);
    EXPECT_LE(e.ri[c], 12.0);
  }
}

TEST(GageRainfall, NoGageWithinReachStoresCode4000Once) {
  grid g(3, 4);
  g.add_gage(5000000, 5000000, 1.0);
  g.add_gage(5000000, 5000000, 2.0);
  err_struct err;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(g.neighbours(err));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to identify closest raingauge in find_neighbor\n"
            "check rain gage data file, particularly gage coordinates\n");
  EXPECT_EQ(err.code, 4000);
}

TEST(GageRainfall, AGageFartherThanNineHundredThousandUnitsIsNoNearestGage) {
  // One cell; its nearest gage at the given distance due east, a second one farther still.
  struct row {
    double distance;
    bool found;
    int64_t nearest;  // 0: left unassigned
  } rows[] = {{899999.0, true, 1}, {900000.0, true, 1}, {900001.0, false, 1},
              {999999.0, false, 1}, {1000000.0, false, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    grid g(1, 1);
    g.add_gage(g.cx(1) + r.distance, g.cy(1), 1.0);
    g.add_gage(g.cx(1) + r.distance + 5.0, g.cy(1), 2.0);
    err_struct err;
    testing::internal::CaptureStdout();
    EXPECT_EQ(g.neighbours(err), r.found);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.code, r.found ? 0 : 4000);
    EXPECT_EQ(g.nearest[1], r.nearest);
  }
}

TEST(GageRainfall, ResultsOnEightThreadsEqualThoseOnOne) {
  // More cells than one thread takes alone, in rows and columns of different lengths.
  const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(kParallelWork))) + 1;
  grid g(side + 3, side);
  ASSERT_TRUE(team_pays(g.rows * g.cols));
  for (int k = 0; k < 7; ++k) g.add_gage(500 + 41.3 * k, 1000 - 47.9 * k, 0.7 + k * 1.9);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  err_struct err;
  g.inverse_distance();
  const std::vector<double> serial_idw = g.ri;
  ASSERT_TRUE(g.neighbours(err));
  const std::vector<int64_t> serial_nearest = g.nearest;
  g.thiessen();
  const std::vector<double> serial_thiessen = g.ri;

  omp_set_num_threads(8);
  g.ri.assign(g.ri.size(), -1.0);
  g.nearest.assign(g.nearest.size(), 0);
  g.inverse_distance();
  EXPECT_EQ(g.ri, serial_idw);
  ASSERT_TRUE(g.neighbours(err));
  EXPECT_EQ(g.nearest, serial_nearest);
  g.thiessen();
  EXPECT_EQ(g.ri, serial_thiessen);
  omp_set_num_threads(threads);
}

}  // namespace
