#pragma once

#include <cstdint>

// Julian dates in the astronomical convention (the day number changes at noon):
// 2000-01-01 12:00 is 2451545.0.
double greg_2_jul(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                  double seconds);

// The largest magnitude of a year, month, day, hour or minute that the readers take from input;
// no calendar date comes near it, and sums and products of such fields cannot overflow.
constexpr int64_t kDateFieldLimit = 100000000;
// True when every field lies within kDateFieldLimit of zero.
bool date_fields_fit(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute);
// The seconds returned include 0.01 s added so that a time a hair below a whole second is not
// shown as the second before.
void calc_date(double julian, int64_t& year, int64_t& month, int64_t& day, int64_t& hour,
               int64_t& minute, double& seconds);
bool is_leap_year(int64_t year);
// 0 = Sunday to 6 = Saturday.
int64_t dayofweek(double julian);
