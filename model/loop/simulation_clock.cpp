/*
 * Derives the run's time from a step counter and splits it into calendar fields, next to small
 * helpers for month lengths, hour 24 and the gap between dated records. In each pass the date is
 * computed before the day of the year, which is built from the fresh year, month and day.
 */
#include "simulation_clock.h"

#include <cmath>

#include "dates.h"
#include "model_state.h"

int64_t day_of_year(int64_t year, int64_t month, int64_t day, int32_t* days_in_month) {
  if (month == 1) return day;
  int64_t total = 0;
  for (int64_t m = 1; m < month && m <= 12; ++m) {
    if (m == 2) days_in_month[2] = is_leap_year(year) ? 29 : 28;
    // For 1 March 2024 this adds 31 and 29, and the day makes it 61.
    total += days_in_month[m];
  }
  return total + day;
}

int64_t month_length(int64_t year, int64_t month) {
  static constexpr int64_t kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return month >= 1 && month <= 12 ? kLengths[month] : 31;
}

void roll_over_hour_24(int64_t& year, int64_t& month, int64_t& day, int64_t& hour) {
  if (hour != 24) return;
  hour = 0;
  ++day;
  if (day <= month_length(year, month)) return;
  day = 1;
  ++month;
  if (month <= 12) return;
  month = 1;
  ++year;
}

double record_period_seconds(const date& from, const date& to) {
  const double a = greg_2_jul(from.year, from.month, from.day, from.hour, from.minute, 0.0);
  const double b = greg_2_jul(to.year, to.month, to.day, to.hour, to.minute, 0.0);
  // Rounding drops the fraction left by subtracting two large day numbers.
  return std::round((b - a) * 86400.0);
}

void mainloop_Do_Time_Step(main_var_struct& s, err_struct&, int32_t* days_in_month) {
  // The first pass takes no step, so it publishes the date of the time already set.
  if (s.pass_count != 0) {
    ++s.step_count;
    // Always from the origin, so that a long run does not drift by repeated addition.
    s.current_time = s.clock_origin + static_cast<double>(s.step_count) * s.time_step_days;
    s.elapsed_minutes = static_cast<double>(s.step_count) * s.time_step / 60.0;
    ++s.erosion_step_count;
    ++s.channel_step_count;
  }
  ++s.pass_count;
  calc_date(s.current_time, s.current_year, s.current_month, s.current_day, s.current_hour,
            s.current_minute, s.current_second_exact);
  s.current_second = static_cast<int64_t>(s.current_second_exact);
  s.day_of_year = day_of_year(s.current_year, s.current_month, s.current_day, days_in_month);
}
