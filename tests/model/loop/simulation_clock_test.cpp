// The clock, its calendar and the schedule rule of the time-loop members.

#include "simulation_clock.h"

#include <gtest/gtest.h>

#include <memory>

#include "dates.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"

namespace {

class ClockTest : public ModelStateTest {
 protected:
  err_struct err_;
  // Indexed by month from 1, entry 0 unused. The clock writes February's entry, so a length set by
  // one pass stays for the next pass of the same test.
  int32_t days_[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

  // The clock as start-up leaves it.
  void start_at(double julian, double step_seconds) {
    // The origin must equal the start, as later times are counted in steps from it. The pass count
    // is left alone, so a test that starts the clock again on the same state has to clear it
    // first.
    s_->current_time = s_->clock_origin = julian;
    s_->time_step = s_->base_time_step = step_seconds;
    s_->time_step_days = step_seconds / 86400.0;
    s_->update_tolerance = kUpdateTolerance;
  }
  void pass() { mainloop_Do_Time_Step(*s_, err_, days_); }
};

TEST_F(ClockTest, FirstPassKeepsTheStartAndDerivesTheDayOfYear) {
  struct {
    int64_t year, month, day, expected;
  } cases[] = {{2000, 3, 1, 61}, {2001, 3, 1, 60}, {2000, 1, 31, 31}, {2000, 12, 31, 366}};
  for (const auto& c : cases) {
    // A new state brings back the counters of a first pass, but days_ carries over: after the
    // leap-year case leaves 29, the 2001 case reaches 31 + 28 + 1 = 60 only if February is set
    // back to 28.
    s_ = std::make_unique<main_var_struct>(&rio_);
    const double start = greg_2_jul(c.year, c.month, c.day, 0, 0, 0.0);
    start_at(start, 10.0);
    pass();
    EXPECT_EQ(s_->current_time, start);
    EXPECT_EQ(s_->day_of_year, c.expected) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(s_->current_year, c.year);
    EXPECT_EQ(s_->current_month, c.month);
    EXPECT_EQ(s_->current_day, c.day);
    EXPECT_EQ(s_->current_hour, 0);
    EXPECT_EQ(s_->current_second, 0);
  }
}

TEST_F(ClockTest, FebruaryLengthIsRewrittenOnlyFromMarchOn) {
  days_[2] = 17;  // a value no rewrite would leave
  for (int64_t month : {1, 2}) {
    start_at(greg_2_jul(2000, month, 10, 0, 0, 0.0), 10.0);
    s_->pass_count = 0;
    pass();
    EXPECT_EQ(days_[2], 17) << "month " << month;
  }
  start_at(greg_2_jul(2000, 3, 10, 0, 0, 0.0), 10.0);
  s_->pass_count = 0;
  pass();
  // 2000 is divisible by 400 and so a leap year.
  EXPECT_EQ(days_[2], 29);
}

TEST_F(ClockTest, PassesCountOnceAndElapsedMinutesFollowTheSteps) {
  start_at(greg_2_jul(2005, 6, 1, 0, 0, 0.0), 30.0);
  pass();
  EXPECT_EQ(s_->pass_count, 1);
  // The first pass takes no step, so the step counters stay one behind the passes.
  EXPECT_EQ(s_->step_count, 0);
  EXPECT_EQ(s_->elapsed_minutes, 0.0);
  EXPECT_EQ(s_->erosion_step_count, 0);
  pass();
  EXPECT_EQ(s_->pass_count, 2);
  EXPECT_EQ(s_->step_count, 1);
  EXPECT_EQ(s_->elapsed_minutes, 0.5);
  EXPECT_EQ(s_->erosion_step_count, 1);
  EXPECT_EQ(s_->channel_step_count, 1);
  EXPECT_EQ(s_->current_second, 30);
}

TEST_F(ClockTest, AMillionPassesEqualOneMultiplication) {
  const double origin = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  start_at(origin, 0.1);
  for (int k = 0; k < 1000000; ++k) pass();
  // A million passes make 999999 steps. Exact equality holds only if the time is computed from the
  // origin; adding the step at each pass would gather rounding error.
  EXPECT_EQ(s_->current_time, origin + 999999.0 * (0.1 / 86400.0));
  EXPECT_EQ(s_->pass_count, 1000000);
}

TEST(ScheduleRule, DueWithinOneHundredthOfASecond) {
  const double now = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  struct {
    double seconds_away;
    // The tolerance works on both sides of the current time and excludes its limit: 0.009 s early
    // or late is due, 0.01 s is not.
    bool due;
  } cases[] = {{0.0, true},    {0.009, true},  {-0.009, true}, {0.01, false},
               {-0.01, false}, {0.011, false}, {10.0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(update_due(now + c.seconds_away / 86400.0, now, kUpdateTolerance), c.due)
        << c.seconds_away << " s";
  }
  double last = 0.0;
  double next = now;
  advance_schedule(last, next, now, 900.0 / 86400.0);
  EXPECT_EQ(last, now);
  EXPECT_EQ(next, now + 900.0 / 86400.0);
}

TEST(CalendarRoutines, HourTwentyFourRollsIntoTheNextDay) {
  struct {
    int64_t y, m, d, ey, em, ed;
  } cases[] = {{2004, 2, 28, 2004, 2, 29},
               {2003, 2, 28, 2003, 3, 1},
               {2004, 12, 31, 2005, 1, 1},
               {2005, 4, 30, 2005, 5, 1},
               {2005, 6, 1, 2005, 6, 2}};
  for (const auto& c : cases) {
    int64_t y = c.y, m = c.m, d = c.d, h = 24;
    roll_over_hour_24(y, m, d, h);
    // Packing the date into one number, such as 20040229, checks year, month and day in one
    // comparison.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.ey * 10000 + c.em * 100 + c.ed);
    EXPECT_EQ(h, 0);
  }
  int64_t y = 2005, m = 6, d = 1, h = 23;
  roll_over_hour_24(y, m, d, h);
  // Hour 23 must pass unchanged: 1 * 100 + 23 = 123.
  EXPECT_EQ(d * 100 + h, 123);
}

TEST(CalendarRoutines, RecordPeriodIsTheDifferenceOfTheDates) {
  struct {
    date from, to;
    // The third period includes the leap day: one hour of 28 February plus 24 hours of the 29th
    // make 25 hours, or 90000 s.
    double seconds;
  } cases[] = {
      {{2005, 6, 1, 10, 0}, {2005, 6, 1, 10, 15}, 900},
      {{2005, 1, 31, 23, 0}, {2005, 2, 1, 1, 0}, 7200},
      {{2004, 2, 28, 23, 0}, {2004, 3, 1, 0, 0}, 90000},
      {{2005, 3, 1, 10, 0}, {2005, 3, 3, 9, 0}, 47 * 3600},
      {{2004, 12, 31, 23, 30}, {2005, 1, 1, 0, 30}, 3600},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record_period_seconds(c.from, c.to), c.seconds);
  }
}

}  // namespace
