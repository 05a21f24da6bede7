/*
 * Checks conversion between calendar fields and Julian dates in both directions, then the phase
 * timers. greg_2_jul turns fields into one number of days, and calc_date writes the parts back
 * through references with a hundredth of a second added. The tests start from known dates, go on
 * to extreme and non-finite input, and end with a round trip over 201 years. The timer tests pass
 * the time returned by one do_timer call into the next, so that the phases join without a gap.
 */
#include "dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timers.h"

namespace {

TEST(Dates, ReferenceDatesConvertToJulian) {
  struct row {
    int64_t year, month, day, hour, minute;
    double seconds, julian;
  };
  // Julian days begin at noon, so midnight ends in .5 and noon is a whole number. 18:00 on 29
  // February 2000 is 2451603.5 + 0.75 = 2451604.25.
  const row rows[] = {
      {2000, 1, 1, 12, 0, 0.0, 2451545.0},   {2000, 1, 1, 0, 0, 0.0, 2451544.5},
      {2000, 3, 1, 0, 0, 0.0, 2451604.5},    {1858, 11, 17, 0, 0, 0.0, 2400000.5},
      {2000, 2, 29, 18, 0, 0.0, 2451604.25},
      // 12:00 plus 6 h given as seconds: a quarter day past noon.
      {2000, 1, 1, 12, 0, 21600.0, 2451545.25},
  };
  for (const row& r : rows) {
    EXPECT_DOUBLE_EQ(greg_2_jul(r.year, r.month, r.day, r.hour, r.minute, r.seconds), r.julian);
  }
}

// Hours and minutes past their range carry into the day, also at the extremes of the fields,
// where the arithmetic must not overflow (the sanitizer build checks that).
TEST(Dates, FieldsBeyondTheirRangeCarryAndExtremesStayFinite) {
  EXPECT_DOUBLE_EQ(greg_2_jul(2000, 1, 1, 0, 1440, 0.0), greg_2_jul(2000, 1, 2, 0, 0, 0.0));
  EXPECT_DOUBLE_EQ(greg_2_jul(2000, 1, 1, 48, 0, 0.0), greg_2_jul(2000, 1, 3, 0, 0, 0.0));
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // For the extreme years just the order against the year 2000 is checked, not an exact value.
  EXPECT_GT(greg_2_jul(kMax, 6, 1, 0, 0, 0.0), greg_2_jul(2000, 6, 1, 0, 0, 0.0));
  EXPECT_LT(greg_2_jul(kMin, 1, 1, 0, 0, 0.0), greg_2_jul(2000, 1, 1, 0, 0, 0.0));
  EXPECT_TRUE(std::isfinite(greg_2_jul(2000, kMin, kMax, kMax, kMin, 0.0)));

  EXPECT_TRUE(date_fields_fit(2005, 6, 1, 13, 0));
  // The limit itself is accepted with either sign. Month 0 and day 0 pass as well, so this tests
  // the size of the fields and not whether they form a calendar date.
  EXPECT_TRUE(date_fields_fit(-kDateFieldLimit, 0, 0, kDateFieldLimit, 0));
  EXPECT_FALSE(date_fields_fit(2005, 6, 1, 13, kDateFieldLimit + 1));
  EXPECT_FALSE(date_fields_fit(kMin, 6, 1, 0, 0));
}

TEST(Dates, CalcDateGivesCalendarPartsWithTheHundredthSecond) {
  int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  calc_date(2451544.5, y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  // A double near 2451544.5 has steps of 2^-31 day, about 40 microseconds, so the seconds can be
  // compared to 1e-4 but not much closer.
  EXPECT_NEAR(s, 0.01, 1e-4);

  calc_date(2451545.0, y, mo, d, h, mi, s);
  EXPECT_EQ(h, 12);

  // A tenth of a millisecond before midnight the added hundredth carries into the new day: -0.0001
  // + 0.01 leaves 0.0099 s on 1 January, not a time on 31 December.
  calc_date(2451544.5 - 0.0001 / 86400.0, y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_NEAR(s, 0.0099, 1e-4);
}

// A time that is not finite or lies beyond any calendar (a huge time step added to the clock)
// still gives a date and a weekday without overflowing the arithmetic (the sanitizer build
// checks that); far but finite dates still convert back exactly.
TEST(Dates, CalcDateOfAnyTimeStaysDefined) {
  int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const double julian : {kInf, 1e308, 9.2e18, -kInf, -1e308, std::nan("")}) {
    SCOPED_TRACE(julian);
    calc_date(julian, y, mo, d, h, mi, s);
    EXPECT_TRUE(std::isfinite(s));
    EXPECT_LT(std::abs(dayofweek(julian)), 7);
    // NaN compares false here, so for it and the negative times just the finite seconds and the
    // weekday bound are checked.
    if (julian > 0) {
      EXPECT_GT(y, 2000);
      EXPECT_GE(mo, 1);
      EXPECT_LE(mo, 12);
      EXPECT_GE(d, 1);
      EXPECT_LE(d, 31);
    }
  }
  calc_date(greg_2_jul(kDateFieldLimit, 6, 1, 12, 30, 0.0), y, mo, d, h, mi, s);
  EXPECT_EQ(y, kDateFieldLimit);
  EXPECT_EQ(mo, 6);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 30);
}

TEST(Dates, EveryDayFrom1900To2100RoundTrips) {
  const int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 11:59 and 12:00 lie on either side of the point where the whole Julian day number changes.
  const int64_t times[][2] = {{0, 0}, {6, 30}, {11, 59}, {12, 0}, {23, 59}};
  double previous = 0.0;
  for (int64_t year = 1900; year <= 2100; ++year) {
    for (int64_t month = 1; month <= 12; ++month) {
      const int64_t days = days_in_month[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
      for (int64_t day = 1; day <= days; ++day) {
        const double midnight = greg_2_jul(year, month, day, 0, 0, 0.0);
        // 0.0 marks the first day, which has no predecessor. After that, consecutive midnights
        // must lie one day apart, which exposes a skipped or doubled day at a month or year end.
        if (previous != 0.0) {
          ASSERT_DOUBLE_EQ(midnight - previous, 1.0) << year << "-" << month;
        }
        previous = midnight;
        for (const auto& t : times) {
          int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
          double s = 0.0;
          calc_date(greg_2_jul(year, month, day, t[0], t[1], 0.0), y, mo, d, h, mi, s);
          ASSERT_EQ(y, year);
          ASSERT_EQ(mo, month);
          ASSERT_EQ(d, day);
          ASSERT_EQ(h, t[0]);
          ASSERT_EQ(mi, t[1]);
          // The added hundredth is far larger than the rounding of the Julian date, so 06:30
          // cannot come back as 06:29 with 59.99 seconds.
          ASSERT_NEAR(s, 0.01, 1e-3);
        }
      }
    }
  }
}

TEST(Dates, LeapYearsAndWeekdays) {
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_TRUE(is_leap_year(2004));
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_FALSE(is_leap_year(2001));
  EXPECT_EQ(dayofweek(2451544.5), 6);  // Saturday
  EXPECT_EQ(dayofweek(2451545.5), 0);  // Sunday
  // Days count from Sunday as 0, so Monday is 1. At 08:00 the Julian day has not yet turned at
  // noon, yet the weekday must already be that of the calendar day.
  EXPECT_EQ(dayofweek(greg_2_jul(2026, 12, 21, 8, 0, 0.0)), 1);
}

TEST(Timers, PrintsThreePerLine) {
  const double four[4] = {};
  testing::internal::CaptureStdout();
  print_timers(four, 4, "T");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "T:\n 0: 0.000000\t 1: 0.000000\t 2: 0.000000\t\n 3: 0.000000\t\n");
  // Exactly three values fill one line and must not be followed by an empty one.
  const double three[3] = {1.5, 0.0, 12.25};
  testing::internal::CaptureStdout();
  print_timers(three, 3, "Main Loop");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Main Loop:\n 0: 1.500000\t 1: 0.000000\t 2: 12.250000\t\n");
}

TEST(Timers, DoTimerAddsTheSecondsOfEachPhase) {
  double timers[2] = {0.0, 0.0};
  const double start = get_time();
  volatile double sink = 0.0;
  // The volatile sink keeps the compiler from removing the loop, which has to take measurable
  // time.
  for (int i = 0; i < 20000000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  const double mid = do_timer(timers, 0, start);
  const double end = do_timer(timers, 1, mid);
  EXPECT_GT(mid, start);
  EXPECT_GE(end, mid);
  EXPECT_GT(timers[0], 0.0);
  // Clock values are in microseconds and the timers in seconds. Since mid ends one phase and
  // starts the other, the two timers add up to the whole span.
  EXPECT_NEAR(timers[0] + timers[1], (end - start) / 1.0e6, 1e-9);
}

}  // namespace
