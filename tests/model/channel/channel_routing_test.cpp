#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "ex_flow_route.h"
#include "lateral_inflow.h"
#include "link_type.h"

namespace {

struct routing_run {
  trapezoid_chain ch;
  chan_step_inputs in;
  chan_route_options opt;
  chan_grid_stream gst;
  chan_overland_cells cells;
  chan_route_work work;
  chan_route_totals totals;

  routing_run(long links, long nodes, double inflow)
      : ch(links, nodes, 10.0, 0.001, 2.0, 1.0, 0.035) {
    in.headwater_inflow = inflow;
    in.dt_chan = 10.0;
    opt.dt_chan = 10.0;
    ch.set_depth(0.0);
  }
  long step() {
    return ex_flow_route(ch.net, ch.state, in, opt, gst, cells, &ch.exceeded, work, totals,
                         &ch.err);
  }
};

TEST(ChannelRouting, NetworkAtRestTakesOneSubStep) {
  routing_run run(2, 5, 0.0);
  EXPECT_EQ(run.step(), 0);
  EXPECT_EQ(run.totals.substeps, 1);
  EXPECT_EQ(run.totals.outlet_vol, 0.0);
}

TEST(ChannelRouting, CourantLimitDividesTheSubStepIntoWholeParts) {
  struct row {
    double cmax, max_courant, dt, expected;
  };
  for (const row& r :
       {row{0.0, 0.04, 10.0, 10.0}, row{0.039, 0.04, 10.0, 10.0}, row{0.04, 0.04, 10.0, 5.0},
        row{0.1, 0.04, 10.0, 10.0 / 3.0}, row{0.04 * 1110.0, 0.04, 1.0, 0.0015}}) {
    EXPECT_DOUBLE_EQ(chan_courant_substep(r.cmax, r.max_courant, r.dt), r.expected) << r.cmax;
  }
  // Flow up the link has a negative Courant number and limits nothing.
  routing_run run(1, 5, 0.0);
  run.ch.set_depth(0.5);
  for (long i = 1; i <= 5; ++i) run.ch.state.qp[i][1] = -100.0;
  EXPECT_EQ(chan_courant_max(run.ch.net, run.ch.state, 10.0), 0.0);
  run.ch.state.qp[3][1] = 0.5;
  EXPECT_DOUBLE_EQ(chan_courant_max(run.ch.net, run.ch.state, 10.0),
                   (0.5 / run.ch.state.area[3][1]) * (10.0 / 10.0));
}

TEST(ChannelRouting, SteadyInflowConservesVolumeAndReachesNormalDepth) {
  const double inflow = 0.05;
  routing_run run(1, 20, inflow);
  double outlet = 0.0;
  const int steps = 720;  // 2 h of 10 s steps
  for (int s = 0; s < steps; ++s) {
    ASSERT_EQ(run.step(), 0);
    outlet += run.totals.outlet_vol;
  }
  const double supplied = inflow * steps * 10.0;
  EXPECT_NEAR(run.ch.stored_volume() + outlet, supplied, 1e-9 * supplied);
  const double yn = manning_normal_depth(inflow, 2.0, 1.0, 0.035, 0.001);
  for (long i = 1; i <= 20; ++i) {
    EXPECT_NEAR(run.ch.state.chan_depth[i][1], yn, 0.005 * yn) << "node " << i;
  }
  EXPECT_NEAR(run.ch.state.qp[20][1], inflow, 1e-3 * inflow);
}

TEST(ChannelRouting, ChainOfLinksConservesVolume) {
  routing_run run(4, 6, 1.0);
  double outlet = 0.0;
  for (int s = 0; s < 60; ++s) {
    ASSERT_EQ(run.step(), 0);
    outlet += run.totals.outlet_vol;
  }
  EXPECT_NEAR(run.ch.stored_volume() + outlet, 600.0, 1e-9 * 600.0);
}

TEST(ChannelRouting, HeldOutletLevelPassesOnWhatReachesItInEverySubStep) {
  // A fast inflow splits each step into several sub-steps; the held outlet node keeps its
  // area, and what the headwater supplies is stored upstream or leaves at the outlet.
  routing_run run(1, 6, 2.0);
  run.in.head_boundary_flag = 1;
  run.ch.set_depth(0.3);
  const double start = run.ch.stored_volume();
  const double held = run.ch.state.area[6][1];
  double outlet = 0.0;
  long substeps = 0;
  for (int s = 0; s < 60; ++s) {
    ASSERT_EQ(run.step(), 0);
    outlet += run.totals.outlet_vol;
    substeps += run.totals.substeps;
  }
  EXPECT_GT(substeps, 60);
  EXPECT_DOUBLE_EQ(run.ch.state.area[6][1], held);
  EXPECT_NEAR(run.ch.state.chan_depth[6][1], 0.3, 1e-12);
  EXPECT_NEAR(run.ch.state.yp[6][1], run.ch.bel.get()[6][1] + 0.3, 1e-12);
  EXPECT_NEAR(run.ch.stored_volume() - start + outlet, 2.0 * 600.0, 1e-9 * 1200.0);
  EXPECT_NEAR(run.ch.state.qp[6][1], 2.0, 0.01);
}

// Link 1 runs into a lake (link 2) and on through link 3; stream cell c holds node c of link 1.
struct lake_run : routing_run {
  std::vector<double> lake_volume{0.0, 1000.0}, lake_elev{0.0, 100.5}, in_dv{0.0, 0.0},
      out_dv{0.0, 0.0};
  std::vector<long> lake2link{0, 0, 1, 0, 0}, og_nx1, lake_mask{0, 0, 0, 1, 1};
  node_table<long> status{6, 5};
  node_table<double> pct{6, 5};
  node_per_cell pairs{4};
  chan_lake_state lakes;

  lake_run() : routing_run(3, 4, 0.0) {
    ch.ltype[2] = kLinkLake;
    ch.set_depth(0.5);
    for (long i = 1; i <= 4; ++i) ch.yp.get()[i][3] = ch.bel.get()[i][3];  // link 3 dry
    ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
    og_nx1 = ch.nx;
    gst = pairs.gst;
    cells.lake_mask = lake_mask.data();
    ch.net.lake2link = lake2link.data();
    ch.net.lake_elev = lake_elev.data();
    lakes.nlakes = 1;
    lakes.lake_volume = lake_volume.data();
    lakes.lake_in_dv = in_dv.data();
    lakes.lake_out_dv = out_dv.data();
    lakes.status_node = status.get();
    lakes.pct_flooded = pct.get();
    lakes.og_nx1 = og_nx1.data();
    opt.chan_lakes_flag = 1;
    opt.lakes = &lakes;
  }
  double link_volume(long link) const {
    double v = 0.0;
    for (long i = 1; i <= ch.nx[link]; ++i) v += ch.dx[link] * ch.state.area[i][link];
    return v;
  }
};

TEST(ChannelLakes, DrownedEndNodesJoinTheLakeAndComeBackWithTheirVolume) {
  lake_run run;
  const double total = run.link_volume(1) + run.lake_volume[1];
  ASSERT_EQ(run.step(), 0);
  EXPECT_EQ(run.ch.nx[1], 2);  // nodes 4 and 3 lie in lake cells
  EXPECT_EQ(run.status.get()[3][1], 1);
  EXPECT_EQ(run.status.get()[2][1], 0);
  EXPECT_DOUBLE_EQ(run.ch.state.yp[4][1], 100.5);
  EXPECT_NEAR(run.link_volume(1) + run.lake_volume[1], total, 1e-9 * total);
  EXPECT_NEAR(run.in_dv[1], run.lake_volume[1] - 1000.0 + run.out_dv[1], 1e-9);

  run.lake_mask[3] = run.lake_mask[4] = 0;  // the lake falls back from both cells
  const double before = run.lake_volume[1];
  ASSERT_EQ(run.step(), 0);
  EXPECT_EQ(run.ch.nx[1], 4);
  EXPECT_EQ(run.status.get()[4][1], 0);
  EXPECT_LT(run.lake_volume[1], before);
  EXPECT_GT(run.out_dv[1], 0.0);
  EXPECT_NEAR(run.link_volume(1) + run.lake_volume[1], total, 1e-9 * total);
}

TEST(ChannelLakes, WholeLinkUnderTheLakeFloodsAndAnOverdrawnLakeGivesNothingBack) {
  lake_run run;
  run.lake_mask.assign({0, 1, 1, 1, 1});
  ASSERT_EQ(run.step(), 0);
  EXPECT_EQ(run.ch.nx[1], 0);
  EXPECT_TRUE(is_flooded_stream(run.ch.ltype[1]));
  EXPECT_EQ(run.lake2link[1], 1);

  run.lake_mask.assign({0, 0, 0, 0, 0});
  run.lake_volume[1] = -5.0;
  ASSERT_EQ(run.step(), 0);  // ends: no endless halving
  EXPECT_EQ(run.ch.nx[1], 4);
  EXPECT_FALSE(is_flooded_stream(run.ch.ltype[1]));
  EXPECT_EQ(run.lake2link[1], 0);
  EXPECT_DOUBLE_EQ(run.lake_volume[1], -5.0);
  for (long i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(run.ch.state.area[i][1], 0.0) << i;
}

TEST(ChannelRouting, ThreadCountLeavesTheResultsBitwiseEqual) {
  std::vector<double> areas[2];
  double outlet[2] = {};
  const int threads[2] = {1, 4};
  const int before = omp_get_max_threads();
  for (int run_index = 0; run_index < 2; ++run_index) {
    omp_set_num_threads(threads[run_index]);
    routing_run run(80, 5, 1.0);  // enough links for the parallel sweeps
    for (int s = 0; s < 5; ++s) {
      ASSERT_EQ(run.step(), 0);
      outlet[run_index] += run.totals.outlet_vol;
    }
    for (long k = 1; k <= 80; ++k) {
      for (long i = 1; i <= 5; ++i) areas[run_index].push_back(run.ch.state.area[i][k]);
    }
  }
  omp_set_num_threads(before);
  EXPECT_EQ(outlet[0], outlet[1]);
  EXPECT_EQ(areas[0], areas[1]);
}

TEST(ChannelRouting, OutletErrorsThrowWithTheirTexts) {
  routing_run uphill(1, 3, 0.0);
  uphill.ch.bel.get()[3][1] = uphill.ch.bel.get()[2][1] + 0.01;
  uphill.ch.set_depth(0.1);
  EXPECT_THROW(uphill.step(), int);
  EXPECT_EQ(uphill.ch.err.message.str(),
            "\nThe outlet slope is negative.  Make sure that the bed\n"
            "elevation of the most downstream node is lower than\n"
            "the bed elevation of the node just upstream from it.\n");

  routing_run single(1, 1, 0.0);
  EXPECT_THROW(single.step(), int);
  EXPECT_EQ(single.ch.err.message.str(),
            "\nThere is one or less nodes in the outlet link \n"
            "There must be two or more nodes in the outlet link \n"
            "Add one or more nodes to the outlet link \n"
            "Remember, there is one less VESKA node in a link than VUL nodes \n");
}

TEST(ChannelRouting, NegativeDepthStopsTheCall) {
  routing_run run(1, 3, 0.0);
  run.ch.yp.get()[2][1] = run.ch.bel.get()[2][1] - 0.1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run.step(), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("in ex_flow_route 2, negative depth at link 1 node 2\nprogram stopped.\n", 0),
            0u);
  EXPECT_EQ(run.ch.err.code, 4000);
}

// One stream cell per node of a 3-node link; the exchange of the cells' water into the channel.
struct exchange_case {
  trapezoid_chain ch{1, 3, 10.0, 0.001, 2.0, 1.0, 0.035, 1.0};
  node_per_cell pairs{3};
  node_table<double>& qlat = pairs.qlat;
  std::vector<double> h{0, 0.1, 0.1, 0.1}, elev{0, 101, 101, 101}, base{0, 0.1, 0.1, 0.1},
      expo{0, 0, 0, 0}, n_ov{0, 0, 0, 0};
  chan_grid_stream& gst = pairs.gst;
  chan_overland_cells cells;
  lateral_inflow_options opt;

  exchange_case() {
    cells.ncells = 3;
    cells.h = h.data();
    cells.elev = elev.data();
    cells.grid_size = 10.0;
    opt.dt_chan = 1.0;
    opt.dist_rough = base.data();
    opt.roughness_exp = expo.data();
    opt.ov_mann_exp = n_ov.data();
    ch.set_depth(0.0);
  }
  lateral_inflow_totals run() {
    return lateral_inflow(ch.net, ch.state, gst, cells, opt, &ch.exceeded, &ch.err);
  }
};

TEST(LateralInflow, FreeWeirMovesCellWaterIntoTheChannelAndConservesIt) {
  exchange_case x;
  x.run();
  const double q = 3.40978982734 * 10.0 * std::pow(0.1, 1.5);
  EXPECT_NEAR(q, 1.0782702, 1e-7);
  EXPECT_NEAR(x.qlat.get()[1][1], q, 1e-12);
  EXPECT_NEAR(x.ch.state.qlat[1][1], q / 10.0, 1e-12);
  EXPECT_NEAR(x.h[1], 0.1 - q * 1.0 / 100.0, 1e-15);

  // A long step is capped at the cell's whole water, W²·h/dt.
  exchange_case capped;
  capped.opt.dt_chan = 100.0;
  capped.run();
  EXPECT_DOUBLE_EQ(capped.qlat.get()[2][1], 100.0 * 0.1 / 100.0);
  EXPECT_EQ(capped.h[2], 0.0);
}

TEST(LateralInflow, StructureAndLakeLinksExchangeNothing) {
  for (long word : {long{kLinkStructure}, long{kLinkLake}, long{kLinkTrapezoid | kLinkFlooded}}) {
    exchange_case x;
    x.ch.ltype[1] = word;
    x.run();
    EXPECT_EQ(x.ch.state.qlat[1][1], 0.0);
    EXPECT_EQ(x.h[1], 0.1);
  }
}

TEST(LateralInflow, OverbankFlowNeverRaisesTheCellAboveTheChannel) {
  exchange_case x;
  x.opt.overbank_all_flag = 1;
  x.h = {0, 0.0, 0.0, 0.0};
  // Channel 1.5 m deep over a 1 m bank: the bank top lies 0.1 m below the 99.9... ground.
  for (long i = 1; i <= 3; ++i) {
    x.elev[i] = x.ch.bel.get()[i][1] + 1.0;
    x.ch.yp.get()[i][1] = x.ch.bel.get()[i][1] + 1.5;
  }
  x.n_ov = {0, 0.1, 0.1, 0.1};
  x.ch.set_depth(1.5);
  x.run();
  for (long i = 1; i <= 3; ++i) {
    EXPECT_GT(x.h[i], 0.0);
    EXPECT_LE(x.h[i] + x.elev[i], x.ch.state.yp[i][1] + 1e-12);
    EXPECT_LT(x.qlat.get()[i][1], 0.0);
    // What the channel loses per metre is what the cell gains.
    EXPECT_NEAR(-x.ch.state.qlat[i][1] * 10.0 * x.opt.dt_chan, x.h[i] * 100.0, 1e-12);
  }
}

TEST(SubmergedWeirLookup, FactorFollowsTheSubmergenceTable) {
  EXPECT_EQ(submerged_weir_lookup(0.2, 0.2, 1.5), 0.0);
  EXPECT_EQ(submerged_weir_lookup(0.2, 0.0, 1.5), 1.0);
  EXPECT_NEAR(submerged_weir_lookup(1.0, std::pow(0.8, 1.0 / 1.5), 1.5), 0.947, 1e-9);
  EXPECT_NEAR(submerged_weir_lookup(1.0, 0.9, 1.0), 0.815667, 1e-6);
  EXPECT_EQ(submerged_weir_lookup(1.0, 0.5, 1.0), 1.0);
}

}  // namespace
