/*
 * Keeps wells in two lists: rows of the well table, keyed by table id, and copies placed on grid
 * cells. The rows have to be added first; the conversion then walks the index map, copies a row
 * for each well it meets and clears the table list. The flux update reads the placed list alone.
 */
#include "well_container.h"

#include <algorithm>

#include "err_struct.h"
#include "time_series.h"

well_container::well_container() = default;

well_container::~well_container() = default;

bool well_container::empty() const { return wells_.empty(); }

void well_container::wlAddWellFromTable(int64_t id, int64_t kind, double rate, int64_t series_id) {
  table_.push_back(well_struct{id, kind, rate, series_id});
}

void well_container::wlConvertWellsFromTableToMap(int64_t* const* index, int64_t* const* mask,
                                                  int64_t rows, int64_t cols) {
  if (index != nullptr && mask != nullptr) {
    for (int64_t r = 1; r <= rows; ++r) {
      for (int64_t c = 1; c <= cols; ++c) {
        // The index map counts rows and columns from 0 and the mask is read from 1, so index[0][0]
        // pairs with mask[1][1].
        const int64_t id = index[r - 1][c - 1];
        if (id != 0) wlMakeRealWell(id, mask[r][c], r, c);
      }
    }
  }
  // Runs without maps too, so a second conversion finds no table rows.
  wlDestroyTempWellList();
}

void well_container::wlMakeRealWell(int64_t id, int64_t cell, int64_t row, int64_t col) {
  const auto newest = std::find_if(table_.rbegin(), table_.rend(),
                                   [id](const well_struct& well) { return well.cell == id; });
  if (newest == table_.rend()) {
    err_struct error;
    error.code = 400;
    error.message << "Error: A well was found in the index map (cell [" << row << "," << col
                  << "]) that \n"
                  << "  was not found in the well table.\n";
    throw error;
  }
  well_struct placed = *newest;
  // The copy swaps its table id for the cell number, so one table row can serve several cells.
  placed.cell = cell;
  wells_.push_back(placed);
}

void well_container::wlDestroyTempWellList() {
  table_.clear();
  table_.shrink_to_fit();
}

void well_container::wlUpdateWellFlux(double* flux, int64_t n, double t, double grid_size,
                                      const timeseries* series) const {
  const double area = grid_size * grid_size;
  for (auto well = wells_.rbegin(); well != wells_.rend(); ++well) {
    if (well->cell < 1 || well->cell > n) continue;  // outside the watershed: no aquifer
    if (well->series_flag != 0 && series == nullptr) {
      err_struct error;
      error.code = 400;
      error.message << "Error: the well on cell " << well->cell
                    << " follows a time series, but the run has none.\n";
      throw error;
    }
    const double rate =
        well->series_flag != 0 ? series->tsValFromTimeIndex(well->series_index, t) : well->rate;
    // Assigned, not added: on a shared cell the well placed first is written last and stays. A
    // rate of 0.5 m3/s on 10 m cells gives 0.5 / 100 = 0.005 m/s.
    flux[well->cell] = rate / area;
  }
}
