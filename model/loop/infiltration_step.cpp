// The infiltration step: the run's infiltration method moves ponded water into the soil, and
// each cell's increment since the last update is booked into the run totals.
#include "err_struct.h"
#include "green_ampt.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"

namespace {

void not_built(err_struct& err, const char* kernel) {
  err.message << "The infiltration kernel " << kernel << " is not built yet.\n";
  throw 400;
}

void book_increments(main_var_struct& s) {
  if (s.infdep == nullptr) return;
  if (s.infdep_b.size() < static_cast<size_t>(s.cell_count + 1)) {
    s.infdep_b.assign(static_cast<size_t>(s.cell_count + 1), 0.0);
  }
  const double area = s.grid_size * s.grid_size;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double depth = s.infdep[i] - s.infdep_b[i];
    double volume = depth * area;
    if (s.ovr_flow_block != 0 && s.ovr_flow_block_area_frac[i] < 1.0) {
      volume *= 1.0 - s.ovr_flow_block_area_frac[i];
    }
    s.total_infil_volume += volume;
    if (s.infdep_all != nullptr) s.infdep_all[i] += depth;
    if (s.sacramento != 0) s.sac_infil_depth += depth;
    if (s.conceptual_gw != 0) s.cgw_infil_depth += depth;
    if (s.inf_moisture_state != 0 && s.sm_inf_depth != nullptr) s.sm_inf_depth[i] += depth;
    s.infdep_b[i] = s.infdep[i];
  }
}

}  // namespace

void mainloop_infiltrate(main_var_struct& s, err_struct& err) {
  if (!update_due(s.infil_next_time, s.current_time, s.update_tolerance)) return;
  const double dt = (s.current_time - s.infil_last_time) * 86400.0;
  if (s.inf_redistribution == 1) {
    not_built(err, "INF_REDIST");
  } else if (s.inf_green_ampt == 1) {
    inf_gna(s.cell_count, dt, nullptr, nullptr, s.h, s.soiltype, s.thi, s.infdep, s.fav,
            s.conductivity, s.ks_map, s.capillary, s.hc_map, s.overland_lake_map,
            s.oland_lake_new, s.area_reduction, s.area_redux, s.phi_map, s.chan_lakes,
            s.lake_mask, s.ov_boundary, s.boundary_type, &s.ov_bdy_head_in, s.grid_size);
  } else if (s.inf_multi_layer == 1) {
    not_built(err, "inf_gna_multi");
  } else if (s.inf_richards == 1) {
    not_built(err, "richards_solver");
  }
  book_increments(s);
  s.infil_last_time = s.current_time;
  s.infil_next_time = s.current_time + s.infil_interval_days;

  if (s.inf_moisture_state != 0 && s.ov_active == 0 && s.ov_wet == 0 &&
      s.surface_saturated == 0 && s.event_in_progress == 0) {
    if (s.inf_redistribution != 0) s.redist_in_progress = 0;
    s.infil_next_time =
        s.event_start_jul.at(s.event_number + 1, s.precip_file_name, err) + s.ov_interval_days;
    if (s.ov_con_trans != 0) {
      s.ov_infil_src_next = s.infil_next_time;
      s.ov_trans_next = s.infil_next_time;
      if (s.first_order_reactions != 0) {
        s.ov_uptake_src_next = s.infil_next_time;
        s.ov_decay_src_next = s.infil_next_time;
      }
    }
  }
}
