#pragma once

// The outputs written once at the end of a run: the optimisation line, the maximum depths, the
// adjusted-elevation and saturated-source maps, the VUL hydrograph file and the end records of
// the snow datasets. The end-of-run step calls them in its order.

#include <cstdint>
#include <cstdio>
#include <functional>

struct main_var_struct;
struct err_struct;
class lumo_write_data;

// Rows 1..rows of cols integers as "%ld " each and a newline after each row, byte for byte what
// printing them one by one gives. row_values(r, values) fills values[0..cols-1] for row r; the
// rows are formatted on the team in blocks and written in order, a block at a time.
void write_integer_rows(FILE* file, int64_t rows, int64_t cols,
                        const std::function<void(int64_t, long*)>& row_values);

// "%ld %13lf\n": the event number + 1 and the run outlet volume (x 35.32 with discharges in
// cubic feet), or the channel outlet wash-load volume with OPTIMIZE_SED; then closes the file.
void write_optimization_line(main_var_struct& state);

// The per-cell maximum overland depth: one ESRI ASCII grid with per-step map files (falling back
// to "maxdep_failsafe.asc" when the named file cannot be created), else one step of the
// "flood_grid" dataset and its end record.
void write_max_depth_map(main_var_struct& state);

// One step block of maximum channel depths into the open FLOOD_STREAM link/node file.
void write_max_stream_depths(main_var_struct& state);

// The GRASS raster of the eroded and deposited elevations. False after reporting code 4000
// when the file cannot be created.
bool write_adjusted_elevation_map(main_var_struct& state, err_struct& err);

// "satsource_file": the saturated-source flag of every cell (0 off the mask). False after
// reporting code 4000 when the file cannot be created.
bool write_sat_source_map(main_var_struct& state, err_struct& err);

// Closes the run's outlet (and cell) hydrograph output, reads them back and writes the
// VUL_HYDRO file; a file that cannot be opened prints "Write aborted" and the run goes on.
void write_vul_hydrograph_file(main_var_struct& state);

// Ends the LUMO inflow file of a run that writes one (the TROF map type has nothing to end).
void end_lumo_inflow(const main_var_struct& state, lumo_write_data* lumo);

// The end records of the snow-temperature, snow-water-equivalent and snow-depth datasets.
void end_snow_datasets(main_var_struct& state);
