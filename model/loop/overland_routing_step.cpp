// The overland routing step: checks the depths, routes the surface water with the project's
// scheme, books the outlet volume and the channel-lake exchange, and decides when the runoff
// of an event is complete or long-term routing can sleep until the next event.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "overland_roughness.h"
#include "overland_scheme_records.h"
#include "parallel_work.h"
#include "simulation_clock.h"
#include "soil_erosion_step.h"

namespace {

bool lake_cell(const main_var_struct& s, int64_t i, bool& channel_lake) {
  channel_lake = false;
  if (s.overland_lake_map != 0 && s.oland_lake_new[i] > 0) return true;
  if (s.chan_lakes != 0 && s.lake_mask[i] > 0) {
    channel_lake = true;
    return true;
  }
  return false;
}

void depth_error(err_struct& err, int64_t i, const char* after) {
  err.message << "A non-real overland flow water depth has been detected in cell " << i << after;
  throw 400;
}

bool moving(const main_var_struct& s, int64_t i) {
  bool channel_lake = false;
  return !lake_cell(s, i, channel_lake) &&
         (std::fabs(s.qx[i]) > 1e-16 || std::fabs(s.qy[i]) > 1e-16);
}

// Whether any cell outside the lakes has a discharge. Flowing water is usually found within the
// first cells, so the discharge arrays are read in full only where little or nothing moves.
bool any_moving(const main_var_struct& s) {
  const int64_t n = s.cell_count;
  const int64_t head = std::min<int64_t>(n, kParallelWork);
  for (int64_t i = 1; i <= head; ++i) {
    if (moving(s, i)) return true;
  }
  bool found = false;
#pragma omp parallel for schedule(static) reduction(|| : found) if (team_pays(n - head))
  for (int64_t i = head + 1; i <= n; ++i) found = found || moving(s, i);
  return found;
}

// Sets ov_wet and ov_flowing over the cells outside the lakes; returns whether any cell flows
// and counts in `active` the cells outside channel lakes. Only counts and flags are combined,
// so the result does not depend on the team.
bool scan(main_var_struct& s, err_struct& err, const char* after, double& active) {
  const int64_t n = s.cell_count;
  active = static_cast<double>(n);
  if (s.snow_calibrate == 1) {
    if (n >= 1) {
      s.ov_wet = 0;
      s.h[1] = 0.0;
    }
    return false;
  }
  int64_t channel_lake_cells = 0;
  bool wet = false;
  int64_t not_real = n + 1;
#pragma omp parallel for schedule(static) reduction(+ : channel_lake_cells) reduction(|| : wet) \
    reduction(min : not_real) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    bool channel_lake = false;
    if (lake_cell(s, i, channel_lake)) {
      if (channel_lake) ++channel_lake_cells;
      continue;
    }
    wet = wet || s.h[i] > 1e-16;
    if (std::isnan(s.h[i])) not_real = std::min(not_real, i);
  }
  active -= static_cast<double>(channel_lake_cells);
  if (wet) s.ov_wet = 1;
  if (not_real <= n) depth_error(err, not_real, after);
  const bool flowing = any_moving(s);
  if (flowing) s.ov_flowing = 1;
  return flowing;
}

double route(main_var_struct& s, err_struct& err, double dt) {
  const overland_scheme scheme = overland_scheme_of(s);
  if (s.overtype == 1) {
    const double discharge =
        route_overland_adtv_wetlands(dt, scheme, explicit_inputs_of(s), s.ov_step_control);
    return discharge * dt;
  }
  return route_overland_ADEPC(dt, scheme, ade_state_of(s), overland_snow_of(s),
                              overland_flow_blocks_of(s), ade_options_of(s), &err,
                              s.ov_step_control);
}

void keep_discharge_maps(main_var_struct& s, double dt) {
  if (s.discharge == 0 && s.cum_discharge == 0 && s.cum_discharge_map == 0) return;
  const int64_t n = s.cell_count;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    s.qmap[i] = std::sqrt(s.qx[i] * s.qx[i] + s.qy[i] * s.qy[i]);
  }
  // Stream cells show the discharge of their channel nodes.
  if (s.overland_chan_discharge != 0 && s.gst_ncellsingrid != nullptr) {
    for (int64_t j = 1; j <= s.n_stream_cells; ++j) {
      for (int64_t k = 1; k <= s.gst_ncellsingrid[j]; ++k) {
        s.qmap[s.gst_gnum[j][k]] = s.qp[s.gst_node[j][k]][s.gst_link[j][k]];
      }
    }
  }
  if (s.cum_discharge == 0 && s.cum_discharge_map == 0) return;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) s.qmap_cum[i] += s.qmap[i] * dt;
}

// The alternating sweep order and the sub-steps of the "ade" schemes make the outflow swing from
// call to call about its mean, with periods that can match the hydrograph interval; one call
// would then stand for the whole interval. A hydrograph pass reports instead the outflow volume
// since the previous hydrograph pass over the time since, so its lines add up to the volume
// the balance books.
void report_interval_discharge(main_var_struct& s, double volume, double dt) {
  s.outlet_volume_since_output += volume;
  s.outlet_seconds_since_output += dt;
  if (!hydrograph_pass(s)) return;
  if (s.outlet_seconds_since_output > 0.0) {
    s.outlet_discharge = s.outlet_volume_since_output / s.outlet_seconds_since_output;
  }
  s.outlet_volume_since_output = 0.0;
  s.outlet_seconds_since_output = 0.0;
}

void test_runoff_complete(main_var_struct& s) {
  if (s.long_term != 0 || s.ov_wet != 0 || s.yrm != 0 || s.chan_explicit != 1) return;
  double volume = 0.0;
  for (int64_t l = 1; l <= s.links; ++l) {
    if (is_structure_lake_or_flooded(s.ltype[l])) continue;
    for (int64_t n = 1; n <= s.nx[l]; ++n) volume += s.chan_dx[l] * s.area[n][l];
  }
  s.chan_volume = volume;
  if (!(s.chan_volume < 0.0001 * s.rain_volume)) return;
  FILE* summary = s.summary;
  if (summary != nullptr) {
    std::fputs("Rainfall for this event ended. Runoff is complete\n", summary);
    std::fflush(summary);
  }
  s.event_in_progress = 0;
  s.event_balance_due = 1;
  s.event_report_due = 1;
  s.run_flag = 0;
  c_printf("Event %3ld is over due to completion of runoff \n", s.event_number);
}

void suspend_long_term(main_var_struct& s, err_struct& err) {
  if (s.long_term == 0 || s.surface_saturated != 0 || s.options.ov_pump != 0 ||
      s.overbank_flow != 0 || s.sewer_to_surface != 0 ||
      (s.ov_BMP != 0 && s.bmp_outflow_active != 0) || s.ov_flowing != 0) {
    return;
  }
  s.ov_active = 0;
  s.ov_next_time = s.event_start_jul.at(s.event_number + 1, s.precip_file_name, err);
  s.ov_last_time = s.ov_next_time - s.ov_interval_days;
  s.outlet_discharge = 0.0;
  const bool redistributing = s.inf_redistribution != 0 && s.redist_in_progress != 0;
  if (s.ov_wet == 1 && (s.inf_richards != 0 || s.gw_simulation != 0 || redistributing)) {
    s.infil_next_time = s.et_next_time;
    s.infil_interval = s.et_interval;
    s.infil_interval_days = s.et_interval_days;
    s.sm_next_time = s.infil_next_time;
    if (s.soil_con_trans != 0) s.soil_trans_next = s.sm_next_time;
    s.sm_interval = s.infil_interval;
    s.sm_interval_days = s.infil_interval_days;
  } else {
    s.infil_next_time = s.ov_next_time;
    s.infil_last_time = s.ov_last_time;
  }
  if (s.gw_simulation != 0) {
    const bool restart_gw = s.chan_continuous == 0;
    if (s.infil_interval > s.gw_timestep) {
      if (restart_gw) {
        s.gw_interval = s.gw_timestep;
        s.gw_interval_days = s.gw_interval / 86400.0;
        s.gw_next_time = s.current_time < s.et_next_time ? s.current_time : s.et_next_time;
      }
      s.infil_interval = s.gw_interval;
      s.infil_interval_days = s.gw_interval_days;
      s.infil_next_time = s.current_time + s.infil_interval_days;
    } else if (restart_gw) {
      s.gw_interval = s.gw_timestep;
      s.gw_interval_days = s.gw_interval / 86400.0;
      s.gw_next_time = s.current_time;
    }
  }
  if (s.ov_con_trans != 0) {
    s.ov_trans_next = s.infil_next_time;
    s.ov_infil_src_next = s.infil_next_time;
    s.ov_decay_src_next = s.infil_next_time;
    s.ov_uptake_src_next = s.infil_next_time;
    s.ov_trans_interval = s.infil_interval;
    s.ov_trans_interval_days = s.infil_interval_days;
    if (s.chan_explicit != 0) {
      s.ov_chan_lat_src_next = s.ov_next_time;
    } else {
      s.ov_outlet_src_next = s.ov_next_time;
    }
  }
  if (s.ov_BMP != 0) {
    s.bmp_next_time = s.ov_next_time;
    s.bmp_last_time = s.ov_last_time;
  }
}

}  // namespace

bool hydrograph_pass(const main_var_struct& s) {
  // An interval shorter than one step writes at every pass.
  return s.step_count % std::max<int64_t>(1, s.hyd_interval_steps) == 0;
}

bool outlet_reports_interval_mean(const main_var_struct& s) {
  return s.chan_explicit == 0 && (s.overtype == 2 || s.overtype == 3);
}

void mainloop_overland_routing(main_var_struct& s, err_struct& err) {
  if (!update_reached(s.ov_next_time, s.current_time, s.time_step_days, s.update_tolerance)) return;
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  s.ov_flowing = 0;
  s.ov_wet = 0;
  if (s.long_term != 0 && s.snow_roughness == 1) {
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      s.dist_rough[i] = s.snowdepth[i] > 1e-16 ? s.snow_roughness_n : s.dist_rough_copy[i];
    }
  }

  double active = 0.0;
  const bool flowing =
      scan(s, err, " after applying overland boundary conditions and overland pumping.\n", active);
  const bool erosion_due = active > 0.0 && flowing;

  s.outlet_discharge = 0.0;
  s.lake_exchange_seen = 0;
  book_lake_exchange(s, true);

  double outlet_volume = 0.0;
  if (s.ov_wet == 1 || s.ov_flowing == 1) {
    const double volume = route(s, err, dt);
    s.outlet_discharge = volume;
    if (s.overtype == 2 && s.chan_lakes == 0 && s.overland_lake_map == 0) {
      const int64_t n = s.cell_count;
#pragma omp parallel for schedule(static) if (team_pays(n))
      for (int64_t i = 1; i <= n; ++i) {
        s.qx[i] = s.volx[i] / dt;
        s.qy[i] = s.voly[i] / dt;
      }
    }
    if (s.flood_grid != 0) FindMaxGridDepth(s.h, s.h_max_flood, s.cell_count);
    s.ade_sweep_order = s.ade_sweep_order == 1 ? 2 : 1;
    if (s.chan_explicit == 0) {
      s.event_ov_outflow += volume;
      s.total_discharge_volume += volume;
      if (s.ov_con_trans != 0) s.ov_outflow_con += volume;
      s.outlet_discharge = volume / dt;
      outlet_volume = volume;
    }
    keep_discharge_maps(s, dt);
    ++s.ov_route_count;
  }

  if (erosion_due && s.soil_erosion == 1 && s.sed_transport_mode == 1 && s.ov_sed != nullptr) {
    erode_overland_soil(s, dt);
  } else {
    clear_overland_sediment_export(s);
  }
  // After the erosion step, whose outlet export goes with the water of this call.
  if (outlet_reports_interval_mean(s)) report_interval_discharge(s, outlet_volume, dt);
  if (s.overland_lake_map != 0) s.ov_lake_dirty = 1;
  book_lake_exchange(s, true);
  s.ov_last_time = s.current_time;
  s.ov_next_time = s.current_time + s.ov_interval_days;
  if (s.raining != 0) return;

  s.ov_wet = 0;
  s.ov_flowing = 0;
  scan(s, err, " after overland flow routing.\n", active);
  test_runoff_complete(s);
  suspend_long_term(s, err);
}
