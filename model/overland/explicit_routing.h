// The "explicit" overland scheme: Manning flow across the east and south faces of every cell
// with the water-surface slope, sub-steps that are cut to a third when a face moves too much
// water, and its two variants beside overland lakes and beside channel lakes.
//
// Grid arrays are packed over the active cells 1..n (element 0 spare). qx[i] flows from cell i
// to rightcon[i], qy[i] to belowcon[i]: per unit width (m2/s) inside a call, m3/s on return.
#pragma once

#include <cstdint>

#include "overland_records.h"

// Routes one interval of dt seconds and returns the discharge (m3/s) that left through the
// outlet cell (0 when the channel takes the outlet). Arguments marked unused are passed and not
// read. The step control lives in `control`, one per run. The outlet gives at most the water
// it holds. The low spots run once after the sub-steps; the volumes they move into and out of
// fixed-level boundary cells join `boundary_in` and `boundary_out`.
double route_overland_adtv_wetlands(
    double dt, int64_t n, long** mask, const double* elev, const long* rightcon,
    const long* belowcon, const long* leftcon, const long* abovecon, double W, double* h,
    double* dh, const double* sox, const double* soy, const double* retent_dep,
    const double* dist_rough, double* qx, double* qy, int64_t outlet, double outlet_slope,
    int64_t chan_outlet, int64_t dike_flag, const long* dike_mask, int64_t lowspot_flag,
    int64_t lowspot_count, ls* lowspots, int64_t olake_flag, int64_t unused27,
    const long* oland_lake_mask /* unused */, long* oland_lake_new, lk* olakes, int64_t clake_flag,
    int64_t clake_count, const long* lake_cells /* unused */, long*** lake_search /* unused */,
    long* lake_mask, double* lake_elev, double* lake_volume, double* lake_in_dv,
    double* lake_out_dv, int64_t wetland_flag, const long* wetland_mask, const wland* wetlands,
    int64_t quiet, int64_t boundary_flag, long* boundary_type, double* boundary_temp /* unused */,
    double* unused47, double* boundary_out, double* boundary_in, double* unused50, double* unused51,
    double* unused52, double north, double south, double east, double west, int64_t rows,
    int64_t cols, long* low_spot_flow_cell, ade_step_control& control);
