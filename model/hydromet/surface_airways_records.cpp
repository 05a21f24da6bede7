// The Surface Airways fixed-column daily-element format: one line per element and day, each
// holding the day's hourly values in groups of twelve characters.

#include "surface_airways_records.h"

#include <cstring>
#include <string>

#include "c_format.h"
#include "err_struct.h"
#include "hmet_text.h"

namespace {

constexpr const char* kFormat = "hmet_NCDC";
constexpr std::size_t kMaxLine = 800;
// The scan rejects a longer line, whereas next_line cuts at kMaxLine before it decodes.
constexpr std::size_t kLongestLine = 790;
constexpr int64_t kMaxGroups = 25;  // group positions 1 to 25 of the day tables
constexpr int64_t kMissing = 99999;
// The order must match element_index and the day tables: the position found here serves as enum
// value and as table index, and read picks its tables by number.
constexpr const char* kElements[] = {"DR", "GR", "PR", "RH", "TM", "TS", "WI"};
enum element_index { kDR, kGR, kPR, kRH, kTM, kTS, kWI, kOther };

using hmet_text::column_integer;

int element_of(const char* code) {
  for (int i = 0; i < kOther; ++i) {
    // Two characters decide, so a field such as TMPD matches TM.
    if (std::strncmp(code, kElements[i], 2) == 0) return i;
  }
  return kOther;
}

std::string element_field(const std::string& line) {
  // The size test is needed because substr throws when its start lies past the end; a shorter line
  // gives an empty field.
  return line.size() >= 12 ? line.substr(11, 4) : std::string();
}

// A line shorter than fifteen characters keeps the rest of the line before it.
std::string with_reused_buffer(const std::string& raw, const std::string& previous) {
  if (raw.size() >= 15 || previous.size() <= raw.size()) return raw;
  return raw + previous.substr(raw.size());
}

}  // namespace

int64_t surface_airways_reader::scan(FILE* file, bool quiet, hmet_values& v, hmet_file_facts& facts,
                                     err_struct& err) {
  line_counter_ = 0;
  facts.record_count = 0;
  int64_t counts[kOther] = {};
  int64_t lines = 0;
  int64_t previous_day = -1;
  std::string raw, line, previous;
  while (hmet_text::read_line(file, raw)) {
    line = with_reused_buffer(raw, previous);
    // Neighbouring lines of a day carry different elements, so a repeated one marks the end of the
    // data. An empty line also ends the scan: it takes over the whole previous line and thus its
    // element.
    if (lines > 0 && element_field(line) == element_field(previous)) {
      if (!quiet) c_printf("End of hmet_NCDC file encountered after %ld lines\n", lines);
      break;
    }
    ++lines;
    const int64_t year = column_integer(line, 18, 21);
    const int64_t month = column_integer(line, 22, 23);
    const int64_t day = column_integer(line, 26, 27);
    if (lines == 1) {
      v.year = year;
      v.month = month;
      v.day = day;
      v.hour = 0;
    }
    // Overwritten by each line, so the last one read sets the end date.
    facts.end_year = year;
    facts.end_month = month;
    facts.end_day = day;
    facts.end_hour = 23;
    // A new day of the month adds 24 hourly records, however many element lines the day has: three
    // days of seven lines give 72. Lines of one day must therefore stand together.
    if (day != previous_day) facts.record_count += 24;
    previous_day = day;
    // Measured on the raw line, without characters taken over from the line before.
    if (raw.size() > kLongestLine) {
      err.message << "Line too long in hmet_NCDC input file.\n";
      throw 400;
    }
    const std::string code = element_field(line);
    const int e = element_of(code.c_str());
    if (e != kOther) ++counts[e];
    // The filled-up line is kept, so several short lines in a row go on inheriting the same tail.
    previous = line;
  }
  std::puts("DRAD GRAD PRES RHUM TMPD TSKC WIND");
  c_printf(" %ld  %ld  %ld  %ld  %ld  %ld  %ld\n", counts[kDR], counts[kGR], counts[kPR],
           counts[kRH], counts[kTM], counts[kTS], counts[kWI]);
  const char* problem = nullptr;
  // Humidity, cloud and wind are each held to the temperature count, and the first mismatch is the
  // one reported. DR, GR and PR are counted but not compared.
  if (counts[kRH] != counts[kTM]) {
    problem =
        "There is an error in the Surface Airways hydrometeorology\n"
        "data file.  There appears to be a different number of \n"
        "days of rel. humidity data than temperature data.  Rel. hum.\n"
        "data is required for each day.  Examine the file and supply\n"
        "the missing data.\n\n";
  } else if (counts[kTS] != counts[kTM]) {
    problem =
        "There is an error in the Surface Airways hydrometeorology\n"
        "data file.  There appear to be a different number of days\n"
        "of cloud cover data than temperature data.  Clouds data is\n"
        "required for each day.  Examine the file and supply the \n"
        "missing data.\n\n";
  } else if (counts[kWI] != counts[kTM]) {
    problem =
        "There is an error in the Surface Airways hydrometeorology\n"
        "data file.  There appear to be different number of days of \n"
        "wind data than temperature data.  Wind speed data is\n"
        "required for each day.  Examine the file and supply the \n"
        "missing data.\n\n";
  }
  if (problem != nullptr) {
    err.message << problem;
    throw 400;
  }
  // This count limits later reading to the lines accepted above. Clearing the two flags makes the
  // next read assemble a day from the start of the rewound file.
  lines_total_ = lines;
  day_ready_ = false;
  has_pending_ = false;
  std::rewind(file);
  return 0;
}

bool surface_airways_reader::next_line(FILE* file, const char* name, sa_line& out,
                                       err_struct& err) {
  // Before a scan the total is 0, so no line is delivered.
  if (line_counter_ >= lines_total_) return false;
  std::string raw;
  if (!hmet_text::read_line(file, raw)) return false;
  ++line_counter_;
  const std::string line = with_reused_buffer(raw.substr(0, kMaxLine), buffer_);
  buffer_ = line;
  out = sa_line{};
  const std::string code = element_field(line);
  code.copy(out.element, 2);  // out was cleared, so the code stays terminated
  out.year = column_integer(line, 18, 21);
  out.month = column_integer(line, 22, 23);
  out.day = column_integer(line, 26, 27);
  out.count = column_integer(line, 28, 30);
  // The groups are stored at positions 1 to count of a 26-element array, so a count above 25 would
  // write past its end.
  if (out.count < 0 || out.count > kMaxGroups) {
    err.message << "Error: hmet_NCDC file " << name << ", line " << line_counter_ << ": "
                << out.count << " value groups, where a day holds at most " << kMaxGroups << ".\n";
    throw 400;
  }
  for (int64_t k = 1; k <= out.count; ++k) {
    // Groups start at column 31 and are 12 wide: the first value is in columns 36 to 40, the
    // second in 48 to 52, the twenty-fifth in 324 to 328.
    const std::size_t start = static_cast<std::size_t>(31 + 12 * (k - 1));
    out.values[static_cast<std::size_t>(k)] = column_integer(line, start + 5, start + 9);
  }
  return true;
}

surface_airways_reader::sa_values surface_airways_reader::decode(const sa_line& line,
                                                                 const char* name,
                                                                 hmet_file_facts& facts,
                                                                 err_struct& err) {
  sa_values out;
  out.element = element_of(line.element);
  out.count = line.count;
  // Nothing is marked as given for an unknown element, and store drops the line.
  if (out.element == kOther) return out;
  // The counter still names the line just read, so decode has to follow next_line directly for its
  // messages to point at the right line.
  const int64_t n = line_counter_;
  for (int64_t k = 1; k <= line.count; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    const int64_t value = line.values[at];
    double& slot = out.values[at];
    out.given[at] = true;
    switch (out.element) {
      case kDR:
        slot = hmet_repaired(value == kMissing, static_cast<double>(value), k, memory_.direct,
                             kFormat, name, n, "DR", facts, err);
        break;
      case kGR:
        slot = hmet_repaired(value == kMissing, static_cast<double>(value), k, memory_.global,
                             kFormat, name, n, "GR", facts, err);
        break;
      case kPR:
        slot = hmet_repaired(value == kMissing, static_cast<double>(value), -1, memory_.pressure,
                             kFormat, name, n, "PR", facts, err);
        break;
      case kRH:
        slot = hmet_repaired(value == kMissing, static_cast<double>(value), k, memory_.humidity,
                             kFormat, name, n, "RH", facts, err);
        break;
      case kTM:
        slot = hmet_repaired(value == kMissing, static_cast<double>(value), k, memory_.temperature,
                             kFormat, name, n, "TM", facts, err);
        break;
      case kTS:
        // The last two digits are the opaque cover and those before them the total: 10007 splits
        // into 100 and 7. From 99900 up the total part is 999, which marks it missing.
        if (value >= 99900 && value <= 99999) {
          // The total cover is repaired; the opaque cover keeps its previous value.
          double total = 0.0;
          // The recalled total is not stored in a table; the call establishes whether an earlier
          // value exists. It must use the same -1 as remember below.
          if (!memory_.total_sky.recall(-1, total)) {
            hmet_missing_first_value(kFormat, name, n, "TS", err);
          }
          ++facts.missing_count;
          out.given[at] = false;
        } else {
          memory_.total_sky.remember(-1, static_cast<double>(value / 100));
          slot = static_cast<double>(value % 100);
        }
        break;
      case kWI:
        // The last three digits are the speed and the leading ones are dropped: 27012 gives 12,
        // and 27999 counts as missing.
        slot = hmet_repaired(value % 1000 == 999, static_cast<double>(value % 1000), -1,
                             memory_.wind, kFormat, name, n, "WI", facts, err);
        break;
      default:
        break;
    }
  }
  return out;
}

void surface_airways_reader::store(const sa_values& line) {
  if (line.element < 0 || line.element >= kOther) return;
  if (line.element == kDR) direct_present_ = true;
  if (line.element == kGR) diffuse_present_ = true;
  // The day tables in the order of the elements, DR to WI.
  auto& table = day_[static_cast<std::size_t>(line.element)];
  for (int64_t k = 1; k <= line.count; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    // The tables are not cleared between days, so a position not given, or beyond the line's
    // count, keeps the value of an earlier day.
    if (line.given[at]) table[at] = line.values[at];
  }
}

bool surface_airways_reader::assemble_day(FILE* file, const char* name, hmet_file_facts& facts,
                                          err_struct& err) {
  // Reset before the first line is stored, since store raises them. A day without DR or GR lines
  // then reads as 0 although its table still holds older values.
  direct_present_ = false;
  diffuse_present_ = false;
  if (!has_pending_) {
    if (!next_line(file, name, pending_, err)) return false;
    pending_values_ = decode(pending_, name, facts, err);
  }
  has_pending_ = false;
  const sa_line first = pending_;
  year_ = first.year;
  month_ = first.month;
  day_of_month_ = first.day;
  store(pending_values_);
  sa_line line;
  while (next_line(file, name, line, err)) {
    if (line.day != first.day) {
      pending_ = line;
      // The next day's first line is decoded now, while the line counter fits it, but stored in
      // the next call; storing it here would overwrite the day just assembled.
      pending_values_ = decode(line, name, facts, err);
      has_pending_ = true;
      break;
    }
    store(decode(line, name, facts, err));
  }
  // When the lines run out nothing is pending, so the last day is still delivered and the
  // following call returns false.
  return true;
}

int64_t surface_airways_reader::read(FILE* file, const char* name, hmet_values& v,
                                     hmet_file_facts& facts, err_struct& err) {
  if (!day_ready_ || next_hour_ > 23) {
    if (!assemble_day(file, name, facts, err)) return -1;
    day_ready_ = true;
    next_hour_ = 0;
  }
  const int64_t hour = next_hour_++;
  // Hour 0 is at table position 1 and hour 23 at 24; position 25 is not read.
  const std::size_t at = static_cast<std::size_t>(hour + 1);
  v.direct_rad = (direct_present_ ? 1.0 : 0.0) * day_[0][at] / 10.0;
  v.diffuse_rad = (diffuse_present_ ? 1.0 : 0.0) * day_[1][at] / 10.0;
  v.cloud_cover = day_[5][at];
  // Fahrenheit to Celsius: 50 gives 10.
  v.temperature = (day_[4][at] - 32.0) * 0.5555555555555556;
  v.rel_humidity = day_[3][at];
  // Thousandths of an inch of mercury to millibar: 29920 gives about 1013.25.
  v.pressure = day_[2][at] * 33.86530748663101 / 1000.0;
  // Knots to metres per second: 10 gives 5.14.
  v.wind_speed = day_[6][at] * 0.514444;
  v.year = year_;
  v.month = month_;
  v.day = day_of_month_;
  v.hour = hour;
  return 0;
}
