#include "event_stamp.h"

#include <cstdio>
#include <ctime>

#include "dates_and_waiting.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald {

std::string record_event_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[7];
  datestring_(local.tm_mday, local.tm_mon + 1, date);
  const int hundredths = kald_clock_in_use().time_of_day_hundredths();
  char clock[40];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%02d", hundredths / 360000,
                hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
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
