// The valley's channel read from its files, fed by rain on its six stream cells through the
// bank weirs and routed to its outlet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "channel_input.h"
#include "channel_state_views.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "ex_section.h"
#include "g_file.h"
#include "lateral_inflow.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

class ValleyChannel : public ModelStateTest {};

TEST_F(ValleyChannel, RainOnStreamCellsReachesTheOutletAndTheVolumesClose) {
  scratch_folder folder;
  std::string chn =
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 7\nCONNECT 1 0 0\n"
      "LINK 1\nDX 10\nNODES 7\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV 99.05\nXSEC\n"
      "BOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int j = 2; j <= 7; ++j)
    chn += c_format<long, double>("NODE %ld\nELEV %.2f\n", j, 99.05 - 0.1 * (j - 1));
  for (int r = 1; r <= 6; ++r) {
    gst += c_format<long, long>("CELLIJ %ld 2\nNUMNODES 1\nLINKNODE 1 %ld 1.0\n", r, r);
  }
  std::ofstream(folder.file("chan.chn")) << chn;
  std::ofstream(folder.file("chan.gst")) << gst;

  main_var_struct& mv = *s_;
  mv.grid_rows = 6;
  mv.grid_cols = 3;
  l2_alloc(7, 4, &mv.mask, "mask");
  const long ncells = 18;
  std::vector<double> h(ncells + 1, 0.0), elev(ncells + 1, 0.0), rough(ncells + 1, 0.05),
      expo(ncells + 1, 0.0), mann(ncells + 1, 0.0);
  long g = 0;
  for (long r = 1; r <= 6; ++r) {
    for (long c = 1; c <= 3; ++c) {
      mv.mask[r][c] = ++g;
      elev[g] = 100.0 - 0.1 * (r - 1) + 0.2 * std::abs(c - 2);
    }
  }
  gFILE chan_file(&rio_), gst_file(&rio_);
  chan_file.open(folder.file("chan.chn").c_str(), "r");
  gst_file.open(folder.file("chan.gst").c_str(), "r");
  chan_input_options options;
  options.quiet = 1;
  options.grid_stream = &gst_file;
  chan_input_result result;
  testing::internal::CaptureStdout();
  read_chan_input(chan_file, mv, options, result, nullptr, nullptr, &rio_);
  testing::internal::GetCapturedStdout();

  const long nd = mv.maxnodes + 1;
  const long ld = mv.links + 1;
  for (double*** t :
       {&mv.area, &mv.conv, &mv.dconv, &mv.topw, &mv.chan_node_depth, &mv.qlat, &mv.qriv}) {
    d2_alloc(nd, ld, t, "node table");
  }
  chan_network net = channel_network_of(mv);
  chan_node_state state = channel_node_state_of(mv);
  chan_grid_stream streams = channel_grid_stream_of(mv);
  err_struct err;
  long exceeded = 0;
  ex_section(net, state, kSectionFromDepth, &exceeded, &err);
  ex_section(net, state, kSectionFromArea, &exceeded, &err);

  chan_overland_cells cells;
  cells.ncells = ncells;
  cells.h = h.data();
  cells.elev = elev.data();
  cells.grid_size = 10.0;
  lateral_inflow_options lat;
  lat.dt_chan = 10.0;
  lat.dist_rough = rough.data();
  lat.roughness_exp = expo.data();
  lat.ov_mann_exp = mann.data();
  chan_step_inputs in;
  in.dt_chan = 10.0;
  chan_route_options opt;
  opt.dt_chan = 10.0;
  chan_route_work work;
  chan_route_totals totals;

  const double rain = 0.036 / 3600.0;  // m/s on the six stream cells
  double outlet = 0.0;
  double rained = 0.0;
  const int steps = 360;  // one hour
  for (int s = 0; s < steps; ++s) {
    for (long r = 1; r <= 6; ++r) h[mv.mask[r][2]] += rain * 10.0;
    rained += 6.0 * 100.0 * rain * 10.0;
    lateral_inflow(net, state, streams, cells, lat, &exceeded, &err);
    ASSERT_EQ(ex_flow_route(net, state, in, opt, streams, cells, &exceeded, work, totals, &err), 0);
    outlet += totals.outlet_vol;
    for (long i = 1; i <= mv.nx[1]; ++i) state.qlat[i][1] = 0.0;
  }
  double stored = 0.0;
  for (long i = 1; i <= mv.nx[1]; ++i) stored += mv.chan_dx[1] * state.area[i][1];
  double surface = 0.0;
  for (long c = 1; c <= ncells; ++c) surface += h[c] * 100.0;
  EXPECT_NEAR(totals.lat_in_vol, outlet + stored, 1e-9 * rained);
  EXPECT_NEAR(rained, outlet + stored + surface, 1e-9 * rained);
  EXPECT_NEAR(state.qp[mv.nx[1]][1], 6.0 * 100.0 * rain, 0.001 * 6.0 * 100.0 * rain);
}

}  // namespace
