#pragma once

#include <cstdint>

// 1 when a rain event starting at (ry, rm, rd, rh) may run on weather data spanning
// (sy, sm, sd, sh) to (ey, em, ed, eh), 0 when the run must stop; mismatches are printed.
int64_t check_dates(int64_t sy, int64_t sm, int64_t sd, int64_t sh, int64_t ey, int64_t em,
                    int64_t ed, int64_t eh, int64_t ry, int64_t rm, int64_t rd, int64_t rh);

// Hour 24 becomes hour 0 of the next day, across month and year ends; February of
// `days_in_month` (13 entries, 1 to 12) is set for the year first when it is given.
void hmet_roll_over_hour_24(int64_t& year, int64_t& month, int64_t& day, int64_t& hour,
                            int32_t* days_in_month);

// True for a month 1 to 12, a day 1 to 31 and an hour 0 to `last_hour`.
bool hmet_date_in_range(int64_t month, int64_t day, int64_t hour, int64_t first_hour,
                        int64_t last_hour);
