#include "event_stamp.h"

#include <cmath>
#include <cstdio>

#include "dates_and_waiting.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald {

std::string record_event_stamp() {
  // Date and time from one reading, so that a stamp taken at midnight cannot pair
  // one day's date with the next day's time.
  const kald_clock::calendar_reading now = kald_clock_in_use().local_time();
  char date[7];
  datestring_(now.day, now.month, date);
  const long millis = std::lround(now.seconds * 1000.0);
  char clock[40];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02ld.%02ld", now.hour, now.minute, millis / 1000,
                millis % 1000 / 10);
  return "   " + std::string(date, 6) + " " + clock;
}

void record_event(std::string_view event) {
  UnitTable& units = kald_units();
  const int unit = kalddata.irmr;
  if (!units.is_open(unit)) return;
  // The record is a log beside the run; a failed write must not end the estimation.
  (void)units.write_line(unit, record_event_stamp() + ":- " + std::string(event));
  (void)units.flush(unit);
}

}  // namespace kald
