// The overland boundary conditions: imposed heads, discharges, normal-depth outflow at the
// domain edge and rating-curve structures between boundary cells and their neighbours.
#pragma once

#include <cstdint>
#include <functional>

#include "overland_records.h"

class timeseries;

// Discharge (m3/s) of a rating curve for a head or depth (m); the lookup raises its own
// errors.
using overland_rating = std::function<double(double head, const elv_struct* curve)>;

// boundary_temp[i] takes the current value of each cell's boundary: the configured value for
// types 1 and 2, the value at `clock` of the series numbered by it for types 3 to 5, else 0.
// A failing series lookup is raised after the loop, the first failing cell's.
void SetOverlandBoundaryValues(int64_t n, const double* boundary_val, const long* boundary_type,
                               double* boundary_temp, double clock, const timeseries* series);

// Applies the boundary of every cell, in cell order, over dt seconds: depths, channel-lake
// volumes and the six run totals (m3). Arguments marked unused are passed and not read; the
// caller imposes a nested model's XY depths (xy_flag) before the call.
void DoOverlandBoundaryConditions(
    int64_t xy_flag, int64_t n, double* h, const double* elev, double dt, double W,
    const double* dist_rough, const long* rightcon, const long* leftcon, const long* abovecon,
    const long* belowcon, const long* boundary_type, const double* boundary_temp,
    double* slope_loss, double* head_gain, double* head_loss, double* q_gain, double* q_loss,
    double* q_unmet, double clock /* unused */, const double* retent_dep /* unused */,
    const ov_hydr_element* structures, long* face_dir, double* face_head,
    const long* dike_mask /* unused */, int64_t dike_flag /* unused */, int64_t clake_flag,
    const long* lake_mask, const double* lake_elev, double* lake_volume, double* lake_in_dv,
    double* lake_out_dv, const double* roughness_exp, double* ov_mann_exp,
    int64_t stage_flag /* unused */, const overland_rating& rating);
