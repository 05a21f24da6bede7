#pragma once

#include <cstdint>

// The run's well store as the WELL_TABLE reader sees it: the store belongs to the subsurface
// subsystem, which implements these two steps.
class well_table_sink {
 public:
  virtual ~well_table_sink() = default;

  // Adds a table well. Kind 0 pumps the constant rate; any other kind the time series of
  // series_id.
  virtual void wlAddWellFromTable(int64_t id, int64_t kind, double rate, int64_t series_id) = 0;

  // Makes a real well of every grid cell whose index id is not 0. `index` is addressed from 0
  // (row - 1, column - 1), `mask` from 1 and holds each active cell's number.
  virtual void wlConvertWellsFromTableToMap(int64_t* const* index, int64_t* const* mask,
                                            int64_t rows, int64_t cols) = 0;

 protected:
  well_table_sink() = default;
  well_table_sink(const well_table_sink&) = default;
  well_table_sink& operator=(const well_table_sink&) = default;
};
