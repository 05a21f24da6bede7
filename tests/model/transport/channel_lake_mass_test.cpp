// A channel run with a lake, a constituent entering upstream and lake seepage: the channel
// routing, the lake-groundwater source and the channel transport, step after step, keep the
// constituent's mass in the nodes, the lake and the lake's pending exchange.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "channel_constituent_sources.h"
#include "channel_constituent_transport.h"
#include "channel_lake_chain.h"
#include "ex_flow_route.h"
#include "link_type.h"

namespace {

constexpr double kLakeStep = 10.0;  // s
constexpr double kSource = 0.02;    // g/s into node 1 of link 1
constexpr double kSeepage = 2e-5;   // m2/s into the lake through cell 5
constexpr double kGwConc = 5.0;     // g/m3 of the seeping groundwater

// Link 1 (four nodes over cells 1 to 4) runs into the lake, link 2, whose dry outlet link 3
// takes nothing; cell 5 lies under the lake and seeps into it.
struct lake_channel_run : channel_lake_chain {
  std::vector<double> last_chan{0.0, 0.0};
  std::vector<long> lake_cells{0, 2};
  node_table<long> mask{3, 7}, rows{2, 2}, cols{2, 2};
  node_table<double> area_old{6, 5}, qp_vol{6, 5};
  std::vector<long**> search{nullptr, nullptr};
  std::vector<long> calc_loss{0, 1}, numpts{0, 1};
  std::vector<double> qlake{0, 0, 0, 0, 0, kSeepage}, lake_source = std::vector<double>(6, 0.0),
                                                      gw_vol = std::vector<double>(6, 0.0),
                                                      gw_conc_cells{0, 0, 0, 0, 0, kGwConc};
  // The constituent: flat node arrays (link * 5 + node), the lake's values and accumulators.
  std::vector<double> conc = std::vector<double>(20, 0.0), mass = conc, disp = conc, source = conc,
                      F = conc, D = conc, cstar = conc, mstar = conc, tF = conc, tD = conc, cI1,
                      mI1, area_adt, lake_adt;
  std::vector<double> lake_mass{0.0, 500.0}, lake_conc{0.0, 0.5}, lake_source_rate{0.0, 0.0},
      exchange{0.0, 0.0}, gw_mass{0.0, 0.0}, inflow_mass{0.0, 0.0}, outflow_mass{0.0, 0.0};
  double inflow_dmt = 0.0, outflow_dmt = 0.0;
  std::vector<double*> mass_rows{nullptr, mass.data()}, conc_rows{nullptr, conc.data()},
      lake_conc_rows{nullptr, lake_conc.data()}, exchange_rows{nullptr, exchange.data()},
      gw_mass_rows{nullptr, gw_mass.data()}, gw_conc_rows{nullptr, gw_conc_cells.data()};

  lake_channel_run() : channel_lake_chain(0.2, 100.0, {0, 0, 0, 0, 1, 1}) {
    for (long i = 1; i <= 4; ++i) {
      const long s = chan_node_slot(1, i, 4);
      conc[s] = 1.0;
      mass[s] = ch.dx[1] * ch.state.area[i][1];
    }
    source[chan_node_slot(1, 1, 4)] = kSource;
    for (long c = 1; c <= 5; ++c) mask.get()[1][c] = c;
    rows.get()[1][1] = 1;
    cols.get()[1][1] = 5;
    search[1] = new long* [3] { nullptr, rows.get()[1], cols.get()[1] };

    in.headwater_inflow = 0.05;
    in.dt_chan = kLakeStep;
    in.gw_exchange = []() { return 0L; };
    opt.dt_chan = kLakeStep;
    opt.chan_transport_flag = 1;
    opt.lake_gw_flag = 1;
    opt.qp_vol = qp_vol.get();
    cells.ncells = 5;
    cells.grid_size = 10.0;
    lakes.calc_loss = calc_loss.data();
    lakes.numpts = numpts.data();
    lakes.lake_search = search.data();
    lakes.mask = mask.get();
    lakes.lake_mask = lake_mask.data();
    lakes.gst_qlake = qlake.data();
    lakes.lake_source = lake_source.data();
    lakes.grid_size = 10.0;
    lakes.ncon = 1;
    lakes.lake_volume_last_chan = last_chan.data();
    lakes.capture_mass = mass_rows.data();
    lakes.capture_conc = conc_rows.data();
    lakes.lake_conc = lake_conc_rows.data();
    lakes.lake_chan_exchange_mass = exchange_rows.data();
    lakes.lake_gw_vol = gw_vol.data();
  }
  ~lake_channel_run() { delete[] search[1]; }

  // One channel step: routing, the lake's groundwater mass, the lake's source rate from what
  // the step left pending (returned as {exchange, groundwater}), then the transport.
  std::pair<double, double> step() {
    for (long k = 1; k <= 3; ++k) {
      for (long i = 1; i <= 4; ++i) area_old.get()[i][k] = ch.state.area[i][k];
    }
    EXPECT_EQ(route(), 0);
    lake_gw_source_args g;
    g.c = 1;
    g.lake_count = 1;
    g.lake_gw_vol = gw_vol.data();
    g.gw_conc = gw_conc_rows.data();
    g.lake_gw_mass = gw_mass_rows.data();
    g.lake_conc = lake_conc_rows.data();
    g.constituents = 1;
    g.calc_loss = calc_loss.data();
    g.lake_cells = lake_cells.data();
    g.lake_search = search.data();
    g.mask = mask.get();
    g.numpts = numpts.data();
    g.lake_entries = 2;
    g.rows = 1;
    g.cols = 5;
    g.cells = 5;
    lake_gw_source(g);
    const std::pair<double, double> taken{exchange[1], gw_mass[1]};
    lake_source_rate[1] = (exchange[1] + gw_mass[1]) / kLakeStep;
    exchange[1] = gw_mass[1] = 0.0;

    chan_transport_network net;
    net.nlinks = 3;
    net.stride = 5;
    net.nx = ch.nx.data();
    net.ltype = ch.ltype.data();
    net.uslinks = ch.uslinks.get();
    net.dslink = ch.dslink.data();
    net.ndep = ch.ndep.data();
    net.chan_dx = ch.dx.data();
    net.lake2link = lake2link.data();
    const chan_transport_flow flow{ch.state.area, area_old.get(), qp_vol.get()};
    chan_transport_nodes nodes{conc.data(), mass.data(),  disp.data(),  source.data(), F.data(),
                               D.data(),    cstar.data(), mstar.data(), tF.data(),     tD.data()};
    chan_transport_lakes lk;
    lk.present = 1;
    lk.count = 1;
    lk.volume = lake_volume.data();
    lk.volume_last_chan = last_chan.data();
    lk.mass = lake_mass.data();
    lk.conc = lake_conc.data();
    lk.source = lake_source_rate.data();
    lk.inflow_dmt = &inflow_dmt;
    lk.outflow_dmt = &outflow_dmt;
    lk.inflow_mass = inflow_mass.data();
    lk.outflow_mass = outflow_mass.data();
    chan_transport_work w{cI1, mI1, area_adt, lake_adt};
    generic_chan_transporter(kLakeStep, net, flow, nodes, lk, w);
    for (long k = 1; k <= 3; ++k) {
      for (long i = 1; i <= 4; ++i) qp_vol.get()[i][k] = 0.0;
    }
    return taken;
  }

  double node_mass() const {
    double m = 0.0;
    for (long k = 1; k <= 3; ++k) {
      if (is_structure_lake_or_flooded(ch.ltype[k])) continue;
      for (long i = 1; i <= ch.nx[k]; ++i) m += mass[chan_node_slot(k, i, 4)];
    }
    return m;
  }
};

TEST(ChannelLakeMass, LakeConstituentBalanceClosesWhileNodesJoinAndLeaveTheLake) {
  lake_channel_run run;
  const double start = run.node_mass() + run.lake_mass[1];
  double exchanged = 0.0, groundwater = 0.0;
  bool captured = false, released = false;
  for (int n = 1; n <= 30; ++n) {
    if (n == 16) run.lake_mask[4] = 0;  // the lake falls back from node 4's cell
    const double lake_before = run.lake_mass[1];
    const double inflow_before = run.inflow_mass[1];
    const auto [x, g] = run.step();
    captured = captured || x > 0.0;
    released = released || x < 0.0;
    exchanged += x;
    groundwater += g;
    // The lake: what it held, what flowed in from link 1, what the exchange and the seepage
    // brought.
    EXPECT_NEAR(run.lake_mass[1], lake_before + (run.inflow_mass[1] - inflow_before) + x + g, 1e-9)
        << "step " << n;
    EXPECT_NEAR(run.node_mass() + run.lake_mass[1], start + kSource * kLakeStep * n + groundwater,
                1e-9)
        << "step " << n;
  }
  EXPECT_TRUE(captured);
  EXPECT_TRUE(released);
  EXPECT_EQ(run.ch.nx[1], 4);
  // 2e-5 m2/s over 10 m of cell width for 300 s, at 5 g/m3.
  EXPECT_NEAR(groundwater, kSeepage * 10.0 * 300.0 * kGwConc, 1e-12);
  EXPECT_GT(run.inflow_mass[1], 0.0);
}

}  // namespace
