#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "channel_fixture.h"
#include "channel_lake_chain.h"
#include "channel_structures.h"
#include "ex_flow_route.h"
#include "ex_section.h"
#include "lateral_inflow.h"
#include "link_type.h"
#include "parallel_work.h"
#include "time_series.h"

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
      : routing_run(links, nodes, inflow, 10.0, 0.001, 2.0, 1.0, 0.035) {}
  routing_run(long links, long nodes, double inflow, double dx, double slope, double b, double z,
              double n)
      : ch(links, nodes, dx, slope, b, z, n) {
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
        row{0.1, 0.04, 10.0, 10.0 / 3.0}, row{0.04 * 1110.0, 0.04, 1.0, 0.0015},
        row{277.5, 0.5, 1.0, 1.0 / 556.0}}) {  // 1.8 ms: above the 1 ms floor, kept
    EXPECT_DOUBLE_EQ(chan_courant_substep(r.cmax, r.max_courant, r.dt, 0.0), r.expected) << r.cmax;
  }
  // Flow up the link has a negative Courant number and limits nothing.
  routing_run run(1, 5, 0.0);
  run.ch.set_depth(0.5);
  for (long i = 1; i <= 5; ++i) run.ch.state.qp[i][1] = -100.0;
  EXPECT_EQ(chan_courant_max(run.ch.net, run.ch.state, 10.0), 0.0);
  run.ch.state.qp[3][1] = 0.5;
  EXPECT_DOUBLE_EQ(chan_courant_max(run.ch.net, run.ch.state, 10.0),
                   (0.5 / run.ch.state.area[3][1]) * (10.0 / 10.0));
  run.ch.state.qp[1][1] = 1.0;  // the first node counts too
  EXPECT_DOUBLE_EQ(chan_courant_max(run.ch.net, run.ch.state, 10.0),
                   (1.0 / run.ch.state.area[1][1]) * (10.0 / 10.0));
  // Nodes past a link's end and the nodes of a link the router does not route count nothing.
  routing_run two(2, 5, 0.0);
  two.ch.set_depth(0.5);
  two.ch.ltype[1] = kLinkLake;
  two.ch.nx[2] = 3;
  for (long i = 1; i <= 5; ++i) two.ch.state.qp[i][1] = two.ch.state.qp[i][2] = i > 3 ? 1.0 : 0.0;
  two.ch.state.qp[1][1] = 1.0;
  EXPECT_EQ(chan_courant_max(two.ch.net, two.ch.state, 10.0), 0.0);
}

// The sub-step after the Courant division is divided again into whole parts while D·dt / DX²
// is above 1/2, with the same floor.
TEST(ChannelRouting, DiffusionLimitDividesTheSubStepFurther) {
  struct row {
    double cmax, dmax, dt, expected;
  };
  for (const row& r : {row{0.0, 0.05, 10.0, 10.0},         // D·dt/DX² = 1/2 exactly: kept
                       row{0.0, 0.057, 10.0, 5.0},         // 0.57
                       row{0.0, 0.106, 10.0, 10.0 / 3.0},  // 1.06
                       row{0.1, 0.3, 10.0, 10.0 / 9.0},    // 10/3 s, then 1.0 at it
                       row{0.1, 0.1, 10.0, 10.0 / 3.0},    // 1/3 after the Courant division
                       row{0.0, 1e300, 10.0, 0.0015}, row{0.0, 1e30, 10.0, 0.0015}}) {
    SCOPED_TRACE(r.dmax);
    EXPECT_DOUBLE_EQ(chan_courant_substep(r.cmax, 0.04, r.dt, r.dmax), r.expected);
  }
}

// At the normal depth yn the friction slope is the bed slope S0, so D = Q / (2 T S0) with the
// top width T = b + 2 z yn; flow either way counts, a node without discharge or water and the
// nodes of links the router does not route count nothing.
TEST(ChannelRouting, DiffusionNumberIsTheFluxLawsDiffusivityOverDxSquared) {
  const double q = 1.0;
  const double yn = manning_normal_depth(q, 2.0, 1.0, 0.035, 0.001);
  const double expected = q / (2.0 * (2.0 + 2.0 * yn) * 0.001) / (10.0 * 10.0);
  routing_run run(2, 5, 0.0);
  run.ch.set_depth(yn);
  EXPECT_EQ(chan_diffusion_max(run.ch.net, run.ch.state), 0.0);
  run.ch.state.qp[4][2] = -q;
  EXPECT_NEAR(chan_diffusion_max(run.ch.net, run.ch.state), expected, 1e-9 * expected);
  run.ch.state.qp[4][2] = 2.0 * q;  // twice the discharge through the same section: half D
  EXPECT_NEAR(chan_diffusion_max(run.ch.net, run.ch.state), expected / 2.0, 1e-9 * expected);
  run.ch.ltype[2] = kLinkLake;
  run.ch.state.qp[2][1] = q;
  run.ch.state.area[3][1] = run.ch.state.conv[3][1] = 0.0;
  run.ch.state.qp[3][1] = 1e-6;
  EXPECT_NEAR(chan_diffusion_max(run.ch.net, run.ch.state), expected, 1e-9 * expected);
}

// A straight link under a constant headwater inflow, at node spacings where the Courant limit
// alone leaves D·dt / DX² between 0.6 and 1.1 (a rectangle among them), settles from a dry bed
// to Manning's normal depth at every node and passes the inflow at every face.
TEST(ChannelRouting, ConstantInflowSettlesToNormalDepthWhereTheCourantLimitAloneIsUnstable) {
  struct row {
    double q, b, z, n, slope, dx;
  };
  for (const row& r :
       {row{1.0, 2.0, 1.0, 0.035, 0.001, 10.0}, row{6.0, 3.0, 2.0, 0.035, 0.0005, 50.0},
        row{2.0, 4.0, 0.0, 0.03, 0.001, 20.0}}) {
    SCOPED_TRACE(r.dx);
    routing_run run(1, 15, r.q, r.dx, r.slope, r.b, r.z, r.n);
    for (int s = 0; s < 1080; ++s) ASSERT_EQ(run.step(), 0);  // 3 h
    const double yn = manning_normal_depth(r.q, r.b, r.z, r.n, r.slope);
    for (long i = 1; i <= 15; ++i) {
      EXPECT_NEAR(run.ch.state.chan_depth[i][1], yn, 1e-4 * yn) << "node " << i;
      EXPECT_NEAR(run.ch.state.qp[i][1], r.q, 1e-4 * r.q) << "node " << i;
    }
    EXPECT_NEAR(run.totals.outlet_vol, r.q * 10.0, 1e-4 * r.q * 10.0);
  }
}

// Two links of 1 m3/s join into a third at a spacing where the Courant limit alone is unstable:
// every face of the branches passes 1 m3/s, every face of the third 2 m3/s at its normal depth.
TEST(ChannelRouting, JunctionOfTwoSteadyBranchesPassesTheirSumAtNormalDepth) {
  routing_run run(3, 15, 1.0);
  trapezoid_chain& ch = run.ch;
  ch.dslink[1] = ch.dslink[2] = 3;
  ch.ndep[2] = 0;
  ch.ndep[3] = 2;
  ch.uslinks.get()[3][1] = 1;
  ch.uslinks.get()[3][2] = 2;
  for (long i = 1; i <= 15; ++i) {
    ch.bel.get()[i][2] = ch.bel.get()[i][1];
    ch.bel.get()[i][3] = 100.0 - 0.001 * (15 + i - 1) * 10.0;
  }
  ch.set_depth(0.0);  // the surfaces of the new bed levels
  for (int s = 0; s < 720; ++s) ASSERT_EQ(run.step(), 0);
  const double yn = manning_normal_depth(2.0, 2.0, 1.0, 0.035, 0.001);
  for (long i = 1; i <= 15; ++i) {
    EXPECT_NEAR(ch.state.qp[i][1], 1.0, 1e-4) << "node " << i;
    EXPECT_NEAR(ch.state.qp[i][2], 1.0, 1e-4) << "node " << i;
    EXPECT_NEAR(ch.state.qp[i][3], 2.0, 2e-4) << "node " << i;
    EXPECT_NEAR(ch.state.chan_depth[i][3], yn, 1e-4 * yn) << "node " << i;
  }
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

// The transport and sediment volumes of a node are what its downstream face passed over the
// call's sub-steps: at the outlet node exactly the outlet volume, and at every node the volume
// that entered (the 1 m3/s headwater over 10 s, or the upstream node's face volume) less its own
// is its change of storage dx (A_end - A_start).
TEST(ChannelRouting, FaceVolumesForTransportAddUpTheSubSteps) {
  routing_run run(2, 5, 1.0);
  for (int s = 0; s < 60; ++s) ASSERT_EQ(run.step(), 0);
  node_table<double> water(7, 4), sediment(7, 4), start(7, 4);
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 5; ++i) start.get()[i][k] = run.ch.state.area[i][k];
  }
  run.opt.chan_transport_flag = 1;
  run.opt.chan_sediment_flag = 1;
  run.opt.qp_vol = water.get();
  run.opt.qp_vol_sed = sediment.get();
  ASSERT_EQ(run.step(), 0);
  ASSERT_GT(run.totals.substeps, 1);
  EXPECT_NEAR(water.get()[5][2], run.totals.outlet_vol, 1e-12);
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 5; ++i) {
      const double entered = i > 1 ? water.get()[i - 1][k] : k == 1 ? 10.0 : water.get()[5][1];
      const double stored = 10.0 * (run.ch.state.area[i][k] - start.get()[i][k]);
      EXPECT_NEAR(entered - water.get()[i][k], stored, 1e-9) << k << " " << i;
      EXPECT_EQ(sediment.get()[i][k], water.get()[i][k]) << k << " " << i;
    }
  }
  // A sediment run without transport gathers its own volumes all the same.
  node_table<double> sediment_only(7, 4);
  run.opt.chan_transport_flag = 0;
  run.opt.qp_vol = nullptr;
  run.opt.qp_vol_sed = sediment_only.get();
  ASSERT_EQ(run.step(), 0);
  EXPECT_NEAR(sediment_only.get()[5][2], run.totals.outlet_vol, 1e-12);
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

// Headwater and a point input into a chain already flowing: every call sets the outlet, pipe,
// release and boundary totals and adds to the lateral ones, and what entered is stored or left.
TEST(ChannelRouting, CallSetsItsTotalsButAddsToTheLateralOnes) {
  std::vector<double> point_q(3 * 6, 0.0);
  point_q[static_cast<size_t>(chan_node_slot(2, 3, 5))] = 0.2;
  routing_run run(2, 5, 0.5), fresh(2, 5, 0.5);
  for (routing_run* r : {&run, &fresh}) {
    r->ch.set_depth(0.3);
    r->in.chan_point_flag = 1;
    r->in.chan_point_Q = point_q.data();
  }
  const double start = run.ch.stored_volume();
  run.totals.lat_in_vol = 1.5;
  run.totals.lat_out_vol = -0.5;
  double outlet = 0.0;
  for (int step = 0; step < 3; ++step) {
    for (double* set :
         {&run.totals.outlet_vol, &run.totals.superlink_chan_vol, &run.totals.release_inflow_vol,
          &run.totals.bnd_total_a, &run.totals.bnd_total_b}) {
      *set = 9.0;
    }
    ASSERT_EQ(run.step(), 0);
    ASSERT_EQ(fresh.step(), 0);
    outlet += run.totals.outlet_vol;
    EXPECT_EQ(run.totals.outlet_vol, fresh.totals.outlet_vol);
    EXPECT_EQ(run.totals.superlink_chan_vol, 0.0);
    EXPECT_EQ(run.totals.release_inflow_vol, 0.0);
    EXPECT_EQ(run.totals.bnd_total_a, 0.0);
    EXPECT_EQ(run.totals.bnd_total_b, 0.0);
  }
  EXPECT_GT(outlet, 0.0);
  EXPECT_DOUBLE_EQ(run.totals.lat_in_vol, 1.5 + fresh.totals.lat_in_vol);
  EXPECT_DOUBLE_EQ(run.totals.lat_out_vol, -0.5 + fresh.totals.lat_out_vol);
  const double supplied = (0.5 + 0.2) * 30.0;
  EXPECT_NEAR(run.ch.stored_volume() - start + outlet, supplied, 1e-9 * supplied);
}

// A transport run without sediment gathers the face volumes and the point inputs' volumes
// over the sub-steps: 0.2 m3/s into node 3 of link 2 over the 10 s step is 2 m3, and the
// outlet node's face volume is the outlet volume.
TEST(ChannelRouting, TransportRunAddsUpFaceAndPointInputVolumesOverTheSubSteps) {
  routing_run run(2, 5, 1.0);
  for (int s = 0; s < 6; ++s) ASSERT_EQ(run.step(), 0);
  const long slot = chan_node_slot(2, 3, 5);
  std::vector<double> point_q(3 * 6, 0.0), point_vol(3 * 6, 0.0);
  point_q[static_cast<size_t>(slot)] = 0.2;
  node_table<double> water(7, 4);
  run.in.chan_point_flag = 1;
  run.in.chan_point_Q = point_q.data();
  run.opt.chan_transport_flag = 1;
  run.opt.qp_vol = water.get();
  run.opt.vol_chan_point = point_vol.data();
  ASSERT_EQ(run.step(), 0);
  ASSERT_GT(run.totals.substeps, 1);
  EXPECT_NEAR(point_vol[static_cast<size_t>(slot)], 2.0, 1e-12);
  EXPECT_GT(run.totals.outlet_vol, 0.0);
  EXPECT_NEAR(water.get()[5][2], run.totals.outlet_vol, 1e-12);
}

// A pipe network hands 0.3 m3 per channel step to node 2 of link 1 (in parts of its sub-steps,
// q dt_sub / dt_chan): the call books all of it, over however many sub-steps it took, and the
// channel stores or passes it on with the headwater's 1 m3/s over 10 s.
TEST(ChannelRouting, PipeInflowTotalIsWhatThePipesGaveOverTheStep) {
  routing_run run(2, 5, 1.0);
  for (int s = 0; s < 6; ++s) ASSERT_EQ(run.step(), 0);
  std::vector<long> node{0, 2}, link{0, 1};
  std::vector<double> q{0.0, 0.3};
  run.in.superlink_flag = 1;
  run.in.n_superlink_chan_con = 1;
  run.in.superlink_chan_con_node = node.data();
  run.in.superlink_chan_con_link = link.data();
  run.in.superlink_q_to_channel = q.data();
  const double start = run.ch.stored_volume();
  ASSERT_EQ(run.step(), 0);
  ASSERT_GT(run.totals.substeps, 1);
  EXPECT_NEAR(run.totals.superlink_chan_vol, 0.3, 1e-12);
  EXPECT_NEAR(run.ch.stored_volume() - start + run.totals.outlet_vol, 10.0 + 0.3, 1e-9);
}

// A series at the head node of a still chain 0.1 m deep (2.1 m3 per node) asks for 0.5 m3/s
// over the 10 s step: the node gives what it has and then stays empty, the call runs to its
// end, and the sink booked is the water the chain lost that did not leave at the outlet.
TEST(ChannelRouting, WithdrawalBeyondTheNodesWaterEmptiesItAndBooksWhatWasTaken) {
  routing_run run(1, 5, 0.0);
  run.ch.set_depth(0.1);
  timeseries store;
  ts_struct* series = store.tsCreateEmptyTimeSeries();
  series->count = 2;
  series->times = new double[2]{0.0, 1.0};
  series->values = new double[2]{-0.5, -0.5};
  node_table<ts_struct*> sources(7, 3);
  sources.get()[1][1] = series;
  run.in.stream_pointsource = sources.get();
  run.in.time_series = &store;
  run.in.clock_jd = 0.5;
  const double start = run.ch.stored_volume();
  ASSERT_NEAR(start, 5 * 2.1, 1e-12);
  ASSERT_EQ(run.step(), 0);
  EXPECT_EQ(run.ch.err.stop, 0);
  EXPECT_GE(run.ch.state.area[1][1], 0.0);
  EXPECT_LT(run.ch.state.area[1][1], 1e-12);
  EXPECT_EQ(run.totals.point_source_vol, 0.0);
  // Node 1's own 2.1 m3 and what flows back to it from node 2, less than the 5 m3 asked.
  EXPECT_GT(run.totals.point_sink_vol, 2.1);
  EXPECT_LT(run.totals.point_sink_vol, 4.0);
  EXPECT_NEAR(start - run.ch.stored_volume() - run.totals.outlet_vol, run.totals.point_sink_vol,
              1e-12);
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

// Link 1 half a metre deep runs into the lake at 100.5 m, which covers cells 3 and 4.
struct lake_run : channel_lake_chain {
  lake_run() : channel_lake_chain(0.5, 100.5, {0, 0, 0, 1, 1}) {}
  long step() { return route(); }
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

// The lake fixture with one constituent: node masses [constituent][flat node], lake tables
// [constituent][lake] and the seepage volume of the lake's cell 4.
struct lake_transport_run : lake_run {
  node_table<double> mass{2, 20}, conc{2, 20}, lake_conc{2, 2}, exchange{2, 2};
  std::vector<double> last_chan{0.0, 0.0}, gw_vol = std::vector<double>(5, 0.0);

  lake_transport_run() {
    for (long i = 1; i <= 4; ++i) {
      const long slot = chan_node_slot(1, i, 4);
      mass.get()[1][slot] = 10.0 * i;
      conc.get()[1][slot] = 10.0 * i / (ch.dx[1] * ch.state.area[i][1]);
    }
    lake_conc.get()[1][1] = 0.2;
    lakes.ncon = 1;
    lakes.lake_volume_last_chan = last_chan.data();
    lakes.capture_mass = mass.get();
    lakes.capture_conc = conc.get();
    lakes.lake_conc = lake_conc.get();
    lakes.lake_chan_exchange_mass = exchange.get();
    lakes.lake_gw_vol = gw_vol.data();
    opt.chan_transport_flag = 1;
  }
  double node_mass(long i) { return mass.get()[1][chan_node_slot(1, i, 4)]; }
};

TEST(ChannelLakes, CapturedNodesHandTheirMassToTheLakeAndReleasedNodesTakeLakeWater) {
  lake_transport_run run;
  ASSERT_EQ(run.step(), 0);
  ASSERT_EQ(run.ch.nx[1], 2);
  // Nodes 4 and 3 (40 and 30 g) are booked into the lake's exchange; the lake transport
  // interpolates from the volume before the capture.
  EXPECT_DOUBLE_EQ(run.exchange.get()[1][1], 70.0);
  EXPECT_EQ(run.node_mass(3), 0.0);
  EXPECT_EQ(run.node_mass(4), 0.0);
  EXPECT_EQ(run.conc.get()[1][chan_node_slot(1, 4, 4)], 0.0);
  EXPECT_EQ(run.node_mass(2), 20.0);
  EXPECT_EQ(run.last_chan[1], 1000.0);

  run.lake_mask[3] = run.lake_mask[4] = 0;
  const double start = run.lake_volume[1];
  const double out_before = run.out_dv[1];
  ASSERT_EQ(run.step(), 0);
  ASSERT_EQ(run.ch.nx[1], 4);
  EXPECT_EQ(run.last_chan[1], start);
  // The lake gives the two nodes their water back (it has no other outflow) at 0.2 g/m3.
  const double given = 0.2 * (run.out_dv[1] - out_before);
  ASSERT_GT(given, 0.0);
  for (long i : {3L, 4L}) {
    EXPECT_GT(run.node_mass(i), 0.0) << i;
    EXPECT_EQ(run.conc.get()[1][chan_node_slot(1, i, 4)], 0.2) << i;
  }
  EXPECT_NEAR(run.node_mass(3) + run.node_mass(4), given, 1e-12);
  EXPECT_NEAR(run.exchange.get()[1][1], 70.0 - given, 1e-12);
}

TEST(ChannelLakes, RefusesChannelTransportWithoutTheLakeConstituentArrays) {
  lake_transport_run run;
  run.lakes.lake_chan_exchange_mass = nullptr;
  EXPECT_THROW(run.step(), int);
  EXPECT_EQ(run.ch.err.message.str(),
            "\nThe channel routing was given no lake constituent arrays for a run with channel "
            "lakes and channel transport.\n");

  lake_transport_run bare;
  bare.opt.lakes = nullptr;
  try {
    bare.step();
    ADD_FAILURE() << "no stop without the lake state";
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  EXPECT_EQ(bare.ch.err.message.str(),
            "\nThe channel routing was given no lake state for a network with lakes.\n");
}

// Lake seepage of 1e-4 m2/s through cell 4 (one search point): over a 10 s step in sub-steps
// the lake, its cell's source and the cell's transport volume each gain 1e-4 · 10 · 10 m3, and
// the water of links, lake and outlet closes with it. Seepage out of the lake loses as much,
// booked as lake outflow: beside the run without seepage the lake's outflow grows by 0.01 m3
// and its inflow stays.
TEST(ChannelLakes, LakeSeepageReachesTheLakeItsCellAndTheTransportVolume) {
  const auto run_with = [](double seepage, double* in_dv, double* out_dv) {
    lake_transport_run run;
    node_table<long> mask{2, 5}, rows{2, 2}, cols{2, 2};
    mask.get()[1][4] = 4;
    rows.get()[1][1] = 1;
    cols.get()[1][1] = 4;
    std::vector<long**> search{nullptr, new long* [3] { nullptr, rows.get()[1], cols.get()[1] }};
    std::vector<long> calc_loss{0, 1}, numpts{0, 1};
    std::vector<double> qlake{0, 0, 0, 0, seepage}, source(5, 0.0);
    run.lakes.calc_loss = calc_loss.data();
    run.lakes.numpts = numpts.data();
    run.lakes.lake_search = search.data();
    run.lakes.mask = mask.get();
    run.lakes.lake_mask = run.lake_mask.data();
    run.lakes.gst_qlake = qlake.data();
    run.lakes.lake_source = source.data();
    run.lakes.grid_size = 10.0;
    run.opt.lake_gw_flag = 1;
    long calls = 0;
    run.in.gw_exchange = [&calls]() { return ++calls, 0L; };
    const double water = run.link_volume(1) + run.link_volume(3) + run.lake_volume[1];
    EXPECT_EQ(run.step(), 0);
    EXPECT_EQ(calls, run.totals.substeps);
    const double booked = seepage * 10.0 * 10.0;
    EXPECT_NEAR(run.gw_vol[4], booked, 1e-15);
    EXPECT_NEAR(source[4], booked, 1e-15);
    EXPECT_NEAR(
        run.link_volume(1) + run.link_volume(3) + run.lake_volume[1] + run.totals.outlet_vol,
        water + booked, 1e-9 * water);
    *in_dv = run.in_dv[1];
    *out_dv = run.out_dv[1];
    delete[] search[1];
  };
  double in_gain = 0.0, out_gain = 0.0, in_loss = 0.0, out_loss = 0.0, in_none = 0.0,
         out_none = 0.0;
  run_with(1e-4, &in_gain, &out_gain);
  run_with(-1e-4, &in_loss, &out_loss);
  run_with(0.0, &in_none, &out_none);
  EXPECT_NEAR(out_loss - out_none, 0.01, 1e-6);
  EXPECT_NEAR(in_loss, in_none, 1e-6);
  EXPECT_NEAR(in_gain - in_none, 0.01, 1e-6);
  EXPECT_NEAR(out_gain, out_none, 1e-6);
}

// Links 1 and 2 run into the lake, link 3, which first drowns the whole of link 2 (cells
// 5 .. 8). While node 1 keeps a share under the lake, however small, the nodes below it stay
// taken. Once the lake has fallen below link 2's bed, node 1 comes back at half the height of
// link 1's end surface over its own bed and each later node at half the height of the surface
// before it over its own bed; the beds fall 0.01 m a node (99.96, 99.95, ...), so
//   d1 = (yp[4][1] - 99.96) / 2,  d(i) = (99.96 - 0.01 (i - 2) + d(i-1) - bel(i)) / 2
//                                     = (0.01 + d(i-1)) / 2.
// The 1 ms call routes too little to move them (below 1e-4 m).
TEST(ChannelLakes, DrownedLinkComesBackFromUpstreamAtHalfTheWaterAboveIt) {
  channel_lake_chain run(0.5, 100.5, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 3);
  ASSERT_EQ(run.route(), 0);
  ASSERT_EQ(run.ch.nx[2], 0);
  ASSERT_TRUE(is_flooded_stream(run.ch.ltype[2]));
  EXPECT_EQ(run.ch.nx[1], 4);

  run.lake_mask.assign({0, 0, 0, 0, 0, 1, 0, 0, 0});
  run.pairs.pct.get()[5][1] = 1e-17;
  ASSERT_EQ(run.route(), 0);
  EXPECT_EQ(run.ch.nx[2], 0);
  for (long i = 1; i <= 4; ++i) EXPECT_EQ(run.status.get()[i][2], 1) << i;

  run.pairs.pct.get()[5][1] = 1.0;
  run.lake_mask[5] = 0;
  run.lake_elev[1] = 99.0;
  run.in.dt_chan = run.opt.dt_chan = 0.001;
  const double end = run.ch.state.yp[4][1];
  ASSERT_GT(end - 99.96, 0.4);
  ASSERT_EQ(run.route(), 0);
  ASSERT_EQ(run.ch.nx[2], 4);
  EXPECT_FALSE(is_flooded_stream(run.ch.ltype[2]));
  double expected = (end - 99.96) / 2.0;
  for (long i = 1; i <= 4; ++i) {
    EXPECT_EQ(run.status.get()[i][2], 0) << i;
    EXPECT_NEAR(run.ch.state.chan_depth[i][2], expected, 1e-4) << i;
    expected = (0.01 + expected) / 2.0;
  }
}

// What passes between the lake and its links, booked in and out, closes the lake's volume:
// link 3 standing 0.5 m deep below its dry first node runs back into the lake (the lake gains
// -q dt_sub of each sub-step as inflow); a one-node link 1 standing 0.05 m over the lake
// delivers its end flux, and then the water of links, lake and outlet closes as well.
TEST(ChannelLakes, FlowsBetweenTheLakeAndItsLinksAreBookedInAndOut) {
  for (const bool backflow : {true, false}) {
    channel_lake_chain run(backflow ? 0.0 : 0.5, backflow ? 100.0 : 100.45, {0, 0, 0, 0, 0});
    if (backflow) {
      for (long i = 2; i <= 4; ++i) run.ch.yp.get()[i][3] = run.ch.bel.get()[i][3] + 0.5;
      ex_section(run.ch.net, run.ch.state, kSectionFromDepth, &run.ch.exceeded, &run.ch.err);
    } else {
      run.ch.nx[1] = run.og_nx1[1] = 1;
    }
    const double water = run.link_volume(1) + run.link_volume(3) + run.lake_volume[1];
    ASSERT_EQ(run.route(), 0);
    if (backflow) {
      ASSERT_GT(run.totals.substeps, 1);  // dt_sub other than 1 s
    }
    EXPECT_GT(run.in_dv[1], 1.0) << backflow;
    EXPECT_NEAR(run.in_dv[1] - run.out_dv[1], run.lake_volume[1] - 1000.0, 1e-9) << backflow;
    if (!backflow) {
      EXPECT_NEAR(
          run.link_volume(1) + run.link_volume(3) + run.lake_volume[1] + run.totals.outlet_vol,
          water, 1e-9 * water);
    }
  }
}

// Groundwater exchange once the lake has taken nodes 3 and 4 of link 1: node 1 loses
// 1e-4 m2/s to its cell over the 10 s step in several sub-steps, 10 m · 1e-4 · 10 s · 1.0 =
// 0.01 m3, in the cell's source and the pair's volume alike, and channel and lake hold 0.01 m3
// less. Node 2 exchanged nothing, so its pair's rate is void; the taken nodes' pairs exchange
// nothing.
TEST(ChannelLakes, GroundwaterPairsBookWhatTheirNodeExchangedOverTheSubSteps) {
  lake_run run;
  node_table<double> rate{5, 2}, volume{5, 2};
  std::vector<double> source(5, 0.0);
  run.in.gw_chan_flag = 1;
  run.in.gst_qriv = rate.get();
  run.in.river_source = source.data();
  run.in.gst_qriv_vol = volume.get();
  run.in.gw_exchange = [&run, &rate]() {
    for (long c = 1; c <= 4; ++c) rate.get()[c][1] = -1e-4;
    run.ch.state.qriv[1][1] = -1e-4;
    run.ch.state.qriv[2][1] = 0.0;
    return 0L;
  };
  const double water = run.link_volume(1) + run.link_volume(3) + run.lake_volume[1];
  ASSERT_EQ(run.step(), 0);
  ASSERT_EQ(run.ch.nx[1], 2);
  ASSERT_GT(run.totals.substeps, 1);
  EXPECT_NEAR(source[1], -0.01, 1e-15);
  EXPECT_NEAR(volume.get()[1][1], -0.01, 1e-15);
  EXPECT_DOUBLE_EQ(rate.get()[1][1], -1e-4);
  for (long c = 2; c <= 4; ++c) {
    EXPECT_EQ(rate.get()[c][1], 0.0) << c;
    EXPECT_EQ(source[c], 0.0) << c;
    EXPECT_EQ(volume.get()[c][1], 0.0) << c;
  }
  EXPECT_NEAR(run.link_volume(1) + run.link_volume(3) + run.lake_volume[1] + run.totals.outlet_vol,
              water - 0.01, 1e-9 * water);
}

// Overbank flow out of a running channel over banks at its bed, in a call of two 0.5 s
// sub-steps. After the first, flow onto a cell whose surface stands above the channel is
// taken back for the 0.5 s left: cell 1 gives its 0.01 m3/s · 0.5 s = 0.005 m3 back, 5e-5 m
// of its 100 m2; from the depth-boundary cell 3 the 0.03 · 0.5 = 0.015 m3 is booked as
// boundary water and its depth stays. Flow onto cell 2, lying lower, goes on, also from the
// outlet link's last node. A pair of a node the link no longer has (as after a lake took it) leaves
// no lateral flow there. The channel loses 10 m · (0.001 + 0.002 + 0.003) m2/s · 0.5 s, then 10 ·
// 0.002 · 0.5: 0.04 m3.
TEST(ChannelRouting, OverbankFlowWithoutHeadIsTakenBackForTheRestOfTheStep) {
  // Cell 1 is also a depth-boundary cell in the second run: its 0.005 m3 is then boundary water.
  for (const bool two_boundaries : {false, true}) {
    SCOPED_TRACE(two_boundaries);
    routing_run run(2, 3, 0.5);
    run.ch.set_depth(0.3);
    for (int s = 0; s < 30; ++s) ASSERT_EQ(run.step(), 0);
    for (long k = 1; k <= 2; ++k) {
      for (long i = 1; i <= 3; ++i) run.ch.bankfull.get()[i][k] = 0.0;
    }
    double** yp = run.ch.state.yp;
    std::vector<double> h{0, 0.1, 0.05, 0.1, 0.0};
    std::vector<double> elev{0, yp[1][1] - 0.05, yp[3][2] - 0.2, yp[1][2], 0.0};
    std::vector<long> boundary{0, two_boundaries ? 3 : 0, 0, 2, 0};
    node_per_cell pairs(4);
    const long link[] = {0, 1, 2, 2, 1}, node[] = {0, 1, 3, 1, 4};
    const double q[] = {0, -0.01, -0.02, -0.03, 0.0};
    for (long c = 1; c <= 4; ++c) {
      pairs.link.get()[c][1] = link[c];
      pairs.node.get()[c][1] = node[c];
      pairs.qlat.get()[c][1] = q[c];
      run.ch.state.qlat[node[c]][link[c]] = q[c] / 10.0;
    }
    run.ch.state.qlat[4][1] = 0.5;  // left from before
    run.ch.nx[1] = 3;
    run.gst = pairs.gst;
    run.cells.ncells = 4;
    run.cells.h = h.data();
    run.cells.elev = elev.data();
    run.cells.grid_size = 10.0;
    run.cells.ov_boundary_flag = 1;
    run.cells.boundary_type = boundary.data();
    run.opt.overbank_all_flag = 1;
    run.in.dt_chan = run.opt.dt_chan = 1.0;
    run.opt.max_courant = 0.6 * chan_courant_max(run.ch.net, run.ch.state, 1.0);
    const double lost_before = run.totals.lat_out_vol;
    ASSERT_EQ(run.step(), 0);
    ASSERT_EQ(run.totals.substeps, 2);
    EXPECT_NEAR(h[1], two_boundaries ? 0.1 : 0.1 - 5e-5, 1e-15);
    EXPECT_EQ(h[2], 0.05);
    EXPECT_EQ(h[3], 0.1);
    EXPECT_NEAR(run.totals.bnd_total_a, two_boundaries ? 0.02 : 0.015, 1e-15);
    EXPECT_EQ(run.ch.state.qlat[1][1], 0.0);
    EXPECT_EQ(run.ch.state.qlat[1][2], 0.0);
    EXPECT_NEAR(run.ch.state.qlat[3][2], -0.002, 1e-15);
    EXPECT_EQ(run.ch.state.qlat[4][1], 0.0);
    EXPECT_EQ(pairs.qlat.get()[1][1], 0.0);
    EXPECT_EQ(pairs.qlat.get()[2][1], -0.02);
    EXPECT_NEAR(run.totals.lat_out_vol - lost_before, -0.04, 1e-14);
  }
}

// In an overbank run the lumped stores' baseflow, 0.004 m2/s along node 2 (no pair exchange),
// reaches the node in every sub-step: over the 10 s step it brings 10 m · 0.004 · 10 s = 0.4 m3
// beside the 0.5 m3/s headwater, and the channel stores or passes on all of it.
TEST(ChannelRouting, BaseflowReachesItsNodeInEverySubStepOfAnOverbankRun) {
  routing_run run(1, 4, 0.5);
  run.ch.set_depth(0.3);
  for (int s = 0; s < 30; ++s) ASSERT_EQ(run.step(), 0);
  node_per_cell pairs(1);
  pairs.node.get()[1][1] = 2;
  std::vector<double> h{0, 0.0}, elev{0, 200.0};
  run.gst = pairs.gst;
  run.cells.ncells = 1;
  run.cells.h = h.data();
  run.cells.elev = elev.data();
  run.cells.grid_size = 10.0;
  run.opt.overbank_all_flag = 1;
  run.opt.max_courant = 0.3 * chan_courant_max(run.ch.net, run.ch.state, 10.0);
  run.ch.state.qlat[2][1] = 0.004;
  const double start = run.ch.stored_volume();
  run.totals.lat_in_vol = 0.0;
  ASSERT_EQ(run.step(), 0);
  ASSERT_GT(run.totals.substeps, 2);
  EXPECT_EQ(run.ch.state.qlat[2][1], 0.004);
  EXPECT_NEAR(run.totals.lat_in_vol, 0.4, 1e-12);
  EXPECT_NEAR(run.ch.stored_volume() - start + run.totals.outlet_vol, 5.0 + 0.4, 1e-9);
}

// Link 1 is a structure at the head of the network releasing 2 m3/s on schedule into link 2;
// each call books the release of every sub-step it routed, 2 · 60 m3.
TEST(ChannelRouting, ReleaseTotalIsTheScheduledReleaseOverTheWholeStep) {
  routing_run run(2, 4, 0.0);
  hydr_element e[2];
  ts_struct release;
  release.count = 1;
  release.times = new double[1]{0.0};
  release.values = new double[1]{2.0};
  e[1].kind = kStructScheduledRelease;
  e[1].time_series = &release;
  strel lists[4];
  lists[1].num = lists[1].first = lists[1].last = 1;
  timeseries store;
  run.ch.ltype[1] = kLinkStructure;
  run.ch.nx[1] = 2;
  run.ch.net.strels = lists;
  run.ch.net.hydr_elements = e;
  run.in.time_series = &store;
  run.in.dt_chan = run.opt.dt_chan = 60.0;
  double outlet = 0.0;
  for (int call = 1; call <= 2; ++call) {
    ASSERT_EQ(run.step(), 0);
    EXPECT_GT(run.totals.substeps, 1);
    EXPECT_NEAR(run.totals.release_inflow_vol, 120.0, 1e-9) << call;
    outlet += run.totals.outlet_vol;
    double stored = 0.0;
    for (long i = 1; i <= 4; ++i) stored += run.ch.dx[2] * run.ch.state.area[i][2];
    EXPECT_NEAR(stored + outlet, 120.0 * call, 1e-9) << call;
  }
}

// One sub-step of one pass on a link of two nodes (b = 2, z = 1, n = 0.035, bed falling 0.01 m
// over 10 m), worked out from Manning's conveyance K(y) = A (A/P)^(2/3) / n: the predictor's
// fluxes move the areas, the corrector's come from the moved areas, and the routed flux is
// their mean at each face.
TEST(ChannelRouting, RoutedFluxIsTheMeanOfThePredictorAndCorrectorFluxes) {
  const double b = 2.0, n = 0.035, dx = 10.0, dt = 1.0;
  const auto area = [&](double y) { return (b + y) * y; };
  const auto depth = [&](double a) { return (-b + std::sqrt(b * b + 4.0 * a)) / 2.0; };
  const auto K = [&](double y) {
    const double a = area(y);
    return a * std::pow(a / (b + 2.0 * y * std::sqrt(2.0)), 2.0 / 3.0) / n;
  };
  routing_run run(1, 2, 0.0);
  run.in.dt_chan = run.opt.dt_chan = dt;
  double** bel = run.ch.bel.get();
  run.ch.yp.get()[1][1] = bel[1][1] + 0.51;
  run.ch.yp.get()[2][1] = bel[2][1] + 0.5;
  run.ch.depth.get()[1][1] = 0.51;
  run.ch.depth.get()[2][1] = 0.5;
  ex_section(run.ch.net, run.ch.state, kSectionFromDepth, &run.ch.exceeded, &run.ch.err);
  ASSERT_NEAR(run.ch.state.conv[2][1], K(0.5), 1e-12);

  const double s0 = 0.001;
  const double s1 = (bel[1][1] + 0.51 - bel[2][1] - 0.5) / dx;  // 0.002
  const double q1 = K(0.51) * std::sqrt(s1), q2 = K(0.5) * std::sqrt(s0);
  const double a1 = area(0.51) - q1 * dt / dx;
  const double a2 = area(0.5) + (q1 - q2) * dt / dx;
  const double y1 = depth(a1), y2 = depth(a2);
  // Upwind conveyance at the face: the predicted levels have turned the face's slope.
  const double s1p = (bel[1][1] + y1 - bel[2][1] - y2) / dx;
  const double c1 = s1p >= 0.0 ? K(y1) * std::sqrt(s1p) : -K(y2) * std::sqrt(-s1p);
  const double c2 = K(y2) * std::sqrt(s0);
  const double mean1 = (q1 + c1) / 2.0, mean2 = (q2 + c2) / 2.0;
  ASSERT_GT(std::fabs(c2 - q2), 1e-4);  // the mean differs from either flux

  ASSERT_EQ(run.step(), 0);
  ASSERT_EQ(run.totals.substeps, 1);
  EXPECT_NEAR(run.ch.state.qp[1][1], mean1, 1e-12);
  EXPECT_NEAR(run.ch.state.qp[2][1], mean2, 1e-12);
  EXPECT_NEAR(run.totals.outlet_vol, mean2 * dt, 1e-12);
  EXPECT_NEAR(run.ch.state.area[1][1], area(0.51) - mean1 * dt / dx, 1e-12);
  EXPECT_NEAR(run.ch.state.area[2][1], area(0.5) + (mean1 - mean2) * dt / dx, 1e-12);
}

// Under a Courant limit that forces the 0.0015 s floor, a remainder of at most 1 ms joins the
// sub-step before it: 2.3 ms is one sub-step, 2.7 ms two (1.5 and 1.2 ms). Either way the
// step routes exactly the headwater inflow of dt_chan.
TEST(ChannelRouting, RemainderOfAtMostOneMillisecondJoinsTheLastSubStep) {
  struct row {
    double dt_chan;
    long substeps;
  };
  for (const row& r : {row{0.0023, 1}, row{0.0027, 2}, row{0.0030, 2}}) {
    routing_run run(1, 4, 1.0);
    run.ch.set_depth(0.2);
    for (long i = 1; i <= 4; ++i) run.ch.state.qp[i][1] = 0.1;
    run.opt.max_courant = 1e-6;
    run.in.dt_chan = run.opt.dt_chan = r.dt_chan;
    const double start = run.ch.stored_volume();
    ASSERT_EQ(run.step(), 0);
    EXPECT_EQ(run.totals.substeps, r.substeps) << r.dt_chan;
    EXPECT_NEAR(run.ch.stored_volume() - start + run.totals.outlet_vol, 1.0 * r.dt_chan, 1e-13)
        << r.dt_chan;
  }
}

TEST(ChannelRouting, ThreadCountLeavesTheResultsBitwiseEqual) {
  std::vector<double> areas[2];
  double outlet[2] = {};
  const int threads[2] = {1, 4};
  const int before = omp_get_max_threads();
  // Enough nodes for the parallel sweeps.
  constexpr long kLinks = 80;
  constexpr long kNodes = kParallelWork / kLinks + 1;
  for (int run_index = 0; run_index < 2; ++run_index) {
    omp_set_num_threads(threads[run_index]);
    routing_run run(kLinks, kNodes, 1.0);
    ASSERT_TRUE(team_pays(run.ch.net.node_slots()));
    for (int s = 0; s < 2; ++s) {
      ASSERT_EQ(run.step(), 0);
      outlet[run_index] += run.totals.outlet_vol;
    }
    for (long k = 1; k <= kLinks; ++k) {
      for (long i = 1; i <= kNodes; ++i) areas[run_index].push_back(run.ch.state.area[i][k]);
    }
  }
  omp_set_num_threads(before);
  EXPECT_EQ(outlet[0], outlet[1]);
  EXPECT_EQ(areas[0], areas[1]);
}

// A series at every node of a network large enough for a team, alternately putting in 0.002
// m3/s and asking for 0.2 m3/s, more than a node 5 cm deep (1.025 m3) holds: the volumes
// booked, which the nodes' updates add up, and the areas are the same bits on one thread and
// on four, and what was booked is what the network gained.
TEST(ChannelRouting, PointSourceTotalsOfALargeNetworkDoNotDependOnTheThreadCount) {
  constexpr long kLinks = 80;
  constexpr long kNodes = kParallelWork / kLinks + 1;
  timeseries store;
  ts_struct* in_series = store.tsCreateEmptyTimeSeries();
  in_series->count = 2;
  in_series->times = new double[2]{0.0, 1.0};
  in_series->values = new double[2]{0.002, 0.002};
  ts_struct* out_series = store.tsCreateEmptyTimeSeries();
  out_series->count = 2;
  out_series->times = new double[2]{0.0, 1.0};
  out_series->values = new double[2]{-0.2, -0.2};
  node_table<ts_struct*> sources(kNodes + 2, kLinks + 1);
  long inflows = 0;
  for (long k = 1; k <= kLinks; ++k) {
    for (long i = 1; i <= kNodes; ++i) {
      const bool gives = (i + k) % 2 == 0;
      sources.get()[i][k] = gives ? in_series : out_series;
      inflows += gives ? 1 : 0;
    }
  }
  const int before = omp_get_max_threads();
  chan_route_totals totals[2];
  std::vector<double> areas[2];
  const int threads[2] = {1, 4};
  for (int r = 0; r < 2; ++r) {
    omp_set_num_threads(threads[r]);
    routing_run run(kLinks, kNodes, 1.0);
    ASSERT_TRUE(team_pays(run.ch.net.node_slots()));
    run.ch.set_depth(0.05);
    run.in.stream_pointsource = sources.get();
    run.in.time_series = &store;
    run.in.clock_jd = 0.5;
    const double start = run.ch.stored_volume();
    ASSERT_EQ(run.step(), 0);
    totals[r] = run.totals;
    EXPECT_NEAR(run.ch.stored_volume() - start + run.totals.outlet_vol,
                1.0 * 10.0 + run.totals.point_source_vol - run.totals.point_sink_vol,
                1e-12 * start);
    for (long k = 1; k <= kLinks; ++k) {
      for (long i = 1; i <= kNodes; ++i) areas[r].push_back(run.ch.state.area[i][k]);
    }
    EXPECT_GE(*std::min_element(areas[r].begin(), areas[r].end()), 0.0);
  }
  omp_set_num_threads(before);
  EXPECT_NEAR(totals[0].point_source_vol, inflows * 0.002 * 10.0, 1e-9);
  EXPECT_GT(totals[0].point_sink_vol, 0.0);
  EXPECT_LT(totals[0].point_sink_vol, (kLinks * kNodes - inflows) * 0.2 * 10.0 - 1000.0);
  EXPECT_EQ(totals[0].point_source_vol, totals[1].point_source_vol);
  EXPECT_EQ(totals[0].point_sink_vol, totals[1].point_sink_vol);
  EXPECT_EQ(areas[0], areas[1]);
}

// Links of unequal length (205 nodes less link % 7), so that the row walk of one thread passes
// links that have ended, and one dry node whose start area lies just below 0 (-1e-300 m2, which
// adds nothing to any volume), so that the first sub-step takes the section sweeps instead of
// the updates' own sections: neither the team nor the path changes a bit of the results.
TEST(ChannelRouting, RaggedLinksAndEitherSectionPathGiveTheSameBits) {
  constexpr long kLinks = 80;
  constexpr long kNodes = kParallelWork / kLinks + 1;
  struct result {
    std::vector<double> area, qp, yp;
    double outlet = 0.0;
    double dry = 0.0;
    long substeps = 0;
  };
  const int before = omp_get_max_threads();
  const auto route = [&](int threads, double start_area) {
    omp_set_num_threads(threads);
    routing_run run(kLinks, kNodes, 1.0);
    EXPECT_TRUE(team_pays(run.ch.net.node_slots()));
    for (long k = 1; k <= kLinks; ++k) run.ch.nx[k] = kNodes - k % 7;
    run.ch.set_depth(0.1);
    run.ch.state.area[3][40] = start_area;
    run.ch.state.chan_depth[3][40] = run.ch.state.conv[3][40] = 0.0;
    run.ch.state.yp[3][40] = run.ch.bel.get()[3][40];
    result r;
    EXPECT_EQ(run.step(), 0);
    r.outlet = run.totals.outlet_vol;
    r.substeps = run.totals.substeps;
    r.dry = run.ch.state.area[3][40];
    for (long k = 1; k <= kLinks; ++k) {
      for (long i = 1; i <= run.ch.nx[k]; ++i) {
        r.area.push_back(run.ch.state.area[i][k]);
        r.qp.push_back(run.ch.state.qp[i][k]);
        r.yp.push_back(run.ch.state.yp[i][k]);
      }
    }
    return r;
  };
  const result base = route(1, 0.0);
  EXPECT_GT(base.substeps, 2);
  EXPECT_GT(base.dry, 0.01);  // the dry node has filled
  for (const auto& [threads, start] :
       {std::pair{4, 0.0}, std::pair{1, -1e-300}, std::pair{4, -1e-300}}) {
    const result r = route(threads, start);
    EXPECT_EQ(r.outlet, base.outlet) << threads << " " << start;
    EXPECT_EQ(r.substeps, base.substeps) << threads << " " << start;
    EXPECT_EQ(r.area, base.area) << threads << " " << start;
    EXPECT_EQ(r.qp, base.qp) << threads << " " << start;
    EXPECT_EQ(r.yp, base.yp) << threads << " " << start;
  }
  omp_set_num_threads(before);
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

// A breakpoint node that names no table passes the soundness scan but not the prediction's
// section: the call stops there with -1 and the area it started from.
TEST(ChannelRouting, PredictedSectionThatFailsStopsTheCall) {
  routing_run run(1, 3, 0.0);
  run.ch.ltype[1] = kLinkBreakpoint;
  const double start = run.ch.state.area[2][1];
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.step(), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "Error in section: No table specified for node\n");
  EXPECT_EQ(run.ch.err.code, 4000);
  EXPECT_EQ(run.totals.substeps, 0);
  EXPECT_EQ(run.ch.state.area[2][1], start);
}

// A flow area that is not a number stops the call at once: the node is left dry at its bed.
// A sub-step below a millisecond, here a channel step of half of one, stops it too.
TEST(ChannelRouting, AreaThatIsNotANumberAndASubStepBelowOneMillisecondStopTheCall) {
  routing_run run(2, 3, 0.0);
  run.ch.set_depth(0.2);
  run.ch.state.area[3][2] = std::nan("");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run.step(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "In ex_flow_route 1:  cross-sectional area is not a number at link 2 node 3\n"
            "\n");  // the line end of the stopped run
  EXPECT_EQ(run.ch.err.code, 4000);
  EXPECT_NE(run.ch.err.stop, 0);
  EXPECT_EQ(run.ch.state.area[3][2], 0.0);
  EXPECT_EQ(run.ch.state.yp[3][2], run.ch.bel.get()[3][2]);

  routing_run tiny(1, 3, 0.1);
  tiny.opt.dt_chan = tiny.in.dt_chan = 0.0005;
  testing::internal::CaptureStdout();
  EXPECT_EQ(tiny.step(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The channel routing time step is getting really small\n"
            "less than 1/1000 of a second\n"
            "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
            "Program stopped.\n\n");
  EXPECT_EQ(tiny.ch.err.code, 4000);
  EXPECT_EQ(tiny.totals.substeps, 0);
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

// Base flows of 0.1 m3/s (Sacramento, weights 0.5, 0.3, 0.2) and 0.05 m3/s (conceptual stores,
// weights 0.2, 0.2, 0.4 summing to 0.8) over dry cells for 10 s, added to a lateral inflow of
// 0.001 m2/s already at each node: each is shared over the pairs that take it in the step by
// their weights scaled over those pairs, so the whole rate reaches the channel; a step in which
// no pair with a weight takes it delivers nothing. Base flow is no exchange with the cells.
TEST(LateralInflow, BaseFlowIsSharedOverThePairsThatTakeItAndAllOfItArrives) {
  const struct {
    const char* name;
    long word;                  // of the link
    long lake_cell;             // cell in a channel lake, 0 none
    double sac_w[3], cgw_w[3];  // weights of the pairs
    double sac[3], cgw[3];      // m3/s into nodes 1..3
    double sac_volume, cgw_volume;
  } cases[] = {
      {"every pair",
       kLinkTrapezoid,
       0,
       {0.5, 0.3, 0.2},
       {0.2, 0.2, 0.4},
       {0.05, 0.03, 0.02},
       {0.0125, 0.0125, 0.025},
       1.0,
       0.5},
      {"cell 3 in a lake",
       kLinkTrapezoid,
       3,
       {0.5, 0.3, 0.2},
       {0.2, 0.2, 0.4},
       {0.0625, 0.0375, 0.0},
       {0.025, 0.025, 0.0},
       1.0,
       0.5},
      {"structure link",
       kLinkStructure,
       0,
       {0.5, 0.3, 0.2},
       {0.2, 0.2, 0.4},
       {0.0, 0.0, 0.0},
       {0.0, 0.0, 0.0},
       0.0,
       0.0},
      {"all the weight in the lake cell",
       kLinkTrapezoid,
       3,
       {0.0, 0.0, 1.0},
       {0.0, 0.0, 0.8},
       {0.0, 0.0, 0.0},
       {0.0, 0.0, 0.0},
       0.0,
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exchange_case x;
    x.h = {0, 0.0, 0.0, 0.0};
    x.ch.ltype[1] = c.word;
    node_table<double> sac(4, 2), cgw(4, 2);
    for (long i = 1; i <= 3; ++i) {
      sac.get()[i][1] = c.sac_w[i - 1];
      cgw.get()[i][1] = c.cgw_w[i - 1];
      x.ch.state.qlat[i][1] = 0.001;
      x.qlat.get()[i][1] = 9.0;  // left from the last step
    }
    x.gst.gst_sac_weight = sac.get();
    x.gst.gst_cgw_weight = cgw.get();
    std::vector<long> lake_mask{0, 0, 0, 0};
    if (c.lake_cell != 0) lake_mask[c.lake_cell] = 1;
    x.cells.lake_mask = lake_mask.data();
    x.opt.chan_lakes_flag = 1;
    x.opt.dt_chan = 10.0;
    x.opt.sac_flag = x.opt.cgw_flag = 1;
    x.opt.sac_baseflow = 0.1;
    x.opt.cgw_baseflow = 0.05;
    const lateral_inflow_totals moved = x.run();
    for (long i = 1; i <= 3; ++i) {
      EXPECT_NEAR(x.ch.state.qlat[i][1], 0.001 + (c.sac[i - 1] + c.cgw[i - 1]) / 10.0, 1e-15) << i;
      EXPECT_EQ(x.qlat.get()[i][1], 0.0) << i;
    }
    EXPECT_NEAR(moved.sac_volume, c.sac_volume, 1e-14);
    EXPECT_NEAR(moved.cgw_volume, c.cgw_volume, 1e-14);
    EXPECT_NEAR(moved.baseflow_volume, c.sac_volume + c.cgw_volume, 1e-14);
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

// Channel 1.5 m deep over a 1 m bank, cells at bank height holding 0.1 m: the channel stands
// above the cells' water.
void spill_over_the_bank(exchange_case& x) {
  for (long i = 1; i <= 3; ++i) x.elev[i] = x.ch.bel.get()[i][1] + 1.0;
  x.n_ov = {0, 0.1, 0.1, 0.1};
  x.ch.set_depth(1.5);
}

// Overbank flow onto a cell moves at most overbank_max_frac of the water above the bank weir
// in one step: with the limit binding, the moved volume is proportional to it.
TEST(LateralInflow, OverbankFlowIsLimitedToTheShareOfTheWaterAboveTheWeir) {
  double moved[3] = {};
  const double fractions[3] = {0.01, 0.02, 1.0};
  for (int f = 0; f < 3; ++f) {
    exchange_case x;
    x.opt.overbank_all_flag = 1;
    x.opt.overbank_max_frac = fractions[f];
    spill_over_the_bank(x);
    x.run();
    moved[f] = (x.h[2] - 0.1) * 100.0;
    EXPECT_NEAR(-x.ch.state.qlat[2][1] * 10.0 * x.opt.dt_chan, moved[f], 1e-12);
  }
  EXPECT_GT(moved[0], 0.0);
  EXPECT_NEAR(moved[1], 2.0 * moved[0], 1e-12);
  EXPECT_GT(moved[2], moved[1]);
}

// The run's switches act on every link as the link-type bits act on their own link, and with
// the lakes on a cell under a lake exchanges nothing.
TEST(LateralInflow, RunSwitchesActAsTheLinkBitsAndLakeCellsExchangeNothing) {
  struct switch_case {
    const char* what;
    long overbank_all, backwater_all, bit;
  };
  const switch_case cases[] = {{"overbank", 1, 0, kLinkOverbank},
                               {"backwater", 0, 1, kLinkBackwater}};
  for (const switch_case& c : cases) {
    exchange_case by_switch;
    by_switch.opt.overbank_all_flag = c.overbank_all;
    by_switch.opt.backwater_all_flag = c.backwater_all;
    exchange_case by_bit;
    by_bit.ch.ltype[1] = kLinkTrapezoid | c.bit;
    exchange_case plain;
    for (exchange_case* x : {&by_switch, &by_bit, &plain}) {
      spill_over_the_bank(*x);
      x->run();
    }
    for (long i = 1; i <= 3; ++i) {
      EXPECT_EQ(by_switch.ch.state.qlat[i][1], by_bit.ch.state.qlat[i][1]) << c.what << i;
      EXPECT_EQ(by_switch.h[i], by_bit.h[i]) << c.what << i;
    }
    // Without either the cells' water falls over the bank weir into the channel; backwater
    // holds it there and overbank flow sends channel water out.
    EXPECT_GT(plain.ch.state.qlat[2][1], 0.0) << c.what;
    EXPECT_EQ(by_switch.ch.state.qlat[2][1] < 0.0, c.overbank_all == 1) << c.what;
    EXPECT_EQ(by_switch.ch.state.qlat[2][1] == 0.0, c.backwater_all == 1) << c.what;
  }

  std::vector<long> lake_mask{0, 0, 1, 0};
  for (long lakes : {0L, 1L}) {
    exchange_case x;
    x.cells.lake_mask = lake_mask.data();
    x.opt.chan_lakes_flag = lakes;
    x.run();
    EXPECT_EQ(x.ch.state.qlat[2][1] == 0.0, lakes == 1) << lakes;
    EXPECT_EQ(x.h[2] == 0.1, lakes == 1) << lakes;
    EXPECT_GT(x.ch.state.qlat[1][1], 0.0) << lakes;
  }
}

// With lat_vol_flag each step's exchange is also kept as a volume per cell and per pair.
TEST(LateralInflow, KeptVolumesAreTheStepsExchangeOfEachCellAndPair) {
  exchange_case x;
  x.h = {0, 0.1, 0.05, 0.2};
  x.opt.dt_chan = 2.0;
  std::vector<double> kept{0, 1.0, 0, 0};
  x.opt.lat_vol_flag = 1;
  x.opt.ov_qlat_vol = kept.data();
  x.run();
  for (long i = 1; i <= 3; ++i) {
    const double q = x.qlat.get()[i][1];
    EXPECT_GT(q, 0.0) << i;
    EXPECT_DOUBLE_EQ(kept[i], (i == 1 ? 1.0 : 0.0) + 2.0 * q) << i;
    EXPECT_DOUBLE_EQ(x.pairs.vlat.get()[i][1], 2.0 * q) << i;
    EXPECT_NEAR(x.ch.state.qlat[i][1], q / 10.0, 1e-15) << i;
  }
}

// Node 2 (bed 99.99 m, bank top 100.99 m) and its cell under each branch of the backwater and
// overbank laws, over a step of 2 s; the discharges (m3/s, positive into the channel) are the
// weir, Manning and critical-flow laws worked out by hand.
TEST(LateralInflow, BackwaterAndOverbankBranchesGiveTheirWeirManningAndCriticalFlows) {
  struct row {
    const char* what;
    long bw, ob;
    double ground, h, depth, n, frac, q;
  };
  const row rows[] = {
      {"backwater over the bank weir", 1, 0, 100.5, 0.6, 1.05, 0.1, 1.0, 1.2439892818383254},
      {"backwater well submerged: Manning under the weir", 1, 0, 100.5, 0.6, 1.105, 1.0, 1.0,
       0.26807717918452967},
      {"backwater well submerged: the submerged weir under Manning", 1, 0, 100.5, 0.6, 1.105, 0.1,
       1.0, 0.9614213244171923},
      {"backwater with the cell's water below the bank top", 1, 0, 100.5, 0.4, 0.5, 0.1, 1.0, 0.0},
      {"backwater over ground above the bank", 1, 0, 101.0, 0.1, 1.09, 0.1, 1.0,
       0.2286287492067232},
      {"overbank onto ground at the bank top", 0, 1, 100.99, 0.05, 1.1, 0.1, 1.0,
       -0.26676699783673025},
      {"overbank held to a share of the water above the weir", 0, 1, 100.99, 0.05, 1.1, 0.1, 0.01,
       -4.1 * 0.01 / 2.0},
      {"overbank setting with the cell's water over the bank weir", 0, 1, 100.5, 0.6, 0.5, 0.1, 1.0,
       15.847271058426339},
      {"overbank over the bank, Manning under the critical flow", 0, 1, 100.5, 0.3, 1.2, 2.0, 1.0,
       -0.8650793917939041},
      {"overbank over the bank at critical flow", 0, 1, 100.5, 0.3, 1.2, 0.1, 1.0,
       -2.7277489345270847},
  };
  for (const row& r : rows) {
    for (long boundary : {0L, 1L}) {
      exchange_case x;
      x.opt.dt_chan = 2.0;
      x.opt.backwater_all_flag = r.bw;
      x.opt.overbank_all_flag = r.ob;
      x.opt.overbank_max_frac = r.frac;
      x.elev[2] = r.ground;
      x.h[2] = r.h;
      x.base[2] = r.n;
      std::vector<long> type{0, 0, boundary != 0 ? 2 : 0, 0};
      x.cells.ov_boundary_flag = 1;
      x.cells.boundary_type = type.data();
      x.ch.set_depth(r.depth);
      const lateral_inflow_totals moved = x.run();
      EXPECT_NEAR(x.qlat.get()[2][1], r.q, 1e-12) << r.what;
      EXPECT_NEAR(x.ch.state.qlat[2][1], r.q / 10.0, 1e-13) << r.what;
      if (boundary != 0) {
        // A head-boundary cell keeps its depth; the boundary books what it gave or took.
        EXPECT_EQ(x.h[2], r.h) << r.what;
        EXPECT_NEAR(moved.bnd_from_cells, r.q > 0.0 ? 2.0 * r.q : 0.0, 1e-12) << r.what;
        EXPECT_NEAR(moved.bnd_to_cells, r.q < 0.0 ? -2.0 * r.q : 0.0, 1e-12) << r.what;
      } else {
        EXPECT_NEAR(x.h[2], r.h - 2.0 * r.q / 100.0, 1e-14) << r.what;
        EXPECT_EQ(moved.bnd_from_cells, 0.0) << r.what;
        EXPECT_EQ(moved.bnd_to_cells, 0.0) << r.what;
      }
    }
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

namespace {

// Three links of three nodes with spacings 10, 20 and 40 m and hand-set surfaces and
// conveyances (conv = 10·link + node), so each face's slope and the conveyance it takes show.
struct flux_case {
  trapezoid_chain ch{3, 3, 10.0, 0.001, 2.0, 1.0, 0.035};
  chan_step_inputs in;
  std::vector<long> lake2link{0, 0, 1, 0};
  std::vector<double> lake_elev{0.0, 100.3};
  std::vector<double> point = std::vector<double>(20, 0.0);
  double** q = ch.state.qp;

  flux_case() {
    ch.dx[2] = 20.0;
    ch.dx[3] = 40.0;
    // [node][link]; water surfaces 100.5 100.1 100.7 | 100.2 100.1 99.6 | 100.0 99.5 99.1.
    const double bed[4][4] = {
        {}, {0, 100.0, 99.7, 99.4}, {0, 99.9, 99.6, 99.0}, {0, 99.8, 99.5, 98.8}};
    const double y[4][4] = {{}, {0, 0.5, 0.5, 0.6}, {0, 0.2, 0.5, 0.5}, {0, 0.9, 0.1, 0.3}};
    for (long k = 1; k <= 3; ++k) {
      for (long i = 1; i <= 3; ++i) {
        ch.bel.get()[i][k] = bed[i][k];
        ch.depth.get()[i][k] = y[i][k];
        ch.conv.get()[i][k] = 10.0 * k + i;
      }
    }
    ch.net.lake2link = lake2link.data();
    ch.net.lake_elev = lake_elev.data();
    in.dt_chan = 1.0;
    in.chan_point_Q = point.data();
  }
  void run() { update_flux(ch.net, ch.state, in, q, 1.0, nullptr, &ch.err); }
};

TEST(ChannelFluxes, FacesTakeTheUpstreamConveyanceTimesTheRootOfTheSurfaceSlope) {
  flux_case c;
  c.run();
  const double tol = 1e-9;
  EXPECT_NEAR(c.q[1][1], 11.0 * 0.2, tol);                    // S = 0.4 / 10
  EXPECT_NEAR(c.q[2][1], -13.0 * std::sqrt(0.06), tol);       // rises downstream: −conv[i+1]
  EXPECT_NEAR(c.q[3][1], 13.0 * std::sqrt(0.5 / 15.0), tol);  // into link 2 over (10 + 20) / 2
  EXPECT_NEAR(c.q[1][2], 21.0 * std::sqrt(0.005), tol);
  EXPECT_NEAR(c.q[2][2], 22.0 * std::sqrt(0.025), tol);
  EXPECT_NEAR(c.q[3][2], -31.0 * std::sqrt(0.4 / 30.0), tol);  // link 3 stands higher
  EXPECT_NEAR(c.q[1][3], 31.0 * std::sqrt(0.5 / 40.0), tol);
  EXPECT_NEAR(c.q[2][3], 32.0 * 0.1, tol);
  EXPECT_NEAR(c.q[3][3], 33.0 * std::sqrt(0.2 / 40.0), tol);  // normal depth on the bed slope

  // Into a lake or a flooded link: the slope to the lake level over twice the link's spacing,
  // nothing back out of a lake standing higher.
  for (long word : {long{kLinkLake}, long{kLinkTrapezoid | kLinkFlooded}}) {
    c.ch.ltype[2] = word;
    c.lake_elev[1] = 100.3;
    c.run();
    EXPECT_NEAR(c.q[3][1], 13.0 * std::sqrt(0.4 / 20.0), tol) << word;
    c.lake_elev[1] = 101.0;
    c.run();
    EXPECT_EQ(c.q[3][1], 0.0) << word;
  }
}

// A one-node link inside the network: its only node's face is its end face into the next
// link, S = (100.5 - 100.2) / ((10 + 20) / 2) = 0.02, carried with its conveyance 11; a water
// surface below the next link's (node 1 of link 2 raised to 100.8) sends the flux back with
// link 2's conveyance 21, S = -0.3 / 15. The next link's own faces are unchanged.
TEST(ChannelFluxes, OneNodeInteriorLinkPassesItsEndFaceOn) {
  flux_case c;
  c.ch.nx[1] = 1;
  c.run();
  EXPECT_NEAR(c.q[1][1], 11.0 * std::sqrt(0.02), 1e-9);
  EXPECT_NEAR(c.q[1][2], 21.0 * std::sqrt(0.005), 1e-9);
  c.ch.depth.get()[1][2] = 1.1;
  c.run();
  EXPECT_NEAR(c.q[1][1], -21.0 * std::sqrt(0.02), 1e-9);
}

TEST(ChannelFluxes, HeldOutletPassesOnEverythingThatReachesItsNode) {
  flux_case c;
  c.in.head_boundary_flag = 1;
  c.in.head_boundary_q = 0.7;
  c.in.gw_chan_flag = 1;
  c.in.chan_point_flag = 1;
  c.ch.qlat.get()[3][3] = 0.01;
  c.ch.qriv.get()[3][3] = -0.005;
  c.point[chan_node_slot(3, 3, 3)] = 0.3;
  c.run();
  // 40·0.01 lateral + 0.7 release + the inner face's 3.2 − 40·0.005 to the aquifer + 0.3.
  EXPECT_NEAR(c.q[3][3], 0.4 + 0.7 + 3.2 - 0.2 + 0.3, 1e-9);

  // A two-node outlet link takes its one inner face, 31·√(0.5 / 40) from node 1 to node 2.
  c.ch.nx[3] = 2;
  c.ch.qlat.get()[2][3] = 0.01;
  c.point[chan_node_slot(3, 2, 3)] = 0.3;
  c.ch.qriv.get()[2][3] = -0.005;
  c.run();
  EXPECT_NEAR(c.q[2][3], 0.4 + 0.7 + 31.0 * std::sqrt(0.5 / 40.0) - 0.2 + 0.3, 1e-9);

  // A one-node outlet link takes its upstream link's end flux instead of an inner face.
  c.ch.nx[3] = 1;
  c.ch.qlat.get()[1][3] = 0.02;
  c.point[chan_node_slot(3, 1, 3)] = 0.1;
  c.run();
  EXPECT_NEAR(c.q[1][3], 0.8 + 0.7 - 31.0 * std::sqrt(0.4 / 30.0) + 0.1, 1e-9);
}

// The mean that the corrector's flux sweep gives: (flux + other) / 2 from the final fluxes at
// every node but a lake's, the outlet's node included, held or not.
TEST(ChannelFluxes, MeanFollowsEveryFinalFluxAndSkipsLakes) {
  flux_case c;
  node_table<double> other(5, 5), mean(5, 5);
  chan_flux_mean m;
  m.other = other.get();
  m.mean = mean.get();
  const auto fill = [&]() {
    for (long k = 1; k <= 3; ++k) {
      for (long i = 1; i <= 3; ++i) {
        other.get()[i][k] = 0.25 * static_cast<double>(k + i);
        mean.get()[i][k] = -7.0;
      }
    }
  };
  const auto run = [&]() {
    update_flux(c.ch.net, c.ch.state, c.in, c.q, 1.0, nullptr, &c.ch.err, &m);
  };
  fill();
  run();
  for (long k = 1; k <= 3; ++k) {
    for (long i = 1; i <= 3; ++i) {
      EXPECT_EQ(mean.get()[i][k], (c.q[i][k] + other.get()[i][k]) / 2.0) << i << " " << k;
    }
  }
  EXPECT_NEAR(mean.get()[3][3], (33.0 * std::sqrt(0.2 / 40.0) + 1.5) / 2.0, 1e-9);

  // Link 2 a lake: its nodes keep what they held, link 1 ends into the lake.
  c.ch.ltype[2] = kLinkLake;
  fill();
  run();
  for (long i = 1; i <= 3; ++i) EXPECT_EQ(mean.get()[i][2], -7.0) << i;
  EXPECT_NEAR(mean.get()[3][1], (13.0 * std::sqrt(0.4 / 20.0) + 1.0) / 2.0, 1e-9);

  // The held outlet's flux is set after the sweep; its mean follows it.
  c.ch.ltype[2] = kLinkTrapezoid;
  c.in.head_boundary_flag = 1;
  c.in.head_boundary_q = 0.7;
  fill();
  run();
  EXPECT_NEAR(c.q[3][3], 0.7 + 3.2, 1e-9);
  EXPECT_EQ(mean.get()[3][3], (c.q[3][3] + 1.5) / 2.0);

  // Every routed link here ends in a stream, a lake or the outlet; one ending in a link of no
  // known kind keeps what its end node held.
  EXPECT_TRUE(update_flux_covers_routed_nodes(c.ch.net));
  c.ch.ltype[2] = 0;
  EXPECT_FALSE(update_flux_covers_routed_nodes(c.ch.net));
}

// The corrector's check and the updates' own sections on one link of three nodes (b 2, z 1,
// n 0.035, dx 10 m) over 1 s from areas 1.0, 1.2, 0.1 m2 with 0.5 m3/s in at the head and
// 0.5, 0.3, 1.4 out of the nodes: node 1 keeps 1.0, node 2 takes (12 + 0.2) / 10 = 1.22 and
// node 3 falls to (1 - 1.1) / 10 = -0.01, clamped to 0. Against the predicted areas 0.9, 1.25,
// 0.2 the largest change is node 3's |-0.01 - 0.2| = 0.21, taken before the clamp (after it,
// 0.2), and the area below -1e-8 rejects the sub-step; one of -5e-9 does not.
TEST(ChannelFluxes, CorrectorCheckTakesTheAreasBeforeTheClampAndSectionsMatchTheSweep) {
  const auto setup = [](trapezoid_chain& ch, node_table<double>& flux, node_table<double>& from,
                        double q3) {
    const double a0[4] = {0, 1.0, 1.2, 0.1};
    const double q0[4] = {0, 0.5, 0.3, q3};
    for (long i = 1; i <= 3; ++i) {
      from.get()[i][1] = a0[i];
      flux.get()[i][1] = q0[i];
      ch.depth.get()[i][1] = ch.yp.get()[i][1] = ch.conv.get()[i][1] = -1.0;
    }
  };
  chan_step_inputs in;
  in.headwater_inflow = 0.5;
  for (const double q3 : {1.4, 1.3 + 5e-8}) {
    trapezoid_chain ch(1, 3, 10.0, 0.001, 2.0, 1.0, 0.035);
    trapezoid_chain ref(1, 3, 10.0, 0.001, 2.0, 1.0, 0.035);
    node_table<double> flux(5, 3), from(5, 3), predicted(5, 3);
    setup(ch, flux, from, q3);
    setup(ref, flux, from, q3);
    const double p0[4] = {0, 0.9, 1.25, 0.2};
    for (long i = 1; i <= 3; ++i) predicted.get()[i][1] = p0[i];
    chan_area_extras extras;
    extras.predicted = predicted.get();
    extras.sections = true;
    update_areas(ch.net, ch.state, in, flux.get(), ch.state.area, 1.0, nullptr, from.get(), true,
                 &extras);
    const bool deep = q3 == 1.4;
    EXPECT_EQ(extras.rejected, deep) << q3;
    EXPECT_NEAR(extras.change, deep ? 0.21 : 0.2 + 5e-9, 1e-12) << q3;
    EXPECT_NEAR(ch.state.area[2][1], 1.22, 1e-14);
    EXPECT_EQ(ch.state.area[3][1], 0.0);
    // Node 2: y = (sqrt(4·1.22 + 4) - 2) / 2 = 0.4899664, K = A (A / (2 + 2 y √2))^(2/3) / n.
    const double y = (std::sqrt(8.88) - 2.0) / 2.0;
    EXPECT_NEAR(ch.state.chan_depth[2][1], 0.4899664, 1e-7);
    EXPECT_NEAR(ch.state.conv[2][1],
                1.22 * std::pow(1.22 / (2.0 + 2.0 * y * std::sqrt(2.0)), 2.0 / 3.0) / 0.035, 1e-10);
    EXPECT_EQ(ch.state.chan_depth[3][1], 0.0);
    EXPECT_EQ(ch.state.yp[3][1], ch.bel.get()[3][1]);

    // The same areas through the section sweep give the same bits.
    update_areas(ref.net, ref.state, in, flux.get(), ref.state.area, 1.0, nullptr, from.get(),
                 true);
    ex_section(ref.net, ref.state, kSectionFromArea, &ref.exceeded, &ref.err);
    for (long i = 1; i <= 3; ++i) {
      EXPECT_EQ(ch.state.area[i][1], ref.state.area[i][1]) << i;
      EXPECT_EQ(ch.state.chan_depth[i][1], ref.state.chan_depth[i][1]) << i;
      EXPECT_EQ(ch.state.yp[i][1], ref.state.yp[i][1]) << i;
      EXPECT_EQ(ch.state.conv[i][1], ref.state.conv[i][1]) << i;
    }
  }
}

// The aquifer is limited only when it would take more than the node holds with its inflow:
// 10 m3 held, 0.5 m3 in over 1 s and 10.4 m3 to the aquifer leave 0.1 m3, so the rate stays
// and the area is (10 + 0.5 - 10.4) / 10 = 0.01 m2.
TEST(ChannelFluxes, AquiferRateCountsTheNodesInflowBeforeItIsLimited) {
  trapezoid_chain ch(1, 2, 10.0, 0.001, 2.0, 1.0, 0.035);
  node_table<double> flux(4, 3), from(4, 3);
  from.get()[1][1] = from.get()[2][1] = 1.0;
  ch.qriv.get()[1][1] = -1.04;
  chan_step_inputs in;
  in.headwater_inflow = 0.5;
  in.gw_chan_flag = 1;
  update_areas(ch.net, ch.state, in, flux.get(), ch.state.area, 1.0, nullptr, from.get());
  EXPECT_EQ(ch.qriv.get()[1][1], -1.04);
  EXPECT_NEAR(ch.state.area[1][1], 0.01, 1e-14);
  EXPECT_NEAR(ch.state.area[2][1], 1.0, 1e-14);
}

// Two links of three nodes (10 m and 20 m) over a 5 s sub-step of a 10 s channel step, with
// every input of the continuity law at some node; each node's area is worked out below.
TEST(ChannelFluxes, ContinuityAddsEveryInflowOfTheNodeOverTheSubStep) {
  trapezoid_chain ch(2, 3, 10.0, 0.001, 2.0, 1.0, 0.035);
  ch.dx[2] = 20.0;
  node_table<double> flux(5, 4), from(5, 4), area(5, 4);
  node_table<ts_struct*> sources(5, 4);
  const double a0[4][3] = {{}, {0, 1.6, 2.1}, {0, 1.7, 2.2}, {0, 1.8, 2.3}};
  const double q0[4][3] = {{}, {0, 0.30, 0.35}, {0, 0.25, 40.0}, {0, 0.20, 0.45}};
  const double lat[4][3] = {{}, {0, 0.002, 0.003}, {0, -0.001, 0.0}, {0, 0.0, 0.004}};
  const double riv[4][3] = {{}, {0, 0.001, -0.01}, {0, -1.0, 0.0}, {0, -1.0, 0.01}};
  for (long k = 1; k <= 2; ++k) {
    for (long i = 1; i <= 3; ++i) {
      from.get()[i][k] = a0[i][k];
      area.get()[i][k] = 9.0;  // overwritten: the update starts from `from`
      flux.get()[i][k] = q0[i][k];
      ch.qlat.get()[i][k] = lat[i][k];
      ch.qriv.get()[i][k] = riv[i][k];
    }
  }
  timeseries store;
  ts_struct* series = store.tsCreateEmptyTimeSeries();
  series->count = 2;
  series->times = new double[2]{10.0, 11.0};
  series->values = new double[2]{0.2, 0.6};
  sources.get()[3][2] = series;  // 0.3 m3/s at day 10.25

  std::vector<double> point(20, 0.0);
  point[chan_node_slot(2, 1, 3)] = 0.02;
  point[chan_node_slot(2, 3, 3)] = 0.05;  // leaves the held outlet through its flux
  std::vector<long> sl_node{0, 2, 3}, sl_link{0, 1, 2}, dr_node{0, 3, 1}, dr_link{0, 1, 2};
  std::vector<double> sl_q{0, 0.06, 0.1}, dr_q{0, -0.8, 0.2};
  chan_step_inputs in;
  in.headwater_inflow = 0.4;
  in.dt_chan = 10.0;
  in.head_boundary_flag = 1;
  in.gw_chan_flag = 1;
  in.chan_point_flag = 1;
  in.chan_point_Q = point.data();
  in.superlink_flag = 1;
  in.n_superlink_chan_con = 2;
  in.superlink_chan_con_node = sl_node.data();
  in.superlink_chan_con_link = sl_link.data();
  in.superlink_q_to_channel = sl_q.data();
  in.storm_drain_flag = 1;
  in.n_drain_chan_con = 2;
  in.drain_chan_con_node = dr_node.data();
  in.drain_chan_con_link = dr_link.data();
  in.drain_q_to_channel = dr_q.data();
  in.stream_pointsource = sources.get();
  in.time_series = &store;
  in.clock_jd = 10.25;
  std::vector<double> link_lateral(6, -1.0);
  const double dt = 5.0;

  const chan_area_totals t = update_areas(ch.net, ch.state, in, flux.get(), area.get(), dt,
                                          link_lateral.data(), from.get(), false);
  double** a = area.get();
  double** qriv = ch.state.qriv;
  const double tol = 1e-12;
  // Node 1: 16 m3 + 0.1 lateral + (0.4 headwater − 0.3)·5 + 0.001·5·10 from the aquifer.
  EXPECT_NEAR(a[1][1], (16.0 + 0.1 + 0.5 + 0.05) / 10.0, tol);
  // Node 2 gains 0.23 m3 (−0.05 lateral, 0.25 along, 0.06·5/10 from the pipes), so the aquifer
  // may take only the 17 m3 it started with.
  EXPECT_NEAR(qriv[2][1], -17.0 / 50.0, tol);
  EXPECT_NEAR(a[2][1], 0.23 / 10.0, tol);
  // Node 3 loses 0.15 m3 (0.25 along, −0.8·5/10 into the drain): the aquifer takes the rest.
  EXPECT_NEAR(qriv[3][1], -(18.0 - 0.15) / 50.0, tol);
  EXPECT_NEAR(a[3][1], 0.0, tol);
  // Link 2, node 1: 42 m3 + 0.3 lateral + (0.2 − 0.35)·5 from link 1's end + 0.02·5 point
  // input + 0.2·5/10 from the drain − 0.01·5·20 to the aquifer, which is not limited.
  EXPECT_NEAR(qriv[1][2], -0.01, tol);
  EXPECT_NEAR(a[1][2], (42.0 + 0.3 - 0.75 + 0.1 + 0.1 - 1.0) / 20.0, tol);
  EXPECT_NEAR(a[2][2], (44.0 + (0.35 - 40.0) * 5.0) / 20.0, 1e-9);  // left negative
  // The held outlet node: no lateral, longitudinal, point-input or aquifer change, but the
  // pipes' 0.1·5/10 and the point source's 0.3·5.
  EXPECT_NEAR(a[3][2], (46.0 + 0.05 + 1.5) / 20.0, tol);

  EXPECT_NEAR(t.positive_lateral, 0.1 + 0.3 + 0.4, tol);  // the held node's lateral counts
  EXPECT_NEAR(t.negative_lateral, -0.05, tol);
  EXPECT_NEAR(t.pipe_network, 0.03 + 0.05, tol);
  EXPECT_NEAR(t.point_sources.inflow, 0.3 * 5.0, tol);
  EXPECT_EQ(t.point_sources.withdrawal, 0.0);
  EXPECT_NEAR(link_lateral[2], 0.1, tol);
  EXPECT_NEAR(link_lateral[3], -0.05, tol);
  EXPECT_NEAR(link_lateral[4], 0.7, tol);
  EXPECT_EQ(link_lateral[5], 0.0);

  // Clamped, the overdrawn node stops at 0 and the others are unchanged.
  const chan_area_totals again =
      update_areas(ch.net, ch.state, in, flux.get(), area.get(), dt, nullptr, from.get(), true);
  EXPECT_EQ(a[2][2], 0.0);
  EXPECT_NEAR(a[1][1], (16.0 + 0.1 + 0.5 + 0.05) / 10.0, tol);
  EXPECT_NEAR(a[1][2], (42.0 + 0.3 - 0.75 + 0.1 + 0.1 - 1.0) / 20.0, tol);
  EXPECT_EQ(again.positive_lateral, 0.0);  // no totals without the scratch

  // Every node's series adds its volume: a second one at node 1 of link 1 doubles it. A series
  // below 0 at node 2 of link 1 and node 1 of link 2 (-0.1 m3/s at day 10.25) is a withdrawal,
  // booked apart as a positive volume and not netted against the inflows.
  sources.get()[1][1] = series;
  ts_struct* sink = store.tsCreateEmptyTimeSeries();
  sink->count = 2;
  sink->times = new double[2]{10.0, 11.0};
  sink->values = new double[2]{-0.2, 0.2};
  sources.get()[2][1] = sink;
  sources.get()[1][2] = sink;
  const point_source_volumes both =
      update_areas(ch.net, ch.state, in, flux.get(), area.get(), dt, nullptr, from.get(), true)
          .point_sources;
  EXPECT_NEAR(both.inflow, 2.0 * 0.3 * 5.0, tol);
  EXPECT_NEAR(both.withdrawal, 2.0 * 0.1 * 5.0, tol);
}

// A withdrawal takes at most the water the node would otherwise hold at the end of the
// sub-step, and only what it took is booked; inflows go in whole. Node 1 of a two-node link
// (dx 10 m) starts with 10 m3 and takes 0.2 m3/s of headwater over 5 s; no flux leaves it.
TEST(ChannelFluxes, WithdrawalTakesAtMostTheWaterItsNodeHolds) {
  struct row {
    const char* what;
    double rate;       // series value, m3/s
    double face;       // flux out of node 1, m3/s
    double area;       // m2 after the update
    double inflow;     // booked, m3
    double withdrawn;  // booked, m3
  };
  // The supplied withdrawal keeps the unlimited arithmetic to the bit.
  const double supplied = (10.0 + ((0.0 + (0.2 - 0.0) * 5.0) + -0.4 * 5.0)) / 10.0;
  for (const row& r : {
           row{"supplied", -0.4, 0.0, supplied, 0.0, 2.0},
           row{"all the node holds", -2.2, 0.0, 0.0, 0.0, 11.0},
           row{"more than it holds", -3.0, 0.0, 0.0, 0.0, 11.0},
           row{"node already overdrawn by its face", -0.1, 3.0, 0.0, 0.0, 0.0},
           row{"inflow", 0.4, 0.0, (10.0 + 1.0 + 2.0) / 10.0, 2.0, 0.0},
       }) {
    SCOPED_TRACE(r.what);
    trapezoid_chain ch(1, 2, 10.0, 0.001, 2.0, 1.0, 0.035);
    node_table<double> flux(4, 3), from(4, 3), area(4, 3);
    node_table<ts_struct*> sources(4, 3);
    from.get()[1][1] = from.get()[2][1] = 1.0;
    flux.get()[1][1] = r.face;
    timeseries store;
    ts_struct* series = store.tsCreateEmptyTimeSeries();
    series->count = 2;
    series->times = new double[2]{10.0, 11.0};
    series->values = new double[2]{r.rate, r.rate};
    sources.get()[1][1] = series;
    chan_step_inputs in;
    in.headwater_inflow = 0.2;
    in.stream_pointsource = sources.get();
    in.time_series = &store;
    in.clock_jd = 10.5;
    const chan_area_totals t =
        update_areas(ch.net, ch.state, in, flux.get(), area.get(), 5.0, nullptr, from.get(), true);
    EXPECT_EQ(area.get()[1][1], r.area);
    EXPECT_NEAR(area.get()[2][1], 1.0 + r.face * 5.0 / 10.0, 1e-14);
    EXPECT_EQ(t.point_sources.inflow, r.inflow);
    EXPECT_EQ(t.point_sources.withdrawal, r.withdrawn);
    // Unless its face overdrew it, the node holds what it had, got and was not booked as taken.
    if (r.face == 0.0) {
      EXPECT_NEAR(area.get()[1][1] * 10.0, 10.0 + 1.0 + r.inflow - r.withdrawn, 1e-12);
    }
  }
}

}  // namespace
