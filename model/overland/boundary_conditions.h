// The overland boundary conditions: imposed heads, discharges, normal-depth outflow at the
// domain edge and rating-curve structures between boundary cells and their neighbours.
#pragma once

#include <cstdint>
#include <functional>

#include "overland_scheme_views.h"

class timeseries;
class xy_input;

// Discharge (m3/s) of a rating curve for a head or depth (m); the lookup raises its own
// errors.
using overland_rating = std::function<double(double head, const elv_struct* curve)>;

// boundary_temp[i] takes the current value of each cell's boundary: the configured value for
// types 1 and 2, the value at `clock` of the series numbered by it for types 3 to 5, else 0.
// A failing series lookup is raised after the loop, the first failing cell's.
void SetOverlandBoundaryValues(int64_t n, const double* boundary_val, const long* boundary_type,
                               double* boundary_temp, double clock, const timeseries* series);

// The boundary cells: each cell's type and current value and, for the rating-curve types 6
// and 7, the cell's structure and the work arrays of its four faces.
struct overland_boundary_cells {
  const long* boundary_type = nullptr;
  const double* boundary_temp = nullptr;
  const ov_hydr_element* structures = nullptr;
  long* face_dir = nullptr;     // 4 faces
  double* face_head = nullptr;  // 4 faces
};

// The six run totals of boundary volumes, m3; added to.
struct overland_boundary_totals {
  double* slope_loss = nullptr;
  double* head_gain = nullptr;
  double* head_loss = nullptr;
  double* q_gain = nullptr;
  double* q_loss = nullptr;
  double* q_unmet = nullptr;
};

// The depth-dependent roughness: the decay coefficient per cell and the roughness it gives.
struct overland_depth_roughness {
  const double* roughness_exp = nullptr;
  double* ov_mann_exp = nullptr;
};

// A nested model's overland input: with `xybdy_ov_input` set and overland points in `input`,
// their cells take the outer model's depths at `clock` (with `xybdy_ov_stage` set, its
// water-surface elevations less the ground) before any boundary cell is applied.
struct overland_xy_input {
  int64_t xybdy_ov_input = 0;
  xy_input* input = nullptr;
  double clock = 0.0;  // Julian days
  int64_t xybdy_ov_stage = 0;
  const timeseries* series = nullptr;
};

// Applies the nested model's input and then the boundary of every cell, in cell order, over dt
// seconds: depths (of `depths` only h is read), channel-lake volumes and the six run totals.
// The volumes the nested input gains and loses join the head-boundary totals.
void DoOverlandBoundaryConditions(const overland_xy_input& xy, const overland_grid& grid,
                                  const overland_depths& depths, double dt,
                                  const overland_boundary_cells& cells,
                                  const overland_boundary_totals& totals,
                                  const overland_lakes& lakes,
                                  const overland_depth_roughness& roughness,
                                  const overland_rating& rating);
