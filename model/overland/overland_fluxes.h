// Discharge across the faces of the overland grid in one direction: every cell i owns the face
// towards its downstream neighbour j (`belowcon` in y, `rightcon` in x), and q[i] (m3/s) is
// positive from i to j. Arrays are used from index 1 (element 0 spare).
#pragma once

#include <cstdint>

#include "overland_records.h"

// Fills q[1..n] for one direction (0 = y, 1 = x) and pass length dt (s): Manning flow over the
// ground by default, the local-inertial form with `momentum`, the two-layer wetland law on
// wetland cells and Darcy flow through a snowpack with `lateral_snow`. Lake cells take their
// lake's level, faces inside a lake, across a dike or without a neighbour carry nothing, and
// flow-block fractions reduce a face. q is read as the previous discharge and overwritten.
// `oland_lake_mask` and `snowdepth_m` are not read. A NaN discharge is reported and kept.
void FLOWXY(const double* depth, const double* elev, double W, double* q, int64_t n,
            const double* retent_dep, const double* ov_mann_exp, const long* downstream,
            int64_t dike_flag, const long* dike_mask, int64_t olake_flag,
            const long* oland_lake_mask, const long* oland_lake_new, const lk* olakes,
            int64_t clake_flag, const long* lake_mask, const double* lake_elev,
            int64_t wetland_flag, const long* wetland_mask, const wland* wetlands,
            double snow_darcy, const double* snowdepth, const double* const* snap_veska_params,
            const double* snowdepth_m, int64_t lateral_snow, int64_t direction, int64_t block_flag,
            const double* const* ovr_flow_block_frac, int64_t momentum, double dt);

// h^(2/3) and h^(10/3) of a depth h >= 0, as the face laws use them.
double power_two_thirds(double h);
double power_ten_thirds(double h);
