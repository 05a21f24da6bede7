#include "dates.h"

#include <initializer_list>

namespace {

// Wide enough that no 64-bit field overflows the arithmetic; ordinary dates give the same
// integers as 64-bit arithmetic would.
using wide = __int128;

// Julian days beyond this magnitude (some 2.7e15 years) give no calendar date; clamping keeps
// the calendar arithmetic defined for a time that is not finite or absurdly far off, so a
// date printed for it is wrong but the run can report and stop instead of overflowing.
constexpr double kJulianLimit = 1.0e18;

double date_range_julian(double julian) {
  if (!(julian > -kJulianLimit)) return -kJulianLimit;  // also a NaN
  if (julian > kJulianLimit) return kJulianLimit;
  return julian;
}

}  // namespace

double greg_2_jul(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                  double seconds) {
  double s = static_cast<double>(wide{hour} * 3600 + wide{minute} * 60) + seconds;
  wide m = 0;
  wide y = 0;
  if (month > 2) {
    m = wide{month} - 3;
    y = year;
  } else {
    m = wide{month} + 9;
    y = wide{year} - 1;
  }
  const wide c = y / 100;
  const wide a = y - 100 * c;
  wide j = (146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + day + 1721119;
  // The Julian day begins at noon.
  if (s < 43200.0) {
    j -= 1;
    s += 43200.0;
  } else {
    s -= 43200.0;
  }
  return static_cast<double>(j) + s / 3600.0 / 24.0;
}

void calc_date(double julian, int64_t& year, int64_t& month, int64_t& day, int64_t& hour,
               int64_t& minute, double& seconds) {
  julian = date_range_julian(julian + 1.1574074074074074e-7);
  wide j = static_cast<wide>(julian);
  double f = julian - static_cast<double>(j);
  if (f >= 0.5) {
    f -= 0.5;
    j += 1;
  } else {
    f += 0.5;
  }
  j -= 1721119;
  const wide y = (4 * j - 1) / 146097;
  wide d = ((4 * j - 1) - 146097 * y) / 4;
  const wide a = (4 * d + 3) / 1461;
  d = ((4 * d + 3) - 1461 * a + 4) / 4;
  const wide m = (5 * d - 3) / 153;
  d = ((5 * d - 3) - 153 * m + 5) / 5;
  wide y_out = 100 * y + a;
  if (m < 10) {
    month = static_cast<int64_t>(m + 3);
  } else {
    month = static_cast<int64_t>(m - 9);
    y_out += 1;
  }
  year = static_cast<int64_t>(y_out);
  day = static_cast<int64_t>(d);
  double t = f * 24.0 * 3600.0;
  hour = static_cast<int64_t>(t / 3600.0);
  t -= static_cast<double>(hour) * 3600.0;
  minute = static_cast<int64_t>(t / 60.0);
  seconds = t - static_cast<double>(minute) * 60.0;
}

bool date_fields_fit(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  for (const int64_t field : {year, month, day, hour, minute}) {
    if (field > kDateFieldLimit || field < -kDateFieldLimit) return false;
  }
  return true;
}

bool is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t dayofweek(double julian) {
  return static_cast<int64_t>(static_cast<wide>(date_range_julian(julian) + 1.5) % 7);
}
