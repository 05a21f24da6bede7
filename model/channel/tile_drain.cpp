/*
 * Adds groundwater inflow to leaky pipes, share by share, where a share is the part of a pipe node
 * lying in one grid cell. A cheap scan first looks for a share that could take water and ends the
 * call if there is none. The second pass turns the head above the pipe's water surface into a flow
 * and adds the same amount to the grid cell and to the pipe. Both passes take levels from one
 * geometry helper, so they judge a share by the same water surface.
 */
#include "tile_drain.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"

namespace {

constexpr double kTiny = 1e-16;

struct share_geometry {
  long upper = 0;  // node at the upstream end of the pipe piece
  long pipe = 0;
  double pipe_surface = 0.0;  // water surface in the pipe, m
  double pipe_invert = 0.0;   // invert under the cell, m
  double k = 0.0;             // m/h
  double spacing = 0.0;       // m
};

}  // namespace

long gw_tile_exchange(const tile_pipe_cells& cells, const tile_pipes& pipes,
                      const tile_grid_cells& grid, const tile_exchange_options& opt,
                      err_struct* err) {
  const long npipecells = cells.npipecells;
  const long* gpi_ncellsingrid = cells.gpi_ncellsingrid;
  double** gpi_pct = cells.gpi_pct;
  long** gpi_link = cells.gpi_link;
  long** gpi_node = cells.gpi_node;
  long** gpi_gnum = cells.gpi_gnum;
  const double* gw_elev = grid.gw_elev;
  const double* ground_elev = grid.ground_elev;
  // A missing index array turns the test off, so the lookup in frozen() is never reached with a
  // null cfgi.
  const bool frozen_test = opt.cfgi_on == 1 && opt.long_term == 1 && grid.cfgi != nullptr;
  auto frozen = [&](long g) {
    return frozen_test && grid.cfgi[g] > tile_exchange_options::kFrozenIndex;
  };
  // The pipe is placed under the share's own cell by its mean burial depth, not by its end
  // inverts. With covers of 2.0 and 2.5 m at the ends and cell ground at 99.5 m, the invert is
  // 97.25 m; end depths of 0.2 and 0.4 m then put the water surface at 97.55 m.
  auto geometry = [&](long link, long node, long g) {
    share_geometry s;
    long lower = node + 1;
    s.upper = node;
    s.pipe = node;
    if (pipes.refined == 1) {
      s.upper = pipes.otc_node[node][link];
      lower = pipes.otc_node[node + 1][link];
      s.pipe = pipes.otc_pipe[node][link];
    }
    long** node_gnum = pipes.node_gnum;
    double** node_zinv = pipes.node_zinv;
    const double cover = 0.5 * ((ground_elev[node_gnum[s.upper][link]] - node_zinv[s.upper][link]) +
                                (ground_elev[node_gnum[lower][link]] - node_zinv[lower][link]));
    s.pipe_invert = ground_elev[g] - cover;
    s.pipe_surface =
        0.5 * (pipes.node_depth[s.upper][link] + pipes.node_depth[lower][link]) + s.pipe_invert;
    s.k = pipes.conductivity[s.pipe][link] / 100.0;
    s.spacing = pipes.spacing[s.pipe][link];
    return s;
  };

  // This scan ignores spacing, so a return of 1 does not prove that inflow was added: a share with
  // zero spacing passes here and is skipped below.
  bool any = false;
  for (long c = 1; c <= npipecells && !any; ++c) {
    for (long p = 1; p <= gpi_ncellsingrid[c] && !any; ++p) {
      const long g = gpi_gnum[c][p];
      if (frozen(g)) continue;
      const share_geometry s = geometry(gpi_link[c][p], gpi_node[c][p], g);
      any = gw_elev[g] > s.pipe_surface && s.k > kTiny;
    }
  }
  if (!any) return 0;

  for (long c = 1; c <= npipecells; ++c) {
    for (long p = 1; p <= gpi_ncellsingrid[c]; ++p) {
      const long link = gpi_link[c][p];
      const long node = gpi_node[c][p];
      const long g = gpi_gnum[c][p];
      if (frozen(g)) continue;
      const share_geometry s = geometry(link, node, g);
      const double head = gw_elev[g] > s.pipe_surface ? gw_elev[g] - s.pipe_surface : 0.0;
      // The spacing test also protects the divisions by spacing that follow.
      if (head <= kTiny || s.k < kTiny || s.spacing < kTiny) continue;
      const double depth = s.pipe_invert - grid.aquifer_bottom[g];
      if (depth < 0.0) {
        err->code = 131;
        err->stop = 1;
        c_printf(
            "\n Node elevation must be above bottom of groundwater media: Link %ld Node %ld "
            "Comp Node %ld",
            link, node, s.upper);
        // Shares handled before this one keep their inflow in both arrays, so a caller has to look
        // at the stop flag before using them.
        return 1;
      }
      const double d = pipes.diameter[s.pipe][link];
      const double length = pipes.dx[node][link];
      const double share = gpi_pct[c][p];
      double q = 0.0;
      if (opt.drainmod == 1) {
        const double r = d / 2.0;
        const double ratio = depth / s.spacing;
        double de = 0.0;
        if (ratio < 0.3) {
          const double f = 3.55 - 1.6 * ratio + 2.0 * std::pow(2.0 / s.spacing, 2.0);
          de = depth / (1.0 + ratio * (2.5477707006369426 * std::log(depth / r) - f));
        } else {
          de = 3.14 * s.spacing / (8.0 * (std::log(s.spacing / r) - 1.15));
        }
        const double flux =
            (8.0 * s.k * de * head + 4.0 * s.k * head * head) / (s.spacing * s.spacing);
        q = (3.14 * d / 3600.0) * flux * share * length;
      } else {
        const double half = s.spacing / 2.0;
        const double x = 6.28 * depth / half;
        double f = 0.0;
        for (const double m : {2.0, 6.0, 10.0}) {
          const double e = std::exp(-m * x);
          f += 4.0 * e / (1.0 - e);
        }
        // Works on half the spacing and doubles the result at the end. With k 0.05 m/h, half 5 m,
        // de 1 m and head 0.5 m, per_length is 0.01 * 1.25 = 0.0125 m2/h, and q is 0.025 / 3600
        // m3/s per metre of pipe.
        const double de = (3.14 * half / 8.0) / (std::log(half / (3.14 * d / 2.0)) + f);
        const double per_length = (s.k / half) * (2.0 * head * de + head * head);
        q = (2.0 * per_length / 3600.0) * share * length;
      }
      // A multiplier of 1 or less, including an unset 0, leaves the inflow as it is.
      if (pipes.multiplier[s.pipe][link] > 1.0) q *= pipes.multiplier[s.pipe][link];
      if (std::isnan(q)) {
        err->code = 133;
        err->stop = 1;
        c_printf("\n NaN error in groundwater tile exchange: Link %ld Node %ld Comp Node %ld", link,
                 node, s.upper);
        return 1;
      }
      grid.q_tile_grid[g] += q;
      // Flow and length are indexed by the list's own node, while the pipe properties use the
      // refined pipe number.
      pipes.tile_flow[node][link] += q;
    }
  }
  return 1;
}
