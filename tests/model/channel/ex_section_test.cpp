#include "ex_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channel_fixture.h"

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
      ex_section(ch.net, ch.state, kSectionFromArea, &ch.exceeded, &ch.err);
      EXPECT_NEAR(y_at(ch), y, 1e-12) << "z2 " << z2;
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

TEST(ExSection, OtherModesChangeNothing) {
  trapezoid_chain ch(1, 1, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.yp.get()[1][1] += 1.0;
  ex_section(ch.net, ch.state, 3, &ch.exceeded, &ch.err);
  EXPECT_EQ(ch.state.area[1][1], 0.0);
}

}  // namespace
