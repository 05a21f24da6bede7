// Leaky pipes as tile drains: groundwater that stands above the water surface in a pipe flows
// into it by a Hooghoudt steady-state drain equation with an equivalent depth. Shared by the
// superlink and the plain drain networks.
#pragma once

struct err_struct;

// Inflow of every leaky pipe share of the grid-pipe lists, added into the per-pipe table
// [node][link] and the per-cell array (m3/s). Returns 0 when no share can take groundwater
// (nothing computed), else 1; a pipe below the bottom of the aquifer (131) or a non-real
// inflow (133) stores its code with the stop flag and returns 1 at once. Arguments marked
// unused keep the order the two network steps call it with.
long gw_tile_exchange(long /*njunctions*/, long /*nlinks*/, const long* /*pipes_per_link*/,
                      const double* gw_elev, long npipecells, const long* gpi_ncellsingrid,
                      double** gpi_pct, long** gpi_link, long** gpi_node, long** gpi_gnum,
                      double** tile_flow, double** conductivity, double** diameter, double** dx,
                      const double* /*q_junc*/, double** /*q_node*/, const double* /*junc_bottom*/,
                      const double* /*junc_head*/, double** node_depth, double** node_zinv,
                      double* q_tile_grid, double /*dt*/, double /*cell_size*/, double** spacing,
                      const double* aquifer_bottom, const long* /*comp_pipes_per_link*/,
                      long refined, long** otc_node, long** otc_pipe, long** node_gnum,
                      const double* ground_elev, long drainmod, double** multiplier, long cfgi_on,
                      const double* cfgi, long long_term, err_struct* err);
