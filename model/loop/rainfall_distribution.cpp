// The rainfall distribution step: the current precipitation record of the event, or the
// uniform design storm, as a rate on every active cell.
#include "c_format.h"
#include "dates.h"
#include "err_struct.h"
#include "gage_rainfall.h"
#include "loop_steps.h"
#include "model_state.h"
#include "ordered_sum.h"
#include "parallel_work.h"
#include "radar_rainfall.h"
#include "simulation_clock.h"

namespace {

void clear_rates(main_var_struct& s) {
  s.rain_rates_checked = false;
  const int64_t n = s.cell_count;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    s.ri[i] = 0.0;
    if (s.ri_eff != nullptr) s.ri_eff[i] = 0.0;  // exists only with interception
  }
}

// The record whose date ends the event's rain: the last dated record, except in a RATES
// block, whose count includes the period added after its last record.
int64_t closing_record(const main_var_struct& s) {
  return s.rates_card != 0 ? s.rain_period_count - 1 : s.rain_period_count;
}

void spread_record(main_var_struct& s, err_struct&) {
  s.rain_rates_checked = false;
  if (s.radar_event == 2) {
    // The grid recorded at the end of a period is the rate of that period.
    const auto record = static_cast<size_t>(s.rain_step);
    const char* file = record < s.radar_filenames.size() ? s.radar_filenames[record].c_str() : "";
    c_printf("Reading radar precip file %s.\n", file);
    ReadRadarPrecip(file, s.radar, s.radar_mm, *s.rio);
    PutRadarPrecipToGrid(s.radar);
    return;
  }
  double** rates = s.gage_rain;
  if (s.rain_inv_distance == 1) {
    inv_dist_rain(s.grid_size, s.rain_step, s.mask, s.gage_count, s.northing.data(),
                  s.easting.data(), s.map_north, s.map_west, rates, s.ri, s.grid_rows, s.grid_cols);
  }
  if (s.rain_thiessen == 1) {
    thiess_rain(s.rain_step, s.gage_count, s.nearest.data(), rates, s.ri, s.cell_count);
  }
}

// The rates summed over the cells, and the first cell with a negative rate (0: none).
struct rate_sum {
  double sum = 0.0;
  int64_t negative_cell = 0;

  rate_sum& operator+=(const rate_sum& o) {
    sum += o.sum;
    if (negative_cell == 0) negative_cell = o.negative_cell;
    return *this;
  }
};

void end_rain(main_var_struct& s) {
  s.raining = 0;
  if (s.rain_state == 1) s.rain_state = 0;
  if (s.rain_state == 2) s.rain_state = 3;
  clear_rates(s);
}

}  // namespace

void mainloop_distribute_rainfall(main_var_struct& s, err_struct& err) {
  // The rain-to-overland step books the overland interval that ends at the clock, so a
  // record's rate takes over when the interval starting at its date begins; at the event's
  // first record that is the pass that reaches it. Every record the interval has reached is
  // taken in order, the last one's rate standing.
  const double interval_start = s.ov_last_time;
  while (s.rain_from_file != 0 &&
         record_reached(s.next_rain_time, interval_start, s.update_tolerance) &&
         s.rain_step <= closing_record(s)) {
    if (s.rain_step == closing_record(s)) {
      ++s.rain_step;
      end_rain(s);
      break;
    }
    spread_record(s, err);
    ++s.rain_step;
    s.last_rain_time = s.current_time;
    const date& next = s.rain_dates.at(s.rain_step, s.precip_file_name, err);
    s.next_rain_time = greg_2_jul(next.year, next.month, next.day, next.hour, next.minute, 0.0);
  }

  if (s.uniform_rain != 0 && s.rain_state == 1) {
    if (s.step_count == 0) {
      s.event_in_progress = 1;
      s.raining = 1;
      s.rain_rates_checked = false;
      const int64_t n = s.cell_count;
#pragma omp parallel for schedule(static) if (team_pays(n))
      for (int64_t i = 1; i <= n; ++i) s.ri[i] = s.rain_intensity;
    }
    if (s.rain_record_index == s.rain_period_count + 1) {
      clear_rates(s);
      s.event_in_progress = 0;
      s.raining = 0;
      s.rain_state = 3;
    }
  }

  // Only this step writes the rates, so rates it has checked stay good until it writes again.
  if (s.rain_rates_checked) return;
  const bool mean_wanted = s.rainfall_mmph != 0;
  const rate_sum rates =
      ordered_cell_sum(s.cell_count, rate_sum{}, true, [&](int64_t i, rate_sum& part) {
        if (mean_wanted) part.sum += s.ri[i];
        if (part.negative_cell == 0 && s.ri[i] < -1e-16) part.negative_cell = i;
      });
  if (rates.negative_cell != 0) {
    err.message << "A negative rainfall has been detected for overland cell " << rates.negative_cell
                << ", check your rainfall input for negative values\n";
    throw 400;
  }
  if (mean_wanted && s.cell_count > 0) {
    s.mean_rainfall_rate = rates.sum / static_cast<double>(s.cell_count);
  }
  s.rain_rates_checked = true;
}
