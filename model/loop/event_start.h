// The start of a precipitation event in the time loop: the next block of the precipitation
// file is read when the clock reaches the event's start, its records become rates per gage
// and period, and the cells' nearest gages are found.
#pragma once

#include <cstdint>
#include <functional>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"

// Turns the values of the block just read into rates (mm/h) per gage and period: GAGES depths
// and ACCUM differences over the period length, RADAR values from the record that ends the
// period; the last record keeps its value. A negative rate stops the run (400).
void convert_block_to_rates(main_var_struct& s, err_struct& err, int32_t* days_in_month,
                            int64_t event);
