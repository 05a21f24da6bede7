// Flow across dike low spots. Not built yet: reaching it stops the run.
#pragma once

#include <cstdint>

#include "err_struct.h"
#include "overland_records.h"

// Moves water across the low spots over one step of dt seconds and returns in `to_boundary`
// and `from_boundary` the volumes moved into and taken from head-boundary cells. Until the low
// spots are built it writes its stop text into err and throws 400.
void lowspot_q(double dt, double W, long** mask, const double* elev, double* h,
               int64_t lowspot_count, ls* lowspots, int64_t olake_flag, long* oland_lake_new,
               lk* olakes, int64_t boundary_flag, long* boundary_type, double* to_boundary,
               double* from_boundary, long* low_spot_flow_cell, int64_t clake_flag, long* lake_mask,
               double* lake_elev, double* lake_in_dv, double* lake_out_dv, double* lake_volume,
               err_struct& err);
