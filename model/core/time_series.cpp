/*
 * Loads time series from text into a linked list and answers value, index and integral queries by
 * linear interpolation. Blocks are read twice, once to count the data lines and once to fill
 * arrays of that size, so the stream must be seekable. Each series remembers the interval of its
 * last value lookup as the starting point of the next search. The index table maps ids to series
 * in the list, so a series must be loaded before its name is indexed. Bad data lines and
 * impossible lookups throw an err_struct, while a file that cannot be opened is only reported.
 */
#include "time_series.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "c_format.h"
#include "dates.h"
#include "err_struct.h"
#include "g_file.h"
#include "input_layer.h"
#include "token_readers.h"

namespace {

[[noreturn]] void raise_error(const std::string& text) {
  err_struct err;
  err.code = 400;
  err.message << text;
  throw err;
}

// The conversion of the numbers 0 0 0 0 0 gives the origin of relative times.
double relative_origin() { return greg_2_jul(0, 0, 0, 0, 0, 0.0); }

// False only for a line whose five leading integers read but make no date the model can hold.
bool date_of_line_fits(const char* line) {
  long year = 0, month = 0, day = 0, hour = 0, minute = 0;
  // A line with fewer than five integers passes here on purpose: tsAddDateTimeValLine then rejects
  // it, and the error names the missing numbers instead of the date.
  if (std::sscanf(line, "%ld %ld %ld %ld %ld", &year, &month, &day, &hour, &minute) != 5) {
    return true;
  }
  return date_fields_fit(year, month, day, hour, minute);
}

bool read_line(char* buffer, gFILE& file, input_layer* layer) {
  return layer != nullptr ? layer->GetLine(buffer, file) : daGetLine_noreplace(buffer, file);
}

bool read_data_line(char* buffer, gFILE& file, int64_t size, input_layer* layer) {
  return layer != nullptr ? layer->GetDataLine(buffer, file, size)
                          : daGetDataLine_noreplace(buffer, file, size);
}

// A name too long for the field is cut, not refused. strncpy adds no terminator when the text
// fills its limit, so the last byte is set separately.
void store_name(ts_struct& series, const char* text) {
  std::strncpy(series.name, text, ts_struct::kNameSize - 1);
  series.name[ts_struct::kNameSize - 1] = '\0';
}

// Blanks around the name line go; a carriage return left by a DOS file counts as one.
void trim(char* text) {
  char* start = text;
  while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start))) ++start;
  // The two ranges overlap, which memcpy does not allow; the extra byte carries the terminator
  // along.
  std::memmove(text, start, std::strlen(start) + 1);
  std::size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
}

// Once this returns, the series has at least one point and both arrays, so callers may read
// times[0] and times[count - 1].
void check_series(const ts_struct* s) {
  if (s == nullptr) {
    raise_error("Error: attempting to extract a value from a time series that does not exist.\n");
  }
  if (s->count <= 0 || s->times == nullptr || s->values == nullptr) {
    raise_error(std::string("Error: attempting to extract a value from a time series [") + s->name +
                "] with no entries.\n");
  }
}

// Several threads may look up the same series, so the hint is read atomically. Relaxed order is
// enough because it only chooses where a search begins. The clamp keeps j + 1 inside the arrays:
// with 5 points a hint of 9 becomes 3. Needs at least 2 points.
int64_t load_hint(ts_struct* s) {
  const int64_t hint = std::atomic_ref<int64_t>(s->last_index).load(std::memory_order_relaxed);
  return std::clamp<int64_t>(hint, 0, s->count - 2);
}

// First j with times[j] <= t <= times[j+1], searching from the hint and then from 0; -1 when
// none holds t (times not ascending, or t not a number).
int64_t find_interval(const ts_struct* s, double t, int64_t hint) {
  // With times 0, 10, 20, 30, a hint of 2 and t = 5, the first pass tests only 20..30 and fails;
  // the second starts over and returns 0. Times that move forward steadily are found in the first
  // pass after few steps.
  const double* times = s->times;
  for (int64_t j = hint; j <= s->count - 2; ++j) {
    if (times[j] <= t && t <= times[j + 1]) return j;
  }
  for (int64_t j = 0; j <= s->count - 2; ++j) {
    if (times[j] <= t && t <= times[j + 1]) return j;
  }
  return -1;
}

// Several points may share a time: a lookup at that time gives the first of them.
double value_at_point(const ts_struct* s, int64_t j) {
  while (j > 0 && s->times[j - 1] == s->times[j]) --j;
  return s->values[j];
}

[[noreturn]] void raise_not_found(const ts_struct* s) {
  raise_error(std::string("Error: something is really messed up with your time series [") +
              s->name + "]. Unable to find time value.\n");
}

}  // namespace

// Frees the point arrays only; the next series belongs to the list, which deletes its members one
// by one.
ts_struct::~ts_struct() {
  delete[] times;
  delete[] values;
}

// Index entries point to series without owning them, so only the entries themselves are deleted in
// the loop.
timeseries::~timeseries() {
  tsDestroyTheList();
  while (index_table != nullptr) {
    ts_index_entry* next = index_table->next;
    delete index_table;
    index_table = next;
  }
}

void timeseries::tsReadTSFile(const char* file_name, input_layer* layer) {
  gFILE file(layer);
  if (!file.open(file_name, "r")) {
    c_printf("Error: Time series file not found [%s]\n", file_name);
    return;
  }
  int64_t blocks = 0;
  while (tsReadTSFromFile(file, layer) != 0) ++blocks;
  c_printf("%ld time series read from file %s\n", blocks, file_name);
  file.close();
}

int64_t timeseries::tsReadTSFromFile(gFILE& file, input_layer* layer) {
  std::vector<char> buffer(kLineLength);
  char* line = buffer.data();
  // Skips everything up to the next VESKA_TS line. Only the end of the file before such a line
  // returns 0; a block that breaks off later still yields a series and returns 1.
  do {
    if (!read_line(line, file, layer)) return 0;
  } while (tsReadCard(line) != 0);

  // The series joins the list before it is filled, so the list already owns it and its arrays if a
  // bad line throws below.
  ts_struct* series = tsCreateEmptyTimeSeries();
  if (read_line(line, file, layer)) {
    trim(line);
    daRemoveQuote(line);
    store_name(*series, line);
  }
  // The third line of a block is consumed whatever it holds; only RELATIVE changes anything.
  if (read_line(line, file, layer) && tsReadCard(line) == 1) series->relative = 1;

  // Count first so that the point arrays are allocated once at their exact size.
  FILE* stream = file;
  // The position just after the type line, where both passes over the data begin.
  const long start = std::ftell(stream);
  int64_t count = 0;
  while (read_line(line, file, layer) && tsReadCard(line) != 3) ++count;
  std::fseek(stream, start, SEEK_SET);

  if (count > 0) {
    series->times = new double[count];
    series->values = new double[count];
  }
  int64_t filled = 0;
  while (read_line(line, file, layer) && tsReadCard(line) != 3) {
    if (filled == count) continue;  // the same lines as counted; never write past the arrays
    // A point without its six numbers would silently corrupt every later lookup.
    if (!date_of_line_fits(line)) {
      // Tested before the line is converted, because tsAddDateTimeValLine returns the same false
      // for a bad date as for missing numbers.
      raise_error(c_format("Error: the date of a data line of time series [%s] in file %s is out "
                           "of range:\n%s\n",
                           series->name, file.name(), line));
    }
    if (!tsAddDateTimeValLine(line, series->times[filled], series->values[filled],
                              series->relative)) {
      raise_error(
          c_format("Error: a data line of time series [%s] in file %s does not hold "
                   "year, month, day, hour, minute and value:\n%s\n",
                   series->name, file.name(), line));
    }
    ++filled;
  }
  series->count = filled;
  c_printf("Read time series %s\n", series->name);
  return 1;
}

// Only the start of the line is compared, in exact case, so text after a keyword is ignored, while
// a blank before it makes the line an ordinary one (4).
int64_t timeseries::tsReadCard(const char* line) {
  if (std::strncmp(line, "VESKA_TS", 8) == 0) return 0;
  if (std::strncmp(line, "RELATIVE", 8) == 0) return 1;
  if (std::strncmp(line, "ABSOLUTE", 8) == 0) return 2;
  if (std::strncmp(line, "END_TS", 6) == 0) return 3;
  return 4;
}

// Leaves time and value untouched when it returns false.
bool timeseries::tsAddDateTimeValLine(const char* line, double& time, double& value,
                                      int64_t relative) {
  long year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double v = 0.0;
  if (std::sscanf(line, "%ld %ld %ld %ld %ld %lf", &year, &month, &day, &hour, &minute, &v) != 6) {
    return false;
  }
  if (!date_fields_fit(year, month, day, hour, minute)) return false;
  time = greg_2_jul(year, month, day, hour, minute, 0.0);
  // Both conversions carry the same calendar offset, so the difference is an elapsed time; the
  // fields 0 0 0 0 0 give 0.
  if (relative) time -= relative_origin();
  value = v;
  return true;
}

// Reads from the stream itself and stops after the minute, so the caller can go on to the values
// in the same row. A result of -1.0 means that no usable date was read.
double timeseries::tsReadDateTime(FILE* stream, int64_t relative) {
  long year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (std::fscanf(stream, "%ld %ld %ld %ld %ld", &year, &month, &day, &hour, &minute) != 5 ||
      !date_fields_fit(year, month, day, hour, minute)) {
    return -1.0;
  }
  const double jd = greg_2_jul(year, month, day, hour, minute, 0.0);
  return relative ? jd - relative_origin() : jd;
}

ts_struct* timeseries::tsCreateEmptyTimeSeries() {
  ts_struct* series = new ts_struct();
  tsAddTSToList(series);
  return series;
}

// Appends at the end, so the list keeps reading order, on which the name search and the column
// order of XY tables depend. Following the address of each link makes the empty list no special
// case.
void timeseries::tsAddTSToList(ts_struct* series) {
  series->next = nullptr;
  ts_struct** slot = &first_series;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = series;
}

// Leaves an empty list, so it may be called again. The index table is not touched, and its entries
// must not be used for lookups afterwards.
void timeseries::tsDestroyTheList() {
  while (first_series != nullptr) {
    ts_struct* next = first_series->next;
    delete first_series;
    first_series = next;
  }
}

ts_struct* timeseries::tsPointerFromName(const char* name) const {
  const char* text = name != nullptr ? name : "";
  const std::size_t length = std::strlen(text);
  for (ts_struct* s = first_series; s != nullptr; s = s->next) {
    // Only the length of the requested name is compared, so Rain also matches Rainfall and the
    // earlier one in the list wins. A null or empty name matches the first series.
    if (std::strncmp(s->name, text, length) == 0) return s;
  }
  return nullptr;
}

double timeseries::tsValFromTime(double t, ts_struct* s) const {
  check_series(s);
  const int64_t last = s->count - 1;
  // Times up to the first point get its value, and a single point holds for all times. Past here
  // there are at least two points, as load_hint requires.
  if (s->count == 1 || t <= s->times[0]) return s->values[0];
  // With times 0, 5, 5 and values 1, 2, 9, t = 5 gives 2, the first point at that time, while t =
  // 6 gives 9, the last value.
  if (t >= s->times[last]) return t == s->times[last] ? value_at_point(s, last) : s->values[last];

  const int64_t j = find_interval(s, t, load_hint(s));
  if (j < 0) raise_not_found(s);
  std::atomic_ref<int64_t>(s->last_index).store(j, std::memory_order_relaxed);
  // These two exact matches also keep the division below from a zero width: if both ends of the
  // interval are equal, t equals them and has returned already.
  if (t == s->times[j]) return value_at_point(s, j);
  if (t == s->times[j + 1]) return s->values[j + 1];
  // Between times 10 and 20 with values 2 and 6, t = 12.5 gives w = 0.25 and 2 * 0.75 + 0.25 * 6 =
  // 3.
  const double w = (t - s->times[j]) / (s->times[j + 1] - s->times[j]);
  return s->values[j] * (1.0 - w) + w * s->values[j + 1];
}

// Gives the index of the point that starts the interval holding t, or the first or last index when
// t is outside the series. It uses the stored hint but does not move it.
int64_t timeseries::tsIndexFromTime(double t, ts_struct* s) const {
  check_series(s);
  if (t <= s->times[0]) return 0;
  if (t >= s->times[s->count - 1]) return s->count - 1;
  const int64_t j = find_interval(s, t, load_hint(s));
  if (j < 0) raise_not_found(s);
  return j;
}

// Applies the trapezoid rule from t - dt to t, with interpolated values at both ends. For times 0,
// 10, 20 and values 0, 10, 0, t = 15 and dt = 10 give the points (5, 5), (10, 10), (15, 5) and
// 37.5 + 37.5 = 75, times factor.
double timeseries::tsIntegrateOverTime(double t, double dt, ts_struct* s, double factor) const {
  const double begin = t - dt;
  const int64_t first = tsIndexFromTime(begin, s);
  std::vector<double> times{begin};
  std::vector<double> values{tsValFromTime(begin, s)};
  // Every stored point strictly inside the period, also those before the first interval.
  for (int64_t k = first; k < s->count && s->times[k] < t; ++k) {
    // The value at begin is already in the list, so a point at or before it must not be added.
    if (s->times[k] <= begin) continue;
    times.push_back(s->times[k]);
    values.push_back(s->values[k]);
  }
  times.push_back(t);
  values.push_back(tsValFromTime(t, s));
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < times.size(); ++k) {
    // Two points at the same time have zero width and add nothing, so a jump in the series is
    // integrated correctly.
    sum += (times[k + 1] - times[k]) * (values[k] + values[k + 1]) / 2.0;
  }
  return factor * sum;
}

// The relative flag stays set, so a second call would shift the same series again by its own
// start.
void timeseries::tsUpdateRelativeTimes(double start) {
  for (ts_struct* s = first_series; s != nullptr; s = s->next) {
    if (!s->relative) continue;
    for (int64_t i = 0; i < s->count; ++i) s->times[i] += start;
  }
}

void timeseries::tsAddTableIndex(int64_t id, const char* name) {
  c_printf("Adding table to list: %s... ", name);
  ts_struct* series = tsPointerFromName(name);
  if (series == nullptr) raise_error("Failure, time series not found in list of time series.\n");
  // The name is resolved once, here. New entries go to the front, so the latest one wins when an
  // id is added twice.
  index_table = new ts_index_entry{id, series, index_table};
}

double timeseries::tsValFromTimeIndex(int64_t id, double t) const {
  for (const ts_index_entry* e = index_table; e != nullptr; e = e->next) {
    if (e->id == id) return tsValFromTime(t, e->series);
  }
  raise_error(
      c_format("Error: attempting to extract a value from an unknown time series in the "
               "time series table.    Check the mapping table file (.cmt). The specified "
               "time series index is %ld, but the \nindex is not found in the time "
               "series index table.\n",
               id));
}

// Turns a table of n value columns into n series that share their dates and returns the first; the
// others follow it in the list.
ts_struct* timeseries::tsReadTSTable_From_XYFILE(gFILE& file, int64_t n, const char* table_name,
                                                 input_layer* layer) {
  if (n <= 0) return nullptr;
  const int64_t size = n * 20 + 49 + 1;
  std::vector<char> buffer(size);
  char* line = buffer.data();

  FILE* stream = file;
  const long start = std::ftell(stream);
  int64_t rows = 0;
  // The first line that does not begin with a digit ends the table, so a row must not start with a
  // blank.
  while (read_data_line(line, file, size, layer) && std::strncmp(line, "END_TS", 6) != 0 &&
         std::isdigit(static_cast<unsigned char>(line[0]))) {
    ++rows;
  }
  std::fseek(stream, start, SEEK_SET);

  const std::string table(table_name, strnlen(table_name, 100));
  std::vector<ts_struct*> columns(n);
  for (int64_t c = 0; c < n; ++c) {
    columns[c] = tsCreateEmptyTimeSeries();
    // Columns are numbered from 0: table Q with n = 2 gives Q_0000 and Q_0001.
    store_name(*columns[c], c_format("%s_%04d", table, c).c_str());
    columns[c]->count = rows;
    if (rows > 0) {
      columns[c]->times = new double[rows];
      columns[c]->values = new double[rows];
    }
  }
  for (int64_t r = 0; r < rows; ++r) {
    const double jd = tsReadDateTime(stream, 0);
    bool complete = jd != -1.0;
    for (int64_t c = 0; complete && c < n; ++c) {
      // Each series gets its own copy of the dates because each one deletes its own arrays.
      columns[c]->times[r] = jd;
      complete = std::fscanf(stream, "%lf", &columns[c]->values[r]) == 1;
    }
    if (!complete) {
      raise_error(
          c_format("Error: row %ld of the XY value table %s in file %s does not hold a "
                   "date and %ld values.\n",
                   r + 1, table, file.name(), n));
    }
    // Drops whatever follows the last value, so the next row starts on a new line. After the last
    // row the stream stands at the line that ended the count.
    int ch = 0;
    while ((ch = std::fgetc(stream)) != EOF && ch != '\n') {
    }
  }
  return columns[0];
}
