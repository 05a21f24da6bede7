// The SAMSON fixed-column hourly format: two header lines, then one line per hour.

#include "samson_records.h"

#include <cmath>
#include <string>

#include "err_struct.h"
#include "hmet_dates.h"
#include "hmet_text.h"

namespace {

constexpr const char* kFormat = "hmet_SAMSON";
using hmet_text::column_integer;
using hmet_text::column_real;

// One data line as it stands in the file, apart from the widened year: the hour still runs from 1
// to 24 and missing marks are still in place.
struct samson_line {
  int64_t year = 0, month = 0, day = 0, hour = 0;
  int64_t direct = 0, diffuse = 0, cloud = 0, humidity = 0, pressure = 0;
  double temperature = 0.0, wind = 0.0;
};

samson_line decode(const std::string& line) {
  samson_line d;
  d.year = column_integer(line, 2, 3);
  // Two-digit years belong to the 1900s, so 95 becomes 1995.
  if (d.year <= 99) d.year += 1900;
  d.month = column_integer(line, 5, 6);
  d.day = column_integer(line, 8, 9);
  d.hour = column_integer(line, 11, 12);
  d.direct = column_integer(line, 34, 37);
  d.diffuse = column_integer(line, 42, 45);
  d.cloud = column_integer(line, 50, 51);
  d.temperature = column_real(line, 56, 60);
  d.humidity = column_integer(line, 68, 70);
  d.pressure = column_integer(line, 72, 75);
  d.wind = column_real(line, 80, 85);
  return d;
}

// The per-hour memories are indexed by the hour, so a date outside the calendar is refused.
void check_date(const samson_line& d, const char* name, int64_t line, err_struct& err) {
  if (hmet_date_in_range(d.month, d.day, d.hour, 1, 24)) return;
  err.message << "Error: hmet_SAMSON file " << name << ", line " << line << ": " << d.year << " "
              << d.month << " " << d.day << " hour " << d.hour
              << " is not a record date (month 1 to 12, day 1 to 31, hour 1 to 24).\n";
  throw 400;
}

}  // namespace

// Must run before read, which depends on the record count, the rewound file and the header flag
// set here. Every data line is decoded and its date checked, so a bad date is refused before any
// record is handed out.
int64_t samson_reader::scan(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                            int32_t* days_in_month, err_struct& err) {
  read_counter_ = 0;
  std::string line;
  hmet_text::read_line(file, line);
  // substr throws when its start lies beyond the end of the string, so a short header line gives
  // an empty name.
  facts.station_name = line.size() > 7 ? line.substr(7, 22) : std::string();
  // Degrees and minutes become decimal degrees: 40 and 30 give 40.5.
  facts.station_latitude =
      static_cast<double>(column_integer(line, 40, 41)) + column_integer(line, 43, 44) / 60.0;
  facts.station_longitude =
      static_cast<double>(column_integer(line, 48, 50)) + column_integer(line, 52, 53) / 60.0;
  hmet_text::read_line(file, line);
  // One more than the data lines, whether or not the last line has its line end.
  int64_t count = 1;
  samson_line first, last;
  while (hmet_text::read_line(file, line)) {
    const samson_line d = decode(line);
    check_date(d, name, count + 2, err);
    if (count == 1) first = d;
    last = d;
    ++count;
  }
  // Only after the check, which expects the hour as the file writes it, 1 to 24.
  hmet_roll_over_hour_24(first.year, first.month, first.day, first.hour, days_in_month);
  hmet_roll_over_hour_24(last.year, last.month, last.day, last.hour, days_in_month);
  v.year = first.year;
  v.month = first.month;
  v.day = first.day;
  v.hour = first.hour;
  facts.end_year = last.year;
  facts.end_month = last.month;
  facts.end_day = last.day;
  facts.end_hour = last.hour;
  facts.record_count = count;
  skip_headers_ = true;
  std::rewind(file);
  return 0;
}

int64_t samson_reader::read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                            int32_t* days_in_month, err_struct& err) {
  std::string line;
  if (skip_headers_) {
    hmet_text::read_line(file, line);
    hmet_text::read_line(file, line);
    skip_headers_ = false;
  }
  ++read_counter_;
  // The record count is one above the number of data lines: with three lines it is 4, so the
  // fourth call ends the reading. A file without data lines ends at the first call.
  if (read_counter_ >= facts.record_count) return -1;
  if (!hmet_text::read_line(file, line)) return -1;
  samson_line d = decode(line);
  const int64_t n = read_counter_ + 2;
  check_date(d, name, n, err);
  // Taken before the roll-over at the end, so the memories see the hour as the file gives it.
  // Cloud cover, pressure and wind pass -1 in its place.
  const int64_t h = d.hour;
  v.direct_rad = hmet_repaired(d.direct == 9999, static_cast<double>(d.direct), h, memory_.direct,
                               kFormat, name, n, "direct radiation", facts, err);
  v.diffuse_rad = hmet_repaired(d.diffuse == 9999, static_cast<double>(d.diffuse), h,
                                memory_.diffuse, kFormat, name, n, "diffuse radiation", facts, err);
  v.cloud_cover = hmet_repaired(d.cloud == 99, static_cast<double>(d.cloud), -1, memory_.cloud,
                                kFormat, name, n, "cloud cover", facts, err);
  // Temperature and wind are remembered in tenths and hundredths, as whole numbers.
  const int64_t tenths = static_cast<int64_t>(10.0 * d.temperature);
  const bool temp_missing = tenths == 9999;
  const double kept_temp =
      hmet_repaired(temp_missing, static_cast<double>(tenths), h, memory_.temperature, kFormat,
                    name, n, "temperature", facts, err);
  // A repaired value comes back in tenths and is scaled down; a value that was present is used as
  // read, so it loses no decimals. Wind is treated the same way in hundredths.
  v.temperature = temp_missing ? kept_temp / 10.0 : d.temperature;
  v.rel_humidity =
      hmet_repaired(d.humidity == 999, static_cast<double>(d.humidity), h, memory_.humidity,
                    kFormat, name, n, "relative humidity", facts, err);
  v.pressure = hmet_repaired(d.pressure == 9999, static_cast<double>(d.pressure), -1,
                             memory_.pressure, kFormat, name, n, "pressure", facts, err);
  // The fraction is dropped before the test, so anything from 99.0 to just below 100 counts as
  // missing, as does 9999.
  const double whole_wind = std::trunc(d.wind);
  const bool wind_missing = whole_wind == 99.0 || whole_wind == 9999.0;
  const double kept_wind = hmet_repaired(wind_missing, std::trunc(100.0 * d.wind), -1, memory_.wind,
                                         kFormat, name, n, "wind speed", facts, err);
  v.wind_speed = wind_missing ? kept_wind / 100.0 : d.wind;
  // Left to the end because the date check and the memories above work with hours 1 to 24; the
  // caller receives the rolled-over date, in line with the dates scan reports.
  hmet_roll_over_hour_24(d.year, d.month, d.day, d.hour, days_in_month);
  v.year = d.year;
  v.month = d.month;
  v.day = d.day;
  v.hour = d.hour;
  return 1;
}
