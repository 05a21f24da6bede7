#pragma once

#include <cstdint>

struct main_var_struct;
struct err_struct;

// The continuous frozen-ground index (degree-days) of cells 1..cell_count from their last 24
// hourly temperatures: `temp_hr` holds 25 slots per cell (cell c from c * 25, slot 1 the
// newest) and `daily_temp` their sums. Lake cells keep 0. `snow_depth` in metres, may be null.
void frost_index(int64_t cell_count, const double* snow_depth, int64_t olake_flag,
                 const long* olake_mask, double* cfgi, int64_t clake_flag, const long* clake_mask,
                 const double* cell_temp, double k, double* temp_hr, double* daily_temp);

// One hourly record's update of the run's cells; the first call creates the hourly tables.
void frost_index(main_var_struct& s, err_struct& err);
