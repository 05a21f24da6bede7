// The "ade" (alternating direction explicit, adaptive sub-steps) and "ade-pc" (one predictor-
// corrector pass per direction over the whole step) overland routing schemes.
//
// Grid arrays are packed over the active cells 1..N (element 0 spare and zero). qx[i] flows
// from cell i to rightcon[i], qy[i] from i to belowcon[i]; a sweep of length dt changes the
// depth of cell i by (q[upstream] - q[i]) * dt / W^2. Boundary types 2, 3, 8 and 9 impose their
// depth; the flow into or out of them is boundary volume.
#pragma once

#include <cstdint>

#include "err_struct.h"
#include "overland_records.h"

// Moves the surface water of one step of dt_step seconds by scheme 2 ("ade") or 3 ("ade-pc";
// any other scheme routes nothing) and returns the volume (m3) that left through the outlet
// cell. Depths, discharges, the step volumes volx/voly, the lake volumes and the head-boundary
// totals are updated in place. Arguments marked unused are passed and not read. A NaN or
// clearly negative depth at the start, or an "ade" sub-step that falls below 1e-5 * W seconds,
// writes its text into err and throws 400. The step control lives in `control`, one per run.
double route_overland_ADEPC(
    double dt_step, int64_t n, const long* rightcon, const long* belowcon, const long* abovecon,
    const long* leftcon, double W, double* h, double* dh, const double* retent_dep,
    const double* dist_rough, double* qx, double* qy, const double* elev, int64_t outlet,
    double outlet_slope, double* hdummy, double* qdummy, int64_t scheme, int64_t chan_outlet,
    int64_t sweep_order, long** mask, int64_t dike_flag, const long* dike_mask,
    int64_t lowspot_flag, int64_t lowspot_count, ls* lowspots, int64_t olake_flag,
    int64_t olake_count, const long* oland_lake_mask, long* oland_lake_new, lk* olakes,
    int64_t clake_flag, int64_t clake_count, const long* lake_cells /* unused */,
    long*** lake_search /* unused */, long* lake_mask, double* lake_elev, double* lake_volume,
    double* lake_in_dv, double* lake_out_dv, int64_t wetland_flag, const long* wetland_mask,
    const wland* wetlands, int64_t boundary_flag, long* boundary_type,
    double* boundary_temp /* unused */, double* slope_loss /* unused */, double* head_gain,
    double* head_loss, double* q_gain /* unused */, double* q_loss /* unused */, double* volx,
    double* voly, double snow_darcy, const double* snowdepth,
    const double* const* snap_veska_params, const double* snowdepth_m, int64_t lateral_snow,
    long* low_spot_flow_cell, const double* roughness_exp, int64_t block_flag,
    const double* ovr_flow_block_area_frac, const double* const* ovr_flow_block_frac,
    double* ov_mann_exp, double* hold_ov, int64_t call_count, int64_t momentum, int64_t strict_dt,
    err_struct* err, ade_step_control& control);

// Pre-check of one direction: dh[i] = dt / W^2 * (q[upstream[i]] - q[i]) on the cells deeper
// than 0.01 m outside lakes and imposed boundaries, and the largest ratio of |dh| to a quarter
// of the stability factor times the depth, with its cell (written only for a positive ratio).
// True when dt > 0.1 s and some ratio exceeds 1.
bool check_h(int64_t n, const double* h, double* dh, const double* hold_i /* unused */,
             const double* q, const long* upstream, double W, double dt, const long* boundary_type,
             int64_t boundary_flag, int64_t clake_flag, int64_t olake_flag,
             const long* oland_lake_new, const long* lake_mask, double* largest_ratio,
             double stab_factor, long* largest_cell, int64_t block_flag,
             const double* ovr_flow_block_area_frac);

// Depth update of one direction. Returns 0 (fine), 1 (a mild problem: a small negative depth or
// a large relative change) or 2 (a NaN or a depth below -1e-5 m). Unless 2, hold_i takes the
// new depths and the volumes that head-boundary cells took in and gave out are returned
// (the outlet's as outlet outflow unless the channel takes the outlet).
int64_t update_h(int64_t n, double* h, double* dh, double* hold_i, const double* q,
                 const long* upstream, double W, double dt, const long* boundary_type,
                 double* boundary_in, double* boundary_out, int64_t boundary_flag,
                 int64_t clake_flag, int64_t olake_flag, const long* oland_lake_new,
                 const long* lake_mask, int64_t outlet, int64_t chan_outlet, double* outlet_out,
                 double stab_factor, int64_t block_flag, const double* ovr_flow_block_area_frac);
