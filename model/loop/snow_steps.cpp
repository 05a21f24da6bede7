// The snow members of long-term runs: the hourly snow model with the canopy, and the release
// of the melt water to the surface.
#include <cstdio>

#include "c_format.h"
#include "canopy_snow.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"
#include "snow_melt.h"

namespace {

constexpr double kTiny = 1e-16;

// The mask is a parameter because the two steps below test different ones: oland_lake_new for the
// snow model, oland_lake_mask for the melt release.
bool overland_lake_cell(const main_var_struct& s, int64_t i, const long* mask) {
  return s.overland_lake_map != 0 && mask != nullptr && mask[i] > 0;
}

bool channel_lake_cell(const main_var_struct& s, int64_t i) {
  return s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] > 0;
}

// Returns 1 when the canopy still holds snow.
int64_t canopy_step(main_var_struct& s, double dt) {
  canopy_snow_cells c;
  c.albedo = s.albedo_w_snow;
  c.wind = s.vel_gridded;
  c.temperature = s.temper_gridded;
  c.humidity = s.rh_gridded;
  c.solar = s.inc_solar_rad;
  c.SHD = s.SHD;
  c.LAI_Min = s.LAI_Min;
  c.LAI_Max = s.LAI_Max;
  c.swe = s.snowdepth;
  c.Intercepted_Snow = s.Intercepted_Snow;
  c.Sublimated_from_Canopy = s.Sublimated_from_Canopy;
  c.Drip_from_Canopy = s.Drip_from_Canopy;
  c.precip = s.H_Val;
  c.intercepted_volume = &s.snow_intercept_volume;
  int64_t held = 0;
  canopy_interception_sublimation_and_drip(s.cell_count, dt, s.grid_size, s.current_month,
                                           s.snow_pxtemp_value, c, s.canopy_sublimation_volume,
                                           held);
  return held;
}

}  // namespace

void mainloop_snowmelt(main_var_struct& s, err_struct&) {
  if (s.long_term == 0 ||
      !update_reached(s.snow_next_time, s.current_time, s.time_step_days, s.update_tolerance)) {
    return;
  }
  // Seconds since the previous reached update, so snow_last_time may only move at the end of the
  // step.
  const double dt = (s.current_time - s.snow_last_time) * 86400.0;
  // A step that passed the hourly update covers the time since the last one.
  const double canopy_dt =
      update_due(s.snow_next_time, s.current_time, s.update_tolerance) ? s.snow_interval : dt;
  s.time_from_update += dt / 3600.0;
  // With eb_snow every reached update runs the model. Otherwise the hours add up first: half-hour
  // updates reach 0.5, then 1.0, and the second one is due.
  bool due = s.eb_snow != 0;
  // One hour less half a second.
  if (!due && s.time_from_update > 0.999861111) {
    due = true;
    s.time_from_update = 0.0;
  }
  if (s.snow_fell == 1 && due) {
    // Cleared before the canopy and melt calls, so a 1 found below was set during this update.
    s.melt_present = 0;
    const int64_t canopy_held = s.snow_canopy_intercept == 1 ? canopy_step(s, canopy_dt) : 0;
    // Snow left in the canopy keeps the step running after the ground pack has gone, so that
    // it goes on sublimating and dripping.
    const int64_t ground_held = snow_melt(s, dt);
    s.snow_fell = ground_held == 1 || canopy_held == 1 ? 1 : 0;
    // Melt has begun while its release was idle. Setting the next time to now makes the release
    // due at this clock, and setting the last time one interval back makes its first dt exactly
    // one interval instead of the whole idle period.
    if (s.melt_present == 1 && s.melt_routing_on == 0) {
      s.melt_routing_on = 1;
      s.melt_ov_next_time = s.current_time;
      s.melt_ov_last_time = s.current_time - s.melt_ov_interval_days;
    }
    // Nothing is melting any more, so the release is switched off and its clock moved to the next
    // rain.
    if (s.melt_routing_on == 1 && s.melt_present == 0) {
      s.melt_routing_on = 0;
      s.melt_ov_next_time = s.next_rain_time;
    }
  }
  if (s.eb_snow == 0 && due) Adjust_SNOW_PRECIP_6HR(s.SNOW_PRECIP_6HR, s.cell_count);
  if (s.snow_no_infiltrate != 0) {
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      // Rebuilt from zero at each update, so a cell whose snow has gone loses its mark. Lake cells
      // stay 0 whatever their snow depth.
      s.snow_no_infil_cell[i] = 0;
      if (overland_lake_cell(s, i, s.oland_lake_new) || channel_lake_cell(s, i)) continue;
      if (s.snowdepth[i] > kTiny) s.snow_no_infil_cell[i] = 1;
    }
  }
  // Moves on even when no snow lay or the hour was not full, so the next dt doesn't include this
  // time again.
  s.snow_last_time = s.current_time;
  s.snow_next_time = s.current_time + s.snow_interval_days;
}

void mainloop_snow_melt_to_ov(main_var_struct& s, err_struct& err) {
  if (s.long_term == 0 ||
      !update_reached(s.melt_ov_next_time, s.current_time, s.time_step_days, s.update_tolerance) ||
      s.melt_routing_on != 1) {
    return;
  }
  // The previous release left no cell with melt to give. The release ends and its clock waits for
  // the next event's start.
  if (s.melt_present == 0) {
    s.melt_routing_on = 0;
    s.melt_ov_next_time = s.event_start_jul.at(s.event_number + 1, "event start time", err);
    s.melt_ov_last_time = s.melt_ov_next_time - s.ov_interval_days;
    return;
  }
  const double dt = (s.current_time - s.melt_ov_last_time) * 86400.0;
  // Set again below by a cell that still holds melt after its release, which decides whether the
  // next due pass releases or shuts down.
  s.melt_present = 0;
  bool wet_surface = false;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.snow_melt_to_ov[i] < kTiny || channel_lake_cell(s, i) ||
        overland_lake_cell(s, i, s.oland_lake_mask)) {
      continue;
    }
    if (s.ov_boundary != 0) {
      const long type = s.boundary_type[i];
      if (type == 3 || type == 2 || type == 9) continue;
    }
    // wave[0] is the water a wave still holds. A cell's waves drain side by side, each at its own
    // rate.
    for (int64_t w = 1; w <= s.melt_wave_count; ++w) {
      double* wave = s.Melt_Waves[i][w];
      // wave[1] is the hour's release; an hour's step takes it whole.
      const bool hour = dt >= 3599.99 && dt <= 3600.01;
      // For a half-hour step, a wave releasing 0.003 an hour gives 0.0015.
      double take = hour ? wave[1] : wave[1] / 3600.0 * dt;
      // The wave gives up all it holds when almost nothing is left, when the step would overdraw
      // it, or when the cell's snow has gone: 0.002 held against a take of 0.003 yields 0.002.
      // Zeroing both entries retires the wave.
      if (wave[0] < 1e-08 || take > wave[0] || s.snowdepth[i] < kTiny) {
        take = wave[0];
        wave[0] = 0.0;
        wave[1] = 0.0;
      } else {
        wave[0] -= take;
      }
      s.snow_melt_to_ov[i] -= take;
      // A rounding remainder must not keep melt_present set.
      if (s.snow_melt_to_ov[i] < kTiny) s.snow_melt_to_ov[i] = 0.0;
      if (s.snow_melt_to_ov[i] > kTiny) s.melt_present = 1;
      // In snow calibration the released melt still leaves the wave and the store, but the surface
      // is kept dry.
      if (s.snow_calibrate == 1) {
        s.h[i] = 0.0;
        wet_surface = false;
      } else {
        s.h[i] += take;
        if (s.h[i] < 0.0) c_printf("oy");
        if (s.h[i] > kTiny) wet_surface = true;
      }
    }
  }
  if (s.ov_active == 0 && wet_surface) restart_surface_clocks(s, err);
  s.melt_ov_last_time = s.current_time;
  s.melt_ov_next_time = s.current_time + s.melt_ov_interval_days;
}
