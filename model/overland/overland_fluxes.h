// Discharge across the faces of the overland grid in one direction: every cell i owns the face
// towards its downstream neighbour j (`belowcon` in y, `rightcon` in x), and q[i] (m3/s) is
// positive from i to j. Arrays are used from index 1 (element 0 spare).
#pragma once

#include <cstdint>

#include "overland_scheme_views.h"

// Darcy flow through a snowpack: the cells' snow and the snowpack parameters.
struct overland_snow {
  double snow_darcy = 0.0;  // below 1e-16 the conductivity comes from the snowpack parameters
  const double* snowdepth = nullptr;
  const double* const* snap_veska_params = nullptr;  // per cell, the snowpack model's row
  int64_t lateral_snow = 0;
};

// Flow blocks: the blocked share of each cell's area and of its faces 1 top, 2 right, 3 bottom
// and 4 left.
struct overland_flow_blocks {
  int64_t block_flag = 0;
  const double* ovr_flow_block_area_frac = nullptr;
  const double* const* ovr_flow_block_frac = nullptr;
};

// One direction's pass: the depths it reads, the discharges it writes, the retention depths,
// the roughness of the depths and the pass length.
struct flowxy_pass {
  const double* depth = nullptr;
  double* q = nullptr;
  const double* retent_dep = nullptr;
  const double* ov_mann_exp = nullptr;
  const long* downstream = nullptr;  // belowcon in y, rightcon in x
  int64_t direction = 0;             // 0 y, 1 x
  int64_t momentum = 0;
  double dt = 0.0;
};

// Fills q[1..n] for one direction and pass length: Manning flow over the ground by default,
// the local-inertial form with `momentum`, the two-layer wetland law on wetland cells and Darcy
// flow through a snowpack with `lateral_snow`. Lake cells take their lake's level, faces inside
// a lake, across a dike or without a neighbour carry nothing, and flow-block fractions reduce a
// face. q is read as the previous discharge and overwritten. A NaN discharge is reported and
// kept.
void FLOWXY(const overland_grid& grid, const flowxy_pass& pass, const overland_dikes& dikes,
            const overland_lakes& lakes, const overland_wetlands& wetlands,
            const overland_snow& snow, const overland_flow_blocks& blocks);

// h^(2/3) and h^(10/3) of a depth h >= 0, as the face laws use them.
double power_two_thirds(double h);
double power_ten_thirds(double h);
