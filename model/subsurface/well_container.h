#pragma once

#include <cstdint>
#include <vector>

#include "well_table_sink.h"

class timeseries;

// One well: in the table list `cell` holds the table id.
struct well_struct {
  int64_t cell = 0;
  int64_t series_flag = 0;  // 0 constant rate, otherwise the rate of a time series
  double rate = 0.0;        // m3/s, positive = withdrawal
  int64_t series_index = 0;
};

// The run's store of pumping wells: the WELL_TABLE rows and the wells placed on cells.
//
class well_container : public well_table_sink {
 public:
  well_container();
  ~well_container() override;
  well_container(const well_container&) = delete;
  well_container& operator=(const well_container&) = delete;

  bool empty() const;

  void wlAddWellFromTable(int64_t id, int64_t kind, double rate, int64_t series_id) override;
  // Throws an error record (code 400) for an id that the table does not hold. The table list
  // is gone afterwards.
  void wlConvertWellsFromTableToMap(int64_t* const* index, int64_t* const* mask, int64_t rows,
                                    int64_t cols) override;
  // Places a copy of the newest table well of `id` on `cell`.
  void wlMakeRealWell(int64_t id, int64_t cell, int64_t row, int64_t col);
  void wlDestroyTempWellList();
  // Writes each placed well's rate at time t (Julian days) as a flux per unit cell area (m/s)
  // into flux[cell]; other cells keep their values. `series` may be null when no well follows
  // a series; wells outside the cells 1..n (outside the watershed) pump nothing.
  void wlUpdateWellFlux(double* flux, int64_t n, double t, double grid_size,
                        const timeseries* series) const;

  // Newest last; both lists are searched and walked from the newest entry.
  const std::vector<well_struct>& placed_wells() const { return wells_; }
  const std::vector<well_struct>& table_wells() const { return table_; }

 private:
  std::vector<well_struct> wells_;
  std::vector<well_struct> table_;
};
