// The rain-to-overland step: the rain of the elapsed overland interval into lakes, snow and
// the overland depths, with the event and run rain totals.
#include <cmath>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "rain_interception.h"
#include "simulation_clock.h"

namespace {

bool interception_on(const main_var_struct& s) {
  return s.interception_coeff != 0 || s.options.storage_capacity != 0;
}

bool head_boundary(const main_var_struct& s, int64_t i) {
  if (s.ov_boundary == 0) return false;
  const long type = s.boundary_type[i];
  return type == 2 || type == 3 || type == 9;
}

// The structure of the cell takes the rain on its own surface; the rest falls on the cell.
void capture_bmp_rain(main_var_struct& s, int64_t i, double& depth) {
  BMP_struct& b = *s.bmp;
  const long k = b.GNUM_num != nullptr ? b.GNUM_num[i] : 0;
  if (k <= 0) return;
  const double captured = b.area[k] * depth;
  b.vol[k] += captured;
  b.global_rain_captured += captured;
  b.event_rain_captured += captured;
  s.bmp_precip_volume += captured;
  s.event_bmp_out_1 += captured;
  depth *= 1.0 - b.area[k] / (s.grid_size * s.grid_size);
}

}  // namespace

void mainloop_rain_to_overland(main_var_struct& s, err_struct& err) {
  if (!update_due(s.ov_next_time, s.current_time, s.update_tolerance) || s.rain_state != 1) {
    return;
  }
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  if (s.uniform_rain != 0) ++s.rain_record_index;

  const bool intercept = interception_on(s);
  if (intercept) {
    const interception_season season{.seasonal = s.seasonal_rs != 0,
                                      .spring = s.seasonal_rs_spring,
                                      .fall = s.seasonal_rs_fall,
                                      .summer_start = s.seasonal_rs_summer_start,
                                      .summer_end = s.seasonal_rs_summer_end,
                                      .month = s.current_month,
                                      .latitude = s.basin_latitude};
    rain_intercept(s.cell_count, dt, s.icep_stor, s.icep_coef, s.ri, s.ri_eff, s.icep_dep,
                   s.interception_volume, s.grid_size, season, s.chan_lakes, s.lake_mask,
                   s.snow_canopy_intercept, s.temper_gridded, s.snow_pxtemp_value);
  }
  if (!intercept && s.snow_canopy_intercept == 1 && s.ri_eff != nullptr) {
    for (int64_t i = 1; i <= s.cell_count; ++i) s.ri_eff[i] = s.ri[i];
  }
  if (s.overland_lake_map != 0) {
    for (int64_t k = 1; k <= s.olake_count; ++k) s.olakes[k].lake_dv = 0.0;
  }

  const double area = s.grid_size * s.grid_size;
  const bool long_term = s.long_term != 0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double volume = s.ri[i] * dt * area / 3600000.0;
    if (s.chan_lakes != 0 && s.lake_mask[i] > 0) {
      const long lake = s.lake_mask[i];
      s.lake_volume.at(static_cast<size_t>(lake)) += volume;
      s.lake_in_total += volume;
      s.total_lake_rain_volume += volume;
      s.event_lake_rain_volume += volume;
      s.total_precip_volume += volume;
      // The lake's rain carries the rain's constituents; the lake rain source turns it into mass.
      if (s.chan_con_trans != 0 && static_cast<size_t>(lake) < s.lake_precip_vol.size()) {
        s.lake_precip_vol[static_cast<size_t>(lake)] += volume;
      }
      continue;
    }
    // With interception only the throughfall reaches the ground.
    const double rate = intercept ? s.ri_eff[i] : s.ri[i];
    s.rain_volume += rate * dt * area / 3600000.0;
    s.total_precip_volume += rate * dt * area / 3600000.0;
    s.rain_rate_sum += rate;
    // Rain on an overland lake belongs to the lake alone; the extent step books it as flow
    // into the lakes.
    if (s.overland_lake_map != 0 && s.oland_lake_new[i] > 0) {
      s.olakes[s.oland_lake_new[i]].lake_dv += rate * dt * area / 3600000.0;
      s.ov_lake_dirty = 1;
      s.dh[i] = 0.0;
      continue;
    }

    double depth = rate * dt / 3600000.0;
    if (head_boundary(s, i)) {
      // The boundary keeps its imposed level: its rain leaves the grid here, once.
      s.ov_bdy_head_out += depth * area;
      s.dh[i] = 0.0;
      continue;
    }
    if (long_term && s.snowdepth[i] > 1e-16) {
      s.H_Val[i] += s.SCF[i] * depth * 1000.0;
    }
    if (long_term && s.snow_pxtemp_value >= s.temper_gridded[i] - 1e-16) {
      s.snow_fell = 1;
      s.snowdepth[i] += s.SCF[i] * depth;
      if (depth > 1e-16) s.Snow_Accumulated_Hr[i] = 1;
    } else {
      if (s.ovr_flow_block != 0 && s.ovr_flow_block_area_frac[i] < 1.0) {
        depth *= 1.0 - s.ovr_flow_block_area_frac[i];
      }
      if (s.ov_BMP != 0 && s.bmp != nullptr) capture_bmp_rain(s, i, depth);
      if (long_term && s.snowdepth[i] > 1e-16) {
        s.snowdepth[i] += s.SCF[i] * depth;
      } else {
        s.h[i] += depth;
      }
    }
    if (s.snow_calibrate == 1) s.h[i] = 0.0;
    if (std::isnan(s.h[i]) || std::isinf(s.h[i])) {
      err.message << "A non-real number for water depth has been detected for overland cell " << i
                  << " after applying rainfall\n";
      throw 400;
    }
    if (s.h[i] < -1e-16) {
      err.message << "A negative depth has been detected for overland cell " << i
                  << " after applying rainfall, check your rainfall input for negative values\n";
      throw 400;
    }
    s.dh[i] = 0.0;
  }
  if (s.rain_rate_sum > 0.0) {
    s.rain_step_total += 1.0;
    if (s.first_rain_pending == 1) {
      s.first_rain_minutes = s.elapsed_minutes;
      s.first_rain_pending = 0;
    }
  }
}
