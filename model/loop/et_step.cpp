// The hourly evapotranspiration step of long-term runs: the rates of every cell, the unfrozen
// fraction of soil water and the report line of basin means.

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "evapotranspiration.h"
#include "hmet_reader.h"
#include "lake_evaporation.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"

namespace {

// Soil temperatures are compared with this directly, so Ts is in kelvin; the report subtracts it
// to print degrees Celsius.
constexpr double kFreezing = 273.15;

// A cell counts as a lake if either kind of lake claims it. Each mask is read only when its own
// switch is on and the array exists.
bool lake_cell(const main_var_struct& s, int64_t c) {
  if (s.overland_lake_map != 0 && s.oland_lake_mask != nullptr && s.oland_lake_mask[c] != 0) {
    return true;
  }
  return s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[c] != 0;
}

// Lets the report keep its fixed columns when an infiltration method has not allocated an array:
// the sum then stays 0.
double value_or_zero(const double* array, int64_t c) { return array != nullptr ? array[c] : 0.0; }

// The first-layer record of a cell's soil type.
const layered& first_layers(main_var_struct& s, int64_t c, err_struct& err) {
  return s.layered_soils.at(s.soiltype != nullptr ? s.soiltype[c] : 0, "layered soil", err);
}

// The ice relation is the same for each infiltration method; only the source of porosity, pore
// index and pressure differs. A cell at or below freezing keeps its former SE when no method
// supplies these.
void unfrozen_fractions(main_var_struct& s, err_struct& err) {
  if (s.inf_richards != 0) {
    if (s.THETAS == nullptr || s.LAM == nullptr || s.BP == nullptr) return;
    // Node 1 of each column; the bubbling pressure is held in centimetres.
    for (int64_t c = 1; c <= s.cell_count; ++c) {
      if (lake_cell(s, c)) continue;
      const double t = s.Ts[c];
      s.SE[c] = t > kFreezing
                    ? 1.0
                    : calculate_soil_ice(t, s.THETAS[c][1], s.LAM[c][1], s.BP[c][1] / 100.0);
    }
    return;
  }
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    const double t = s.Ts[c];
    if (t > kFreezing) {
      s.SE[c] = 1.0;
    } else if (s.inf_multi_layer != 0) {
      const layered& soil = first_layers(s, c, err);
      // The suction head is in centimetres, so 14 becomes -14 / 0.7 / 100 = -0.2 m. The capillary
      // map below is already in metres, and 0.14 gives the same -0.2.
      s.SE[c] = calculate_soil_ice(t, soil.porosity[0], soil.pore_index[0],
                                   -soil.suction_head[0] / 0.7 / 100.0);
    } else if (s.inf_moisture_state != 0) {
      // The capillary map was turned into metres when it was read.
      s.SE[c] = calculate_soil_ice(t, s.phi_map[c], s.lam_map[c], -s.hc_map[c] / 0.7);
    }
  }
}

// Sums over the cells outside the lakes, stores the basin means in the state and then prints them.
// The means are set even when both the console and the file are silent.
void report(main_var_struct& s, err_struct& err) {
  const bool accounting = s.inf_moisture_state != 0;
  double fav = 0.0, bottom = 0.0, theta = 0.0, pet = 0.0, cfgi = 0.0, cell_temp = 0.0;
  double soil_temp = 0.0, upper = 0.0, lower = 0.0;
  int64_t n = 0, upper_n = 0, lower_n = 0;
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    if (lake_cell(s, c)) continue;
    ++n;
    fav += value_or_zero(s.fav, c);
    bottom += value_or_zero(s.bottomfav, c);
    // Under Richards the first node's moisture is copied to theta_all before that array is summed,
    // so the mean belongs to this step.
    if (s.inf_richards != 0 && s.THETA != nullptr && s.theta_all != nullptr) {
      s.theta_all[c] = s.THETA[c][1];
      if (std::isnan(s.theta_all[c])) c_printf("Theta_all for cell %ld is not a number \n", c);
    }
    theta += value_or_zero(s.theta_all, c);
    // The rate is held per second and reported per hour: 0.00001 cm/s becomes 0.036 cm/h.
    pet += s.pot_et[c] * 3600.0;
    cfgi += value_or_zero(s.CFGI, c);
    cell_temp += s.temper_gridded[c];
    soil_temp += s.Ts[c] - kFreezing;
    if (!accounting || s.soil_depth == nullptr) continue;
    // The depth in the state is overwritten with that of this cell's soil, and has to be before
    // the comparison that follows.
    if (s.inf_multi_layer != 0) s.top_layer_depth = first_layers(s, c, err).depth[0];
    // Water depths become moisture contents by layer thickness. With a top layer of 10 and a soil
    // of 50, 2 in the upper layer gives 0.2 and 8 in the lower gives 8 / 40 = 0.2. A soil no
    // deeper than the top layer has no lower part, hence the separate counters.
    if (s.soil_depth[c] > s.top_layer_depth) {
      upper += value_or_zero(s.Ws1_L1, c) / s.top_layer_depth;
      lower += value_or_zero(s.Ws1_L2, c) / (s.soil_depth[c] - s.top_layer_depth);
      ++upper_n;
      ++lower_n;
    } else if (s.soil_depth[c] > 1e-16) {
      upper += value_or_zero(s.Ws1_L1, c) / s.soil_depth[c];
      ++upper_n;
    }
  }
  // Without a cell outside the lakes every mean is 0.
  const double count = static_cast<double>(n);
  const auto mean = [&](double sum) { return n > 0 ? sum / count : 0.0; };
  s.avg_infiltration = mean(fav);
  s.avg_bottom_flux = mean(bottom);
  s.avg_soil_moisture = mean(theta);
  const double area = s.grid_size * s.grid_size * count;
  // The total only grows over the run, so the volume since the last report is a difference. 50 m3
  // over 100 cells of 10 m is 50 / 10000 * 100 = 0.5 cm. The remembered total may be moved up only
  // after this.
  s.avg_aet = n > 0 ? (s.total_et_volume - s.last_et_volume) / area * 100.0 : 0.0;
  s.last_et_volume = s.total_et_volume;
  if (s.super_quiet == 0) {
    c_printf("%ld/%ld/%ld %2d:00 PET cm/h %6.4lf AET cm/h %6.4lf Infil cm/h %6.4lf Theta %5.2lf \n",
             s.current_year, s.current_month, s.current_day, s.current_hour, mean(pet), s.avg_aet,
             s.avg_infiltration, s.avg_soil_moisture);
  }
  FILE* out = s.evap_out_fp;
  if (out == nullptr) return;
  c_fprintf(out, "%ld/%ld/%ld  %2d:00", s.current_year, s.current_month, s.current_day,
            s.current_hour);
  c_fprintf(out, "%12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf",
            s.avg_soil_moisture, mean(pet), s.avg_aet, s.avg_infiltration, s.avg_bottom_flux,
            mean(cfgi), s.hmet_temperature, mean(cell_temp), mean(soil_temp));
  // 999.99 marks a layer that no cell has, so that it cannot be taken for a dry one.
  if (accounting) {
    c_fprintf(out, " %12.6lf   %12.6lf",
              upper_n > 0 ? upper / static_cast<double>(upper_n) : 999.99,
              lower_n > 0 ? lower / static_cast<double>(lower_n) : 999.99);
  }
  c_fprintf(out, "\n");
}

}  // namespace

void mainloop_ET(main_var_struct& s, err_struct& err, hmet_io&) {
  if (s.long_term == 0 ||
      !update_reached(s.et_next_time, s.current_time, s.time_step_days, kUpdateTolerance) ||
      s.snow_calibrate == 1) {
    return;
  }
  et_station w;
  w.pressure = s.hmet_pressure;
  w.temperature = s.hmet_temperature;
  w.wind = s.hmet_wind_speed;
  w.humidity = s.hmet_rel_humidity;
  w.cloud_cover = s.hmet_cloud_cover;
  w.direct = s.hmet_direct_rad;
  w.diffuse = s.hmet_diffuse_rad;
  w.year = s.current_year;
  w.month = s.current_month;
  w.day = s.current_day;
  w.hour = s.current_hour;
  w.record_count = s.hmet_record_count;
  evapo_trans(s, w);
  if (s.chan_lakes != 0) lake_evap(s, err);
  if (s.gtfsm != 0 && s.SE != nullptr) unfrozen_fractions(s, err);
  if (s.inf_richards != 0 || s.inf_moisture_state != 0) {
    report(s, err);
  } else {
    if (s.super_quiet == 0) {
      c_printf("longterm %ld/%ld/%ld  %2d:00 Avg. Soil Moisture: %7.2lf  \n", s.current_year,
               s.current_month, s.current_day, s.current_hour, s.avg_soil_moisture);
    }
    if (s.flush_buffer_on != 0) {
      ++s.flush_count;
      // With flush_buffer at 24, the console output is flushed on each 24th pass and the count
      // starts again.
      if (s.flush_count == s.flush_buffer) {
        std::fflush(stdout);
        s.flush_count = 0;
      }
    }
  }
  // The schedule moves only once the step is done; the early return above leaves it as it was.
  advance_schedule(s.et_last_time, s.et_next_time, s.current_time, s.et_interval_days);
}
