/*
 * Collects inflow rates at junctions, carries them through the links in a single pass, and turns
 * what reaches the outlets into volumes over the step. Rates taken at link nodes are first folded
 * into the link's upstream junction, so Q_junc alone holds the water that moves. setup_drain_info
 * has to run before drain_network_step: it allocates the exchange arrays and refuses link orders
 * that the single pass could not handle. Junctions, links and nodes are all numbered from 1.
 */
#include "drain_network.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "drain_bmp_records.h"
#include "err_struct.h"
#include "model_state.h"
#include "superlink_network.h"

namespace {

// Volumes in m3. The smaller limit decides when a surface exchange counts, the larger one when a
// channel delivery does; they gate flags and messages, while the volumes themselves are booked
// even below them.
constexpr double kTiny = 1e-16;
constexpr double kDeliveryTiny = 1e-8;

bool is_outlet(long code) {
  return code == kDrainChannelOutlet || code == kDrainOverlandOutlet ||
         code == kDrainSuperlinkOutlet;
}

void issue_nan_delivery(err_struct& err) {
  err.code = 300;
  err.main_err();
}

}  // namespace

// Q_junc and Q_node hold rates in m3/s until the last loop multiplies by dt. Q_junc is rebuilt
// from zero at each call, so nothing carries over from the step before. On a -1 return, deliveries
// already made to lower-numbered junctions stay booked.
long drain_network_step(drain_var_struct& d, const drain_step_args& a, err_struct& err) {
  const double cell_area = a.cell_size * a.cell_size;
  const long junctions = static_cast<long>(d.num_junctions);
  const long links = static_cast<long>(d.num_links);
  long* const codes = d.inlet_type[0];
  auto exchanged_with_surface = [&] { d.drain_to_surface = 1.0; };

  // This loop must come first because it resets Q_junc; the tile and node loops below add to it.
  for (long i = 1; i <= junctions; ++i) {
    d.Q_junc[i] = 0.0;
    if (codes[i] <= 0) continue;
    const long cell = d.drain_junc_gnum[i];
    double v = 0.0;
    d.Q_junc[i] = superlinks::inlet_flow(codes[i], a.surcharge, d.junc_head[i], d.ground_elev[i],
                                         d.As_sjunc[i], a.dt, a.h, cell, cell_area,
                                         d.grate_sidelength_junc[i], d.grate_dia_sjunc[i], &v);
    // A negative v is water going out to the surface, so subtracting it raises q_to_cell, the same
    // sense in which an overland delivery raises it further down.
    if (v < -kTiny) {
      d.q_to_cell[i] -= v;
      exchanged_with_surface();
    }
    d.ov_superlink_vol[cell] += v;
  }

  // Tile inflow of all nodes of a link, both ends included, enters at the link's upstream
  // junction.
  if (a.tile_flag != 0 && d.drain_tile_flow != nullptr) {
    for (long j = 1; j <= links; ++j) {
      const long up = d.us_junc[j];
      for (long k = 1; k <= d.nnodes[j]; ++k) {
        d.Q_junc[up] += d.drain_tile_flow[k][j];
        // Cleared once taken, so that the same inflow is not counted again if the next step comes
        // before a new tile exchange.
        d.drain_tile_flow[k][j] = 0.0;
      }
    }
  }

  // Only nodes 2 to last - 1 have inlets of their own. The two end nodes coincide with the link's
  // junctions, whose inlets the first loop has handled, so their rates are set to 0.
  for (long i = 1; i <= links; ++i) {
    const long last = d.nnodes[i];
    d.Q_node[1][i] = 0.0;
    d.Q_node[last][i] = 0.0;
    for (long j = 2; j <= last - 1; ++j) {
      d.Q_node[j][i] = 0.0;
      if (d.inlet_type[j][i] <= 0) continue;
      const long cell = d.superlink_node_gnum[j][i];
      double v = 0.0;
      d.Q_node[j][i] = superlinks::inlet_flow(
          d.inlet_type[j][i], a.surcharge, d.slink_node_Zinv[j][i] + d.slink_node_depth[j][i],
          d.node_ground_elev[j][i], d.As[j][i], a.dt, a.h, cell, cell_area,
          d.grate_sidelength_node[j][i], d.grate_dia_node[j][i], &v);
      if (v < -kTiny) {
        exchanged_with_surface();
        d.q_to_cell[d.ds_junc[i]] -= v;
      }
      d.ov_superlink_vol[cell] += v;
    }
  }
  // Node inflow joins the upstream junction before the pass below; added later, it would miss the
  // trip down its own link.
  for (long j = 1; j <= links; ++j) {
    const long up = d.us_junc[j];
    for (long k = 2; k <= d.nnodes[j] - 1; ++k) {
      d.Q_junc[up] += d.Q_node[k][j];
      d.Q_node[k][j] = 0.0;
    }
  }

  // One pass is enough because links are numbered down the tree. With link 1 from junction 1 to 2
  // and link 2 from 2 to 3, and rates 5 and 3 at junctions 1 and 2, link 1 leaves 8 at junction 2
  // and link 2 then leaves 8 at junction 3.
  for (long i = 1; i <= links; ++i) {
    const long up = d.us_junc[i];
    d.Q_junc[d.ds_junc[i]] += d.Q_junc[up];
    if (codes[up] != kDrainChannelOutlet && codes[up] != kDrainOverlandOutlet) d.Q_junc[up] = 0.0;
  }

  // Only outlets act here; any other junction with a link below it has been emptied by the pass
  // above.
  for (long i = 1; i <= junctions; ++i) {
    const double v = d.Q_junc[i] * a.dt;
    if (codes[i] == kDrainChannelOutlet) {
      d.q_to_channel[i] += v;
      if (v > kDeliveryTiny) d.drain_to_channel = 1.0;
      // A negative volume has already been added to q_to_channel at this point; the message only
      // reports it.
      if (v < -kDeliveryTiny) {
        c_printf("Flow from drain junction %ld to channel node %ld is negative \n", i,
                 d.chan_con_node[i] + a.node_stride * d.chan_con_link[i]);
        c_printf("Check your drain network \n ");
      }
    } else if (codes[i] == kDrainOverlandOutlet) {
      const long cell = d.drain_junc_gnum[i];
      if (std::isnan(v)) {
        c_printf("Flow from drainage junction %ld to overland cell %ld is NaN \n", i, cell);
        c_printf("Check your drainage network \n ");
        issue_nan_delivery(err);
        return -1;
      }
      // Unlike the channel case, a negative volume is reported but neither lowers the cell's depth
      // nor enters q_to_cell. A delivery of 2 m3 to a cell 10 m wide raises its depth by 2 / 100 =
      // 0.02 m.
      if (v >= 0.0) {
        a.h[cell] += v / cell_area;
        d.q_to_cell[i] += v;
      } else {
        c_printf("Flow from drain junction %ld to overland cell %ld is negative \n", i, cell);
        c_printf("Check your drain network \n ");
      }
      if (v > kTiny) exchanged_with_surface();
    } else if (codes[i] == kDrainSuperlinkOutlet) {
      const long to = d.superlink_junc != nullptr ? d.superlink_junc[i] : 0;
      if (std::isnan(v)) {
        c_printf("Flow from drainage junction %ld to superlink junction %ld is NaN \n", i, to);
        c_printf("Check both your drainage network \n ");
        issue_nan_delivery(err);
        return -1;
      }
      if (d.q_to_superlink != nullptr) d.q_to_superlink[to] += v;
    }
  }
  return 0;
}

// Does nothing in a run without storm drains. The outlet loop comes before the link checks, and
// each refusal writes its text to err before throwing the integer 400.
void setup_drain_info(main_var_struct& s, err_struct& err) {
  if (s.storm_drain == 0 || s.drain == nullptr) return;
  drain_var_struct& d = *s.drain;
  const long junctions = static_cast<long>(d.num_junctions);
  const long links = static_cast<long>(d.num_links);
  const long superjunctions = static_cast<long>(s.num_superjunctions);
  const bool channels = s.chan_explicit != 0;
  const bool sewer = s.storm_sewer != 0;
  // The arrays for channels and superlinks exist only in runs that have those parts;
  // drain_network_step tests the superlink pointers for null before using them.
  if (channels) {
    l_alloc(&d.chan_con_node, junctions, "chan_con_node");
    l_alloc(&d.chan_con_link, junctions, "chan_con_link");
    d_alloc(&d.chan_heads_to_drain, junctions, "chan_heads_to_drain");
    d_alloc(&d.q_to_channel, junctions, "q_to_channel");
  }
  d_alloc(&d.q_to_cell, junctions, "q_to_cell");
  if (sewer) {
    d_alloc(&d.q_to_superlink, superjunctions, "q_to_superlink");
    l_alloc(&d.superlink_junc, junctions, "superlink_junc");
    l_alloc(&d.superlink_drain_junc, superjunctions, "superlink_drain_junc");
  }
  d_alloc(&d.ov_superlink_vol, static_cast<long>(s.cell_count), "ov_superlink_vol");

  long* const codes = d.inlet_type[0];
  long channel_outlets = 0;
  long overland_outlets = 0;
  for (long j = 1; j <= junctions; ++j) {
    if (codes[j] == kDrainChannelOutlet) {
      // The tie of the network file refuses a channel outlet in a run without channels.
      d.chan_con_node[j] = d.junct_j[j];
      d.chan_con_link[j] = d.junct_i[j];
      // Zero marks a link or node that was not found. Both are reported before the throw, so one
      // run shows both gaps.
      if (d.chan_con_node[j] == 0 || d.chan_con_link[j] == 0) {
        if (d.chan_con_node[j] == 0) {
          err.message << "Drain outlet channel node not found, at superjunction " << j << ".\n";
        }
        if (d.chan_con_link[j] == 0) {
          err.message << "Drain outlet channel link not found, at superjunction " << j << ".\n";
        }
        err.message << "Check your drain input file to insure that superlink outlets\n"
                    << "terminate on stream arcs.\n";
        throw 400;
      }
      // The pair indexes the channel tables; a negative one as much as one past their end.
      if (d.chan_con_link[j] < 0 || d.chan_con_node[j] < 0 || d.chan_con_link[j] > s.links ||
          d.chan_con_node[j] > s.maxnodes) {
        err.message << c_format<long, long, long>(
            "invalid network for drains\nJunction %ld drains to channel link %ld node %ld, "
            "which does not exist \n",
            j, d.chan_con_link[j], d.chan_con_node[j]);
        throw 400;
      }
      ++channel_outlets;
    } else if (codes[j] == kDrainOverlandOutlet) {
      ++overland_outlets;
    } else if (codes[j] == kDrainSuperlinkOutlet) {
      const long to = d.junct_i[j];
      // Without the superlink network, or past its junctions, there is nowhere to deliver.
      if (!sewer || to < 1 || to > superjunctions || s.superlink_junc_gnum == nullptr) {
        err.message << c_format<long, long>(
            "invalid network for drains\nJunction %ld drains to superlink junction %ld, which "
            "does not exist \n",
            j, to);
        throw 400;
      }
      // The tie is kept in both directions, and the junction takes over the grid cell of the
      // superlink junction it delivers to.
      d.superlink_junc[j] = to;
      d.superlink_drain_junc[to] = j;
      d.drain_junc_gnum[j] = s.superlink_junc_gnum[to];
    }
  }

  for (long k = 1; k <= links; ++k) {
    const long up = d.us_junc[k];
    const long down = d.ds_junc[k];
    // Must precede the other link checks, which use up and down as indices into codes and
    // starts_link.
    if (up < 1 || up > junctions || down < 1 || down > junctions) {
      err.message << c_format<long, long, long, long>(
          "invalid network for drains\nLink %ld connects junctions %ld and %ld, outside 1 to "
          "%ld \n",
          k, up, down, junctions);
      throw 400;
    }
    // Water passes on only from a link's upstream junction, so an outlet there would sit inside
    // the network instead of at its end.
    if (is_outlet(codes[up])) {
      const char* what = codes[up] == kDrainChannelOutlet    ? " is a channel outlet.\n"
                         : codes[up] == kDrainOverlandOutlet ? " is an overland outlet.\n"
                                                             : " is a superlink inlet junction.\n";
      err.message << "invalid network for drains within network junction. " << up << what;
      throw 400;
    }
    // Only a warning, since the pass follows link numbers and not junction numbers. It has its own
    // record, which keeps its code and text out of the run's.
    if (up > down) {
      err_struct warning;
      warning.code = 301;
      warning.message << "Warning: For link " << k << " upstream junc " << up
                      << " has higher number than downstream junc " << down << ".\n"
                      << "Junction numbers should increase in the downstream direction.\n";
      warning.main_err();
    }
    // Compares link k with every earlier link. A junction may start one link only, because the
    // pass empties it into the first link that leaves it.
    for (long m = 1; m < k; ++m) {
      if (up == d.us_junc[m]) {
        err.message << "invalid network for drains\n"
                    << "Superjunction " << up << " is upstream of more than one link \n";
        throw 400;
      }
      // If link 1 started at junction 3 and link 2 ended there, link 1 would have passed on
      // junction 3's water before link 2 brought its share.
      if (down == d.us_junc[m]) {
        err.message << "invalid network for drains\n"
                    << "Link " << k << " has higher number than downstream links \n"
                    << "Link numbers must increase in the downstream direction \n";
        throw 400;
      }
    }
  }
  // Water left at a junction that neither delivers nor passes it on would be lost at the next
  // step.
  std::vector<char> starts_link(static_cast<std::size_t>(junctions) + 1, 0);
  // Filled for all links before any downstream end is tested, since the link that drains a
  // junction has a higher number than those that feed it.
  for (long k = 1; k <= links; ++k) starts_link[d.us_junc[k]] = 1;
  for (long k = 1; k <= links; ++k) {
    const long down = d.ds_junc[k];
    if (!is_outlet(codes[down]) && starts_link[down] == 0) {
      err.message << "invalid network for drains\nJunction " << down
                  << " receives flow but is neither an outlet nor the upstream junction of a "
                     "link \n";
      throw 400;
    }
  }
  c_printf("Your drain network has %ld channel outlets and %ld overland outlets \n",
           channel_outlets, overland_outlets);
}
