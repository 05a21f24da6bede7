// The run's store of named time series, read from time-series files and XY boundary tables,
// with interpolated lookups by series or by mapping-table index. Times are Julian dates in
// days; values are held constant outside the stored points.
#pragma once

#include <cstdint>
#include <cstdio>

class gFILE;
class input_layer;

// One series. Its point arrays are used from index 0.
struct ts_struct {
  static constexpr int kNameSize = 150;  // 149 characters and the terminator

  double* times = nullptr;  // ascending; for a relative series offsets in days until moved
  double* values = nullptr;
  int64_t relative = 0;
  ts_struct* next = nullptr;  // the store's list link
  char name[kNameSize] = {};
  int64_t count = 0;
  // Where the next interpolated lookup starts searching. It is read and written atomically so
  // that lookups of one series may run on many threads; no result depends on it.
  int64_t last_index = 0;

  ts_struct() = default;
  ~ts_struct();
  ts_struct(const ts_struct&) = delete;
  ts_struct& operator=(const ts_struct&) = delete;
};

struct ts_index_entry {
  int64_t id = 0;
  ts_struct* series = nullptr;  // not owned
  ts_index_entry* next = nullptr;
};

// Lookups that fail throw an err_struct with code 400 and the message in its stream. During the
// time loop the store is only read (but for the search hints), so lookups are safe from
// parallel loops; such callers catch a failure inside the loop and raise it after.
class timeseries {
 public:
  ts_struct* first_series = nullptr;      // owned, in creation order
  ts_index_entry* index_table = nullptr;  // owned, most recent registration first

  timeseries() = default;
  ~timeseries();
  timeseries(const timeseries&) = delete;
  timeseries& operator=(const timeseries&) = delete;

  // Reads every block of a time-series file opened through the layer (null: names and lines
  // are used unchanged). A missing file is reported and reading goes on.
  void tsReadTSFile(const char* file_name, input_layer* layer);
  // Reads the next block into a new series; 1 when a header was found, 0 at end of file.
  int64_t tsReadTSFromFile(gFILE& file, input_layer* layer);

  // 0 "VESKA_TS", 1 "RELATIVE", 2 "ABSOLUTE", 3 "END_TS", 4 any other line.
  static int64_t tsReadCard(const char* line);
  // Parses "year month day hour minute value"; false when the line does not hold six numbers or
  // its date fields are out of range (date_fields_fit).
  static bool tsAddDateTimeValLine(const char* line, double& time, double& value, int64_t relative);
  // Reads five integers straight from the stream; their Julian date, or -1 when fewer were read
  // or they are out of range.
  static double tsReadDateTime(FILE* stream, int64_t relative);

  ts_struct* tsCreateEmptyTimeSeries();
  void tsAddTSToList(ts_struct* series);
  void tsDestroyTheList();

  // The first series whose name begins with the text; an empty text matches the first series.
  ts_struct* tsPointerFromName(const char* name) const;

  double tsValFromTime(double t, ts_struct* series) const;
  // Index j of the interval times[j] <= t <= times[j+1]; 0 before the first time and count - 1
  // from the last time on. The search hint is left alone.
  int64_t tsIndexFromTime(double t, ts_struct* series) const;
  // Integral of the interpolated series over [t - dt, t], times factor.
  double tsIntegrateOverTime(double t, double dt, ts_struct* series, double factor) const;

  // Adds start to every time of every relative series (once per run: a second call moves them
  // again).
  void tsUpdateRelativeTimes(double start);

  void tsAddTableIndex(int64_t id, const char* name);
  double tsValFromTimeIndex(int64_t id, double t) const;

  // Reads the value table of an XY boundary file into n absolute series named
  // "<table>_0000" ... and returns the first (null when n <= 0).
  ts_struct* tsReadTSTable_From_XYFILE(gFILE& file, int64_t n, const char* table_name,
                                       input_layer* layer);
};
