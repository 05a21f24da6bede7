#pragma once

// A start-up reader's test in a scratch working folder: a one-row grid of 10 m cells in a
// model-state record with the grid arrays the readers fill, a summary file, a mapping-table
// reader, and helpers that write maps and mapping tables and run a reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "table_row.h"
#include "time_series.h"

class startup_reader_test : public ::testing::Test {
 protected:
  startup_reader_test() { rio.SetErrorPtr(&err); }
  ~startup_reader_test() override { s.summary.close(); }

  // An all-active grid of 10 m cells, one row of `cols` cells, numbered 1 to cols.
  void grid(long cols, std::vector<double> elevations = {}) {
    s.super_quiet = 1;
    s.grid_rows = 1;
    s.grid_cols = cols;
    s.grid_size = 10.0;
    s.cell_count = cols;
    l2_alloc(2, cols + 1, &s.mask, "mask");
    for (long c = 1; c <= cols; ++c) s.mask[1][c] = c;
    for (double** a :
         {&s.elev, &s.h, &s.h_old, &s.hold_ov, &s.retent_dep, &s.icep_stor, &s.icep_coef,
          &s.dist_rough, &s.snowdepth, &s.snowdepth_m, &s.ovr_flow_block_area_frac}) {
      d_alloc(a, cols, "grid");
    }
    for (long** a : {&s.oland_lake_mask, &s.oland_lake_new}) l_alloc(a, cols, "grid");
    d2_alloc(cols, 5, &s.ovr_flow_block_frac, "ovr_flow_block_frac");
    for (size_t i = 0; i < elevations.size(); ++i) s.elev[i + 1] = elevations[i];
    s.summary.open("s.out", "w");
  }
  // A one-row map of the grid holding the given cell values.
  std::string map(const std::string& cells) const {
    return "north: 10\nsouth: 0\neast: " + std::to_string(10 * s.grid_cols) +
           "\nwest: 0\nrows: 1\ncols: " + std::to_string(s.grid_cols) + "\n" + cells + "\n";
  }
  // A mapping table whose index map gives the cells `ids` and whose table `name` has the rows.
  void mapping_table(const std::string& name, const std::string& ids, const std::string& rows,
                     int64_t& flag) {
    program_runner::write_file("ids.asc", map(ids));
    program_runner::write_file(
        "mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"ids.asc\" \"IDS\"\n" + name + " \"IDS\"\nNUM_IDS " +
            std::to_string(std::count(rows.begin(), rows.end(), '\n')) + "\nheader\n" + rows);
    s.mapping_table = 1;
    std::snprintf(s.mapping_table_file, sizeof s.mapping_table_file, "mt.cmt");
    flag = 1;
  }
  // Runs a reader; returns the thrown integer (0 when none, the code of a thrown record).
  template <typename Reader>
  int call(Reader reader) {
    err.message.str("");
    try {
      reader();
    } catch (int code) {
      return code;
    } catch (const err_struct& record) {
      err.message.str(record.message.str());
      return static_cast<int>(record.code);
    }
    return 0;
  }
  // What the summary file holds so far.
  std::string summary_text() {
    std::fflush(s.summary);
    return program_runner::read_file("s.out");
  }
  void open(gFILE& handle, const char* name, const std::string& text) {
    program_runner::write_file(name, text);
    handle.open(name, "r");
  }

  working_folder folder;
  err_struct err;
  replace_io rio;
  main_var_struct s{&rio};
  timeseries series;
  GISMTable table{&err, nullptr, &series, &rio};
};
