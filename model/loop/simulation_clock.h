// The simulation clock, the calendar it derives and the schedule rules the time-loop members
// follow: a member is due in the pass whose step reached its next update, and after its update
// it moves its next update one interval on; a member that walks dated records takes every
// record the clock has reached.
#pragma once

#include <cstdint>

#include "date_radar_records.h"
#include "loop_steps.h"

// 0.01 s in days.
constexpr double kUpdateTolerance = 1.1574074074074074e-07;

inline bool update_due(double next_time, double current_time, double tolerance) {
  const double gap = next_time - current_time;
  return (gap < 0.0 ? -gap : gap) < tolerance;
}

// A member's update is due in the pass whose step reached it: the clock landed on it, or passed
// it since the pass before, as a step that does not divide the member's interval does. A time
// the clock had already reached at the pass before was due then, so a time parked in the past
// (the -10 of ended weather, an event start of 0 after the last event) keeps the member idle.
// Without a step there is no pass before, and only a landing counts.
inline bool update_reached(double next_time, double current_time, double step_days,
                           double tolerance) {
  if (!(step_days > 0.0)) return update_due(next_time, current_time, tolerance);
  return next_time - current_time < tolerance &&
         next_time - (current_time - step_days) >= tolerance;
}

// The days a due member's update covers: its interval when the clock landed on the update, the
// time since its last update when the clock passed it.
inline double covered_days(double last_time, double next_time, double current_time,
                           double tolerance) {
  return update_due(next_time, current_time, tolerance) ? next_time - last_time
                                                        : current_time - last_time;
}

inline void advance_schedule(double& last_time, double& next_time, double current_time,
                             double interval_days) {
  last_time = current_time;
  next_time = current_time + interval_days;
}

// A member that walks a series of dated records (weather, rain gages, radar grids, event
// starts) takes every record whose date the clock has reached or passed, in order: a step that
// does not divide the records' interval never lands on their dates. A negative date suspends
// the member.
inline bool record_reached(double record_time, double current_time, double tolerance) {
  return record_time >= 0.0 && record_time - current_time < tolerance;
}

// The schedule after a record taken at a pass: one interval after the record's date, or after
// the clock when the clock landed on that date, so that a step dividing the interval keeps the
// schedule it always had.
inline void advance_record_schedule(double& last_time, double& next_time, double current_time,
                                    double tolerance, double interval_days) {
  const double taken = update_due(next_time, current_time, tolerance) ? current_time : next_time;
  advance_schedule(last_time, next_time, taken, interval_days);
}

// Day of the year (1 for January 1). February's entry of `days_in_month` (13 entries, 1 to
// 12) is rewritten for the year just before it is added, that is from March on.
int64_t day_of_year(int64_t year, int64_t month, int64_t day, int32_t* days_in_month);

// Days of the month, February by the leap-year rule.
int64_t month_length(int64_t year, int64_t month);

// Hour 24 becomes hour 0 of the next day, across month and year ends.
void roll_over_hour_24(int64_t& year, int64_t& month, int64_t& day, int64_t& hour);

// Length in whole seconds of the period between two records' dates.
double record_period_seconds(const date& from, const date& to);
