#include <gtest/gtest.h>

#include <vector>

#include "err_struct.h"
#include "river_exchange.h"

namespace {

// Three cells of 10 m at ground 100; cells 1 and 2 lie under lake 1 at level 101 with a 50 cm
// bed over soil of 1e-5 m/s; the aquifer bottom is at 90.
struct lake_cells {
  std::vector<double> surface{0, 100, 100, 100}, head{0, 0, 0, 0}, bottom{0, 90, 90, 90},
      k{0, 1e-5, 1e-5, 1e-5}, level{0, 101}, bed{0, 50}, seepage{0, 9, 9, 9};
  std::vector<long> lake_mask{0, 1, 1, 0}, gwbound{0, 7, 0, 0}, calc_loss{0, 1};
  river_exchange_args a;
  err_struct err;

  lake_cells() {
    a.cells = 3;
    a.grid_size = 10.0;
    a.lake_mask = lake_mask.data();
    a.lake_elev = level.data();
    a.lake_bed_thickness = bed.data();
    a.calc_loss = calc_loss.data();
    a.lake_bed_k = k.data();
    a.gst_qlake = seepage.data();
    a.surface = surface.data();
    a.head = head.data();
    a.bottom = bottom.data();
    a.gwbound = gwbound.data();
    a.m_lake = true;
    a.lakes_exist = true;
  }
};

TEST(LakeSeepage, FollowsTheThreeLakeRules) {
  const double k_over_t = 1e-5 / 0.5;
  lake_cells l;
  // No known water table: the lake loses by its depth.
  EXPECT_EQ(gw_chan_exchange(l.a, l.err), 0);
  EXPECT_DOUBLE_EQ(l.seepage[1], (101.0 - 100.0) * -k_over_t * 10.0);
  EXPECT_DOUBLE_EQ(l.seepage[2], l.seepage[1]);
  EXPECT_EQ(l.seepage[3], 0.0);

  // A water table above the ground and more than 0.01 m above the bottom: driven by the head.
  l.a.water_table_known = true;
  l.head = {0, 101.5, 101.5, 101.5};
  gw_chan_exchange(l.a, l.err);
  EXPECT_DOUBLE_EQ(l.seepage[1], (101.5 - 101.0) * k_over_t * 10.0);
  EXPECT_GT(l.seepage[1], 0.0);

  // A simulated aquifer exchanges only under cells of boundary code 7.
  l.a.gw_simulation = true;
  gw_chan_exchange(l.a, l.err);
  EXPECT_GT(l.seepage[1], 0.0);
  EXPECT_EQ(l.seepage[2], 0.0);

  // A lake without losses keeps its water.
  l.calc_loss[1] = 0;
  gw_chan_exchange(l.a, l.err);
  EXPECT_EQ(l.seepage[1], 0.0);
}

// Under a table that is not above the ground the lake loses by its depth while its bottom lies
// below the lake; a lake whose level is not above the ground exchanges nothing, with or without
// a water table, whatever a previous call left.
TEST(LakeSeepage, LakeNotAboveTheGroundOrOverALowTableOnlyLosesByItsDepth) {
  const double k_over_t = 1e-5 / 0.5;
  struct lake_case {
    const char* what;
    bool known;
    double level, head, seepage;
  } const cases[] = {
      {"level below the ground", false, 99.5, 0.0, 0.0},
      {"level at the ground", false, 100.0, 0.0, 0.0},
      {"table below the ground", true, 101.0, 95.0, (101.0 - 100.0) * -k_over_t * 10.0},
      {"table above the ground, thin aquifer", true, 101.0, 100.5,
       (101.0 - 100.0) * -k_over_t * 10.0},
      {"level at the ground over a low table", true, 100.0, 95.0, 0.0},
  };
  for (const lake_case& k : cases) {
    SCOPED_TRACE(k.what);
    lake_cells l;
    l.a.water_table_known = k.known;
    l.level[1] = k.level;
    l.head = {0, k.head, k.head, k.head};
    if (k.head > 100.0) l.bottom = {0, 100.495, 100.495, 100.495};
    EXPECT_EQ(gw_chan_exchange(l.a, l.err), 0);
    EXPECT_DOUBLE_EQ(l.seepage[1], k.seepage);
    EXPECT_DOUBLE_EQ(l.seepage[2], k.seepage);
    EXPECT_EQ(l.seepage[3], 0.0);
  }
}

}  // namespace
