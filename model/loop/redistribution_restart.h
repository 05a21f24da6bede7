// What every restart of the Green-Ampt redistribution state shares, cell by cell.
#pragma once

#include <cstdint>

struct main_var_struct;

// A restarted initial water content outside residual..porosity is reported and moved 0.01
// inside the bound it crossed (standard output).
void keep_restart_moisture_in_range(main_var_struct& s, int64_t c);
