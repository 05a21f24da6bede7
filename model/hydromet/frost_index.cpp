/*
 * Keeps a rolling 24-hour temperature sum for each cell and uses its mean to decay and feed the
 * frost index hour by hour. The second overload creates the tables on first use and passes the
 * model's arrays to the first, which must run once per hourly record.
 */
#include "frost_index.h"

#include <cmath>
#include <cstddef>

#include "err_struct.h"
#include "model_state.h"
#include "parallel_work.h"

void frost_index(int64_t cell_count, const double* snow_depth, int64_t olake_flag,
                 const long* olake_mask, double* cfgi, int64_t clake_flag, const long* clake_mask,
                 const double* cell_temp, double k, double* temp_hr, double* daily_temp) {
  constexpr std::ptrdiff_t kSlots = 25;
#pragma omp parallel for schedule(static) if (team_pays(cell_count))
  for (int64_t c = 1; c <= cell_count; ++c) {
    double* hours = temp_hr + c * kSlots;
    // The oldest hour has to leave the sum before the shift overwrites slot 24.
    daily_temp[c] -= hours[24];
    for (int h = 24; h > 1; --h) hours[h] = hours[h - 1];
    hours[1] = cell_temp[c];
    daily_temp[c] += hours[1];
    const double mean = daily_temp[c] / 24.0;
    // The temperatures are rolled before this test, so a cell the lake gives up already has a true
    // daily mean.
    if ((olake_flag != 0 && olake_mask[c] > 0) || (clake_flag != 0 && clake_mask[c] > 0)) {
      cfgi[c] = 0.0;
      continue;
    }
    const double d = 100.0 * (snow_depth != nullptr ? snow_depth[c] : 0.0);
    // Bare ground keeps 0.99875 of the index each hour; deep snow brings the factor close to 1.
    // Depth is in centimetres here.
    const double decay = 0.99875 + (1.0 - 0.99875) * (1.0 - std::exp(-0.4 * k * d));
    const double snow_coef = mean < 0.0 ? 0.16 * k : k;
    // One hour's share of the day's degree-days.
    cfgi[c] = decay * cfgi[c] - (mean / 24.0) * std::exp(-0.4 * snow_coef * d);
    // Thaw can use up the index but not store warmth: a bare cell at 0.3 with a mean of 12 loses
    // 0.5 and ends at 0.
    if (cfgi[c] < 0.0) cfgi[c] = 0.0;
  }
}

void frost_index(main_var_struct& s, err_struct&) {
  constexpr std::size_t kSlots = 25;
  if (s.temp_hr.empty()) {
    // The first record stands for each of the 24 hours before it.
    const std::size_t rows = static_cast<std::size_t>(s.cell_count + 1);
    s.temp_hr.assign(rows * kSlots, 0.0);
    s.daily_temp.assign(rows, 0.0);
    for (int64_t c = 1; c <= s.cell_count; ++c) {
      const std::size_t row = static_cast<std::size_t>(c) * kSlots;
      for (std::size_t h = 1; h <= 24; ++h) s.temp_hr[row + h] = s.temper_gridded[c];
      s.daily_temp[static_cast<std::size_t>(c)] = 24.0 * s.temper_gridded[c];
    }
  }
  // The lakes' present cells, as the lake-extent step leaves them.
  frost_index(s.cell_count, s.snowdepth_m, s.overland_lake_map, s.oland_lake_new, s.CFGI,
              s.chan_lakes, s.lake_mask, s.temper_gridded, s.cfgi_k, s.temp_hr.data(),
              s.daily_temp.data());
}
