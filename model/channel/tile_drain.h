// Leaky pipes as tile drains: groundwater that stands above the water surface in a pipe flows
// into it by a Hooghoudt steady-state drain equation with an equivalent depth. Shared by the
// superlink and the plain drain networks.
#pragma once

struct err_struct;

// The grid-pipe lists: pipe cell c = 1 .. npipecells, share p = 1 .. gpi_ncellsingrid[c], each
// the fraction gpi_pct of node gpi_node of link gpi_link lying in grid cell gpi_gnum.
struct tile_pipe_cells {
  long npipecells = 0;
  const long* gpi_ncellsingrid = nullptr;
  double** gpi_pct = nullptr;
  long** gpi_link = nullptr;
  long** gpi_node = nullptr;
  long** gpi_gnum = nullptr;
};

// The leaky pipes of one network, [node or pipe][link].
struct tile_pipes {
  // The plain drain network has no node refinement.
  static constexpr long kUnrefined = 0;

  double** tile_flow = nullptr;     // inflow per pipe, m3/s, added to
  double** conductivity = nullptr;  // cm/h
  double** diameter = nullptr;
  double** dx = nullptr;
  double** node_depth = nullptr;
  double** node_zinv = nullptr;
  double** spacing = nullptr;
  long refined = kUnrefined;  // 1: node numbers pass through otc_node and otc_pipe
  long** otc_node = nullptr;
  long** otc_pipe = nullptr;
  long** node_gnum = nullptr;  // cell of each node
  double** multiplier = nullptr;
};

// Per grid cell, from 1.
struct tile_grid_cells {
  const double* gw_elev = nullptr;
  double* q_tile_grid = nullptr;  // inflow per cell, m3/s, added to
  const double* aquifer_bottom = nullptr;
  const double* ground_elev = nullptr;
  const double* cfgi = nullptr;  // continuous frozen-ground index
};

struct tile_exchange_options {
  // The frozen-ground index above which a tile takes nothing; fixed, unlike the project's own
  // threshold for infiltration.
  static constexpr double kFrozenIndex = 83.0;

  long drainmod = 0;  // 1: the closed form of the equivalent depth
  long cfgi_on = 0;
  long long_term = 0;
};

// Inflow of every leaky pipe share of the grid-pipe lists, added into the per-pipe table and
// the per-cell array. Returns 0 when no share can take groundwater (nothing computed), else 1;
// a pipe below the bottom of the aquifer (131) or a non-real inflow (133) stores its code with
// the stop flag and returns 1 at once.
long gw_tile_exchange(const tile_pipe_cells& cells, const tile_pipes& pipes,
                      const tile_grid_cells& grid, const tile_exchange_options& opt,
                      err_struct* err);
