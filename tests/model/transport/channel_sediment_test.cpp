// Channel sand transport: the unit-stream-power capacity, sand moved node to node, into lakes,
// across structures and out of the outlet, the bed following the store, and breakpoint
// sections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "channel_sediment_fixture.h"

namespace {

TEST(SandCapacity, TrapezoidWorkedExampleWithCriticalVelocityOfTheFullRelation) {
  // 0.5 mm sand in a trapezoid of bottom 2 and side slope 1 at depth 0.5 m carrying 1 m3/s.
  const sand_capacity_terms t = sand_capacity(0.5, 1e-6, 1.0, 1.25, 0.3661165, 0.001);
  EXPECT_NEAR(t.fall_velocity, 0.07034670, 1e-6 * 0.0703467);
  EXPECT_NEAR(t.shear_velocity, 0.05992998, 1e-6 * 0.05993);
  EXPECT_NEAR(t.reynolds, 29.96499, 1e-6 * 29.965);
  EXPECT_NEAR(t.critical_ratio, 2.424771, 1e-6 * 2.4248);
  EXPECT_NEAR(t.ppm, 389.2983, 1e-6 * 389.3);
  EXPECT_NEAR(t.capacity, 1.469050e-04, 1e-6 * 1.469e-4);
  EXPECT_NEAR(sand_capacity(0.5, 1e-6, -1.0, 1.25, 0.3661165, 0.001).capacity, -1.469050e-04,
              1e-6 * 1.469e-4);
}

TEST(SandCapacity, CriticalRatioIsContinuousAtSeventyAndSandRestsBelowOnePointTwo) {
  EXPECT_DOUBLE_EQ(critical_velocity_ratio(70.0), 2.05);
  EXPECT_DOUBLE_EQ(critical_velocity_ratio(500.0), 2.05);
  EXPECT_LT(std::fabs(critical_velocity_ratio(69.9) - critical_velocity_ratio(70.0)), 0.02);
  EXPECT_GT(critical_velocity_ratio(1.2), 2.05);
  // A slope that leaves Re* just below 1.2 moves nothing however fast the water.
  const double radius = 0.5;
  const double ustar = 1.19 * 1e-6 / 5e-4;
  const double slope = ustar * ustar * 1000.0 / (9810.0 * radius);
  const sand_capacity_terms t = sand_capacity(0.5, 1e-6, 50.0, 1.0, radius, slope);
  EXPECT_NEAR(t.reynolds, 1.19, 1e-9);
  EXPECT_EQ(t.capacity, 0.0);
}

TEST(BedElevation, FollowsTheSandStoreAgainstTheInitialLayer) {
  // Bottom 2, side slope 1, node length 50, porosity 0.4, erodible depth 0.1: the layer
  // holds 0.6 x 50 x 0.1 x 2 = 6 m3.
  const double initial = 6.0;
  struct bed_case {
    const char* what;
    double sand, bottom, side_slope, expected_rise;
  };
  const bed_case cases[] = {
      {"untouched store", initial, 2.0, 1.0, 0.0},
      {"emptied store", 0.0, 2.0, 1.0, -0.1},
      {"0.1 m2 above the store", initial + 0.1 * 50.0 * 0.6, 2.0, 1.0, 0.04880885},
      {"vertical sides", initial + 0.1 * 50.0 * 0.6, 2.0, 0.0, 0.05},
      {"half eroded", initial / 2.0, 2.0, 1.0, -0.05},
      {"narrow vertical sides", 0.6 * 50.0 * 0.1 * 0.5 + 0.1 * 50.0 * 0.6, 0.5, 0.0, 0.2},
  };
  for (const bed_case& c : cases) {
    EXPECT_NEAR(bed_from_sand_store(c.sand, 10.0, 0.1, c.bottom, c.side_slope, 50.0, 0.4),
                10.0 + c.expected_rise, 1e-8)
        << c.what;
  }
  EXPECT_DOUBLE_EQ(bed_from_sand_store(50.0, 10.0, 0.1, 0.0, 0.0, 50.0, 0.4), 10.0);
  // Never below the erodible layer, however much the store were short.
  EXPECT_DOUBLE_EQ(bed_from_sand_store(-100.0, 10.0, 0.1, 2.0, 1.0, 50.0, 0.4), 9.9);
}

TEST(AreaPerim, InterpolatesLevelsScalesTheFirstAndReadsTheTopLevelAtItsDepth) {
  // One table of two levels 0.5 m apart; the perimeter returned includes the top width.
  node_table<double> xarea(3, 2), xtw(3, 2), xp(3, 2);
  node_table<long> table_num(2, 2);
  table_num.get()[1][1] = 1;
  xarea.get()[1][1] = 1.0;
  xarea.get()[2][1] = 3.0;
  xp.get()[1][1] = 2.0;
  xp.get()[2][1] = 3.0;
  xtw.get()[1][1] = 1.0;
  xtw.get()[2][1] = 2.0;
  const long numhts[] = {0, 2};
  const double ht_spc[] = {0.0, 0.5};
  struct section_case {
    double depth, area, perimeter;
  };
  const double scale = std::pow(0.5, 5.0 / 3.0);
  const section_case cases[] = {{1.0, 3.0, 5.0},
                                {0.75, 2.0, 4.0},
                                {0.5, 1.0, 3.0},
                                {0.25, scale, 3.0 * scale},
                                {1.5, 5.0, 7.0}};
  for (const section_case& c : cases) {
    double area = -1.0;
    double perimeter = -1.0;
    const double r = area_perim(1, 1, c.depth, numhts, ht_spc, table_num.get(), xarea.get(),
                                xtw.get(), xp.get(), &area, &perimeter);
    EXPECT_NEAR(area, c.area, 1e-12) << c.depth;
    EXPECT_NEAR(perimeter, c.perimeter, 1e-12) << c.depth;
    EXPECT_EQ(r, perimeter);
  }
}

// One erodible trapezoid link of three 100 m nodes falling 0.001, 0.5 m deep, 1 m3/s.
struct flowing_link : sediment_chain {
  flowing_link() : sediment_chain(1, 3, 100.0, 0.001) {
    set_depth(0.5);
    for (long i = 1; i <= 3; ++i) qp.get()[i][1] = 1.0;
  }
  double* store(long node) { return ch_sand_vol.get()[node][1]; }
};

TEST(ChanSedxport, NodeCapacityIsTheWorkedExampleAndAnAmpleCapacityEmptiesSlotsInOrder) {
  flowing_link c;
  c.run_sand();
  for (long i = 1; i <= 3; ++i) {
    EXPECT_NEAR(c.scratch.sand_capacity[c.flat(1, i)], 1.469050e-04, 1e-10) << i;
  }

  // A dry node 2 takes what node 1 sends and sends nothing on.
  flowing_link part;
  part.depth.get()[2][1] = 0.0;
  part.store(1)[1] = 0.005;  // less than the step moves: the bed slot gives the rest
  part.store(1)[2] = 1.0;
  part.run_sand();
  const double moved = part.scratch.sand_capacity[part.flat(1, 1)] * part.sand_opt.dt;
  ASSERT_GT(moved, 0.005);
  ASSERT_LT(moved, 1.0);
  EXPECT_EQ(part.store(1)[1], 0.0);
  EXPECT_NEAR(part.store(1)[2], 1.0 - (moved - 0.005), 1e-12);
  EXPECT_NEAR(part.store(2)[1], 0.005, 1e-15);
  EXPECT_NEAR(part.store(2)[2], moved - 0.005, 1e-12);
  EXPECT_NEAR(part.store(1)[0], part.store(1)[1] + part.store(1)[2], 1e-15);
  EXPECT_NEAR(part.qsmax.get()[part.flat(1, 1)][2] * part.sand_opt.dt, 0.005, 1e-15);
  EXPECT_NEAR(part.qsmax.get()[part.flat(1, 1)][3] * part.sand_opt.dt, moved - 0.005, 1e-12);

  flowing_link ample;
  ample.depth.get()[2][1] = 0.0;
  ample.store(1)[1] = 0.004;
  ample.store(1)[2] = 0.006;
  ample.run_sand();
  EXPECT_EQ(ample.store(1)[1], 0.0);
  EXPECT_EQ(ample.store(1)[2], 0.0);
  EXPECT_NEAR(ample.store(2)[1], 0.004, 1e-15);
  EXPECT_NEAR(ample.store(2)[2], 0.006, 1e-15);
}

TEST(ChanSedxport, DryNodeKeepsItsLateralSandOnItsBedAndMovesNone) {
  flowing_link c;
  c.depth.get()[1][1] = 0.0;
  c.store(1)[1] = 0.01;
  c.qlat_sed.get()[1][1][2] = 0.02;  // sand class
  c.qlat_sed.get()[2][1][2] = 0.03;
  c.qlat_sed.get()[2][1][1] = 0.5;  // a fine class is not the sand kernel's
  c.run_sand();
  EXPECT_DOUBLE_EQ(c.store(1)[1], 0.03);
  EXPECT_EQ(c.qsmax.get()[c.flat(1, 1)][2], 0.0);
  EXPECT_DOUBLE_EQ(c.totalsand[1], 0.05);

  // A depth of exactly 1e-16 m counts as wet.
  flowing_link edge;
  edge.depth.get()[1][1] = 1e-16;
  edge.qlat_sed.get()[1][1][2] = 0.02;
  edge.run_sand();
  EXPECT_DOUBLE_EQ(edge.totalsand[1], 0.02);
  flowing_link draw;
  for (long i = 1; i <= 3; ++i) draw.qp.get()[i][1] = -1.0;
  draw.depth.get()[3][1] = 1e-16;
  draw.store(3)[1] = 0.002;
  draw.run_sand();
  EXPECT_NEAR(draw.store(2)[1], 0.002, 1e-15);
  EXPECT_NEAR(c.store(2)[1] + c.store(3)[1] + c.qs_out_chan_sand[1] * c.sand_opt.dt, 0.03, 1e-15);
}

TEST(ChanSedxport, SandLeavesAtTheOutletAndNothingIsDrawnUpstreamThere) {
  flowing_link c;
  c.store(3)[1] = 0.002;
  c.run_sand();
  EXPECT_EQ(c.store(3)[1], 0.0);
  EXPECT_NEAR(c.qs_out_chan_sand[1], 0.002 / c.sand_opt.dt, 1e-15);

  flowing_link back;
  for (long i = 1; i <= 3; ++i) back.qp.get()[i][1] = -1.0;
  back.store(3)[1] = 0.002;
  back.qs_out_chan_sand[1] = 7.0;  // an earlier step's flux does not linger
  back.run_sand();
  EXPECT_EQ(back.qs_out_chan_sand[1], 0.0);
  EXPECT_EQ(back.qsmax.get()[back.flat(1, 3)][2], 0.0);
  // Node 2 draws the outlet node's sand upstream.
  EXPECT_NEAR(back.store(2)[1], 0.002, 1e-15);
  EXPECT_LT(back.qsmax.get()[back.flat(1, 2)][2], 0.0);
}

TEST(ChanSedxport, SandCrossingAStructureLandsBelowItInTheSameStep) {
  sediment_chain c(3, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.ltype[2] = kLinkStructure;
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 2; ++i) c.qp.get()[i][k] = 1.0;
  }
  c.depth.get()[1][3] = 0.0;  // keeps what lands on it
  c.ch_sand_vol.get()[2][1][1] = 0.003;
  c.run_sand();
  EXPECT_EQ(c.ch_sand_vol.get()[2][1][1], 0.0);
  EXPECT_EQ(c.ch_sand_vol.get()[1][2][1], 0.0);
  EXPECT_NEAR(c.ch_sand_vol.get()[1][3][1], 0.003, 1e-15);

  // A structure at the outlet passes the sand out of the network.
  sediment_chain out(2, 2, 100.0, 0.001);
  out.set_depth(0.5);
  out.ltype[2] = kLinkStructure;
  for (long i = 1; i <= 2; ++i) out.qp.get()[i][1] = 1.0;
  out.ch_sand_vol.get()[2][1][1] = 0.003;
  out.run_sand();
  EXPECT_EQ(out.nx[2], 1);
  EXPECT_EQ(out.ch_sand_vol.get()[1][2][1], 0.0);
  EXPECT_NEAR(out.qs_out_chan_sand[1] * out.sand_opt.dt, 0.003, 1e-15);
}

TEST(ChanSedxport, NanCapacityIsReportedAndMovesNothing) {
  flowing_link c;
  c.qp.get()[1][1] = std::numeric_limits<double>::quiet_NaN();
  c.store(1)[1] = 0.01;
  testing::internal::CaptureStdout();
  c.run_sand();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bed load NaN\n");
  EXPECT_EQ(c.store(1)[1], 0.01);
  EXPECT_FALSE(std::isnan(c.store(2)[1]));
}

TEST(ChanSedxport, LateralSandAndInitialBedEqualStoresOutletAndLakeDepositsOverARun) {
  // Links 1 and 3 erodible, link 2 a lake between them; flows change direction from step to
  // step so sand goes both ways, into the lake and out of the outlet.
  sediment_chain c(3, 4, 50.0, 0.002);
  c.set_depth(0.6);
  c.make_lake(2, 1, 100.0, 500.0);
  const long links[] = {1, 3};
  double initial = 0.0;
  for (long k : links) {
    for (long i = 1; i <= 4; ++i) {
      const double v = 0.6 * 50.0 * 0.1 * 2.0;
      c.ch_sand_vol.get()[i][k][2] = c.ch_sand_vol.get()[i][k][0] = v;
      initial += v;
    }
  }
  double outlet = 0.0;
  for (int step = 0; step < 60; ++step) {
    for (long k : links) {
      for (long i = 1; i <= 4; ++i) {
        c.qp.get()[i][k] = ((step + i) % 5 == 0 ? -1.5 : 2.0) * (1.0 + 0.1 * k);
        c.qlat_sed.get()[i][k][2] = 1e-3 * i;
      }
    }
    c.run_sand();
    outlet += c.qs_out_chan_sand[1] * c.sand_opt.dt + c.qs_out_chan_sand[2] * c.sand_opt.dt;
  }
  double stores = 0.0;
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 4; ++i)
      stores += c.ch_sand_vol.get()[i][k][1] + c.ch_sand_vol.get()[i][k][2];
  }
  const double lake = c.lake_depo_vol.get()[1][1] + c.lake_depo_vol.get()[1][2];
  const double lateral = c.totalsand[1];
  EXPECT_GT(outlet, 0.0);
  EXPECT_GT(lake, 0.0);
  EXPECT_NEAR(lateral + initial, stores + outlet + lake, 1e-12 * (lateral + initial));
  // The bed of every erodible node followed its store.
  for (long i = 1; i <= 4; ++i) {
    const double sand = c.ch_sand_vol.get()[i][1][1] + c.ch_sand_vol.get()[i][1][2];
    EXPECT_DOUBLE_EQ(c.new_bel.get()[i][1],
                     bed_from_sand_store(sand, c.org_bel.get()[i][1], 0.1, 2.0, 1.0, 50.0, 0.4));
  }
}

}  // namespace

namespace {

TEST(ChanSedxport, SandPassesADryLastNodeNoFurtherAndEveryStoreBalances) {
  flowing_link c;
  c.depth.get()[3][1] = 0.0;
  c.store(1)[1] = 0.003;
  c.store(2)[2] = 0.5;
  c.qlat_sed.get()[1][1][2] = 0.001;
  c.run_sand();
  double stores = 0.0;
  for (long i = 1; i <= 3; ++i) stores += c.store(i)[1] + c.store(i)[2];
  const double outlet = (c.qs_out_chan_sand[1] + c.qs_out_chan_sand[2]) * c.sand_opt.dt;
  EXPECT_EQ(outlet, 0.0);
  EXPECT_NEAR(stores, 0.503 + c.totalsand[1], 1e-15);
  EXPECT_GT(c.store(3)[2], 0.0);
}

}  // namespace

namespace {

TEST(ChanSedxport, JunctionSlopeRunsOverTheMeanOfTheTwoNodeLengths) {
  // Link 2 has 60 m nodes: with the drop over the junction taken over (100 + 60) / 2 = 80 m,
  // every node of the two links has the slope 0.001 and so the worked example's capacity.
  sediment_chain c(2, 3, 100.0, 0.001);
  c.dx[2] = 60.0;
  for (long i = 1; i <= 3; ++i) c.bel.get()[i][2] = c.bel.get()[3][1] - 0.08 - 0.06 * (i - 1);
  c.set_depth(0.5);
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 3; ++i) c.qp.get()[i][k] = 1.0;
  }
  c.run_sand();
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 3; ++i) {
      EXPECT_NEAR(c.scratch.sand_capacity[c.flat(k, i)], 1.469050e-04, 1e-10) << k << " " << i;
    }
  }
}

TEST(ChanSedxport, EveryNodeTotalsItsSlotsAndAnEarlierRateDoesNotLinger) {
  flowing_link c;
  c.depth.get()[1][1] = 0.0;
  c.depth.get()[3][1] = 0.0;
  c.qsmax.get()[c.flat(1, 1)][2] = 7.0;  // from an earlier step
  c.store(2)[1] = 0.001;
  c.store(3)[1] = 0.002;
  c.store(3)[2] = 0.003;
  c.run_sand();
  EXPECT_EQ(c.qsmax.get()[c.flat(1, 1)][2], 0.0);
  EXPECT_NEAR(c.store(3)[0], 0.006, 1e-15);
  for (long i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(c.store(i)[0], c.store(i)[1] + c.store(i)[2]) << i;
  }
}

TEST(ChanSedxport, LastNodeSendsIntoNodeOneBelowOrIntoTheLakeOverTwiceItsLength) {
  // A junction: node 1 of link 2 is dry, so it keeps what lands on it.
  sediment_chain junction(2, 2, 100.0, 0.001);
  junction.set_depth(0.5);
  junction.depth.get()[1][2] = 0.0;
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 2; ++i) junction.qp.get()[i][k] = 1.0;
  }
  junction.ch_sand_vol.get()[2][1][1] = 0.003;
  junction.run_sand();
  EXPECT_EQ(junction.ch_sand_vol.get()[2][1][1], 0.0);
  EXPECT_NEAR(junction.ch_sand_vol.get()[1][2][1], 0.003, 1e-15);
  EXPECT_EQ(junction.ch_sand_vol.get()[2][2][1], 0.0);
  EXPECT_NEAR(junction.qsmax.get()[junction.flat(1, 2)][2], 0.003 / 100.0, 1e-15);

  // The last node of link 1 stands 0.2 m above the lake's level, over 2 x 100 m: slope 0.001,
  // so the worked example's capacity carries sand into the lake.
  sediment_chain lake(2, 2, 100.0, 0.001);
  lake.set_depth(0.5);
  lake.make_lake(2, 1, lake.bel.get()[2][1] + 0.5 - 0.2, 1000.0);
  for (long i = 1; i <= 2; ++i) lake.qp.get()[i][1] = 1.0;
  lake.ch_sand_vol.get()[2][1][1] = 1.0;
  lake.run_sand();
  const double q = 1.469050e-04;
  EXPECT_NEAR(lake.scratch.sand_capacity[lake.flat(1, 2)], q, 1e-10);
  EXPECT_NEAR(lake.qsmax.get()[lake.flat(1, 2)][2], q, 1e-10);
  EXPECT_NEAR(lake.lake_depo_vol.get()[1][1], q * 100.0, 1e-8);
  EXPECT_NEAR(lake.ch_sand_vol.get()[2][1][1], 1.0 - q * 100.0, 1e-8);
}

TEST(ChanSedxport, UpstreamFlowDrawsFromBelowAStructureUnlessThatNodeIsTheOutlet) {
  for (const long below_nodes : {2L, 1L}) {
    sediment_chain c(3, 2, 100.0, 0.001);
    c.set_depth(0.5);
    c.ltype[2] = kLinkStructure;
    c.nx[3] = below_nodes;
    for (long k = 1; k <= 3; ++k) {
      for (long i = 1; i <= 2; ++i) c.qp.get()[i][k] = -1.0;
    }
    c.ch_sand_vol.get()[1][3][1] = 0.002;
    c.run_sand();
    const double drawn = below_nodes == 2 ? 0.002 : 0.0;
    EXPECT_NEAR(c.ch_sand_vol.get()[2][1][1], drawn, 1e-15) << below_nodes;
    EXPECT_NEAR(c.ch_sand_vol.get()[1][3][1], 0.002 - drawn, 1e-15) << below_nodes;
    EXPECT_NEAR(c.qsmax.get()[c.flat(1, 2)][2], -drawn / 100.0, 1e-15) << below_nodes;
  }
}

}  // namespace

namespace {

// Link 2 is a structure above link 3, a lake or a flooded stream of lake 1: sand that reaches
// the structure is delivered into the lake in the same step, and an upstream draw at the last
// node above the structure takes nothing from the lake's link.
TEST(ChanSedxport, StructureAboveALakePassesSandIntoTheLakeAndLendsNoneUpstream) {
  const struct {
    const char* what;
    long word;
  } cases[] = {{"lake", kLinkLake}, {"flooded", kLinkTrapezoid | kLinkErodible | kLinkFlooded}};
  for (const auto& below : cases) {
    sediment_chain c(4, 2, 100.0, 0.001);
    c.set_depth(0.5);
    c.ltype[2] = kLinkStructure;
    c.ltype[3] = below.word;
    c.lake2link[3] = 1;
    for (long i = 1; i <= 2; ++i) c.qp.get()[i][1] = 1.0;
    c.ch_sand_vol.get()[2][1][1] = 0.003;
    c.run_sand();
    EXPECT_EQ(c.ch_sand_vol.get()[2][1][1], 0.0) << below.what;
    EXPECT_EQ(c.ch_sand_vol.get()[1][2][1], 0.0) << below.what;
    EXPECT_EQ(c.ch_sand_vol.get()[1][3][1], 0.0) << below.what;
    EXPECT_NEAR(c.lake_depo_vol.get()[1][1], 0.003, 1e-15) << below.what;

    sediment_chain back(4, 2, 100.0, 0.001);
    back.set_depth(0.5);
    back.ltype[2] = kLinkStructure;
    back.ltype[3] = below.word;
    back.lake2link[3] = 1;
    for (long i = 1; i <= 2; ++i) back.qp.get()[i][1] = -1.0;
    back.ch_sand_vol.get()[1][3][1] = 0.002;
    back.run_sand();
    EXPECT_EQ(back.ch_sand_vol.get()[2][1][1], 0.0) << below.what;
    EXPECT_EQ(back.ch_sand_vol.get()[1][3][1], 0.002) << below.what;
    EXPECT_EQ(back.qsmax.get()[back.flat(1, 2)][2], 0.0) << below.what;
  }
}

TEST(ChanSedxport, SandPassesEveryStructureOfARowInTheSameStep) {
  // Links 2 and 3 are structures one after the other: neither keeps the sand.
  sediment_chain c(4, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.ltype[2] = kLinkStructure;
  c.ltype[3] = kLinkStructure;
  for (long i = 1; i <= 2; ++i) c.qp.get()[i][1] = 1.0;
  c.ch_sand_vol.get()[2][1][1] = 0.003;
  c.run_sand();
  EXPECT_EQ(c.ch_sand_vol.get()[1][2][1], 0.0);
  EXPECT_EQ(c.ch_sand_vol.get()[1][3][1], 0.0);
  EXPECT_NEAR(c.ch_sand_vol.get()[1][4][1], 0.003, 1e-15);
}

}  // namespace

namespace {

// Link 2 holds sand but does not erode: its nodes keep what reaches them, and slot 0 of each
// node still totals its slots, so the network's sand is all counted.
TEST(ChanSedxport, LinkThatDoesNotErodeKeepsTheSandItGetsInItsTotals) {
  sediment_chain c(2, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.ltype[2] = kLinkTrapezoid;
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 2; ++i) c.qp.get()[i][k] = 1.0;
  }
  c.ch_sand_vol.get()[2][1][1] = 0.003;
  c.qlat_sed.get()[2][2][2] = 0.001;
  c.run_sand();
  EXPECT_EQ(c.ch_sand_vol.get()[2][1][1], 0.0);
  EXPECT_NEAR(c.ch_sand_vol.get()[1][2][1], 0.003, 1e-15);
  EXPECT_NEAR(c.ch_sand_vol.get()[1][2][0], 0.003, 1e-15);
  EXPECT_DOUBLE_EQ(c.ch_sand_vol.get()[2][2][1], 0.001);
  EXPECT_DOUBLE_EQ(c.ch_sand_vol.get()[2][2][0], 0.001);
  EXPECT_EQ(c.qs_out_chan_sand[1], 0.0);
  EXPECT_EQ(c.qsmax.get()[c.flat(2, 2)][2], 0.0);
}

// Two links join above a structure at the outlet: the sand of both leaves the network.
TEST(ChanSedxport, OutletStructureBelowAJunctionPassesOnTheSandOfBothLinks) {
  sediment_chain c(3, 2, 100.0, 0.001);
  c.set_depth(0.5);
  c.ltype[3] = kLinkStructure;
  c.dslink[1] = 3;
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 2; ++i) c.qp.get()[i][k] = 1.0;
  }
  c.ch_sand_vol.get()[2][1][1] = 0.003;
  c.ch_sand_vol.get()[2][2][1] = 0.002;
  c.run_sand();
  EXPECT_NEAR(c.qs_out_chan_sand[1] * c.sand_opt.dt, 0.005, 1e-15);
  EXPECT_EQ(c.ch_sand_vol.get()[1][3][1], 0.0);
}

}  // namespace
