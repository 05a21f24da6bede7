#include "hydraulic_structures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channel_fixture.h"
#include "channel_structures.h"
#include "culvert_flow.h"
#include "culvert_section.h"
#include "elevation_series.h"
#include "err_struct.h"
#include "link_type.h"
#include "replace_io.h"
#include "time_series.h"

namespace {

hydr_element weir(double length, double crest, double forward, double reverse) {
  hydr_element e;
  e.kind = kStructWeir;
  e.length = length;
  e.up_invert = crest;
  e.disch_coeff_forward = forward;
  e.disch_coeff_reverse = reverse;
  return e;
}

hydr_element box_culvert(double length) {
  hydr_element e;
  e.kind = kStructRectCulvert;
  e.width = 1.0;
  e.height = 1.0;
  e.up_invert = 100.0;
  e.down_invert = 99.95;
  e.length = length;
  e.roughness = 0.013;
  e.disch_coeff_forward = 0.6;
  e.disch_coeff_reverse = 0.6;
  e.orifice_coeff = 0.6;
  return e;
}

// Three links of three nodes; link 2 is a structure of element 1 of `elements`.
struct structure_chain : trapezoid_chain {
  strel lists[5];
  explicit structure_chain(hydr_element* elements)
      : trapezoid_chain(3, 3, 10.0, 0.001, 1.0, 1.0, 0.03) {
    lists[2].first = lists[2].last = 1;
    ltype[2] = kLinkStructure;
    net.strels = lists;
    net.hydr_elements = elements;
  }
};

TEST(WeirFlow, FollowsFreeSubmergedAndReverseLaws) {
  struct row {
    double hw, tw, q;
  };
  const row rows[] = {
      {101.0, 99.0, 2.045874},            // free flow, forward coefficient
      {100.5, 99.0, 0.7233256528010049},  // free flow under half a metre of head
      {100.3, 101.0, -1.704895},          // submerged reverse flow, reverse coefficient
      {101.0, 100.8, 1.901673},           // submerged
      {101.0, 100.995, 0.264438},         // submerged, linear below 1 cm of head difference
      {101.0, 101.0, 0.0},                // equal levels above the crest
      {99.5, 99.8, 0.0},                  // both below the crest
  };
  hydr_element e[2] = {hydr_element{}, weir(2.0, 100.0, 0.6, 0.5)};
  for (const row& r : rows) {
    double q = 99.0;
    weir_flow(e, 1, r.hw, r.tw, 0.0, 0.0, &q);
    EXPECT_NEAR(q, r.q, 1e-6) << "hw " << r.hw << " tw " << r.tw;
  }
}

TEST(SagWeirFlow, IsAntisymmetricAndZeroBelowTheCrest) {
  hydr_element e[2];
  e[1].kind = kStructSagWeir;
  e[1].width = 0.1;
  e[1].height = 0.3;
  e[1].length = 5.0;
  e[1].up_invert = 100.0;
  e[1].disch_coeff_forward = 0.8;
  e[1].disch_coeff_reverse = 0.8;
  double q = 1.0;
  sag_weir_flow(e, 1, 100.0, 99.0, 0.0, 0.0, &q);
  EXPECT_EQ(q, 0.0);
  double forward = 0.0, reverse = 0.0, higher = 0.0;
  sag_weir_flow(e, 1, 100.5, 99.0, 0.0, 0.0, &forward);
  sag_weir_flow(e, 1, 99.0, 100.5, 0.0, 0.0, &reverse);
  sag_weir_flow(e, 1, 100.8, 99.0, 0.0, 0.0, &higher);
  EXPECT_GT(forward, 0.0);
  EXPECT_DOUBLE_EQ(reverse, -forward);
  EXPECT_GT(higher, forward);
  // c = 0.02, x = -2.5, zv = 100.125; at H = 100.5: D = 0.08, F = sqrt(0.5) 0.2 0.25.
  EXPECT_NEAR(forward, 0.8 * std::sqrt(0.5) * 0.2 * 0.25 * std::sqrt(19.62) / 0.02, 1e-12);
  // Reverse flow takes the reverse coefficient; a lower level above the crest changes nothing.
  e[1].disch_coeff_reverse = 0.6;
  sag_weir_flow(e, 1, 100.2, 100.5, 0.0, 0.0, &reverse);
  EXPECT_NEAR(reverse, -0.6 * std::sqrt(0.5) * 0.2 * 0.25 * std::sqrt(19.62) / 0.02, 1e-12);
  EXPECT_NEAR(higher, 16.036310797686497, 1e-9);
}

TEST(CulvertSection, BoxAndRoundGeometry) {
  double A = 0.0, P = 0.0, T = 0.0;
  culvsec(1.0, 1.2, 2.0, kSectionBox, &A, &P, &T);
  EXPECT_DOUBLE_EQ(A, 2.0);
  EXPECT_DOUBLE_EQ(P, 6.0);  // 2B + 2d
  EXPECT_DOUBLE_EQ(T, 0.0);
  // A half-full round pipe: half the circle, top width the diameter.
  culvsec(2.0, 1.0, 0.0, kSectionRound, &A, &P, &T);
  EXPECT_NEAR(A, M_PI / 2.0, 1e-9);
  EXPECT_NEAR(P, M_PI, 1e-9);
  EXPECT_NEAR(T, 2.0, 1e-12);
  EXPECT_NEAR(area_calc(kSectionRound, 2.0, 0.0, 1.0), M_PI / 2.0, 1e-9);
  EXPECT_NEAR(superlink_T_calc(kSectionRound, 2.0, 0.0, 0.5), T_calc(kSectionRound, 2.0, 0.0, 0.5),
              1e-12);
  EXPECT_EQ(area_calc(kSectionBox, 1.0, 2.0, -0.5), 0.0);
  EXPECT_EQ(superlink_area_calc(kSectionBox, 1.0, 2.0, -0.5), -1.0);
}

TEST(CriticalDepth, SatisfiesTheCriticalFlowCondition) {
  err_struct err;
  double yc = 0.0;
  crit_calc(kSectionBox, 1.0, 1.0, 1.0, &yc, &err);
  EXPECT_NEAR(yc, 0.467136, 1e-6);
  // Round: Q^2 T / (g A^3) = 1 at the critical depth.
  for (double Q : {0.1, 0.5, 1.0}) {
    crit_calc(kSectionRound, 1.0, 0.0, Q, &yc, &err);
    EXPECT_EQ(err.code, 0);
    const double A = area_calc(kSectionRound, 1.0, 0.0, yc);
    const double T = T_calc(kSectionRound, 1.0, 0.0, yc);
    EXPECT_NEAR(Q * Q * T / (9.81 * A * A * A), 1.0, 1e-6) << Q;
    double yc2 = 0.0;
    EXPECT_EQ(superlink_crit_calc(kSectionRound, 1.0, 0.0, Q, &yc2), 0);
    EXPECT_NEAR(yc2, yc, 1e-9);
  }
  yc = 0.25;
  crit_calc(kSectionOval, 1.0, 1.0, 1.0, &yc, &err);
  EXPECT_EQ(err.code, 123);
  EXPECT_EQ(err.stop, 1);
  EXPECT_EQ(yc, 0.25);
}

TEST(NormalDepth, SatisfiesManningAndReportsOvalSections) {
  const double n = 0.013, S = 0.001;
  for (long s : {kSectionRound, kSectionBox}) {
    const double Q = 0.3;
    double yn = 0.0;
    ASSERT_EQ(superlink_norm_calc(s, 1.0, 1.0, n, Q, S, &yn), 0) << s;
    double A = 0.0, P = 0.0, T = 0.0;
    superlink_culvsec(1.0, yn, 1.0, s, &A, &P, &T);
    EXPECT_NEAR(std::sqrt(S) / n * std::pow(A / P, 2.0 / 3.0) * A, Q, 1e-5) << s;
  }
  testing::internal::CaptureStdout();
  double yn = 0.0;
  EXPECT_EQ(superlink_norm_calc(kSectionOval, 1.0, 1.0, n, 0.3, S, &yn), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "arch culverts not yet supported in subroutine superlink_norm_calc() \nprogram "
            "terminated\n");
}

TEST(CulvertFlow, ClassifiesRegimes) {
  err_struct err;
  hydr_element e[2] = {hydr_element{}, box_culvert(10.0)};
  double q = 0.0, y = 0.0, A = 0.0;
  long regime = 0;
  culv_flow(e, 1, 100.9, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_EQ(regime, 2);
  EXPECT_NEAR(q, 0.947184, 1e-6);
  // Equal levels above the crown at both ends: a full barrel with nothing to drive it.
  culv_flow(e, 1, 101.5, 101.5, &q, &regime, &y, &A, &err);
  EXPECT_EQ(regime, -4);
  EXPECT_EQ(q, 0.0);
  // Headwater 1.6 D over the inlet, free outlet: the smaller of inlet and outlet control.
  culv_flow(e, 1, 101.6, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_TRUE(regime == 5 || regime == 6) << regime;
  // Long barrels on a mild slope use the friction laws; steep ones the short-barrel laws.
  hydr_element mild = box_culvert(50.0);
  mild.down_invert = 100.0 - 0.005 * 50.0;
  hydr_element both[3] = {hydr_element{}, mild, mild};
  both[2].down_invert = 100.0 - 0.02 * 50.0;
  culv_flow(both, 1, 100.5, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_EQ(regime, 2);
  EXPECT_NEAR(q,
              A * std::sqrt((100.5 - 99.0) /
                            (0.013 * 0.013 * 50.0 / std::pow(A / (2.0 * y + 1.0), 4.0 / 3.0) +
                             1.0 / 19.62)),
              1e-9);
  culv_flow(both, 2, 100.5, 98.0, &q, &regime, &y, &A, &err);
  EXPECT_EQ(regime, 1);
  EXPECT_GT(q, 0.0);
}

// Box barrels of rise and width 1 m from an inlet at 100 m, Cd 0.6 forward and 0.5 reverse; the
// discharges are each regime's law worked out by hand.
TEST(CulvertFlow, EachRegimeGivesTheDischargeOfItsLaw) {
  struct row {
    double length, down_invert, hw, tw;
    long regime;
    double q;
  };
  const row rows[] = {
      // Short barrels: full barrel with friction (L > 15 m), orifice and outlet control.
      {20.0, 99.95, 102.0, 101.5, 4, 1.6985738928164942},
      {20.0, 98.5, 101.6, 98.0, 5, 3.361713848619481},
      {10.0, 99.95, 101.6, 99.0, 6, 2.1426805641532294},
      // Reverse flow, partly full with the (upstream) tailwater controlling, reverse coefficient.
      {10.0, 99.95, 100.45, 100.5, -3, -0.22285224925945893},
      // Long barrels on a mild slope: partly full, full and free-outlet friction laws.
      {50.0, 99.75, 100.8, 100.2, 3, 1.2114068766067798},
      {50.0, 99.75, 101.5, 100.5, 4, 2.428157499677481},
      {50.0, 99.75, 101.5, 100.1, 6, 2.7147626146773858},
  };
  for (const row& r : rows) {
    err_struct err;
    hydr_element e[2] = {hydr_element{}, box_culvert(r.length)};
    e[1].down_invert = r.down_invert;
    e[1].disch_coeff_reverse = 0.5;
    double q = 0.0, y = 0.0, A = 0.0;
    long regime = 0;
    culv_flow(e, 1, r.hw, r.tw, &q, &regime, &y, &A, &err);
    EXPECT_EQ(regime, r.regime) << r.length << " " << r.hw << " " << r.tw;
    EXPECT_NEAR(q, r.q, 1e-9) << r.length << " " << r.hw << " " << r.tw;
  }
  // A barrel of exactly 1e-4 m is a barrel.
  err_struct err;
  hydr_element e[2] = {hydr_element{}, box_culvert(1e-4)};
  e[1].down_invert = 100.0;
  double q = 0.0, y = 0.0, A = 0.0;
  long regime = 0;
  culv_flow(e, 1, 100.9, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_GT(q, 0.0);
}

TEST(CulvertFlow, RootSearchRefusesAnIntervalThatDoesNotBracketTheRoot) {
  err_struct err;
  long iterations = 0;
  // The upper bracket of inlet control with the head 0.7 m below the crown.
  const double top = 0.6 * area_calc(kSectionRound, 1.0, 1.0, 0.7) * std::sqrt(19.62 * 0.7 / 3.0);
  const double root = zbrent(kSectionRound, 1.0, 1.0, 0.6, 0.7, 1e-4, top, 1e-6, &iterations, &err);
  ASSERT_GT(root, 0.0);
  // Both ends above the root, with residuals below 1.
  const double lo = root + 0.25 * (top - root);
  const double hi = root + 0.5 * (top - root);
  ASSERT_GT(circ_func(kSectionRound, 1.0, 1.0, 0.6, 0.7, lo, &err), 0.0);
  ASSERT_LT(circ_func(kSectionRound, 1.0, 1.0, 0.6, 0.7, hi, &err), 1.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zbrent(kSectionRound, 1.0, 1.0, 0.6, 0.7, lo, hi, 1e-6, &iterations, &err),
            kCulvertFailed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problem in ZBRENT root finder\nRoot must be bracketed\n");
}

TEST(CulvertFlow, RoundInletControlMeetsTheOrificeBalance) {
  err_struct err;
  hydr_element e[2] = {hydr_element{}, box_culvert(10.0)};
  e[1].kind = kStructRoundCulvert;
  e[1].down_invert = 99.8;  // steep: inlet control
  double q = 0.0, y = 0.0, A = 0.0;
  long regime = 0;
  culv_flow(e, 1, 100.7, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_EQ(regime, 1);
  EXPECT_GT(q, 0.0);
  const double C = 0.6;  // orifice and discharge coefficients agree here
  EXPECT_NEAR(circ_func(kSectionRound, 1.0, 1.0, C, 0.7, q, &err), 0.0, 1e-3);
  // The depth is the critical depth of the discharge found; the area that of the upper bracket,
  // the head below the crown: C A(H) sqrt(2g) sqrt(H / 3).
  double yc = 0.0;
  crit_calc(kSectionRound, 1.0, 1.0, q, &yc, &err);
  EXPECT_NEAR(y, yc, 1e-12);
  const double bracket = C * area_calc(kSectionRound, 1.0, 1.0, 0.7) * std::sqrt(19.62 * 0.7 / 3.0);
  crit_calc(kSectionRound, 1.0, 1.0, bracket, &yc, &err);
  EXPECT_NEAR(A, area_calc(kSectionRound, 1.0, 1.0, yc), 1e-12);
  EXPECT_GT(A, area_calc(kSectionRound, 1.0, 1.0, y));

  // Head above the crown: the upper bracket is C A(D) sqrt(2g) sqrt(0.4 H), H = 1.2 m.
  culv_flow(e, 1, 101.2, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_EQ(regime, 1);
  const double full =
      C * area_calc(kSectionRound, 1.0, 1.0, 1.0) * std::sqrt(19.62) * std::sqrt(0.4 * 1.2);
  crit_calc(kSectionRound, 1.0, 1.0, full, &yc, &err);
  EXPECT_NEAR(A, area_calc(kSectionRound, 1.0, 1.0, yc), 1e-12);
}

TEST(CulvertFlow, ZeroBarrelLengthIsReportedAndStopsTheStructureStep) {
  err_struct err;
  hydr_element e[2] = {hydr_element{}, box_culvert(0.0)};
  double q = 0.0, y = 0.0, A = 0.0;
  long regime = 0;
  testing::internal::CaptureStdout();
  culv_flow(e, 1, 100.9, 99.0, &q, &regime, &y, &A, &err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problem in culv_flow (ex_flow_route).  The culvert barrel length"
            "in culvert number 1 is 0.0.  This is not possible. Program terminated.\n");
  EXPECT_EQ(q, kCulvertFailed);

  structure_chain ch(e);
  ch.set_depth(0.5);
  chan_step_inputs in;
  in.dt_chan = 10.0;
  testing::internal::CaptureStdout();
  EXPECT_THROW(update_flux(ch.net, ch.state, in, ch.state.qp, 10.0, nullptr, &ch.err), int);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ch.err.message.str(), "Error in link number: 2when updating culvert flux values");
}

TEST(StructureStep, NeverPassesMoreThanTheUpstreamNodeHolds) {
  hydr_element e[2] = {hydr_element{}, weir(50.0, 0.0, 1.0, 1.0)};
  structure_chain ch(e);
  e[1].up_invert = ch.bel.get()[3][1] - 0.5;  // a wide weir far below the water
  ch.set_depth(0.01);
  chan_step_inputs in;
  in.dt_chan = 60.0;
  const double dt = 60.0;
  double** q = ch.state.qp;
  update_flux(ch.net, ch.state, in, q, dt, nullptr, &ch.err);
  const double held = ch.dx[1] * ch.state.area[3][1];
  EXPECT_NEAR(q[1][2] * dt, held, 1e-12);
  EXPECT_EQ(q[2][2], q[1][2]);
  EXPECT_EQ(q[3][1], q[1][2]);  // the upstream link's end passes the structure's flux

  // Reverse flow is limited by the downstream link's first node.
  for (long i = 1; i <= 3; ++i) {
    ch.yp.get()[i][1] = ch.bel.get()[i][1];
    ch.depth.get()[i][1] = 0.0;
    ch.yp.get()[i][3] = ch.bel.get()[i][3] + 0.2;
    ch.depth.get()[i][3] = 0.2;
  }
  e[1].up_invert = ch.bel.get()[1][3] - 0.5;
  ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
  update_flux(ch.net, ch.state, in, q, dt, nullptr, &ch.err);
  EXPECT_NEAR(q[1][2] * dt, -ch.dx[3] * ch.state.area[1][3], 1e-12);
}

// A culvert given by its upstream invert and slope, below the datum: the tailwater over the
// downstream invert the slope gives drives reverse flow although the headwater is below the inlet.
TEST(StructureStep, CulvertGivenBySlopeTakesItsDownstreamInvertFromTheSlope) {
  hydr_element e[2] = {hydr_element{}, box_culvert(10.0)};
  e[1].up_invert = -0.9;
  e[1].down_invert = 0.0;  // not given
  e[1].slope = 0.01;       // downstream invert -1.0
  structure_chain ch(e);
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 3; ++i) ch.bel.get()[i][k] -= 101.0;
  }
  ch.set_depth(0.05);
  for (long i = 1; i <= 3; ++i) {
    ch.depth.get()[i][3] = 0.5;
    ch.yp.get()[i][3] = ch.bel.get()[i][3] + 0.5;
  }
  ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
  const double hw = ch.yp.get()[3][1];
  const double tw = ch.yp.get()[1][3];
  ASSERT_LT(hw, -0.9);
  ASSERT_GT(tw, -1.0);
  ASSERT_LT(tw, 0.0);
  chan_step_inputs in;
  in.dt_chan = 1.0;
  double** q = ch.state.qp;
  update_flux(ch.net, ch.state, in, q, 1.0, nullptr, &ch.err);
  // Free surface over the mild barrel's outlet end (the upstream invert for reverse flow):
  // H = tw + 0.9, depth 2H/3, the orifice law at the calibrated coefficient.
  const double H = tw + 0.9;
  const double y = 2.0 * H / 3.0;
  EXPECT_NEAR(q[1][2], -e[1].orifice_coeff * y * std::sqrt(19.62) * std::sqrt(H - y), 1e-12);
  EXPECT_LT(q[1][2], 0.0);
}

// A culvert with both levels below its inverts and an element of unknown kind pass nothing.
TEST(StructureStep, DryCulvertAndUnknownElementKindPassNothing) {
  hydr_element e[3] = {hydr_element{}, box_culvert(10.0), hydr_element{}};
  e[2].kind = 9;
  structure_chain ch(e);
  ch.lists[2].last = 2;
  ch.set_depth(0.5);
  e[1].up_invert = ch.yp.get()[3][1] + 0.1;
  e[1].down_invert = ch.yp.get()[1][3] + 0.1;
  chan_step_inputs in;
  in.dt_chan = 1.0;
  double** q = ch.state.qp;
  q[1][2] = q[2][2] = 99.0;
  update_flux(ch.net, ch.state, in, q, 1.0, nullptr, &ch.err);
  EXPECT_EQ(q[1][2], 0.0);
  EXPECT_EQ(q[2][2], 0.0);
}

TEST(StructureStep, SumsRatingAndRuleCurveElementsAtTheHeadwater) {
  hydr_element e[3];
  double levels[2] = {99.0, 101.0};
  double flows[2] = {0.0, 2.0};
  elv_struct curve;
  curve.elevations = levels;
  curve.values = flows;
  curve.count = 2;
  e[1].kind = kStructRatingCurve;
  e[1].elev_series = &curve;
  e[2].kind = kStructRuleCurve;  // the value of the interval's lower end
  e[2].elev_series = &curve;
  structure_chain ch(e);
  ch.lists[2].last = 2;
  ch.set_depth(0.5);
  err_struct err;
  timeseries series;
  replace_io rio;
  elevseries store(&err, &series, &rio);
  chan_step_inputs in;
  in.dt_chan = 1.0;
  in.elev_series = &store;
  double** q = ch.state.qp;
  update_flux(ch.net, ch.state, in, q, 1.0, nullptr, &ch.err);
  const double hw = ch.yp.get()[3][1];
  EXPECT_NEAR(q[1][2], (hw - 99.0), 1e-12);  // rating 1 m3/s per m above 99, rule 0
  curve.elevations = curve.values = nullptr;
}

}  // namespace

namespace {

// Every branch of the barrel geometry: a round pipe of d 2 (theta = pi/3 and 2pi/3 at a quarter
// and three quarters full), a box of d 1, B 2, and the oval polynomials at half and full height.
TEST(CulvertSection, GeometryOfEveryBranchAndTheCriticalBoxDepth) {
  struct row {
    long s;
    double d, y, B, A, P, T;
  };
  const double third = M_PI / 3.0, root3 = std::sqrt(3.0);
  const row rows[] = {
      {kSectionRound, 2.0, 0.5, 0.0, third - 0.25 * root3, 2.0 * third, root3},
      {kSectionRound, 2.0, 1.5, 0.0, 2.0 * third + 0.25 * root3, 4.0 * third, root3},
      {kSectionRound, 2.0, 2.5, 0.0, 3.1415926, 2.0 * 3.1415926, 0.0},
      {kSectionRound, 2.0, -0.1, 0.0, 0.0, 0.0, 0.0},
      {kSectionBox, 1.0, 0.3, 2.0, 0.6, 2.6, 2.0},
      {kSectionBox, 1.0, -0.1, 2.0, 0.0, 2.0, 2.0},
      {kSectionOval, 1.0, 0.5, 2.0, 0.9027622781, 2.899200777324778, 1.85608516},
      {kSectionOval, 1.0, 1.2, 2.0, 1.5884043036, 4.969637641198505, 0.31942689},
      {kSectionOval, 1.0, 0.0, 2.0, 0.0, 0.0, 0.0},
      {4, 1.0, 0.5, 2.0, -1.0, -1.0, -1.0},  // no such kind: left alone
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.s << " y " << r.y);
    for (auto* geometry : {&culvsec, &superlink_culvsec}) {
      double A = -1.0, P = -1.0, T = -1.0;
      geometry(r.d, r.y, r.B, r.s, &A, &P, &T);
      EXPECT_NEAR(A, r.A, 1e-9);
      EXPECT_NEAR(P, r.P, 1e-9);
      EXPECT_NEAR(T, r.T, 1e-9);
    }
  }
  EXPECT_NEAR(area_calc(kSectionRound, 2.0, 0.0, 0.5), third - 0.25 * root3, 1e-12);
  EXPECT_NEAR(T_calc(kSectionRound, 2.0, 0.0, 1.5), root3, 1e-12);
  EXPECT_NEAR(superlink_T_calc(kSectionRound, 2.0, 0.0, 1.5), root3, 1e-12);
  EXPECT_EQ(area_calc(kSectionBox, 1.0, 2.0, 0.3), 0.6);
  EXPECT_EQ(T_calc(kSectionBox, 1.0, 2.0, 0.3), 2.0);
  EXPECT_EQ(superlink_T_calc(kSectionBox, 1.0, 2.0, 0.3), 2.0);

  // A box of B 2 passing 1 m3/s: ((Q/B)^2 / g)^(1/3).
  err_struct err;
  double yc = 0.0;
  crit_calc(kSectionBox, 1.0, 2.0, 1.0, &yc, &err);
  EXPECT_NEAR(yc, 0.2942774611, 1e-9);
  yc = 0.0;
  EXPECT_EQ(superlink_crit_calc(kSectionBox, 1.0, 2.0, 1.0, &yc), 0);
  EXPECT_NEAR(yc, 0.2942774611, 1e-9);
  EXPECT_EQ(err.code, 0);
}

}  // namespace

namespace {

TEST(CriticalDepth, RoundIterationThatNeverConvergesIsReported) {
  err_struct err;
  double yc = 0.25;
  crit_calc(kSectionRound, 1.0, 0.0, std::nan(""), &yc, &err);
  EXPECT_EQ(err.code, 122);
  EXPECT_EQ(err.stop, 1);
  EXPECT_EQ(yc, 0.25);
  testing::internal::CaptureStdout();
  EXPECT_EQ(superlink_crit_calc(kSectionRound, 1.0, 0.0, std::nan(""), &yc), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "no convergence in culvert critical depth routine\nprogram terminated.\n");
  EXPECT_EQ(yc, 0.25);
}

}  // namespace

namespace {

// Bisection on a law that rises with the depth, apart from the code's Newton steps.
template <class Law>
double bisected_depth(Law law, double target, double low, double high) {
  for (int step = 0; step < 200; ++step) {
    const double mid = 0.5 * (low + high);
    (law(mid) < target ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

// A partly full round pipe of diameter 1: theta = acos((r - y) / r), A = r^2 theta - (r - y) r
// sin(theta), P = d theta, T = d sin(theta). Its critical depth solves A sqrt(A / T) =
// Q / sqrt(g) and its normal depth (n 0.013, S 0.001) sqrt(S) / n A (A / P)^(2/3) = Q; the
// Newton iterations end within rounding of the roots, as they converge quadratically.
TEST(CriticalDepth, RoundDepthsAreTheRootsOfTheirLaws) {
  const double d = 1.0, r = 0.5;
  auto theta = [&](double y) { return std::acos((r - y) / r); };
  auto area = [&](double y) { return r * r * theta(y) - (r - y) * r * std::sin(theta(y)); };
  auto critical = [&](double y) { return area(y) * std::sqrt(area(y) / (d * std::sin(theta(y)))); };
  auto manning = [&](double y) {
    return std::sqrt(0.001) / 0.013 * area(y) * std::pow(area(y) / (d * theta(y)), 2.0 / 3.0);
  };
  for (const double Q : {0.1, 0.5, 1.0}) {
    err_struct err;
    double yc = 0.0;
    crit_calc(kSectionRound, d, 0.0, Q, &yc, &err);
    EXPECT_NEAR(yc, bisected_depth(critical, Q / std::sqrt(9.81), 1e-6, 0.99), 1e-12) << Q;
  }
  for (const double Q : {0.05, 0.3}) {
    double yn = 0.0;
    ASSERT_EQ(superlink_norm_calc(kSectionRound, d, 1.0, 0.013, Q, 0.001, &yn), 0);
    EXPECT_NEAR(yn, bisected_depth(manning, Q, 1e-6, 0.9), 1e-12) << Q;
  }
  // A box of B 1 (A = y, P = 2y + 1) takes a step whose slope is not the law's derivative, so it
  // converges only linearly and ends within about 1e-7 of the root; it must still get there
  // within its iterations, also for a shallow flow.
  auto box = [](double y) {
    return std::sqrt(0.001) / 0.013 * y * std::pow(y / (2.0 * y + 1.0), 2.0 / 3.0);
  };
  for (const double Q : {0.05, 0.3}) {
    double yn = 0.0;
    ASSERT_EQ(superlink_norm_calc(kSectionBox, d, 1.0, 0.013, Q, 0.001, &yn), 0) << Q;
    EXPECT_NEAR(yn, bisected_depth(box, Q, 1e-6, 10.0), 1e-6) << Q;
  }
}

}  // namespace
