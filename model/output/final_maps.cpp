/*
 * Turns the finished model state into end-of-run output, one function for one kind of result. The
 * functions share no data but main_var_struct and can be called apart; most test their own switch
 * first and return quietly when their output is off. Some write through handles that the state
 * already holds open, others create a file through a local gFILE. Grid values come as packed
 * arrays numbered from 1 over the active mask cells, so the mask must be the one the values were
 * packed with. A failed open is reported through err_struct, printed or passed over, depending on
 * the function.
 */
#include "final_maps.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "c_format.h"
#include "err_struct.h"
#include "grid_map_writers.h"
#include "link_node_format.h"
#include "link_node_records.h"
#include "lumo_writer.h"
#include "model_state.h"
#include "vul_hydrograph.h"

namespace {

// The marker has to match the form of the steps before it: a 64-bit integer in a binary dataset, a
// text card in an ASCII one. The handle stays open.
void end_record(FILE* file, bool binary) {
  if (binary) {
    write_le_int64(file, 210);
  } else {
    std::fputs("ENDDS\n", file);
  }
}

bool named(const char* name) { return name != nullptr && name[0] != '\0'; }

}  // namespace

void write_optimization_line(main_var_struct& s) {
  if (s.optimize == 0 || s.optimize_fp == nullptr) return;
  double value = s.total_discharge_volume;
  // The factor is the one the optimiser was calibrated with, not the exact cubic-foot ratio.
  if (s.job.qout_cfs != 0) value *= 35.32;
  // This replaces the value after the conversion, so the factor never reaches the sediment volume:
  // an outlet volume of 100 becomes 3532 with qout_cfs set, while wash_out_total is written as it
  // stands.
  if (s.optimize_sed != 0) value = s.wash_out_total;
  c_fprintf(s.optimize_fp, "%ld %13lf\n", s.event_number + 1, value);
  std::fflush(s.optimize_fp);
  s.optimize_fp.close();
}

void write_max_depth_map(main_var_struct& s) {
  if (s.flood_grid == 0 || s.h_max_flood == nullptr || !named(s.flood_grid_file)) return;
  if (s.maps_per_step != 0) {
    gFILE file(s.rio);
    // The fallback is tried only when the first open fails. If both fail the map is dropped
    // without a message.
    if (!file.open(s.flood_grid_file, "w") && !file.open("maxdep_failsafe.asc", "w")) return;
    write_double_ascii_map(file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west,
                           s.grid_rows, s.grid_cols, s.h_max_flood, s.grid_size);
    file.close();
    return;
  }
  // The dataset was opened with its header at start-up.
  if (s.flood_grid_fp == nullptr) return;
  const double minutes = s.elapsed_minutes;
  write_VUL_map(s.flood_grid_fp, minutes, s.grid_rows, s.grid_cols, s.mask, s.h_max_flood,
                s.map_dataset_binary);
  // This dataset holds a single step, so its end record can follow at once.
  end_record(s.flood_grid_fp, s.map_dataset_binary != 0);
}

void write_max_stream_depths(main_var_struct& s) {
  if (s.flood_stream == 0 || s.flood_stream_fp == nullptr || s.yp_max_flood == nullptr ||
      s.nx == nullptr || s.ltype == nullptr) {
    return;
  }
  // An empty vector may still return a non-null data(), so a network without lake levels is passed
  // as an explicit null.
  const double* lake_values = s.lake_elev.empty() ? nullptr : s.lake_elev.data();
  WriteLNTimeStep(s.flood_stream_fp, link_node_network_of(s), 1, s.yp_max_flood, nullptr, 0,
                  lake_values);
}

// True also covers a run that asks for no map, so false means only that the file could not be
// created.
bool write_adjusted_elevation_map(main_var_struct& s, err_struct& err) {
  // The switch is taken over with the sediment options, so only an eroding run writes the map.
  if (s.adjust_elev == 0 || !named(s.options.adjust_elev_file)) return true;
  const char* name = s.options.adjust_elev_file;
  gFILE file(s.rio);
  if (!file.open(name, "w")) {
    c_printf("Can't open adjusted elevation map for writing: %s\n", name);
    err.code = 4000;
    err.main_err();
    return false;
  }
  write_float_grass_map(file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west, s.grid_rows,
                        s.grid_cols, s.elev);
  file.close();
  return true;
}

void write_integer_rows(FILE* file, int64_t rows, int64_t cols,
                        const std::function<void(int64_t, long*)>& row_values) {
  // A negative column count becomes 0, because the cast to an unsigned size would otherwise ask
  // for a huge buffer.
  const auto width = static_cast<size_t>(std::max<int64_t>(cols, 0));
  write_text_rows(file, rows, cols, [&](int64_t r, std::string& text) {
    // Rows are formatted on several threads at once, so each thread keeps its own buffer. It
    // outlives the call, which is why it is resized for every row: an earlier map may have had
    // another width.
    thread_local std::vector<long> values;
    values.resize(width);
    // row_values has to set all cols entries, since an entry it skips keeps the number of a row
    // formatted earlier on this thread. It must also bear being called for different rows at the
    // same time.
    row_values(r, values.data());
    // A long takes at most 20 characters, its blank one more.
    char number[24];
    for (const long v : values) {
      // to_chars writes no terminating NUL, so the returned end pointer gives the length: -7
      // becomes the three characters "-7 ".
      char* end = std::to_chars(number, number + sizeof number, v).ptr;
      *end++ = ' ';
      text.append(number, end);
    }
    text.push_back('\n');
  });
}

bool write_sat_source_map(main_var_struct& s, err_struct& err) {
  const char* name = "satsource_file";
  gFILE file(s.rio);
  if (!file.open(name, "w")) {
    c_printf("Can't open map for writing out sat. source info: %s\n", name);
    err.code = 4000;
    err.main_err();
    return false;
  }
  c_fprintf(file, "north: %9.2lf\n", s.map_north);
  c_fprintf(file, "south: %9.2lf\n", s.map_south);
  c_fprintf(file, "east: %9.2lf\n", s.map_east);
  c_fprintf(file, "west: %9.2lf\n", s.map_west);
  c_fprintf(file, "rows: %5d\n", s.grid_rows);
  c_fprintf(file, "cols: %5d\n", s.grid_cols);
  const int64_t rows = s.grid_rows;
  const int64_t cols = s.grid_cols;
  // Rows are not formatted in sequence, so no running cell counter can pass from one to the next;
  // each row looks up its start instead. With mask rows 1 0 1 and 0 1 1, row 2 starts at cell 3.
  const std::vector<int64_t> first_cell = row_first_cells(s.mask, rows, cols);
  write_integer_rows(file, rows, cols, [&s, &first_cell, cols](int64_t r, long* values) {
    int64_t cell = first_cell[static_cast<size_t>(r)];
    for (int64_t c = 1; c <= cols; ++c) {
      long flag = 0;
      if (s.mask != nullptr && s.mask[r][c] != 0) {
        // A cell number past cell_count, or a missing flag array, leaves 0. The counter below
        // still advances, so later cells keep their numbers.
        if (cell <= s.cell_count && s.sat_source_cell != nullptr) flag = s.sat_source_cell[cell];
        ++cell;
      }
      values[c - 1] = flag;
    }
  });
  file.close();
  return true;
}

void write_vul_hydrograph_file(main_var_struct& s) {
  if (s.vul_hydro == 0) return;
  // The run's hydrographs are complete now: close them so that all they hold is read back.
  s.outlet_hydro_fp.close();
  const bool outlet_open = s.outlet_hydro_fp.open(s.outlet_hydro_file, "r");
  // Starts as true so that a run without cell hydrographs is not held back by a file it never
  // wrote.
  bool cells_open = true;
  if (s.in_hyd_location != 0) {
    s.out_hyd_location_fp.close();
    cells_open = s.out_hyd_location_reread_fp.open(s.out_hyd_location_file, "r");
  }
  // Opened whether or not the two inputs could be read, so the output file may be created and left
  // empty when the write is aborted.
  const bool vul_open = s.vul_hydro_fp.open(s.vul_hydro_file, "w");
  if (outlet_open && cells_open && vul_open) {
    const hyd_location_list locations{s.n_hyd_locations, s.hlink, s.hnode};
    WriteVulHydrograph(s.outlet_hydro_fp, s.vul_hydro_fp, s.out_hyd_location_reread_fp,
                       s.vul_hydro_file, s.start_yyyymmdd, s.start_hhmm, s.hyd_interval_steps,
                       s.outlet_lines_written, s.rio, locations);
  } else {
    c_printf("\n\nError: Unable to open files to write the VUL hydrograph file.\n Write aborted.");
    c_printf("\n");
  }
}

void end_lumo_inflow(const main_var_struct& s, lumo_write_data* lumo) {
  if (lumo == nullptr || s.lumo_options_ref == nullptr || s.lumo_options_ref->lumo_input == 0) {
    return;
  }
  // The finalizer has to suit the map type the inflow file was written with.
  if (s.job.map_type == 4) {
    lumo->lumoFinalizeWrite_x();
  } else {
    lumo->lumoFinalizeWrite();
  }
}

void end_snow_datasets(main_var_struct& s) {
  // This dataset picks its end marker from its own dataset_type, while the two below go by the
  // shared binary flag.
  if (s.options.snow_temp != 0) s.snow_temperature.end_file();
  // Whatever the map type or routing: an open snow dataset always gets its end record.
  const bool binary = s.map_dataset_binary != 0;
  if (s.options.snow_swe_file_flag != 0 && s.swe_map_fp != nullptr) {
    end_record(s.swe_map_fp, binary);
  }
  if (s.options.snow_sd_file_flag != 0 && s.sd_map_fp != nullptr) {
    end_record(s.sd_map_fp, binary);
  }
}
