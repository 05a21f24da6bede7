#include "groundwater_solver.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "allocators.h"
#include "aquifer_grid.h"
#include "err_struct.h"
#include "soil_layers.h"
#include "well_container.h"

namespace {

// A rectangular all-active aquifer of 100 m cells, closed at its edges.
struct aquifer : aquifer_grid {
  aquifer(int64_t rows_, int64_t cols_, double head0 = 20.0, double s = 0.3, double k = 1e-4)
      : aquifer_grid(rows_, cols_) {
    for (int64_t i = 1; i <= n; ++i) {
      head[i] = head0;
      surface[i] = 100.0;
      dx[i] = dy[i] = 100.0;
      kx[i] = ky[i] = k;
      stor[i] = s;
    }
  }

  double step(double dt = 3600.0, int64_t order = 1, int64_t direction = 1) {
    settings.order = order;
    settings.direction = direction;
    gw_cells g = view();
    return groundwater(dt, g, settings, work, nullptr, nullptr, nullptr, err);
  }

  double storage_change(const std::vector<double>& before) const {
    double sum = 0.0;
    for (int64_t i = 1; i <= n; ++i) sum += stor[i] * (head[i] - before[i]) * dx[i] * dy[i];
    return sum;
  }

  gw_settings settings;
  gw_work work;
  err_struct err;
};

TEST(GroundwaterStep, UniformRechargeOfAClosedBasinRaisesEveryHeadByRechargeOverStorage) {
  aquifer a(3, 3);
  for (int64_t i = 1; i <= a.n; ++i) a.recharge[i] = 3.0;
  const double volume = a.step();
  EXPECT_NEAR(volume, 2700.0, 1e-9);
  for (int64_t i = 1; i <= a.n; ++i) EXPECT_NEAR(a.head[i] - 20.0, 0.1, 1e-9) << "cell " << i;
  EXPECT_EQ(a.err.code, 0);
}

// Recharge on the left half of a strip and a well on the right: what the aquifer stores is what
// the sources put in, in row lines and on a square grid.
TEST(GroundwaterStep, ClosedAquiferStoresExactlyTheNetSourceVolume) {
  struct balance_case {
    int64_t rows, cols;
    double tolerance, relative;
  };
  for (const balance_case& k : {balance_case{1, 20, 1e-5, 1e-9}, balance_case{5, 5, 1e-11, 1e-8}}) {
    aquifer a(k.rows, k.cols);
    a.settings.tolerance = k.tolerance;
    for (int64_t r = 1; r <= k.rows; ++r) {
      for (int64_t c = 1; c <= k.cols / 2; ++c) a.recharge[a.cell(r, c)] = 2.0;
    }
    a.static_well[a.cell(k.rows, k.cols)] = 0.02 / 1e4;  // 0.02 m3/s
    const std::vector<double> before = a.head;
    const double volume = a.step();
    const double expected = 2.0 / 100.0 * 1e4 * k.rows * (k.cols / 2) - 0.02 * 3600.0;
    EXPECT_NEAR(volume, expected, 1e-9 * std::fabs(expected));
    EXPECT_NEAR(a.storage_change(before), volume, k.relative * std::fabs(volume))
        << k.rows << " x " << k.cols;
  }
}

TEST(GroundwaterStep, SpecifiedAndHeldHeadsStayBitwiseAndOnlyFlowIntoSolvedCellsIsCounted) {
  // Square cells, then cells twice as long along the rows as across them, with Kx apart from Ky.
  const struct {
    double dx, dy, kx, ky;
  } shapes[] = {{100.0, 100.0, 1e-4, 1e-4}, {200.0, 50.0, 1e-4, 3e-4}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.dx);
    aquifer a(3, 3);
    for (int64_t i = 1; i <= a.n; ++i) {
      a.dx[i] = shape.dx;
      a.dy[i] = shape.dy;
      a.kx[i] = shape.kx;
      a.ky[i] = shape.ky;
    }
    a.code[a.cell(2, 1)] = 2;
    a.head[a.cell(2, 1)] = 20.123456789;
    a.code[a.cell(2, 3)] = 5;
    a.head[a.cell(2, 3)] = 19.987654321;
    a.code[a.cell(1, 1)] = 0;  // a neighbour of the code-2 cell that does not receive
    for (int64_t i = 1; i <= a.n; ++i) a.recharge[i] = 1.0;
    a.step();
    EXPECT_EQ(a.head[a.cell(2, 1)], 20.123456789);
    EXPECT_EQ(a.head[a.cell(2, 3)], 19.987654321);
    const int64_t b = a.cell(2, 1);
    const double d = a.head[b] - a.bottom[b];
    // Across the row below: the face is dx wide and dy long; across the next column, dy and dx.
    const long below = a.cell(3, 1), east = a.cell(2, 2);
    const double expected =
        d * (a.head[b] - a.head[below]) * shape.dx / shape.dy * shape.ky * 3600.0 +
        d * (a.head[b] - a.head[east]) * shape.dy / shape.dx * shape.kx * 3600.0;
    EXPECT_NE(a.head[below], a.head[east]);
    EXPECT_NEAR(a.bound[b], expected, 1e-12 * std::fabs(expected));
  }
}

// A specified head in the first or the last corner of a 2 x 2 aquifer, 1 m above the other
// cells: both of its neighbours receive, it counts d (h - h_n) / 100 x 100 x K x 3600 s for each,
// and the solved cells count nothing.
TEST(GroundwaterStep, SpecifiedHeadInAFirstOrLastCornerCountsItsFlow) {
  for (const int64_t corner : {1, 2}) {
    SCOPED_TRACE(corner);
    aquifer a(2, 2);
    const long b = a.cell(corner, corner);
    a.code[b] = 2;
    a.head[b] = 21.0;
    a.step();
    EXPECT_EQ(a.head[b], 21.0);
    EXPECT_NEAR(a.head[a.cell(1, 2)], a.head[a.cell(2, 1)], 1e-12);
    const double per_face = 21.0 * (21.0 - a.head[a.cell(1, 2)]) * 1e-4 * 3600.0;
    EXPECT_GT(per_face, 0.0);
    EXPECT_NEAR(a.bound[b], 2.0 * per_face, 1e-9 * per_face);
    for (int64_t i = 1; i <= a.n; ++i) {
      if (i == b) continue;
      EXPECT_EQ(a.bound[i], 0.0) << "cell " << i;
    }
  }
}

// Each accumulated exchange of a lone 100 m cell enters the sink at its own scale over one hour:
// volumes (m3) / 3600 s / 1e4 m2, the exfiltration depth (m) / 3600 s, the recharge and release
// depths (cm) / 100 / 3600 s as gains. The step consumes what it takes except the recharge, which
// its caller clears; an exchange whose switch is off is neither taken nor cleared. The closed
// cell's head moves by -sink x 3600 s / S.
TEST(GroundwaterStep, EachSourceTermEntersTheSinkAtItsOwnScale) {
  enum term { stream, lake, drain, exfil, recharge, release };
  struct source_case {
    const char* what;
    term which;
    double amount;
    bool on;
    double sink;
    double left;
  } const cases[] = {
      {"stream loss", stream, 36.0, true, 1e-6, 0.0},
      {"stream loss, no routing", stream, 36.0, false, 0.0, 36.0},
      {"stream gain", stream, -72.0, true, -2e-6, 0.0},
      {"lake loss", lake, 36.0, true, 1e-6, 0.0},
      {"lake loss, no lake seepage", lake, 36.0, false, 0.0, 36.0},
      {"drain loss", drain, 36.0, true, 1e-6, 0.0},
      {"drain loss, no drains", drain, 36.0, false, 0.0, 36.0},
      {"exfiltration", exfil, 0.0036, true, 1e-6, 0.0},
      {"recharge", recharge, 0.36, true, -1e-6, 0.36},
      {"unsaturated release", release, 0.72, true, -2e-6, 0.0},
  };
  for (const source_case& k : cases) {
    SCOPED_TRACE(k.what);
    aquifer a(1, 1);
    std::vector<double> values[6];
    for (std::vector<double>& v : values) v.assign(2, 0.0);
    values[k.which][1] = k.amount;
    a.settings.streams = k.which == stream && k.on;
    a.settings.lakes = k.which == lake && k.on;
    a.settings.drains = k.which == drain && k.on;
    gw_cells g = a.view();
    g.stream_m3 = values[stream].data();
    g.lake_m3 = values[lake].data();
    g.drain_m3 = values[drain].data();
    g.exfil_m = values[exfil].data();
    g.recharge_cm = values[recharge].data();
    g.release_cm = values[release].data();
    const double volume =
        groundwater(3600.0, g, a.settings, a.work, nullptr, nullptr, nullptr, a.err);
    EXPECT_NEAR(a.sink[1], k.sink, 1e-18);
    EXPECT_NEAR(volume, -k.sink * 3600.0 * 1e4, 1e-9);
    EXPECT_NEAR(a.head[1] - 20.0, -k.sink * 3600.0 / 0.3, 1e-9);
    EXPECT_EQ(values[k.which][1], k.left);
    EXPECT_EQ(a.work.release_depth_sum, k.which == release ? 0.72 : 0.0);
  }
}

// A strip fed from a specified head on its left: frozen ground under the middle cell leaves it
// almost no transmissive thickness, so far less water reaches the right cell.
TEST(GroundwaterStep, FrozenPermafrostCellBlocksTheFlowThroughIt) {
  const auto right_rise = [](bool frozen) {
    aquifer a(1, 3);
    a.code[1] = 2;
    a.head[1] = 25.0;
    permalayered soil;
    d2_alloc(1, 3, &soil.Depth, "Depth");
    l_alloc(&soil.Dn_nums, 1, "Dn_nums");
    soil.soil_count = 1;
    soil.Dn_nums[1] = 3;
    double** T = nullptr;
    d2_alloc(3, 3, &T, "perma_tem");
    for (long k = 1; k <= 3; ++k) {
      soil.Depth[1][k] = static_cast<double>(k - 1);
      T[2][k] = -2.0;
    }
    std::vector<double> thawed(4, 0.0);
    const std::vector<long> mask = {0, 0, frozen ? 1 : 0, 0};
    const std::vector<long> klass(4, 1);
    gw_cells g = a.view();
    g.thawed = thawed.data();
    g.perma_tem = T;
    g.permaf_mask = mask.data();
    g.permafrost_class = klass.data();
    g.permafrost_soil = &soil;
    groundwater(86400.0, g, a.settings, a.work, nullptr, nullptr, nullptr, a.err);
    d2_free(&T);
    EXPECT_EQ(a.err.code, 0);
    return a.head[3] - 20.0;
  };
  const double open = right_rise(false);
  EXPECT_GT(open, 0.01);
  EXPECT_LT(right_rise(true), 1e-3 * open);
}

TEST(GroundwaterStep, CentralMoundStaysSymmetricInBothSweepOrdersAndDirections) {
  for (const int64_t order : {1, 2}) {
    for (const int64_t direction : {1, 2}) {
      aquifer a(5, 5);
      a.settings.tolerance = 1e-12;
      a.head[a.cell(3, 3)] = 25.0;
      a.step(3600.0, order, direction);
      for (int64_t r = 1; r <= 5; ++r) {
        for (int64_t c = 1; c <= 5; ++c) {
          const double h = a.head[a.cell(r, c)];
          EXPECT_NEAR(h, a.head[a.cell(6 - r, c)], 1e-9);
          EXPECT_NEAR(h, a.head[a.cell(r, 6 - c)], 1e-9);
          EXPECT_NEAR(h, a.head[a.cell(c, r)], 1e-9);
        }
      }
      EXPECT_LT(a.head[a.cell(3, 3)], 25.0);
      EXPECT_GT(a.head[a.cell(3, 2)], 20.0);
    }
  }
}

TEST(GroundwaterStep, ThinAquiferStopsItsWellAndLeakage) {
  aquifer a(1, 2);
  a.settings.leakage_cm_h = 1.0;
  a.head[1] = a.head[2] = 0.005;
  a.static_well[1] = 1e-5;
  const double volume = a.step();
  EXPECT_EQ(a.well[1], 0.0);
  EXPECT_EQ(a.leak[1], 0.0);
  EXPECT_EQ(volume, 0.0);
}

// Deep leakage through the aquifer bottom of a closed 1 x 2 strip over one hour: the card's rate
// in cm/h, /100/3600, as m/s, unless the saturated thickness d is under 0.01 m (none) or under
// rate x dt (all of d). 0.36 cm/h is 1e-6 m/s, 36 cm/h 1e-4 m/s (0.36 m in the hour).
TEST(GroundwaterStep, DeepLeakageDrawsTheCardRateFromAThickAquiferAndAtMostTheThickness) {
  struct leak_case {
    const char* what;
    double rate_cm_h, head;
    double leak, sink, end_head, end_sink;
  } const cases[] = {
      // 1e-6 m/s x 3600 s / S 0.3 = 0.012 m lower.
      {"thick", 0.36, 20.0, 1e-6, 1e-6, 20.0 - 0.012, 1e-6},
      // d = 0.01 is not thin: the full rate (the 0.0036 m loss leaves 0.0064 m); the head falls
      // 0.012 m and is floored 0.001 m above the bottom.
      {"at the thin limit", 0.36, 0.01, 1e-6, 1e-6, 0.001, 0.0},
      // d = 0.2 m < 0.36 m: leakage d / dt; the sink stops 0.001 m above the bottom, and the
      // head, falling 0.199 / 0.3 m, is floored there.
      {"thinner than the hour's loss", 36.0, 0.2, 0.2 / 3600.0, 0.199 / 3600.0, 0.001, 0.0},
      {"thin", 36.0, 0.005, 0.0, 0.0, 0.005, 0.0},
      // Below the floor without any loss: nothing is drawn or given, and the head is lifted.
      {"below the floor", 36.0, 0.0005, 0.0, 0.0, 0.001, 0.0},
  };
  for (const leak_case& k : cases) {
    SCOPED_TRACE(k.what);
    aquifer a(1, 2, k.head);
    a.settings.leakage_cm_h = k.rate_cm_h;
    const double volume = a.step();
    for (int64_t i = 1; i <= 2; ++i) {
      EXPECT_NEAR(a.leak[i], k.leak, 1e-18);
      EXPECT_NEAR(a.head[i], k.end_head, 1e-9);
      EXPECT_NEAR(a.sink[i], k.end_sink, 1e-18);  // a floored cell's loss is cleared
    }
    // Two cells of 1e4 m2 lose sink x 3600 s each.
    EXPECT_NEAR(volume, -2.0 * k.sink * 3600.0 * 1e4, 1e-9);
  }
}

TEST(GroundwaterStep, LossThatWouldDrainBelowTheFloorIsLimited) {
  aquifer a(1, 1, 0.5);
  a.static_well[1] = 1.0;  // far more than the cell holds
  const double volume = a.step();
  const double limited = (0.5 - 0.001) / 3600.0;
  EXPECT_DOUBLE_EQ(volume, -limited * 3600.0 * 1e4);
  EXPECT_NEAR(a.head[1], 0.001, 1e-9);
}

TEST(GroundwaterStep, ConstantWellOfTheContainerDrawsThroughTheWellFlux) {
  aquifer a(3, 3);
  well_container wells;
  wells.wlAddWellFromTable(1, 0, 0.01, 0);
  std::vector<long> ids(9, 0);
  ids[4] = 1;  // the middle cell
  std::vector<long*> id_rows = {&ids[0], &ids[3], &ids[6]};
  wells.wlConvertWellsFromTableToMap(id_rows.data(), a.index.data(), 3, 3);
  a.settings.wells = true;
  a.settings.grid_size = 100.0;
  gw_cells g = a.view();
  const double volume = groundwater(3600.0, g, a.settings, a.work, nullptr, &wells, nullptr, a.err);
  EXPECT_DOUBLE_EQ(a.well[5], 1e-6);
  EXPECT_NEAR(volume, -36.0, 1e-9);
  EXPECT_LT(a.head[5], a.head[1]);
}

// The line sweeps run pipelined on a team; in both sweep orders and directions, and around
// cells that the map leaves out, every head and the returned volume match one thread's to the
// last bit.
TEST(GroundwaterStep, HeadsDoNotDependOnTheThreadCount) {
  const auto run = [](int threads, int64_t order, int64_t direction) {
    omp_set_num_threads(threads);
    aquifer a(160, 130);  // enough cells for the loops to split
    for (int64_t i = 1; i <= a.n; ++i) {
      a.head[i] = 20.0 + 0.01 * static_cast<double>(i % 7);
      a.recharge[i] = 0.5 * static_cast<double>(i % 3);
    }
    a.static_well[777] = 1e-6;
    a.code[5] = 2;
    a.settings.leakage_cm_h = 0.01;
    for (int64_t r = 40; r < 50; ++r) {
      for (int64_t c = 60; c < 75; ++c) a.index[r][c] = 0;  // a hole in the map
    }
    const double v = a.step(3600.0, order, direction);
    a.head[0] = v;
    EXPECT_EQ(a.err.code, 0);
    const int64_t hole = (45 - 1) * 130 + 65;  // cell (45, 65), never solved
    EXPECT_EQ(a.head[hole], 20.0 + 0.01 * static_cast<double>(hole % 7));
    return a.head;
  };
  for (const int64_t order : {1, 2}) {
    for (const int64_t direction : {1, 2}) {
      const std::vector<double> one = run(1, order, direction);
      const std::vector<double> many = run(4, order, direction);
      EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0)
          << "order " << order << " direction " << direction;
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// A column whose water table crosses one node for every `per_node` seconds of a sub-step; it
// notes the sub-steps it was asked about and the updates it was given.
class crossing_column : public gw_unsat_column {
 public:
  explicit crossing_column(double per_node) : per_node_(per_node) {}
  void scan(int64_t, double, double& h, double& stor, int64_t& crossings) override {
    scanned.push_back(h);
    stor = 0.3;
    crossings = static_cast<int64_t>(h / per_node_);
  }
  double storage(int64_t cell, double, double) override {
    stored.push_back(cell);
    return 0.3;
  }
  void update(int64_t) override { ++updates; }
  double domain_change_depth() const override { return 0.0; }

  std::vector<double> scanned;
  std::vector<int64_t> stored;
  int updates = 0;

 private:
  double per_node_;
};

// The hour is halved while the water table would cross more than 2 nodes, and the sub-step so
// found carries over: at 450 s a node, 900 s cross exactly 2; at 600 s, 1800 s cross 3 and
// 900 s 1; at 900 s, 1800 s cross 2.
TEST(GroundwaterStep, CoupledSubStepIsHalvedUntilAtMostTwoNodesAreCrossed) {
  struct halving_case {
    double per_node;
    std::vector<double> scanned;
    int substeps;
  } const cases[] = {
      {450.0, {3600.0, 1800.0, 900.0, 900.0, 900.0, 900.0}, 4},
      {600.0, {3600.0, 1800.0, 900.0, 900.0, 900.0, 900.0}, 4},
      {900.0, {3600.0, 1800.0, 1800.0}, 2},
  };
  for (const halving_case& k : cases) {
    aquifer a(1, 1);
    crossing_column column(k.per_node);
    gw_cells g = a.view();
    groundwater(3600.0, g, a.settings, a.work, &column, nullptr, nullptr, a.err);
    EXPECT_EQ(column.scanned, k.scanned) << k.per_node;
    EXPECT_EQ(column.updates, k.substeps) << k.per_node;
    EXPECT_EQ(a.err.code, 0);
  }
}

// A table that crosses more than 2 nodes in any sub-step: the hour is halved down to
// 3600 / 4096 s (the first length not above 1 s) and no further, so the step ends after 4096
// sub-steps of that length.
TEST(GroundwaterStep, CoupledSubStepIsNeverHalvedBelowTheFirstLengthUnderOneSecond) {
  aquifer a(1, 1);
  crossing_column column(1e-3);
  gw_cells g = a.view();
  groundwater(3600.0, g, a.settings, a.work, &column, nullptr, nullptr, a.err);
  ASSERT_EQ(column.scanned.size(), 12u + 4095u);
  for (size_t k = 0; k < 12; ++k) EXPECT_EQ(column.scanned[k], 3600.0 / std::pow(2.0, k)) << k;
  for (size_t k = 12; k < column.scanned.size(); ++k) {
    ASSERT_EQ(column.scanned[k], 3600.0 / 4096.0) << k;
  }
  EXPECT_EQ(column.updates, 4096);
  EXPECT_EQ(a.err.code, 0);
}

// In the coupled mode each Picard iterate that still moves asks the column for the storage of
// every solved cell, and of no specified or held head.
TEST(GroundwaterStep, CoupledStorageIsAskedForEverySolvedCell) {
  aquifer a(1, 3);
  a.code[3] = 5;
  a.recharge[1] = 3.0;
  crossing_column column(1e9);
  gw_cells g = a.view();
  groundwater(3600.0, g, a.settings, a.work, &column, nullptr, nullptr, a.err);
  ASSERT_GE(column.stored.size(), 2u);
  EXPECT_EQ(column.stored[0], 1);
  EXPECT_EQ(column.stored[1], 2);
  for (const int64_t cell : column.stored) EXPECT_NE(cell, 3);
}

// A thin cell beside a held head of 10 m fills over a day through a transmissivity that grows
// with its own head: the Picard iteration settles near the fixed point of
// S / dt (H - 0.05) = c(H) (10 - H), c(H) = 2 T1 T2 / ((T1 + T2) dx) / dx, T1 = K H, T2 = K 10,
// found here by bisection (the iteration stops within its 0.001 m tolerance of it). An empty
// interval moves nothing.
TEST(GroundwaterStep, PicardIterationSettlesTheTransmissivityOfTheNewHead) {
  aquifer a(1, 2, 0.05, 0.3, 1e-3);
  a.code[2] = 5;
  a.head[2] = 10.0;
  EXPECT_EQ(a.step(0.0), 0.0);
  EXPECT_EQ(a.head[1], 0.05);
  const double volume = a.step(86400.0);
  const auto c = [](double h) {
    const double t1 = 1e-3 * h, t2 = 1e-3 * 10.0;
    return 2.0 * t1 * t2 / ((t1 + t2) * 100.0) / 100.0;
  };
  double lo = 0.05, hi = 10.0;
  for (int k = 0; k < 200; ++k) {
    const double m = (lo + hi) / 2.0;
    (0.3 / 86400.0 * (m - 0.05) > c(m) * (10.0 - m) ? hi : lo) = m;
  }
  EXPECT_NEAR(a.head[1], lo, 0.002);
  EXPECT_EQ(a.head[2], 10.0);
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(a.err.code, 0);
}

TEST(GroundwaterStep, WorkStorageFollowsALargerSecondRun) {
  gw_work work;
  {
    aquifer a(2, 2);
    a.recharge[1] = 1.0;
    gw_cells g = a.view();
    groundwater(3600.0, g, a.settings, work, nullptr, nullptr, nullptr, a.err);
  }
  aquifer b(6, 7);
  for (int64_t i = 1; i <= b.n; ++i) b.recharge[i] = 3.0;
  gw_cells g = b.view();
  const double volume = groundwater(3600.0, g, b.settings, work, nullptr, nullptr, nullptr, b.err);
  EXPECT_NEAR(volume, 0.03 * 1e4 * 42, 1e-8);
  EXPECT_NEAR(b.head[42] - 20.0, 0.1, 1e-9);
}

TEST(GroundwaterStep, NaNHeadStopsTheStepWithCode4000) {
  aquifer a(2, 2);
  a.head[3] = std::nan("");
  testing::internal::CaptureStdout();
  const double volume = a.step();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(a.err.code, 4000);
  EXPECT_NE(out.find("elevgw NaN in main()- point 7, grid cell 3\n"), std::string::npos);
}

// A head far from the solution with a tolerance that no sweep meets: the solver gives up.
TEST(GroundwaterStep, LineSolverThatCannotMeetItsToleranceStopsWithCode4000) {
  aquifer a(2, 2);
  a.settings.tolerance = 0.0;  // no change is below 0
  a.recharge[1] = 1.0;
  testing::internal::CaptureStdout();
  const double volume = a.step();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(a.err.code, 4000);
  EXPECT_NE(out.find("Error: the groundwater line solver did not converge in 100000 sweeps.\n"),
            std::string::npos);
}

// A thin cell drained over a long step into a deep specified head: the transmissivity follows the
// thickness, so each Picard iterate overshoots the last (thin, so it hardly drains; thick, so it
// drains far). The stronger the coupling, the slower the swing dies down; past 49 iterations each
// further one warns, and after 1000 the step gives up.
TEST(GroundwaterStep, SlowPicardIterationWarnsAndStopsAfter1000Tries) {
  const auto run = [](double k, double* volume, long* code) {
    aquifer a(1, 2, 10.0, 0.01, k);
    a.dx[1] = a.dx[2] = a.dy[1] = a.dy[2] = 1.0;
    a.code[1] = 2;
    a.head[1] = 0.0;
    a.bottom[1] = -1000.0;
    testing::internal::CaptureStdout();
    *volume = a.step(86400.0);
    *code = a.err.code;
    return testing::internal::GetCapturedStdout();
  };
  const auto count = [](const std::string& out, const std::string& line) {
    long found = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++found;
    return found;
  };
  double volume = -1.0;
  long code = -1;
  std::string out = run(1e-5, &volume, &code);
  const long warnings = count(out, "GW IS NOT CONVERGING \n");
  // The fixed-point map H <- H0 (S/h) / (S/h + C(H)) of this cell, iterated apart from the code,
  // meets the 0.001 m criterion at iteration 283.
  EXPECT_EQ(warnings, 283 - 49);
  EXPECT_EQ(code, 0);
  out = run(1e-2, &volume, &code);
  // Iterations 50 to 1001 warn; the 1001st also gives up.
  EXPECT_EQ(count(out, "GW IS NOT CONVERGING \n"), 952);
  EXPECT_EQ(count(out, "Error: Non-convergence in the groundwater after 1000 tries.\n"), 1);
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(code, 4000);
}

TEST(GroundwaterLineSolver, LineWithoutActiveCellsIsSkipped) {
  aquifer a(3, 3);
  for (int64_t c = 1; c <= 3; ++c) a.index[2][c] = 0;  // the middle row leaves the grid
  for (int64_t i = 1; i <= a.n; ++i) a.recharge[i] = 3.0;
  a.step();
  EXPECT_NEAR(a.head[a.cell(1, 1)] - 20.0, 0.1, 1e-9);
  EXPECT_NEAR(a.head[a.cell(3, 3)] - 20.0, 0.1, 1e-9);
  EXPECT_EQ(a.head[4], 20.0);  // a cell not in the map is never solved
}

}  // namespace
