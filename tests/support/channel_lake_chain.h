// The channel of the lake tests: link 1 (four nodes, stream cell c holding node c) runs into a
// lake, link 2, and on through link 3, which starts dry; with the lake state the router takes
// and a 10 s channel step.
#pragma once

#include <utility>
#include <vector>

#include "channel_fixture.h"
#include "ex_flow_route.h"
#include "ex_section.h"
#include "link_type.h"

struct channel_lake_chain {
  trapezoid_chain ch{3, 4, 10.0, 0.001, 2.0, 1.0, 0.035};
  node_per_cell pairs{4};
  std::vector<double> lake_volume{0.0, 1000.0}, lake_elev, in_dv{0.0, 0.0}, out_dv{0.0, 0.0};
  std::vector<long> lake2link{0, 0, 1, 0, 0}, og_nx1, lake_mask;
  node_table<long> status{6, 5};
  node_table<double> pct{6, 5};
  chan_step_inputs in;
  chan_route_options opt;
  chan_overland_cells cells;
  chan_lake_state lakes;
  chan_route_work work;
  chan_route_totals totals;

  // Link 1 `depth` deep; the lake at `level` over the cells where `mask` is 1.
  channel_lake_chain(double depth, double level, std::vector<long> mask)
      : lake_elev{0.0, level}, lake_mask(std::move(mask)) {
    ch.ltype[2] = kLinkLake;
    ch.set_depth(depth);
    for (long i = 1; i <= 4; ++i) ch.yp.get()[i][3] = ch.bel.get()[i][3];
    ex_section(ch.net, ch.state, kSectionFromDepth, &ch.exceeded, &ch.err);
    og_nx1 = ch.nx;
    ch.net.lake2link = lake2link.data();
    ch.net.lake_elev = lake_elev.data();
    in.dt_chan = 10.0;
    opt.dt_chan = 10.0;
    opt.chan_lakes_flag = 1;
    opt.lakes = &lakes;
    cells.lake_mask = lake_mask.data();
    lakes.nlakes = 1;
    lakes.lake_volume = lake_volume.data();
    lakes.lake_in_dv = in_dv.data();
    lakes.lake_out_dv = out_dv.data();
    lakes.status_node = status.get();
    lakes.pct_flooded = pct.get();
    lakes.og_nx1 = og_nx1.data();
  }

  long route() {
    return ex_flow_route(ch.net, ch.state, in, opt, pairs.gst, cells, &ch.exceeded, work, totals,
                         &ch.err);
  }
  double link_volume(long link) const {
    double v = 0.0;
    for (long i = 1; i <= ch.nx[link]; ++i) v += ch.dx[link] * ch.state.area[i][link];
    return v;
  }
};
