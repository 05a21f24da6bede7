/*
 * Appends one time-step block to each link/node dataset that is requested and open, and one line
 * to the soil temperature profile. The channel writers go through channel_step, which owns the
 * guards and the step numbering, while the superlink and constituent writers call their dataset
 * writers directly. All of them read the tables of the shared model state. They change only the
 * step counters and qsmax_total, which is filled, written and zeroed again within a single call.
 */
#include "hydrograph_dataset_steps.h"

#include <algorithm>
#include <cstdio>

#include "c_format.h"
#include "link_node_format.h"
#include "link_node_records.h"
#include "model_state.h"
#include "output_datasets.h"
#include "soil_layers.h"
#include "startup_readers.h"

namespace {

using startup_readers::is_open;

// The profile is that of the cell numbered 45.
constexpr int64_t kProfileCell = 45;

// The step counter is taken by reference and moves on only after a block is written, so a pass
// that stops at the guard leaves no gap in that file's numbering. Any form other than 0 needs a
// second table; form 0 accepts null there.
void channel_step(main_var_struct& s, gFILE& file, int64_t& step, double** first, double** second,
                  int64_t form) {
  if (!is_open(file) || first == nullptr || (form != 0 && second == nullptr)) return;
  // Without lakes the writer gets a null pointer instead of the data() of an empty vector.
  const double* lake_values = s.lake_elev.empty() ? nullptr : s.lake_elev.data();
  WriteLNTimeStep(file, link_node_network_of(s), step, first, second, form, lake_values);
  ++step;
}

// qsmax_total(node, link): the sediment flux of all classes at the node, times 1,000,000.
void sum_sediment_flux(main_var_struct& s) {
  // The flat tables give each link maxnodes + 1 places because nodes count from 1. With maxnodes
  // 10, node 3 of link 2 sits at 11 * 2 + 3 = 25.
  const int64_t cap = s.maxnodes + 1;
  const int64_t classes = s.sed_flags.num_classes;
  for (int64_t link = 1; link <= s.links; ++link) {
    const int64_t nodes = std::min<int64_t>(s.nx[link], s.maxnodes);
    for (int64_t node = 1; node <= nodes; ++node) {
      const int64_t flat = cap * link + node;
      double sum = 0.0;
      // A node whose flat index lies past the table keeps the sum 0, so its entry in qsmax_total
      // is still set.
      if (flat < s.num_flat_nodes) {
        for (int64_t c = 1; c <= classes; ++c) sum += 1000000.0 * s.qsmax[flat][c];
      }
      s.qsmax_total[node][link] = sum;
    }
  }
}

// Covers the same links and nodes as sum_sediment_flux, so every total written there returns to 0.
void clear_sediment_flux(main_var_struct& s) {
  for (int64_t link = 1; link <= s.links; ++link) {
    const int64_t nodes = std::min<int64_t>(s.nx[link], s.maxnodes);
    for (int64_t node = 1; node <= nodes; ++node) s.qsmax_total[node][link] = 0.0;
  }
}

// The order is fill, write, clear: channel_step reads qsmax_total, so the clearing has to come
// last. Both guards stand before the fill, so a pass without this output leaves the table
// untouched.
void sediment_flux_step(main_var_struct& s) {
  if (s.channel_sediment == 0 || s.chan_sed_flux == 0 || !is_open(s.chan_sed_flux_fp)) return;
  if (s.qsmax == nullptr || s.qsmax_total == nullptr) return;
  sum_sediment_flux(s);
  channel_step(s, s.chan_sed_flux_fp, s.chan_sed_flux_step, s.qsmax_total, nullptr, 0);
  clear_sediment_flux(s);
}

}  // namespace

void write_channel_link_node_steps(main_var_struct& s) {
  if (s.links < 1 || s.nx == nullptr || s.nx1 == nullptr || s.ltype == nullptr) return;
  const bool routed = s.chan_explicit != 0;
  if (routed && s.chan_depth != 0) {
    channel_step(s, s.chan_depth_fp, s.chan_depth_step, s.yp, s.bel, 1);
  }
  sediment_flux_step(s);
  if (routed && s.chan_discharge != 0) {
    channel_step(s, s.chan_discharge_fp, s.chan_discharge_step, s.qp, nullptr, 0);
  }
  if (routed && s.chan_velocity != 0) {
    channel_step(s, s.chan_velocity_fp, s.chan_velocity_step, s.qp, s.area, 2);
  }
  if (routed && s.chan_stage != 0) {
    // The plain form never reads the bed elevations it is given.
    channel_step(s, s.chan_stage_fp, s.chan_stage_step, s.yp, s.bel, 0);
  }
}

void write_superlink_link_node_steps(main_var_struct& s) {
  if (s.storm_sewer == 0 || s.num_superlinks < 1 || s.superlink_cnodes == nullptr) return;
  const int64_t links = s.num_superlinks;
  const long* pipes = s.superlink_cnodes;
  if (s.options.pipe_flow != 0 && is_open(s.pipe_flow_fp) && s.Q_node != nullptr) {
    // The post-increment hands over the current number and then advances it. It sits inside the
    // guard, so a dataset that is off or not open does not use up numbers.
    WriteSuperlinkLNTimeStep(s.pipe_flow_fp, links, pipes, s.pipe_flow_step++, s.Q_node, nullptr, 0,
                             1);
  }
  if (s.options.pipe_head != 0 && is_open(s.pipe_head_fp) && s.slink_node_depth != nullptr) {
    WriteSuperlinkLNTimeStep(s.pipe_head_fp, links, pipes, s.pipe_head_step++, s.slink_node_depth,
                             s.slink_node_Zinv, 0, 0);
  }
  if (s.tile_drains != 0 && s.options.pipe_tile != 0 && is_open(s.pipe_tile_fp) &&
      s.superlink_tile_flow != nullptr) {
    WriteSuperlinkLNTimeStep(s.pipe_tile_fp, links, pipes, s.pipe_tile_step++,
                             s.superlink_tile_flow, nullptr, 0, 1);
  }
}

void write_permafrost_profile(main_var_struct& s) {
  if (s.options.permafrost_gipl != 1 && s.options.multi_layer_infil_gipl != 1) return;
  if (!is_open(s.out_gipl_temp_fp)) return;
  FILE* out = s.out_gipl_temp_fp;
  const permalayered& soil = s.permafrost_soil;
  // The node depths and the output depths are those of the first row of the soil tables.
  const bool tables = soil.soil_count >= 1 && soil.Depth != nullptr && soil.Dn_out != nullptr &&
                      soil.Dn_nums != nullptr && soil.Dn_out_nums != nullptr;
  // With an incomplete set of soil tables the count is 0, so the header names no depth columns and
  // the line below carries no soil temperatures.
  const int64_t outputs = tables ? soil.Dn_out_nums[1] : 0;
  // The header depends on elapsed time being practically 0, not on a flag, so it appears only on a
  // pass made at the start of the run.
  if (s.elapsed_minutes < 1e-16) {
    c_fprintf(out, "Time             Air Temp(C) ");
    for (int64_t j = 1; j <= outputs; ++j) c_fprintf(out, "Depth(m) Soil Temp(C)");
    c_fprintf(out, "\n");
  }
  const double time = s.long_term != 0 ? s.current_time : s.elapsed_minutes;
  c_fprintf(out, "%16.8lf %8.3lf ", time, s.hmet_temperature);
  if (tables && s.cell_count >= kProfileCell && s.perma_tem != nullptr) {
    const double* depth = soil.Depth[1];
    const double* wanted = soil.Dn_out[1];
    const double* temperature = s.perma_tem[kProfileCell];
    for (int64_t k = 1; k <= soil.Dn_nums[1]; ++k) {
      for (int64_t j = 1; j <= outputs; ++j) {
        // The outer loop runs over the nodes, so the pairs come out in node order, not in the
        // order requested. With nodes at 0.1, 0.2 and 0.5 and requests 0.5, 0.1, the line shows
        // 0.1 first and then 0.5.
        if (depth[k] == wanted[j]) c_fprintf(out, "%8.4lf  %11.4lf", depth[k], temperature[k]);
      }
    }
  }
  c_fprintf(out, " \n");
}

void write_contaminant_link_node_steps(main_var_struct& s) {
  if (s.chan_con_trans == 0 || s.con_ln_dataset_count < 1) return;
  // Element 0 of the list is unused, so the last valid index is size - 1; an empty list gives -1
  // and the loop does not run.
  const int64_t rows =
      std::min<int64_t>(s.con_ln_dataset_count, static_cast<int64_t>(s.con_ln_datasets.size()) - 1);
  for (int64_t k = 1; k <= rows; ++k) {
    auto& row = s.con_ln_datasets[static_cast<size_t>(k)];
    // Element 1 is the concentration dataset, element 2 the mass dataset.
    for (size_t e = 1; e <= 2 && e < row.size(); ++e) {
      // An empty slot is skipped, so a constituent may have one of its two datasets without the
      // other.
      if (row[e]) row[e]->write_ts();
    }
  }
}
