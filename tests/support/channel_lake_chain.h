// The channel of the lake tests: links 1 .. lake_link - 1 (four nodes each, stream cell
// 4 (k - 1) + i holding node i of link k) run into a lake, link `lake_link` (2 unless given),
// and on through one more link, which starts dry; with the lake state the router takes and a
// 10 s channel step.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "channel_fixture.h"
#include "ex_flow_route.h"
#include "ex_section.h"
#include "link_type.h"

struct channel_lake_chain {
  long lake_link;
  trapezoid_chain ch;
  node_per_cell pairs;
  std::vector<double> lake_volume{0.0, 1000.0}, lake_elev, in_dv{0.0, 0.0}, out_dv{0.0, 0.0};
  std::vector<long> lake2link, og_nx1, lake_mask;
  node_table<long> status;
  node_table<double> pct;
  chan_step_inputs in;
  chan_route_options opt;
  chan_overland_cells cells;
  chan_lake_state lakes;
  chan_route_work work;
  chan_route_totals totals;

  // The links above the lake `depth` deep; the lake at `level` over the cells where `mask` is 1.
  channel_lake_chain(double depth, double level, std::vector<long> mask, long lake = 2)
      : lake_link(lake),
        ch{lake + 1, 4, 10.0, 0.001, 2.0, 1.0, 0.035},
        pairs{4 * (lake - 1)},
        lake_elev{0.0, level},
        lake2link(static_cast<std::size_t>(lake + 3), 0),
        lake_mask(std::move(mask)),
        status{6, lake + 3},
        pct{6, lake + 3} {
    for (long c = 1; c <= 4 * (lake - 1); ++c) {
      pairs.link.get()[c][1] = (c - 1) / 4 + 1;
      pairs.node.get()[c][1] = (c - 1) % 4 + 1;
    }
    lake2link[static_cast<std::size_t>(lake)] = 1;
    ch.ltype[lake] = kLinkLake;
    ch.set_depth(depth);
    for (long i = 1; i <= 4; ++i) ch.yp.get()[i][lake + 1] = ch.bel.get()[i][lake + 1];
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
