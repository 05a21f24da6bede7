// The rain-to-overland step: the rain of the elapsed overland interval into lakes, snow and
// the overland depths, with the event and run rain totals.
#include <cmath>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "ordered_sum.h"
#include "parallel_work.h"
#include "simulation_clock.h"
#include "surface_exchange_records.h"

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

// The step's sums over the cells, and the first cell whose depth went wrong.
struct rain_sums {
  double rain_volume = 0.0;
  double precip_volume = 0.0;
  double rate_sum = 0.0;
  double head_out = 0.0;
  bool snow_fell = false;
  int64_t bad_cell = 0;       // 0: none
  bool bad_negative = false;  // the bad cell's depth is a real number below 0

  rain_sums& operator+=(const rain_sums& o) {
    rain_volume += o.rain_volume;
    precip_volume += o.precip_volume;
    rate_sum += o.rate_sum;
    head_out += o.head_out;
    snow_fell = snow_fell || o.snow_fell;
    if (bad_cell == 0) {
      bad_cell = o.bad_cell;
      bad_negative = o.bad_negative;
    }
    return *this;
  }
};

}  // namespace

void mainloop_rain_to_overland(main_var_struct& s, err_struct& err) {
  if (!update_reached(s.ov_next_time, s.current_time, s.time_step_days, s.update_tolerance) ||
      s.rain_state != 1) {
    return;
  }
  const double dt = (s.current_time - s.ov_last_time) * 86400.0;
  if (s.uniform_rain != 0) ++s.rain_record_index;

  const bool intercept = interception_on(s);
  if (intercept) {
    rain_intercept(dt, interception_cells_of(s), interception_rates_of(s), s.interception_volume,
                   interception_season_of(s), interception_snow_of(s));
  }
  if (!intercept && s.snow_canopy_intercept == 1 && s.ri_eff != nullptr) {
#pragma omp parallel for schedule(static) if (team_pays(s.cell_count))
    for (int64_t i = 1; i <= s.cell_count; ++i) s.ri_eff[i] = s.ri[i];
  }
  if (s.overland_lake_map != 0) {
    for (int64_t k = 1; k <= s.olake_count; ++k) s.olakes[k].lake_dv = 0.0;
  }

  const double area = s.grid_size * s.grid_size;
  const bool long_term = s.long_term != 0;
  // Rain on lakes and structures adds to their own totals, one per lake or structure; those
  // runs take the cells in order on this thread.
  const bool team = s.chan_lakes == 0 && s.overland_lake_map == 0 && s.ov_BMP == 0;
  rain_sums start;
  start.rain_volume = s.rain_volume;
  start.precip_volume = s.total_precip_volume;
  start.rate_sum = s.rain_rate_sum;
  start.head_out = s.ov_bdy_head_out;
  // The switches and arrays of the pass, read once: the compiler cannot tell that the cells'
  // stores leave them alone.
  const bool channel_lakes = s.chan_lakes != 0;
  const bool overland_lakes = s.overland_lake_map != 0;
  const bool boundaries = s.ov_boundary != 0;
  const bool blocks = s.ovr_flow_block != 0;
  const bool structures = s.ov_BMP != 0 && s.bmp != nullptr;
  const bool snow_calibration = s.snow_calibrate == 1;
  const double* rain = s.ri;
  const double* throughfall = intercept ? s.ri_eff : s.ri;
  double* h = s.h;
  double* dh = s.dh;
  const rain_sums sums =
      ordered_cell_sum(s.cell_count, start, team, [&](int64_t i, rain_sums& part) {
        if (channel_lakes && s.lake_mask[i] > 0) {
          const double volume = rain[i] * dt * area / 3600000.0;
          const long lake = s.lake_mask[i];
          s.lake_volume.at(static_cast<size_t>(lake)) += volume;
          s.lake_in_total += volume;
          s.total_lake_rain_volume += volume;
          s.event_lake_rain_volume += volume;
          part.precip_volume += volume;
          // The lake's rain carries the rain's constituents; the lake rain source turns it into
          // mass.
          if (s.chan_con_trans != 0 && static_cast<size_t>(lake) < s.lake_precip_vol.size()) {
            s.lake_precip_vol[static_cast<size_t>(lake)] += volume;
          }
          return;
        }
        // With interception only the throughfall reaches the ground.
        const double rate = throughfall[i];
        part.rain_volume += rate * dt * area / 3600000.0;
        part.precip_volume += rate * dt * area / 3600000.0;
        part.rate_sum += rate;
        // Rain on an overland lake belongs to the lake alone; the extent step books it as flow
        // into the lakes.
        if (overland_lakes && s.oland_lake_new[i] > 0) {
          s.olakes[s.oland_lake_new[i]].lake_dv += rate * dt * area / 3600000.0;
          s.ov_lake_dirty = 1;
          dh[i] = 0.0;
          return;
        }

        double depth = rate * dt / 3600000.0;
        if (boundaries && head_boundary(s, i)) {
          // The boundary keeps its imposed level: its rain leaves the grid here, once.
          part.head_out += depth * area;
          dh[i] = 0.0;
          return;
        }
        if (long_term && s.snowdepth[i] > 1e-16) {
          s.H_Val[i] += s.SCF[i] * depth * 1000.0;
        }
        if (long_term && s.snow_pxtemp_value >= s.temper_gridded[i] - 1e-16) {
          part.snow_fell = true;
          s.snowdepth[i] += s.SCF[i] * depth;
          if (depth > 1e-16) s.Snow_Accumulated_Hr[i] = 1;
        } else {
          if (blocks && s.ovr_flow_block_area_frac[i] < 1.0) {
            depth *= 1.0 - s.ovr_flow_block_area_frac[i];
          }
          if (structures) capture_bmp_rain(s, i, depth);
          if (long_term && s.snowdepth[i] > 1e-16) {
            s.snowdepth[i] += s.SCF[i] * depth;
          } else {
            h[i] += depth;
          }
        }
        if (snow_calibration) h[i] = 0.0;
        if (part.bad_cell == 0 && (!std::isfinite(h[i]) || h[i] < -1e-16)) {
          part.bad_cell = i;
          part.bad_negative = std::isfinite(h[i]);
        }
        dh[i] = 0.0;
      });
  s.rain_volume = sums.rain_volume;
  s.total_precip_volume = sums.precip_volume;
  s.rain_rate_sum = sums.rate_sum;
  s.ov_bdy_head_out = sums.head_out;
  if (sums.snow_fell) s.snow_fell = 1;
  if (sums.bad_cell != 0 && !sums.bad_negative) {
    err.message << "A non-real number for water depth has been detected for overland cell "
                << sums.bad_cell << " after applying rainfall\n";
    throw 400;
  }
  if (sums.bad_cell != 0) {
    err.message << "A negative depth has been detected for overland cell " << sums.bad_cell
                << " after applying rainfall, check your rainfall input for negative values\n";
    throw 400;
  }
  if (s.rain_rate_sum > 0.0) {
    s.rain_step_total += 1.0;
    if (s.first_rain_pending == 1) {
      s.first_rain_minutes = s.elapsed_minutes;
      s.first_rain_pending = 0;
    }
  }
}
