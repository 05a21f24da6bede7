/*
 * Allocates the channel, lake and breakpoint sediment arrays and puts the starting bed sand into
 * them. setup_channel_sediment is the entry and returns at once unless channel_sediment is 1 and
 * ov_sed exists. The array sizes come from sed_flags.num_classes and the sand slot from
 * num_sand_classes, both set during read_sediments, which therefore has to run first. The
 * breakpoint pass sets the limits that the bed pass checks link and table numbers against, so the
 * order of the helpers matters.
 */
#include <algorithm>
#include <cmath>

#include "allocators.h"
#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "sediment_inputs.h"

namespace {

void allocate_channel_arrays(main_var_struct& s) {
  const long n = static_cast<long>(s.sed_flags.num_classes);
  const long nd = static_cast<long>(s.maxnodes + 1);
  const long ld = static_cast<long>(s.links + 1);
  // One row for every flat node address link * (maxnodes + 1) + node, the outlet's included.
  if (s.num_flat_nodes == 0) s.num_flat_nodes = nd * ld;
  const long flat = static_cast<long>(s.num_flat_nodes);
  if (s.new_bel == nullptr) d2_alloc(nd, ld, &s.new_bel, "new_bel");
  d2_alloc(nd, ld, &s.org_bel, "org_bel");
  d3_alloc(nd, ld, n, &s.ch_wash_vol, "ch_wash_vol");
  // The last dimension is one longer than the class count because the slot after the last sand
  // class is used too: with 3 classes, all of them sand, that is entry 4.
  d3_alloc(nd, ld, n + 1, &s.ch_sand_vol, "ch_sand_vol");
  d3_alloc(nd, ld, n, &s.qlat_sed, "qlat_sed");
  d3_alloc(nd, ld, n, &s.qlat_tot_sed, "qlat_tot_sed");
  d_alloc(&s.qs_out_chan_sand, n + 1, "qs_out_chan_sand");
  d_alloc(&s.qs_out_chan_wash, n, "qs_out_chan_wash");
  d_alloc(&s.tot_sed_to_chan, n, "tot_sed_to_chan");
  d_alloc(&s.event_sed_to_chan, n, "event_sed_to_chan");
  d_alloc(&s.lake_into_vol, n, "lake_into_vol");
  d_alloc(&s.totalsand, n, "totalsand");
  d2_alloc(flat, n, &s.SS_node_conc_vol, "SS_node_conc_vol");
  d2_alloc(flat, n, &s.chan_sed_conc, "chan_sed_conc");
  if (s.chan_lakes != 0 && s.num_lakes > 0) {
    const long lakes = static_cast<long>(s.num_lakes);
    for (double** list : {&s.tot_lake_depo_in, &s.tot_lake_sand_in, &s.event_lake_sand_in,
                          &s.event_lake_depo_in, &s.init_sed_vol_lake}) {
      d_alloc(list, lakes, "lake sediment totals");
    }
    d2_alloc(lakes, n + 1, &s.lake_depo_vol, "lake_depo_vol");
    d2_alloc(lakes, n, &s.ov_sed->lakebank_sand, "sand_vol_deposited_lakebank");
    for (double*** table : {&s.sed_vol_overland_to_lake, &s.SS_conc_lake, &s.SS_conc_vol_lake,
                            &s.SS_vol_lake, &s.SS_vol_lake_to_overland, &s.SS_vol_overland_to_lake,
                            &s.SS_vol_lake_settled, &s.SS_vol_chan_to_lake, &s.SS_vol_lake_to_chan,
                            &s.GLOBAL_SS_vol_lake_to_chan, &s.GLOBAL_SS_vol_chan_to_lake,
                            &s.GLOBAL_sed_vol_overland_to_lake, &s.GLOBAL_SS_vol_lake_to_overland,
                            &s.GLOBAL_SS_vol_lake_settled, &s.GLOBAL_SS_vol_overland_to_lake,
                            &s.SS_vol_lake_settled_copy}) {
      d2_alloc(lakes, n, table, "lake sediment table");
    }
  }
  d2_alloc(flat, n + 1, &s.qsmax, "qsmax");
  d2_alloc(nd, ld, &s.qsmax_total, "qsmax_total");
}

// The sand volume of the reference bed of the breakpoint links, one row per breakpoint link.
void allocate_breakpoint_references(main_var_struct& s) {
  // Holds the highest bplink number among the erodible breakpoint links, not their count, because
  // ch_sand_vol0 is indexed by bplink directly. Links numbered 2 and 5 give 5.
  long rows = 0;
  for (long k = 1; k <= s.links; ++k) {
    if (is_erodible_breakpoint(s.ltype[k]) && s.bplink != nullptr)
      rows = std::max(rows, s.bplink[k]);
  }
  if (rows == 0) return;
  s.erodible_bp_links = rows;
  for (long t = 1; t <= s.ntables && s.numpairs != nullptr; ++t) {
    // The largest pair count becomes the upper limit breakpoint_bed_volume accepts for a table; a
    // larger value already stored stands.
    s.max_xsec_pairs = std::max<int64_t>(s.max_xsec_pairs, s.numpairs[t]);
  }
  if (s.ch_sand_vol0 == nullptr) {
    d2_alloc(rows + 1, static_cast<long>(s.maxnodes + 1), &s.ch_sand_vol0, "ch_sand_vol0");
  }
}

// Erodible bed of a breakpoint node: the section's width over the node's reach, from the top
// of its table down to the erosion limit, less the flow area of the full table.
double breakpoint_bed_volume(const main_var_struct& s, long link, long node, bool& valid) {
  const long t = s.table_num[node][link];
  const long b = s.bplink[link];
  // The tests run left to right, so numpairs[t] is read only once t is known to lie in 1..ntables.
  // On failure the result is 0, which could also be a real volume, so the caller has to look at
  // valid.
  valid = t >= 1 && t <= s.ntables && b >= 1 && b <= s.erodible_bp_links && s.xbp_lnn != nullptr &&
          s.numpairs[t] >= 1 && s.numpairs[t] <= s.max_xsec_pairs;
  if (!valid) return 0.0;
  const double* x = s.xbp_lnn[b][node];
  const double dx = s.chan_dx[link];
  const double width = std::fabs(x[s.numpairs[t]] - x[1]);
  // A section 10 m wide on a 100 m reach, with 20 heights of 0.1 m, an erosion limit of 1 m and a
  // full flow area of 12 m2, gives 10 * 100 * (2 + 1) - 100 * 12 = 1800 m3, pores included.
  return width * dx * (static_cast<double>(s.numhts[t]) * s.ht_spc[t] + s.max_eros[node][link]) -
         dx * s.xarea[s.numhts[t]][t];
}

void fill_initial_bed(main_var_struct& s, err_struct& err) {
  const double solid = 1.0 - s.ch_sed_porosity;
  // The position sand_slot returns. Entry 0 and this one both receive the node's whole sand
  // volume; the entries of the single sand classes are not written here.
  const long slot = static_cast<long>(s.num_sand_classes + 1);
  s.chan_sand_init_vol = 0.0;
  for (long i = 1; i <= s.links; ++i) {
    const long word = s.ltype[i];
    if (is_erodible(word)) {
      for (long j = 1; j <= s.nx[i]; ++j) s.new_bel[j][i] = s.org_bel[j][i] = s.bel[j][i];
    }
    const bool trapezoid = is_erodible_trapezoid(word);
    if (!trapezoid && !is_erodible_breakpoint(word)) continue;
    for (long j = 1; j <= s.nx[i]; ++j) {
      double v = 0.0;
      if (trapezoid) {
        // Only the solid share counts as sand: at porosity 0.4, a bed 1 m deep, 5 m wide and 100 m
        // long holds 0.6 * 500 = 300 m3.
        v = solid * s.max_eros[j][i] * s.bottom[j][s.ldex[i]] * s.chan_dx[i];
      } else {
        bool valid = false;
        v = solid * breakpoint_bed_volume(s, i, j, valid);
        if (!valid) {
          err.message << "\nThe cross-section table of node " << j << " of erodible link " << i
                      << " is missing: its bed sand cannot be set up.\n";
          // Stops here because the 0 returned for an invalid table would otherwise pass for a bed
          // without sand.
          throw 400;
        }
        s.ch_sand_vol0[s.bplink[i]][j] = v;
      }
      s.ch_sand_vol[j][i][0] = v;
      s.ch_sand_vol[j][i][slot] = v;
      s.chan_sand_init_vol += v;
    }
  }
}

}  // namespace

void setup_channel_sediment(main_var_struct& s, err_struct& err) {
  if (s.channel_sediment != 1 || s.ov_sed == nullptr) return;
  allocate_channel_arrays(s);
  allocate_breakpoint_references(s);
  s.sand_to_chan_total = 0.0;
  s.sand_out_total = 0.0;
  s.wash_out_total = 0.0;
  s.lake_wash_in_total = 0.0;
  s.lake_wash_settled_total = 0.0;
  fill_initial_bed(s, err);
}
