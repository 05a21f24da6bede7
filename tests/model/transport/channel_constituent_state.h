// A model state with a chain of channel links (link j flows into j + 1), uniform nodes of
// 10 m and 1 m2, and the constituent arrays of the channel contaminant set-up: the clock stands
// at a channel transport step of 10 s.
#pragma once

#include <gtest/gtest.h>

#include "allocators.h"
#include "channel_network.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "replace_io.h"
#include "scratch_folder.h"

// Builds a ready-to-run model state through the program's own allocators and set-up calls, so a
// test only has to add flows, concentrations and options before it steps the transport. The
// constructor goes in a fixed order: flags and network first, then the constituent tables sized
// from them, then the clock. The scratch folder is declared first and so outlives the state that
// writes into it.
struct channel_constituent_state {
  static constexpr long kCells = 3;
  static constexpr double kStep = 10.0;  // s
  scratch_folder folder;
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;

  channel_constituent_state(long links, long nodes, long constituents, long lakes = 0,
                            bool sediment_contam = false) {
    s.cell_count = kCells;
    if (sediment_contam) {
      s.sediment_contam = 1;
      s.sed_flags.num_classes = 1;
    }
    s.chan_con_trans = 1;
    s.links = links;
    s.maxnodes = nodes;
    l_alloc(&s.nx, links, "nx");
    l_alloc(&s.ltype, links, "ltype");
    l_alloc(&s.lake2link, links, "lake2link");
    l_alloc(&s.dslink, links, "dslink");
    l_alloc(&s.ndep, links, "ndep");
    l_alloc(&s.og_nx1, links, "og_nx1");
    l2_alloc(links, 4, &s.uslinks, "uslinks");
    d_alloc(&s.chan_dx, links, "chan_dx");
    d2_alloc(nodes, links, &s.area, "area");
    d2_alloc(nodes, links, &s.area_old, "area_old");
    d2_alloc(nodes, links, &s.qp_vol, "qp_vol");
    d2_alloc(nodes, links, &s.qriv, "qriv");
    for (long j = 1; j <= links; ++j) {
      s.nx[j] = s.og_nx1[j] = nodes;
      s.ltype[j] = kLinkTrapezoid;
      s.chan_dx[j] = 10.0;
      if (j < links) {
        s.dslink[j] = j + 1;
        // Link 2 ends with ndep 1 and uslinks[2][1] = 1, while link 1 keeps none; the count relies
        // on l_alloc handing out zeros.
        s.uslinks[j + 1][++s.ndep[j + 1]] = j;
      }
      for (long k = 1; k <= nodes; ++k) s.area[k][j] = s.area_old[k][j] = 1.0;
    }
    // Only the lake tables are sized, with zero volumes; a test still has to set ltype and
    // lake2link for the link that is the lake.
    if (lakes > 0) {
      s.chan_lakes = 1;
      s.num_lakes = lakes;
      s.lake_volume.assign(lakes + 1, 0.0);
      s.lake_volume_last_chan.assign(lakes + 1, 0.0);
    }
    // The channel set-up below opens this file, so the name must be in place first.
    std::snprintf(s.con_output_name, sizeof s.con_output_name, "%s",
                  folder.file("con_output").c_str());
    malloc_basic_constituents(s, err, constituents, kCells, 0, nullptr);
    setup_channel_contaminants(s, err, nullptr);
    s.update_tolerance = 1.1574074e-7;
    s.current_time = 1.0;
    s.chan_interval_days = kStep / 86400.0;
    // Last and next lie 10 s apart in days, about 1.157e-4, a thousand times the tolerance.
    s.chan_trans_last = s.current_time - kStep / 86400.0;
    s.chan_trans_next = s.current_time;
    s.chan_next_time = s.current_time + kStep / 86400.0;
  }

  long slot(long link, long node) const {
    return chan_node_slot(link, node, static_cast<long>(s.maxnodes));
  }
  long outlet() const { return slot(static_cast<long>(s.links), s.nx[s.links]); }

  // Node mass from concentration over the node's volume.
  void set_conc(long c, long link, long node, double conc) {
    // Uses the area at the time of the call, so change areas first; 3 over 10 m and 1 m2 gives
    // mass 30.
    s.chan_node_conc[c][slot(link, node)] = conc;
    s.chan_node_mass[c][slot(link, node)] = conc * s.chan_dx[link] * s.area[node][link];
  }
};
