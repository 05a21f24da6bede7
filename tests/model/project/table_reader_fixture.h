// A small grid, its watershed mask and a mapping-table reader in a fresh working folder, for
// the tests of the table readers with layouts of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "replace_io.h"
#include "table_row.h"
#include "temp_folder.h"
#include "time_series.h"

inline std::string grass_map(int64_t rows, int64_t cols, const std::string& body) {
  return "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: " + std::to_string(rows) +
         "\ncols: " + std::to_string(cols) + "\n" + body;
}

inline const std::string kTableHeader = "VESKA_INDEX_MAP_TABLES\n";

// A 2 x 2 grid whose four cells are active, numbered 1 to 4 in row order.
class TableReaderTest : public TempFolderTest {
 protected:
  static constexpr int64_t kRows = 2;
  static constexpr int64_t kCols = 2;
  static constexpr int64_t kCells = 4;

  void SetUp() override {
    TempFolderTest::SetUp();
    rio.SetErrorPtr(&err);
    l2_alloc(kRows + 1, kCols + 1, &mask, "mask");
    int64_t k = 0;
    for (int64_t r = 1; r <= kRows; ++r) {
      for (int64_t c = 1; c <= kCols; ++c) mask[r][c] = ++k;
    }
  }

  void TearDown() override {
    l2_free(&mask);
    TempFolderTest::TearDown();
  }

  // Clears cell (r, c) from the watershed and renumbers the rest in row order.
  void deactivate(int64_t r0, int64_t c0) {
    mask[r0][c0] = 0;
    int64_t k = 0;
    for (int64_t r = 1; r <= kRows; ++r) {
      for (int64_t c = 1; c <= kCols; ++c) {
        if (mask[r][c] != 0) mask[r][c] = ++k;
      }
    }
  }

  // The header fields and this grid, with the quiet flag set.
  index_map_frame frame() {
    return {.north = &north,
            .south = &south,
            .east = &east,
            .west = &west,
            .rows = &rows,
            .cols = &cols,
            .mask = mask,
            .grid_rows = kRows,
            .grid_cols = kCols,
            .quiet = 1};
  }

  err_struct err;
  replace_io rio;
  timeseries series;
  GISMTable table{&err, nullptr, &series, &rio};
  long** mask = nullptr;
  double north = 0, south = 0, east = 0, west = 0;
  int64_t rows = 0, cols = 0;
};
