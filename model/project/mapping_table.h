#pragma once

#include <cstdint>

struct err_struct;
class elevseries;
class timeseries;
class replace_io;

// The mapping-table reader of a run.
//
// Not built yet: it keeps the run's record, stores and replacement layer and the flag that
// the time-series index table was read; reading index maps and attribute tables comes with the
// mapping-table reader.
class GISMTable {
 public:
  GISMTable(err_struct* err, elevseries* elev_series, timeseries* time_series, replace_io* rio);
  GISMTable(const GISMTable&) = delete;
  GISMTable& operator=(const GISMTable&) = delete;

  // Lets the next model run of the same process read the time-series index table again.
  int64_t reset_gsTimeSeriesRead();

  err_struct* err;
  elevseries* elev_series;
  timeseries* time_series;
  replace_io* rio;
  int64_t gsTimeSeriesRead;
};
