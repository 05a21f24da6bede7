// The channel sediment sub-step of the channel routing step: overland sediment on the stream
// cells becomes lateral sediment inflow of the nodes, the sand and wash-load kernels move it,
// and the volumes reaching the channels, the outlet, the output locations and the lakes are
// booked.
#include <algorithm>
#include <cmath>

#include "channel_state_views.h"
#include "erosion_records.h"
#include "err_struct.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"

namespace {

// Serves as the dry-cell depth limit, the dead band around zero lateral flow, the test for a
// mixing-layer depth that is not set, and the guard on the divisor of the sorbed concentration.
constexpr double kTiny = 1e-16;

long fine_count(const main_var_struct& s) { return static_cast<long>(s.num_fine_classes); }
long sand_count(const main_var_struct& s) { return static_cast<long>(s.num_sand_classes); }
long class_count(const main_var_struct& s) { return static_cast<long>(s.sed_flags.num_classes); }
// Maps a position in the class order to the class number that indexes the sediment arrays.
// Positions 1 to fine_count are the fines and the sands follow, so with 2 fine classes the first
// sand sits at position 3.
long class_of(const main_var_struct& s, long position) {
  return static_cast<long>(s.ov_sed->sed_class[position]);
}
// Gives zero when the channel lakes are switched off, which makes book_lakes return before it
// touches a lake table.
long lake_count(const main_var_struct& s) {
  return s.chan_lakes != 0 ? static_cast<long>(s.num_lakes) : 0;
}

void run_sand_kernel(main_var_struct& s, double dt) {
  chan_network net = channel_network_of(s);
  chan_sand_state sed = chan_sand_state_of(s);
  chan_sedxport(net, channel_node_state_of(s), sed, chan_sand_options_of(s, dt),
                s.sed_scratch.sand_capacity);
}

void run_wash_kernel(main_var_struct& s, double dt) {
  chan_wash_state wash = chan_wash_state_of(s);
  chan_wash_lakes lakes = chan_wash_lakes_of(s);
  chan_wash_transport(channel_network_of(s), channel_node_state_of(s), wash, lakes,
                      chan_wash_options_of(s, dt), s.sed_scratch);
}

// book_to_channel adds into qlat_sed, so last step's inflow has to be zeroed before
// lateral_sediment runs or it would be delivered twice. The original node count is used where it
// is kept, capped at the array's maxnodes.
void clear_lateral_sediment(main_var_struct& s) {
  const long classes = class_count(s);
  for (long j = 1; j <= s.links; ++j) {
    const long nodes = std::min<long>(s.og_nx1 != nullptr ? s.og_nx1[j] : s.nx[j], s.maxnodes);
    for (long k = 1; k <= nodes; ++k) {
      for (long c = 1; c <= classes; ++c) s.qlat_sed[k][j][c] = 0.0;
    }
  }
}

// The soil factors of a cell's sorbed constituents: the mixing layer's solid volume and the
// fine share of its soil.
struct soil_factors {
  double solid = 0.0;  // S, m3
  double fines = 0.0;  // F
};

// With neither a layered soil nor a porosity map the porosity stays 0 and the whole mixing layer
// counts as solid.
soil_factors soil_factors_of(main_var_struct& s, err_struct& err, long cell) {
  double porosity = 0.0;
  if (s.inf_multi_layer != 0) {
    const layered& soil = s.layered_soils.at(s.soiltype[cell], "multi-layer soil table", err);
    if (s.mixing_layer_depth < kTiny || s.mixing_layer_depth > soil.depth[0]) {
      s.mixing_layer_depth = soil.depth[0];
    }
    porosity = soil.porosity[0];
  } else if (s.phi_map != nullptr) {
    porosity = s.phi_map[cell];
  }
  soil_factors f;
  // The division by 100 turns a layer depth in centimetres into metres. Porosity 0.4, depth 2 and
  // a 10 m cell give 0.6 * 2 * 100 / 100 = 1.2 m3 of solids.
  f.solid = (1.0 - porosity) * s.mixing_layer_depth * s.grid_size * s.grid_size / 100.0;
  for (long c = 1; c <= fine_count(s); ++c) f.fines += s.ov_sed->sed_fract[cell][class_of(s, c)][1];
  return f;
}

// Books one volume into the node's step inflow and into the running and event totals. A negative
// v, which the reverse branch of lateral_sediment passes, lowers them, so the totals are net. Slot
// 0 of the two totals sums the fines alone; sand is left out of it.
void book_to_channel(main_var_struct& s, long node, long link, long sed, double v, bool fine) {
  s.qlat_sed[node][link][sed] += v;
  s.qlat_tot_sed[node][link][sed] += v;
  s.tot_sed_to_chan[sed] += v;
  s.event_sed_to_chan[sed] += v;
  if (!fine) return;
  s.tot_sed_to_chan[0] += v;
  s.event_sed_to_chan[0] += v;
}

// Constituent mass carried on the sediment a cell gives to a node.
void move_sorbed_mass(main_var_struct& s, long cell, long flat_node, long sed, double suspended,
                      double deposited, const soil_factors& f) {
  // The product is the volume of fines in the mixing layer, the divisor that turns the cell's soil
  // mass into a concentration. With S = 1.2, F = 0.5, a soil mass of 600 and a dissolved fraction
  // of 0.25, conc is 600 / 0.6 * 0.75 = 750, and 0.01 m3 of deposited sediment carries a mass of
  // 7.5.
  const double sf = f.solid * f.fines;
  for (long k = 1; k <= static_cast<long>(s.num_constituents); ++k) {
    double** soil = s.soil_mass[k];
    double** soil_diss = s.soil_diss_fraction[k];
    double** sorbed = s.sed_sorbed_conc[k];
    double* attached = s.sed_attached_mass[k];
    double* deposited_mass = s.sed_deposited_mass[k];
    double** to_channel = s.chan_qlat_sed_mass[k];
    // A constituent lacking one of these arrays is passed over whole, so its mass is never taken
    // from the cell without reaching the channel.
    if (soil == nullptr || soil_diss == nullptr || sorbed == nullptr || attached == nullptr ||
        deposited_mass == nullptr || to_channel == nullptr) {
      continue;
    }
    // A cell without fines (or without a mixing layer) holds no sorbed soil mass to give.
    const double conc = sf > kTiny ? soil[cell][1] / sf * (1.0 - soil_diss[cell][1]) : 0.0;
    const double m1 = sorbed[cell][sed] * suspended;
    const double m2 = deposited * conc;
    // What leaves the two cell stores equals what the node receives: m2 comes off the deposited
    // mass and m1 off the attached mass. The event and run totals hold the same sum divided by
    // 1000.
    deposited_mass[cell] -= m2;
    attached[cell] -= m1;
    to_channel[flat_node][sed] += m1 + m2;
    to_channel[flat_node][0] += m1 + m2;
    s.event_chan_qlat_sed_mass[k] += (m1 + m2) / 1000.0;
    s.CHAN_QLAT_SED_MASS[k] += (m1 + m2) / 1000.0;
  }
}

// Walks the grid-stream entries, each tying a share pct of one cell to one channel node, and moves
// sediment according to the sign of the lateral flow. It reads qlat, so it must run before the
// routing step zeroes that array.
void lateral_sediment(main_var_struct& s, err_struct& err, double dt) {
  const long stride = static_cast<long>(s.maxnodes) + 1;
  double*** vol_sed = s.ov_sed->vol_sed;
  for (long sc = 1; sc <= s.n_stream_cells; ++sc) {
    for (long e = 1; e <= s.gst_ncellsingrid[sc]; ++e) {
      const long link = s.gst_link[sc][e];
      const long node = s.gst_node[sc][e];
      const long cell = s.gst_gnum[sc][e];
      const double pct = s.gst_pct[sc][e];
      // The grid-stream file names these; one outside the network or grid gives nothing.
      if (link < 1 || link > s.links || node < 1 || node > s.maxnodes || cell < 1 ||
          cell > s.cell_count) {
        continue;
      }
      // Flat slot of the node in the per-node tables. Nodes count from 1, hence a stride of
      // maxnodes + 1: with maxnodes 10, link 2 and node 3 share slot 25.
      const long a = link * stride + node;
      soil_factors factors;
      if (s.sediment_contam != 0) factors = soil_factors_of(s, err, cell);
      const long word = s.ltype[link];
      if (is_structure_lake_or_flooded(word)) continue;
      const double qlat = s.qlat[node][link];
      // Zero flow counts as reverse here, but only where water can return to the land. On other
      // links the cell still delivers its sediment when qlat is zero.
      const bool reverse = (s.overland_backwater != 0 || is_backwater(word) ||
                            s.overbank_flow != 0 || is_overbank(word)) &&
                           qlat < kTiny;
      if (reverse) {
        // Sediment returns to the cell only with overbank flow on and a real outflow; under plain
        // backwater the entry moves nothing in either direction.
        if (s.overbank_flow == 0 || qlat >= -kTiny) continue;
        // Lateral outflow carries the channel's suspended fines back onto the cell.
        for (long c = 1; c <= fine_count(s); ++c) {
          const long sed = class_of(s, c);
          // qlat is negative here, so v is too: dx 50, pct 0.5, qlat -0.002, concentration 0.001
          // and dt 10 give -0.0005. Booking it lowers the node's inflow, and subtracting it below
          // adds 0.0005 to the cell's suspended store.
          const double v = s.chan_dx[link] * pct * qlat * s.SS_node_conc_vol[a][c] * dt;
          book_to_channel(s, node, link, sed, v, true);
          vol_sed[cell][sed][2] -= v;
        }
        continue;
      }
      if (s.h[cell] < kTiny) continue;
      for (long sed = 1; sed <= class_count(s); ++sed) {
        const double suspended = vol_sed[cell][sed][2] * pct;
        const double deposited = vol_sed[cell][sed][3] * pct;
        const bool fine = s.sand[sed] == 0;
        book_to_channel(s, node, link, sed, suspended + deposited, fine);
        // Tested after the addition, so a bad value from the cell or one already at the node stops
        // the run before the kernels spread it along the network.
        if (std::isnan(s.qlat_sed[node][link][sed])) {
          err.message << "qlat_sed is not a number, exiting.\n";
          throw 400;
        }
        // Sorbed mass travels with fines only; sand moves without constituents.
        if (s.sediment_contam != 0 && fine) {
          move_sorbed_mass(s, cell, a, sed, suspended, deposited, factors);
        }
        vol_sed[cell][sed][2] -= suspended;
        vol_sed[cell][sed][3] -= deposited;
      }
    }
  }
}

// totalsand already holds volumes and is cleared once booked, while the outlet arrays hold rates
// and need dt. The outlet sand loop runs one slot past the sand classes, so that array must reach
// index sand_count + 1.
void book_outlet(main_var_struct& s, double dt) {
  for (long k = 1; k <= sand_count(s); ++k) {
    s.sand_to_chan_total += s.totalsand[k];
    s.sand_to_chan_event += s.totalsand[k];
    s.totalsand[k] = 0.0;
  }
  for (long k = 1; k <= sand_count(s) + 1; ++k) {
    s.sand_out_total += s.qs_out_chan_sand[k] * dt;
    s.sand_out_event += s.qs_out_chan_sand[k] * dt;
  }
  // Without fine classes there is no wash load, and its peak stays as it is.
  if (fine_count(s) < 1) return;
  s.wash_out_total += s.qs_out_chan_wash[0] * dt;
  s.wash_out_event += s.qs_out_chan_wash[0] * dt;
  s.wash_out_peak = std::max(s.wash_out_peak, s.qs_out_chan_wash[0]);
}

void book_locations(main_var_struct& s, double dt) {
  if (s.optimize == 0 || s.optimize_sed == 0 || s.sed_locations == 0 || fine_count(s) < 1) {
    return;
  }
  const long stride = static_cast<long>(s.maxnodes) + 1;
  // Slot 0 of both vectors is unused, so size 4 allows three locations, and an empty vector gives
  // -1 and the loop does not run.
  const long n = std::min<long>(static_cast<long>(s.n_sed_locations),
                                static_cast<long>(std::min(s.vol_loc.size(), s.qp_loc.size())) - 1);
  for (long i = 1; i <= n; ++i) {
    const long link = s.slink[i];
    const long node = s.snode[i];
    if (link < 1 || link > s.links || node < 1 || node > s.maxnodes) continue;
    const double* q = s.qsmax[link * stride + node];
    double total = 0.0;
    for (long c = 1; c <= fine_count(s); ++c) {
      s.vol_loc[i] += q[c] * dt;
      total += q[c];
    }
    // The peak is that of the summed rate over the fine classes, not the sum of each class's own
    // peak.
    s.qp_loc[i] = std::max(s.qp_loc[i], total);
  }
}

// A step value of the lake exchanges into its run counterpart and the totals of slot 0.
void book_lake_step(double** step, double** run, long lake, long c) {
  const double v = step[lake][c];
  run[lake][c] += v;
  step[lake][0] += v;
  step[0][0] += v;
  run[lake][0] += v;
  run[0][0] += v;
}

// Moves the step's lake exchanges into the run and event totals. The overland-to-lake volumes are
// read by the fine and sand loops and cleared only in the last loop over the classes, so that loop
// has to stay last.
void book_lakes(main_var_struct& s) {
  const long lakes = lake_count(s);
  if (lakes < 1 || s.SS_vol_lake_settled == nullptr) return;
  double** step[] = {s.SS_vol_lake_to_chan, s.SS_vol_chan_to_lake, s.SS_vol_lake_to_overland,
                     s.SS_vol_lake_settled};
  double** run[] = {s.GLOBAL_SS_vol_lake_to_chan, s.GLOBAL_SS_vol_chan_to_lake,
                    s.GLOBAL_SS_vol_lake_to_overland, s.GLOBAL_SS_vol_lake_settled};
  for (long l = 1; l <= lakes; ++l) {
    for (long c = 1; c <= fine_count(s); ++c) {
      const long sed = class_of(s, c);
      for (int x = 0; x < 4; ++x) book_lake_step(step[x], run[x], l, c);
      const double w = s.sed_vol_overland_to_lake[l][sed];
      // These tables are indexed by fine position c, the source by class number: if the second
      // fine class is number 4, source column 4 goes to column 2.
      for (double** table : {s.GLOBAL_SS_vol_overland_to_lake, s.SS_vol_overland_to_lake}) {
        table[l][c] += w;
        table[l][0] += w;
        table[0][0] += w;
      }
      s.sed_vol_overland_to_lake[l][0] += w;
      s.lake_wash_in_total += w;
      s.lake_wash_in_event += w;
      s.lake_wash_settled_total += s.SS_vol_lake_settled[l][c];
      s.lake_wash_settled_event += s.SS_vol_lake_settled[l][c];
      // The sediment-bound step takes the sorbed mass on it off the lake later in the pass.
      if (s.SS_vol_lake_settled_copy != nullptr)
        s.SS_vol_lake_settled_copy[l][c] += s.SS_vol_lake_settled[l][c];
      // Zeroed after the settled volume has been read for the totals and the copy; clearing sooner
      // would book zeros there.
      for (int x = 0; x < 4; ++x) step[x][l][c] = 0.0;
    }
    for (long k = 1; k <= sand_count(s); ++k) {
      const double v = s.sed_vol_overland_to_lake[l][class_of(s, fine_count(s) + k)];
      s.tot_lake_depo_in[l] += v;
      s.tot_lake_depo_in[0] += v;
      s.event_lake_depo_in[0] += v;
      s.event_lake_depo_in[l] += v;
    }
    for (long k = 1; k <= sand_count(s) + 1; ++k) {
      const double v = s.lake_depo_vol[l][k];
      s.tot_lake_sand_in[l] += v;
      s.event_lake_sand_in[l] += v;
      s.tot_lake_sand_in[0] += v;
      s.event_lake_sand_in[0] += v;
      s.lake_depo_vol[l][k] = 0.0;
    }
    for (long sed = 1; sed <= class_count(s); ++sed) {
      const double v = s.sed_vol_overland_to_lake[l][sed];
      s.GLOBAL_sed_vol_overland_to_lake[l][sed] += v;
      s.GLOBAL_sed_vol_overland_to_lake[l][0] += v;
      s.sed_vol_overland_to_lake[l][0] += v;
      s.sed_vol_overland_to_lake[0][sed] += v;
      s.sed_vol_overland_to_lake[0][0] += v;
      s.sed_vol_overland_to_lake[l][sed] = 0.0;
    }
  }
}

}  // namespace

void mainloop_channel_sediment(main_var_struct& s, err_struct& err, double dt) {
  mainloop_channel_sediment(s, err, dt, channel_sediment_kernels{run_sand_kernel, run_wash_kernel});
}

// The order matters: stale inflow is cleared, the cells fill it anew, the kernels run, and only
// then are their outlet, location and lake results booked. The kernels come in as a parameter, so
// a caller can substitute its own while the booking stays the same.
void mainloop_channel_sediment(main_var_struct& s, err_struct& err, double dt,
                               const channel_sediment_kernels& kernels) {
  if (s.ov_sed == nullptr || s.qlat_sed == nullptr || s.links < 1) return;
  clear_lateral_sediment(s);
  lateral_sediment(s, err, dt);
  kernels.sand(s, dt);
  kernels.wash(s, dt);
  for (long j = 1; j <= s.links; ++j) {
    for (long k = 1; k <= s.nx[j]; ++k) s.qp_vol_sed[k][j] = 0.0;
  }
  book_outlet(s, dt);
  book_locations(s, dt);
  book_lakes(s);
}
