// The OKB hourly format: eleven numbers per record, one record per line.

#include "okb_records.h"

#include <sstream>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "hmet_dates.h"
#include "hmet_text.h"

namespace {

constexpr int kFields = 11;
constexpr const char* kFormat = "hmet_OKB";

// One line in the file's own units, before any repair or conversion.
struct okb_record {
  int64_t year = 0, month = 0, day = 0, hour = 0, humidity = 0, sky = 0, wind = 0, temp = 0;
  double pressure = 0.0, direct = 0.0, global = 0.0;
};

// Fields 1 to 11 in order; returns how many leading fields were read.
int parse_record(const std::string& line, okb_record& r) {
  std::istringstream words(line);
  std::string word;
  // Both tables share the field index, and at each index exactly one holds a target; the null in
  // the other picks the conversion. Index 4 is the pressure, a real, and index 8 the temperature,
  // a whole number.
  int64_t* integers[] = {&r.year, &r.month, &r.day,  &r.hour, nullptr, &r.humidity,
                         &r.sky,  &r.wind,  &r.temp, nullptr, nullptr};
  double* reals[] = {nullptr, nullptr, nullptr, nullptr,   &r.pressure, nullptr,
                     nullptr, nullptr, nullptr, &r.direct, &r.global};
  int read = 0;
  // The count is tested first, so words after the eleventh are ignored and never index past the
  // tables.
  while (read < kFields && words >> word) {
    const bool ok = integers[read] != nullptr ? hmet_text::token_integer(word, *integers[read])
                                              : hmet_text::token_real(word, *reals[read]);
    // The first word of the wrong kind ends the record: a wind of 5.5 in field 8 gives a result of
    // 7.
    if (!ok) break;
    ++read;
  }
  return read;
}

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t\r\f\v") == std::string::npos;
}

// The argument is the number of fields read, so adding 1 names the first bad one: 7 read points to
// parameter 8.
[[noreturn]] void format_error(int64_t record, int fields, err_struct& err) {
  err.message << "Error: Problem encountered in hmet_OKB file, line " << record
              << ", near parameter " << fields + 1 << "\n\n"
              << "Make sure your file is in the correct format, including making sure\n"
              << "all input data are listed as floats or INTS as specified in the following\n"
              << "format table:\n  Format:\n"
              << "1   2   3   4    5     6           7        8         9    10        11  \n"
              << "Yr  Mo  Day Hr  Press. RelHumidity SkyCover WindSpeed Temp DirectRad "
                 "GlobalRad\n"
              << "GINT GINT GINT GINT float  GINT         GINT      GINT       GINT  float     "
                 "float\n\n";
  throw 400;
}

// The per-hour memories are indexed by the hour, so a date outside the calendar is refused.
void check_date(const okb_record& r, const char* name, int64_t record, err_struct& err) {
  // Hour 24 is allowed beside hour 0; the 26 slots of hmet_memory have room for both.
  if (hmet_date_in_range(r.month, r.day, r.hour, 0, 24)) return;
  err.message << "Error: hmet_OKB file " << name << ", line " << record << ": " << r.year << " "
              << r.month << " " << r.day << " hour " << r.hour
              << " is not a record date (month 1 to 12, day 1 to 31, hour 0 to 24).\n";
  throw 400;
}

// The next record that is not a blank line; false at end of file.
bool next_record(FILE* file, std::string& line) {
  // Skipped blank lines are not counted, so the line numbers in the messages are record numbers.
  while (hmet_text::read_line(file, line)) {
    if (!blank(line)) return true;
  }
  return false;
}

}  // namespace

// Passes over the whole file before the first read, so a short record or a bad date stops the run
// early. Missing values are neither repaired nor remembered here.
int64_t okb_reader::scan(FILE* file, const char* name, bool quiet, hmet_values& v,
                         hmet_file_facts& facts, err_struct& err) {
  // Goes with the rewind at the end: the read calls number the records from 1 again.
  line_counter_ = 0;
  facts.record_count = 0;
  int64_t count = 0;
  std::string line;
  while (next_record(file, line)) {
    okb_record r;
    const int fields = parse_record(line, r);
    // The count is raised only after this test, hence the + 1 here and the plain count in the date
    // check.
    if (fields < kFields) format_error(count + 1, fields, err);
    ++count;
    check_date(r, name, count, err);
    if (count == 1) {
      v.year = r.year;
      v.month = r.month;
      v.day = r.day;
      v.hour = r.hour;
    }
    // Overwritten by each record, so the last one's date remains. A file without records leaves
    // these and v as they came in, with a count of 0.
    facts.end_year = r.year;
    facts.end_month = r.month;
    facts.end_day = r.day;
    facts.end_hour = r.hour;
  }
  if (!quiet) c_printf("End of hmet_OKB file encountered after %ld lines\n", count);
  facts.record_count = count;
  // Also clears the end-of-file state, so that read can begin at the first record.
  std::rewind(file);
  return 0;
}

// Delivers one record. Gaps are filled in the file's own units and the conversion follows, so the
// memories hold unconverted numbers.
int64_t okb_reader::read(FILE* file, const char* name, hmet_values& v, hmet_file_facts& facts,
                         err_struct& err) {
  std::string line;
  if (!next_record(file, line)) return -1;
  ++line_counter_;
  okb_record r;
  const int fields = parse_record(line, r);
  check_date(r, name, line_counter_, err);
  const int64_t h = r.hour;
  const int64_t n = line_counter_;
  // Radiation counts as missing above 9999.9, the whole-number fields at exactly 999.
  const double direct = hmet_repaired(r.direct > 9999.9, r.direct, h, memory_.direct, kFormat, name,
                                      n, "DirectRad", facts, err);
  const double global = hmet_repaired(r.global > 9999.9, r.global, h, memory_.global, kFormat, name,
                                      n, "GlobalRad", facts, err);
  // The pressure is remembered in thousandths, as whole numbers.
  const bool pressure_missing = r.pressure == 999.0;
  // The hour -1 bypasses the hourly table, as for sky and wind below, so a gap takes the latest
  // value. The cast drops digits past the third decimal: 29.9215 is remembered as 29921 and comes
  // back as 29.921.
  const double kept_pressure =
      hmet_repaired(pressure_missing,
                    static_cast<double>(static_cast<int64_t>(1000.0 * r.pressure)), -1,
                    memory_.pressure, kFormat, name, n, "Press.", facts, err) /
      1000.0;
  // A valid pressure keeps all its digits; only a substitute has been through the truncation.
  const double pressure = pressure_missing ? kept_pressure : r.pressure;
  // Humidity and temperature pass the real hour, so a gap prefers the value last read at the same
  // time of day.
  const double humidity =
      hmet_repaired(r.humidity == 999, static_cast<double>(r.humidity), h, memory_.humidity,
                    kFormat, name, n, "RelHumidity", facts, err);
  const double temp = hmet_repaired(r.temp == 999, static_cast<double>(r.temp), h,
                                    memory_.temperature, kFormat, name, n, "Temp", facts, err);
  const double sky = hmet_repaired(r.sky == 999, static_cast<double>(r.sky), -1, memory_.sky,
                                   kFormat, name, n, "SkyCover", facts, err);
  const double wind = hmet_repaired(r.wind == 999, static_cast<double>(r.wind), -1, memory_.wind,
                                    kFormat, name, n, "WindSpeed", facts, err);
  // Scales inches of mercury to millibar: 29.92 becomes 1013.25.
  v.pressure = pressure * 1013.25 / 29.92;
  v.rel_humidity = humidity;
  // A sky value of 5 becomes 0.5.
  v.cloud_cover = sky / 10.0;
  // Knots to m/s: 10 becomes about 5.14.
  v.wind_speed = wind * 0.514444;
  // Fahrenheit to Celsius: 68 becomes 20.
  v.temperature = (temp - 32.0) * 0.5555555555555556;
  v.direct_rad = direct;
  // The diffuse part is what the direct part leaves of the global: 600 and 450 give 150.
  v.diffuse_rad = global - direct;
  v.year = r.year;
  v.month = r.month;
  v.day = r.day;
  v.hour = r.hour;
  return fields;
}
