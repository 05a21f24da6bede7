#include "ex_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channel_fixture.h"
#include "parallel_work.h"

namespace {

// One breakpoint table of the V section (−2, 2), (0, 0), (2, 2), n 0.04: levels of 1 m.
struct v_table {
  node_table<double> xarea{3, 2}, xtw{3, 2}, xk{3, 2};
  std::vector<long> numhts{0, 2};
  std::vector<double> ht_spc{0.0, 1.0};

  v_table() {
    const double c = 1.0 / 0.04;
    for (int level = 1; level <= 2; ++level) {
      const double a = level * level;
      const double p = 2.0 * std::sqrt(2.0) * level;
      xarea.get()[level][1] = a;
      xtw.get()[level][1] = 2.0 * level;
      xk.get()[level][1] = c * a * std::pow(a / p, 2.0 / 3.0);
    }
  }
  void attach(trapezoid_chain& ch) {
    ch.ltype[1] = kLinkBreakpoint;
    ch.net.xarea = xarea.get();
    ch.net.xtw = xtw.get();
    ch.net.xk = xk.get();
    ch.net.numhts = numhts.data();
    ch.net.ht_spc = ht_spc.data();
    ch.net.ntables = 1;
    ch.table_num.get()[1][1] = 1;
  }
};

double y_at(trapezoid_chain& ch) { return ch.state.chan_depth[1][1]; }

TEST(ExSection, TrapezoidFromDepthGivesExactPropertiesAndDerivative) {
  trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.set_depth(0.5);
  EXPECT_DOUBLE_EQ(ch.state.area[1][1], 1.25);
  EXPECT_DOUBLE_EQ(ch.state.topw[1][1], 3.0);
  EXPECT_DOUBLE_EQ(section_top_width(ch.net, 1, 1, 0.5), 3.0);
  EXPECT_NEAR(ch.state.conv[1][1], 18.27770, 1e-5);
  EXPECT_NEAR(ch.state.dconv[1][1], 63.01630, 1e-5);
  // dconv is dK/dy: compare with a central difference.
  const double h = 1e-6;
  ch.set_depth(0.5 + h);
  const double up = ch.state.conv[1][1];
  ch.set_depth(0.5 - h);
  const double down = ch.state.conv[1][1];
  EXPECT_NEAR((up - down) / (2 * h), 63.01630, 1e-4);
}

TEST(ExSection, FromAreaInvertsFromDepthForTrapezoidsAndRectangles) {
  for (double z : {0.0, 0.5, 1.0, 3.0}) {
    for (double y : {0.01, 0.5, 2.0, 7.5}) {
      trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, z, 0.035);
      ch.set_depth(y);
      const double k = ch.state.conv[1][1];
      ch.state.chan_depth[1][1] = -1.0;
      ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
      EXPECT_NEAR(y_at(ch), y, 1e-12) << "z " << z << " y " << y;
      EXPECT_NEAR(ch.state.conv[1][1], k, 1e-9 * k);
      EXPECT_EQ(ch.err.code, 0);
    }
  }
  trapezoid_chain rect(1, 1, 10.0, 0.001, 2.0, 0.0, 0.035);
  rect.state.area[1][1] = 1.0;
  ex_section(rect.net, rect.state, kSectionFromArea, &rect.exceeded, &rect.err);
  EXPECT_DOUBLE_EQ(y_at(rect), 0.5);
}

TEST(ExSection, BreakpointTableLevelsPowerLawAndExceedance) {
  trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.04);
  v_table table;
  table.attach(ch);
  // Below the first level the 5/3 power law, and its inverse in mode 1.
  ch.set_depth(0.5);
  EXPECT_NEAR(ch.state.area[1][1], std::pow(0.5, 5.0 / 3.0), 1e-12);
  ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
  EXPECT_NEAR(y_at(ch), 0.5, 1e-12);
  // Exactly n·h: level n, no exceedance.
  ch.set_depth(2.0);
  EXPECT_DOUBLE_EQ(ch.state.area[1][1], 4.0);
  EXPECT_NEAR(ch.state.dconv[1][1], 66.87005, 1e-5);
  EXPECT_EQ(ch.exceeded, 0);
  // Above the table: extrapolated, and the run flag is set.
  ch.set_depth(2.5);
  EXPECT_DOUBLE_EQ(ch.state.area[1][1], 5.5);
  EXPECT_EQ(ch.exceeded, 1);
  // Inside the table mode 1 returns the depth of mode 2.
  ch.set_depth(1.3);
  ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
  EXPECT_NEAR(y_at(ch), 1.3, 1e-12);
}

TEST(ExSection, DoubleTrapezoidRoundTripsAboveAndBelowBankfull) {
  for (double z2 : {0.0, 4.0}) {
    for (double y : {0.4, 1.0, 1.7}) {
      trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.035, 1.0);
      ch.ltype[1] = kLinkDoubleTrap;
      ch.sslope2.get()[1][1] = z2;
      ch.set_depth(y);
      ch.state.chan_depth[1][1] = -1.0;
      ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
      EXPECT_NEAR(y_at(ch), y, 1e-12) << "z2 " << z2;
      EXPECT_EQ(ch.err.code, 0) << "z2 " << z2 << " y " << y;
    }
  }
}

TEST(ExSection, SmallNegativeDepthIsDryLargerOneStopsAndLeavesLaterLinks) {
  trapezoid_chain ch(2, 1, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.set_depth(-0.00005);
  EXPECT_EQ(ch.state.area[1][1], 0.0);
  EXPECT_EQ(ch.state.conv[1][1], 0.0);
  EXPECT_EQ(ch.err.code, 0);

  ch.state.area[1][2] = 123.0;
  ch.yp.get()[1][1] = ch.bel.get()[1][1] - 0.0002;
  ch.yp.get()[1][2] = ch.bel.get()[1][2] + 1.0;
  testing::internal::CaptureStdout();
  ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("In ex_section - 1\nprogram stopped for negative depth, node 1, link 1\n"),
            std::string::npos);
  EXPECT_EQ(ch.err.code, 4000);
  EXPECT_NE(ch.err.stop, 0);
  EXPECT_EQ(ch.state.area[1][2], 123.0);
}

// A breakpoint node without a table (number 0) or with one past the last stops the run in
// either mode, naming the cause, and leaves the node as it was.
TEST(ExSection, BreakpointNodeWithoutItsTableStops) {
  struct table_case {
    long table;
    long mode;
    const char* text;
  };
  const table_case cases[] = {
      {0, kSectionFromDepth, "Error in section node 1 link 1: No table specified for node\n"},
      {2, kSectionFromDepth,
       "Error in section node 1 link 1: Request for table beyond max. table number.\n"},
      {0, kSectionFromArea, "Error in section: No table specified for node\n"},
      {2, kSectionFromArea, "Error in section: Request for table beyond max. table number.\n"},
  };
  for (const table_case& c : cases) {
    trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.04);
    v_table table;
    table.attach(ch);
    ch.table_num.get()[1][1] = c.table;
    ch.yp.get()[1][1] = ch.bel.get()[1][1] + 0.5;
    ch.state.area[1][1] = 0.25;
    ch.state.chan_depth[1][1] = 7.0;
    testing::internal::CaptureStderr();
    ex_section(ch.net, ch.state, c.mode, &ch.exceeded, &ch.err);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.rfind(c.text, 0), 0u) << out;
    EXPECT_EQ(ch.err.code, 4000) << c.table << " " << c.mode;
    EXPECT_EQ(ch.state.area[1][1], 0.25) << c.table << " " << c.mode;
    EXPECT_EQ(ch.state.chan_depth[1][1], 7.0) << c.table << " " << c.mode;
    // The top width the router asks for reads no table the node does not have.
    EXPECT_EQ(section_top_width(ch.net, 1, 1, 0.5), 0.0);
  }
}

// An area just below 0 from the areas: a trapezoid node's becomes 0, a breakpoint node keeps it,
// both stand dry at the bed; a double trapezoid takes no tolerance and stops the run.
TEST(ExSection, AreaJustBelowZeroIsDryOrStopsByTheSectionKind) {
  struct area_case {
    long kind;
    double area, kept;
    const char* stop;
  };
  const area_case cases[] = {
      {kLinkTrapezoid, -0.00005, 0.0, nullptr},
      {kLinkBreakpoint, -0.00005, -0.00005, nullptr},
      {kLinkDoubleTrap, -0.00005, -0.00005,
       "In ex_section - 5\nstopped for negative area, node 1, link 1\n"},
      {kLinkTrapezoid, -0.0002, -0.0002,
       "In ex_section - 1\nprogram stopped for negative area, node 1, link 1\n"},
  };
  for (const area_case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.area);
    trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.04, 1.0);
    v_table table;
    table.attach(ch);
    ch.ltype[1] = c.kind;
    ch.yp.get()[1][1] = ch.bel.get()[1][1] + 0.5;
    ch.state.chan_depth[1][1] = ch.state.conv[1][1] = 7.0;
    ch.state.area[1][1] = c.area;
    testing::internal::CaptureStdout();
    ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ch.state.area[1][1], c.kept);
    if (c.stop != nullptr) {
      EXPECT_EQ(out.rfind(c.stop, 0), 0u) << out;
      EXPECT_EQ(ch.err.code, 4000);
      EXPECT_EQ(ch.state.chan_depth[1][1], 7.0);
      continue;
    }
    EXPECT_EQ(ch.err.code, 0);
    EXPECT_EQ(ch.state.chan_depth[1][1], 0.0);
    EXPECT_EQ(ch.yp.get()[1][1], ch.bel.get()[1][1]);
    EXPECT_EQ(ch.state.conv[1][1], 0.0);
  }
}

// A water level that is not a number (as a hotstart file may give) reads no table row at a
// breakpoint node: its properties are not numbers either, which the routing then stops at, and
// the node's top width is 0.
TEST(ExSection, BreakpointLevelThatIsNotANumberReadsNoTable) {
  trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.04);
  v_table table;
  table.attach(ch);
  ch.yp.get()[1][1] = std::nan("");
  ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
  EXPECT_TRUE(std::isnan(ch.state.area[1][1]));
  EXPECT_TRUE(std::isnan(ch.state.topw[1][1]));
  EXPECT_TRUE(std::isnan(ch.state.conv[1][1]));
  EXPECT_TRUE(std::isnan(ch.state.dconv[1][1]));
  EXPECT_EQ(ch.exceeded, 0);
  EXPECT_EQ(ch.err.code, 0);
  EXPECT_EQ(section_top_width(ch.net, 1, 1, std::nan("")), 0.0);
}

TEST(ExSection, OtherModesChangeNothing) {
  trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.yp.get()[1][1] += 1.0;
  ex_section(ch.net, ch.state, 3, &ch.exceeded, &ch.err);
  EXPECT_EQ(ch.state.area[1][1], 0.0);
}

}  // namespace

namespace {

// A V section (side slope 1, n 0.04) tabled at levels of 0.5 m up to 1.5 m: a = y², top width 2y.
struct v_table3 {
  node_table<double> xarea{4, 2}, xtw{4, 2}, xk{4, 2};
  std::vector<long> numhts{0, 3};
  std::vector<double> ht_spc{0.0, 0.5};
  double k[4] = {};

  v_table3() {
    for (int level = 1; level <= 3; ++level) {
      const double y = 0.5 * level;
      const double a = y * y;
      const double p = 2.0 * std::sqrt(2.0) * y;
      xarea.get()[level][1] = a;
      xtw.get()[level][1] = 2.0 * y;
      xk.get()[level][1] = k[level] = a * std::pow(a / p, 2.0 / 3.0) / 0.04;
    }
  }
  void attach(trapezoid_chain& ch) {
    ch.ltype[1] = kLinkBreakpoint;
    ch.net.xarea = xarea.get();
    ch.net.xtw = xtw.get();
    ch.net.xk = xk.get();
    ch.net.numhts = numhts.data();
    ch.net.ht_spc = ht_spc.data();
    ch.net.ntables = 1;
    ch.table_num.get()[1][1] = 1;
  }
};

TEST(ExSection, BreakpointPropertiesInterpolateTheLevelsBothWays) {
  trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.04);
  v_table3 table;
  table.attach(ch);
  const double* k = table.k;
  struct row {
    double y, area, topw, conv, dconv;
    long exceeded;
  };
  const double s = std::pow(0.5, 5.0 / 3.0);  // (y / h)^(5/3) at y = 0.25
  const row rows[] = {
      {0.25, 0.25 * s, s, k[1] * s, k[1] * std::pow(0.25, 2.0 / 3.0) / std::pow(0.5, 5.0 / 3.0), 0},
      {0.65, 0.25 + 0.3 * 0.75, 1.3, k[1] + 0.3 * (k[2] - k[1]), (k[2] - k[1]) / 0.5, 0},
      {1.2, 1.0 + 0.4 * 1.25, 2.4, k[2] + 0.4 * (k[3] - k[2]), (k[3] - k[2]) / 0.5, 0},
      {1.75, 2.25 + 0.5 * 1.25, 3.5, k[3] + 0.5 * (k[3] - k[2]), (k[3] - k[2]) / 0.5, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.y);
    ch.exceeded = 0;
    ch.set_depth(r.y);
    EXPECT_NEAR(ch.state.area[1][1], r.area, 1e-12);
    EXPECT_NEAR(ch.state.topw[1][1], r.topw, 1e-12);
    EXPECT_EQ(section_top_width(ch.net, 1, 1, ch.yp.get()[1][1] - ch.bel.get()[1][1]),
              ch.state.topw[1][1]);
    EXPECT_NEAR(ch.state.conv[1][1], r.conv, 1e-9 * r.conv);
    EXPECT_NEAR(ch.state.dconv[1][1], r.dconv, 1e-9 * r.dconv);
    EXPECT_EQ(ch.exceeded, r.exceeded);
    // Mode 1 from the area alone.
    ch.exceeded = 0;
    ch.state.conv[1][1] = ch.state.chan_depth[1][1] = ch.yp.get()[1][1] = -1.0;
    ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
    EXPECT_NEAR(y_at(ch), r.y, 1e-12);
    EXPECT_NEAR(ch.yp.get()[1][1], ch.bel.get()[1][1] + r.y, 1e-12);
    EXPECT_NEAR(ch.state.conv[1][1], r.conv, 1e-9 * r.conv);
    EXPECT_EQ(ch.exceeded, r.exceeded);
  }
  // No water: the node stands dry at its bed.
  ch.state.area[1][1] = 0.0;
  ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
  EXPECT_EQ(y_at(ch), 0.0);
  EXPECT_EQ(ch.state.conv[1][1], 0.0);
  EXPECT_EQ(ch.yp.get()[1][1], ch.bel.get()[1][1]);
}

// b 2, z 1.5, bankfull 0.8 m, upper slope 4, n 0.035: the geometry of either part, Manning's
// conveyance and its derivative against a central difference, and mode 1 back from the area.
TEST(ExSection, DoubleTrapezoidPropertiesBelowAndAboveBankfull) {
  const double c = 1.0 / 0.035;
  const double side = std::sqrt(1.0 + 1.5 * 1.5);
  struct row {
    double y, topw, area, perimeter;
  };
  const row rows[] = {
      {0.4, 2.0 + 3.0 * 0.4, (2.0 + 1.5 * 0.4) * 0.4, 2.0 + 2.0 * 0.4 * side},
      // 0.9 m above the bank: bank top width 4.4, top width 4.4 + 8·0.9.
      {1.7, 4.4 + 8.0 * 0.9, (2.0 + 1.5 * 0.8) * 0.8 + (4.4 + 11.6) * 0.9 / 2.0,
       2.0 + 2.0 * 0.8 * side + 2.0 * 0.9 * std::sqrt(17.0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.y);
    trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.5, 0.035, 0.8);
    ch.ltype[1] = kLinkDoubleTrap;
    ch.sslope2.get()[1][1] = 4.0;
    const double h = 1e-6;
    ch.set_depth(r.y + h);
    const double up = ch.state.conv[1][1];
    ch.set_depth(r.y - h);
    const double down = ch.state.conv[1][1];
    ch.set_depth(r.y);
    const double K = c * std::pow(r.area, 5.0 / 3.0) / std::pow(r.perimeter, 2.0 / 3.0);
    EXPECT_NEAR(ch.state.topw[1][1], r.topw, 1e-12);
    EXPECT_EQ(section_top_width(ch.net, 1, 1, ch.yp.get()[1][1] - ch.bel.get()[1][1]),
              ch.state.topw[1][1]);
    EXPECT_NEAR(ch.state.area[1][1], r.area, 1e-12);
    EXPECT_NEAR(ch.state.conv[1][1], K, 1e-5 * K);
    EXPECT_NEAR(ch.state.dconv[1][1], (up - down) / (2.0 * h), 1e-5 * ch.state.dconv[1][1]);
    ch.state.conv[1][1] = ch.state.chan_depth[1][1] = ch.yp.get()[1][1] = -1.0;
    ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
    EXPECT_EQ(ch.err.code, 0);
    EXPECT_NEAR(y_at(ch), r.y, 1e-12);
    EXPECT_NEAR(ch.yp.get()[1][1], ch.bel.get()[1][1] + r.y, 1e-12);
    EXPECT_NEAR(ch.state.conv[1][1], K, 1e-5 * K);
  }
}

}  // namespace

namespace {

// With node slots enough for the team (70 links of 240 nodes) the nodes are done row by row in
// parallel when no node can fail; the results, the exceedance flag and a failure that leaves the
// later links alone match the ordered sweep.
TEST(ExSection, LargeNetworksGiveTheOrderedSweepsResults) {
  trapezoid_chain ch(70, 240, 10.0, 0.001, 2.0, 1.0, 0.035);
  ASSERT_TRUE(team_pays(ch.net.node_slots()));
  ch.set_depth(0.5);
  for (long k : {1L, 35L, 70L}) {
    EXPECT_DOUBLE_EQ(ch.state.area[2][k], 1.25) << k;
    EXPECT_NEAR(ch.state.conv[2][k], 18.27770, 1e-5) << k;
  }
  EXPECT_EQ(ch.exceeded, 0);
  for (long k : {1L, 70L}) ch.state.area[1][k] = 2.5 * 2.5 + 2.0 * 2.5;  // 2.5 m deep
  ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
  EXPECT_NEAR(ch.state.chan_depth[1][1], 2.5, 1e-12);
  EXPECT_NEAR(ch.state.chan_depth[1][70], 2.5, 1e-12);
  EXPECT_EQ(ch.exceeded, 0);

  // A depth 0.15 mm below the bed is beyond the 0.1 mm tolerance: link 1 stops the sweep.
  ch.state.area[1][2] = 123.0;
  ch.yp.get()[1][1] = ch.bel.get()[1][1] - 0.00015;
  testing::internal::CaptureStdout();
  ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("program stopped for negative depth, node 1, link 1\n"), std::string::npos);
  EXPECT_EQ(ch.err.code, 4000);
  EXPECT_EQ(ch.state.area[1][2], 123.0);

  // A double trapezoid anywhere, here link 1, takes the ordered sweep: it stops on any depth
  // below its bed, also one within the tolerance of the other sections.
  trapezoid_chain mixed(70, 240, 10.0, 0.001, 2.0, 1.0, 0.035, 1.0);
  mixed.ltype[1] = kLinkDoubleTrap;
  mixed.set_depth(0.5);
  mixed.state.area[1][2] = 123.0;
  mixed.yp.get()[1][1] = mixed.bel.get()[1][1] - 0.00005;
  testing::internal::CaptureStdout();
  ex_section(mixed.net, mixed.state, kSectionFromDepth, &mixed.exceeded, &mixed.err);
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_NE(lines.find("In ex_section - 4\nprogram stopped for negative depth, node 1, link 1\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(mixed.state.area[1][2], 123.0);
}

// A breakpoint node without a table fails from its area as from its depth, so a large network
// with one (nodes 2 .. 240 of link 1 name no table) takes the ordered sweep: one message, and
// the later links keep what they held.
TEST(ExSection, NodeWithoutATableStopsALargeNetworkInOrder) {
  trapezoid_chain ch(70, 240, 10.0, 0.001, 2.0, 1.0, 0.035);
  ASSERT_TRUE(team_pays(ch.net.node_slots()));
  ch.set_depth(0.5);
  v_table v;
  v.attach(ch);
  ch.state.chan_depth[1][2] = -5.0;
  testing::internal::CaptureStderr();
  ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error in section: No table specified for node\n");
  EXPECT_EQ(ch.err.code, 4000);
  EXPECT_EQ(ch.state.chan_depth[1][2], -5.0);
}

// An area beyond the tolerance at the last node of link 1 (node 240) takes a large network's
// ordered sweep from the areas too: link 1 stops there and link 2 keeps what it held.
TEST(ExSection, NegativeAreaAtALinksLastNodeStopsALargeNetworkInOrder) {
  trapezoid_chain ch(70, 240, 10.0, 0.001, 2.0, 1.0, 0.035);
  ASSERT_TRUE(team_pays(ch.net.node_slots()));
  ch.set_depth(0.5);
  ch.state.area[240][1] = -0.01;
  ch.state.chan_depth[1][2] = -5.0;
  testing::internal::CaptureStdout();
  ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      out.rfind("In ex_section - 1\nprogram stopped for negative area, node 240, link 1\n", 0), 0u)
      << out;
  EXPECT_EQ(ch.err.code, 4000);
  EXPECT_EQ(ch.state.chan_depth[1][2], -5.0);
}

}  // namespace
