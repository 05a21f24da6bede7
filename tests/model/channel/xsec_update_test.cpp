// The bed update of one erodible breakpoint node on a hand-filled section: the volume between
// the old and the new section is the sediment volume change, the bed follows the thalweg, and
// the limits hold.

#include "xsec_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "allocators.h"
#include "breakpoint_tables.h"
#include "err_struct.h"
#include "link_type.h"

namespace {

constexpr long kPairs = 5;
constexpr long kSectionLevels = 30;
constexpr double kDx = 10.0;
const std::array<double, kPairs + 1> kX = {0, 0.0, 3.0, 5.0, 7.0, 10.0};
const std::array<double, kPairs + 1> kY = {0, 103.0, 100.5, 100.0, 100.5, 103.0};

// Link 1 of one node, its section from kX / kY with a table of 30 levels of 0.1 m; the event
// reached 1 m above the bed at 100.
class XsecUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3_alloc(1, 1, kPairs + 1, &tb.xbp_lnn, "xbp_lnn");
    d3_alloc(1, 1, kPairs + 1, &tb.ybp_lnn, "ybp_lnn");
    for (double*** t : {&tb.xarea, &tb.xtw, &tb.xk, &tb.xp})
      d2_alloc(kSectionLevels + 1, 2, t, "table");
    l2_alloc(2, 2, &tb.table_num, "table_num");
    l_alloc(&tb.numpairs, 2, "numpairs");
    l_alloc(&tb.numhts, 2, "numhts");
    d_alloc(&tb.ht_spc, 2, "ht_spc");
    l_alloc(&tb.bplink, 2, "bplink");
    for (double*** t : {&bel, &new_bel, &max_eros, &max_yp, &sand0}) d2_alloc(2, 2, t, "node");
    d3_alloc(2, 2, 1, &sand, "ch_sand_vol");
    tb.bplink[1] = 1;
    tb.table_num[1][1] = 1;
    tb.numpairs[1] = kPairs;
    tb.numhts[1] = kSectionLevels;
    for (long p = 1; p <= kPairs; ++p) {
      tb.xbp_lnn[1][1][p] = kX[p];
      tb.ybp_lnn[1][1][p] = kY[p];
    }
    xsec_calculation(1, 1, 1.0 / strick[1], tb);
    bel[1][1] = new_bel[1][1] = 100.0;
    max_eros[1][1] = 0.6;
    max_yp[1][1] = 101.0;
  }
  void TearDown() override {
    d3_free(&tb.xbp_lnn);
    d3_free(&tb.ybp_lnn);
    for (double*** t : {&tb.xarea, &tb.xtw, &tb.xk, &tb.xp}) d2_free(t);
    l2_free(&tb.table_num);
    for (long** a : {&tb.numpairs, &tb.numhts, &tb.bplink}) l_free(a);
    d_free(&tb.ht_spc);
    for (double*** t : {&bel, &new_bel, &max_eros, &max_yp, &sand0}) d2_free(t);
    d3_free(&sand);
  }
  // A sand loss of `dv` m3 of bed (porosity 0.5), then the update.
  void update(double dv, long switch_on = 1) {
    sand0[1][1] = 1.0 + dv / 2.0;
    sand[1][1][0] = 1.0;
    chan_network net;
    net.nlinks = 1;
    net.maxnodes = 1;
    net.nx = nx;
    net.ltype = ltype;
    net.chan_dx = dx;
    net.strick = strick;
    net.bel = bel;
    xsec_sand_state books;
    books.max_yp = max_yp;
    books.ch_sand_vol0 = sand0;
    books.ch_sand_vol = sand;
    books.new_bel = new_bel;
    books.max_eros = max_eros;
    xsec_update_options opt;
    opt.porosity = 0.5;
    opt.maxpairs = kPairs;
    opt.update = switch_on;
    opt.link_dim = 1;
    xsec_update(net, books, tb, opt, state);
  }
  // Replaces the node's section and rebuilds its table.
  void use_section(const std::array<double, kPairs + 1>& x,
                   const std::array<double, kPairs + 1>& y) {
    x0 = x;
    y0 = y;
    for (long p = 1; p <= kPairs; ++p) {
      tb.xbp_lnn[1][1][p] = x[p];
      tb.ybp_lnn[1][1][p] = y[p];
    }
    xsec_calculation(1, 1, 1.0 / strick[1], tb);
  }
  double y(long p) const { return tb.ybp_lnn[1][1][p]; }
  // Volume between the stored and the given section over the reach.
  double moved() const {
    double v = 0.0;
    for (long p = 2; p <= kPairs; ++p) {
      v += ((y0[p - 1] - y(p - 1)) + (y0[p] - y(p))) * (x0[p] - x0[p - 1]) / 2.0 * kDx;
    }
    return v;
  }

  breakpoint_table_set tb;
  double **bel = nullptr, **new_bel = nullptr, **max_eros = nullptr, **max_yp = nullptr,
         **sand0 = nullptr, ***sand = nullptr;
  long nx[2] = {0, 1};
  long ltype[2] = {0, kLinkErodible | kLinkBreakpoint};
  double dx[2] = {0, kDx};
  double strick[2] = {0, 30.0};
  xsec_update_state state;
  std::array<double, kPairs + 1> x0 = kX, y0 = kY;
};

TEST_F(XsecUpdateTest, ErosionRemovesTheVolumeLowestAtTheThalwegAndMovesTheBed) {
  const double area_before = tb.xarea[10][1];
  update(2.0);
  EXPECT_NEAR(moved(), 2.0, 2.0 * 1e-5);
  EXPECT_EQ(y(1), 103.0);  // above the event's highest level
  EXPECT_EQ(y(5), 103.0);
  const double drop = 100.0 - y(3);
  EXPECT_GT(drop, 0.0);
  for (long p = 1; p <= kPairs; ++p) EXPECT_LE(kY[p] - y(p), drop + 1e-15) << p;
  EXPECT_DOUBLE_EQ(new_bel[1][1], y(3));
  EXPECT_DOUBLE_EQ(bel[1][1], new_bel[1][1]);
  EXPECT_GT(tb.xarea[10][1], area_before);  // the table follows the deeper section
}

TEST_F(XsecUpdateTest, DepositionFillsTheVolumeAndTheSwitchOffMovesOnlyNewBel) {
  update(-1.5, 0);
  EXPECT_GT(new_bel[1][1], 100.0);
  EXPECT_EQ(bel[1][1], 100.0);
  EXPECT_EQ(y(3), 100.0);  // the stored section stays

  update(-1.5);
  EXPECT_NEAR(moved(), -1.5, 1.5 * 1e-5);
  EXPECT_GT(y(3), 100.0);
}

TEST_F(XsecUpdateTest, ErosionBeyondTheDepthIsLimitedAndTheBedNeverGoesBelowItsFloor) {
  testing::internal::CaptureStdout();
  update(500.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "WARNING: In xsec_update - 3\n"
            "Detected that the stream bed change in link 1, node 1 is greater than the max "
            "channel depth\n"
            "It is impossible that change of stream bed elevation is greater than maximum "
            "channel depth\n"
            "Setting the change in stream bed elevation equal to the depth of the channel\n");
  EXPECT_DOUBLE_EQ(new_bel[1][1], 99.4);  // 100 less the 0.6 m allowed

  // Resting on the floor, a further loss is skipped; no change or no depth is skipped too.
  const double thalweg = y(3);
  update(1.0);
  EXPECT_EQ(y(3), thalweg);
  max_yp[1][1] = bel[1][1];
  update(-1.0);
  EXPECT_EQ(y(3), thalweg);
  EXPECT_EQ(new_bel[1][1], 99.4);
}

// A deposition more than the reach holds at the event's depth (1 m) fills the perimeter of the
// first level above it (level 11 of 0.1 m) by 1 m over the reach.
TEST_F(XsecUpdateTest, DepositionBeyondTheDepthFillsOneDepthOverTheWettedPerimeter) {
  const double limit = -tb.xp[11][1] * kDx;
  testing::internal::CaptureStdout();
  update(-500.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("WARNING: In xsec_update - 3\n"),
            std::string::npos);
  EXPECT_NEAR(moved(), limit, 1e-5 * -limit);
  // Raised by (1 - sqrt(f)) dz, f the relative height above the thalweg over D.
  EXPECT_NEAR((y(2) - 100.5) / (y(3) - 100.0), 1.0 - std::sqrt(0.5), 1e-9);
  // The thalweg rises past its banks' points; the bed follows the new lowest point.
  EXPECT_GT(y(3), std::min(y(2), y(4)));
  EXPECT_DOUBLE_EQ(new_bel[1][1], std::min({y(1), y(2), y(3), y(4), y(5)}));
}

// A hump at 100.9 splits the section at the reference level 100.51 (D = 0.5 m, levels of
// 0.03 m) into two wet stretches: the first starts under water at the first point, which stays,
// and the second runs to the last point, the thalweg, which the bed follows.
TEST_F(XsecUpdateTest, TwoWetStretchesEndingAtTheSectionsEndsShareTheErosion) {
  use_section(kX, {0, 100.3, 100.1, 100.9, 100.4, 100.0});
  max_yp[1][1] = 100.5;
  update(1.0);
  EXPECT_NEAR(moved(), 1.0, 1e-5);
  EXPECT_EQ(y(1), 100.3);
  EXPECT_EQ(y(3), 100.9);  // at or above the event's highest level
  EXPECT_LT(y(2), 100.1);
  EXPECT_LT(y(4), 100.4);
  const double drop = 100.0 - y(5);
  EXPECT_GT(drop, 0.0);
  // Lowered by (1 - f) dz, f the relative height above the thalweg over D.
  EXPECT_NEAR((100.1 - y(2)) / drop, 1.0 - 0.1 / 0.5, 1e-9);
  EXPECT_NEAR((100.4 - y(4)) / drop, 1.0 - 0.4 / 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(new_bel[1][1], y(5));
}

TEST_F(XsecUpdateTest, EventMaximumBelowTheBedStopsTheUpdateAndMovesNothing) {
  max_yp[1][1] = 99.9;
  try {
    update(2.0);
    FAIL() << "no error";
  } catch (const err_struct& e) {
    EXPECT_EQ(e.code, 400);
    EXPECT_EQ(e.message.str(),
              "In read_chan_input - 3\nProgram stopped for negative depth, node 1, link 1while "
              "computing cross-section hydraulic property updates due to erosion/deposition.\n");
  }
  EXPECT_EQ(new_bel[1][1], 100.0);
  EXPECT_EQ(bel[1][1], 100.0);
  EXPECT_EQ(y(3), 100.0);
}

}  // namespace
