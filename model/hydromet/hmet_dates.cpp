/*
 * Date checks for the weather input: whether a rain event fits the span of the weather data, how
 * hour 24 is rewritten, and whether a date's parts lie in range. The functions keep no state and
 * work only on their arguments.
 */
#include "hmet_dates.h"

#include <cstdio>

#include "c_format.h"
#include "dates.h"

int64_t check_dates(int64_t sy, int64_t sm, int64_t sd, int64_t sh, int64_t ey, int64_t em,
                    int64_t ed, int64_t eh, int64_t ry, int64_t rm, int64_t rd, int64_t rh) {
  // A wrong year or month stops the run with 0, while a wrong day or hour within the right month
  // is printed and still returns 1. With weather from 5 June, rain on 3 June goes ahead and rain
  // in May of that year does not.
  if (ry < sy) {
    c_printf("\nRaingage Data starts in %ld, hydromet data doesn't start until %ld.\n", ry, sy);
    std::puts("Program terminating.  Check your dates.");
    return 0;
  }
  if (ry > ey) {
    c_printf("\nRaingage Data starts in %ld, hydromet data ends in %ld.\n", ry, ey);
    std::puts("Program terminating.  Check your dates.");
    return 0;
  }
  if (ry == sy) {
    if (rm < sm) {
      c_printf("\nRaingage Data starts in month %ld of %ld while hmet data starts in\n", rm, ry);
      c_printf("month %ld of %ld\n", sm, sy);
      std::puts("Program terminating.  Check your dates.");
      return 0;
    }
    if (rm == sm && rd < sd) {
      c_printf("\nRaingage data starts on day %ld of month %ld in year %ld\n", rd, rm, ry);
      c_printf("while the hmet data begins on day %ld of month %ld in year %ld\n", sd, sm, sy);
      std::puts("Check your dates.");
      return 1;
    }
    if (rm == sm && rd == sd && rh < sh) {
      c_printf("\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n", rh, rd, rm,
               ry);
      c_printf("while the hmet data begins on hour %ld day %ld of month %ld in year %ld\n", sh, sd,
               sm, sy);
      std::puts("Check your times and dates.");
      return 1;
    }
  }
  // Reached also when the start year matched, so data within a single year is tested at both ends.
  if (ry == ey) {
    if (rm > em) {
      c_printf("\nRaingage Data starts in month %ld of %ld while hmet data ends in\n", rm, ry);
      c_printf("month %ld of %ld\n", em, ey);
      std::puts("Program terminating.  Check your dates.");
      return 0;
    }
    if (rm == em && rd > ed) {
      c_printf("\nRaingage data starts on day %ld of month %ld in year %ld\n", rd, rm, ry);
      c_printf("while the hmet data ends on day %ld of month %ld in year %ld\n", ed, em, ey);
      std::puts("Check your dates.");
      return 1;
    }
    if (rm == em && rd == ed && rh > eh) {
      c_printf("\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n", rh, rd, rm,
               ry);
      c_printf("while the hmet data ends on hour %ld day %ld of month %ld in year %ld\n", eh, ed,
               em, ey);
      std::puts("Check your times and dates.");
      return 1;
    }
  }
  return 1;
}

void hmet_roll_over_hour_24(int64_t& year, int64_t& month, int64_t& day, int64_t& hour,
                            int32_t* days_in_month) {
  if (hour != 24) return;
  // Taken from the year before any roll-over: 28 February 2008 at hour 24 becomes the 29th at hour
  // 0, while in 2009 it becomes 1 March.
  const int32_t february = is_leap_year(year) ? 29 : 28;
  if (days_in_month != nullptr) days_in_month[2] = february;
  static constexpr int64_t kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 counts as 31 days instead of reading past the table.
  const int64_t length = month == 2 ? february : (month >= 1 && month <= 12 ? kLengths[month] : 31);
  hour = 0;
  ++day;
  if (day > length) {
    day = 1;
    ++month;
  }
  // Must follow the day step, which is what can raise the month to 13.
  if (month > 12) {
    month = 1;
    ++year;
  }
}

bool hmet_date_in_range(int64_t month, int64_t day, int64_t hour, int64_t first_hour,
                        int64_t last_hour) {
  // The day limit ignores the month's length, so 31 February passes here.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= first_hour &&
         hour <= last_hour;
}
