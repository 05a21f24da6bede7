// The views of the model state that the overland kernels share: the grid, its depths and
// discharges, the outlet, dikes and low spots, lakes, wetlands and boundary cells. Grid arrays
// are packed over the active cells 1..n (element 0 spare); lake arrays run from lake 1.
#pragma once

#include <cstdint>

#include "overland_records.h"

// The active cells and their neighbours (0 where there is none).
struct overland_grid {
  int64_t n = 0;                   // number of active cells
  const long* rightcon = nullptr;  // neighbour at column + 1
  const long* belowcon = nullptr;  // neighbour at row + 1
  const long* abovecon = nullptr;  // neighbour at row - 1
  const long* leftcon = nullptr;   // neighbour at column - 1
  double W = 0.0;                  // grid size, m
  const double* elev = nullptr;    // ground elevation, m
  long** mask = nullptr;           // cell number per grid row and column
};

// Depths, their changes and the face discharges, with the cell properties the face laws read.
struct overland_depths {
  double* h = nullptr;                 // depth, m
  double* dh = nullptr;                // depth change of a pass, m
  const double* retent_dep = nullptr;  // retention depth, m
  const double* dist_rough = nullptr;  // Manning roughness
  double* qx = nullptr;                // towards rightcon
  double* qy = nullptr;                // towards belowcon
};

// The watershed outlet cell.
struct overland_outlet {
  int64_t outlet = 0;
  double outlet_slope = 0.0;
  int64_t chan_outlet = 0;  // the channel network takes the outlet's water
};

// Dikes close faces; their low spots let water over the crest.
struct overland_dikes {
  int64_t dike_flag = 0;
  const long* dike_mask = nullptr;  // closed sides: 1 top, 2 right, 4 bottom, 8 left
  int64_t lowspot_flag = 0;
  int64_t lowspot_count = 0;
  ls* lowspots = nullptr;              // from 1
  long* low_spot_flow_cell = nullptr;  // set to 1 beside an overtopped low spot
};

// Overland lakes (records and the lake now covering each cell) and channel lakes.
struct overland_lakes {
  int64_t olake_flag = 0;
  int64_t olake_count = 0;
  const long* oland_lake_mask = nullptr;
  long* oland_lake_new = nullptr;
  lk* olakes = nullptr;
  int64_t clake_flag = 0;
  int64_t clake_count = 0;
  long* lake_mask = nullptr;
  double* lake_elev = nullptr;
  double* lake_volume = nullptr;  // m3
  double* lake_in_dv = nullptr;   // received from the grid in the step, m3
  double* lake_out_dv = nullptr;  // given to the grid in the step, m3
};

struct overland_wetlands {
  int64_t wetland_flag = 0;
  const long* wetland_mask = nullptr;  // wetland number, 0 or less for none
  const wland* wetlands = nullptr;
};

// Boundary cells of types 2, 3, 8 and 9 keep their imposed depth; what the routing moves into
// or out of them joins the run's head-boundary totals.
struct overland_boundaries {
  int64_t boundary_flag = 0;
  long* boundary_type = nullptr;
  double* head_gain = nullptr;  // m3 taken from boundary cells, added to
  double* head_loss = nullptr;  // m3 given to boundary cells, added to
};

// What the "explicit" and the "ade" schemes both route over.
struct overland_scheme {
  overland_grid grid;
  overland_depths depths;
  overland_outlet outlet;
  overland_dikes dikes;
  overland_lakes lakes;
  overland_wetlands wetlands;
  overland_boundaries boundaries;
};
