#include "tile_drain.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"

namespace {

constexpr double kTiny = 1e-16;
// The frozen-ground index above which a tile takes nothing; fixed, unlike the project's own
// threshold for infiltration.
constexpr double kFrozenIndex = 83.0;

struct share_geometry {
  long upper = 0;  // node at the upstream end of the pipe piece
  long pipe = 0;
  double pipe_surface = 0.0;  // water surface in the pipe, m
  double pipe_invert = 0.0;   // invert under the cell, m
  double k = 0.0;             // m/h
  double spacing = 0.0;       // m
};

}  // namespace

long gw_tile_exchange(long, long, const long*, const double* gw_elev, long npipecells,
                      const long* gpi_ncellsingrid, double** gpi_pct, long** gpi_link,
                      long** gpi_node, long** gpi_gnum, double** tile_flow, double** conductivity,
                      double** diameter, double** dx, const double*, double**, const double*,
                      const double*, double** node_depth, double** node_zinv, double* q_tile_grid,
                      double, double, double** spacing, const double* aquifer_bottom, const long*,
                      long refined, long** otc_node, long** otc_pipe, long** node_gnum,
                      const double* ground_elev, long drainmod, double** multiplier, long cfgi_on,
                      const double* cfgi, long long_term, err_struct* err) {
  const bool frozen_test = cfgi_on == 1 && long_term == 1 && cfgi != nullptr;
  auto frozen = [&](long g) { return frozen_test && cfgi[g] > kFrozenIndex; };
  auto geometry = [&](long link, long node, long g) {
    share_geometry s;
    long lower = node + 1;
    s.upper = node;
    s.pipe = node;
    if (refined == 1) {
      s.upper = otc_node[node][link];
      lower = otc_node[node + 1][link];
      s.pipe = otc_pipe[node][link];
    }
    const double cover = 0.5 * ((ground_elev[node_gnum[s.upper][link]] - node_zinv[s.upper][link]) +
                                (ground_elev[node_gnum[lower][link]] - node_zinv[lower][link]));
    s.pipe_invert = ground_elev[g] - cover;
    s.pipe_surface = 0.5 * (node_depth[s.upper][link] + node_depth[lower][link]) + s.pipe_invert;
    s.k = conductivity[s.pipe][link] / 100.0;
    s.spacing = spacing[s.pipe][link];
    return s;
  };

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
      if (head <= kTiny || s.k < kTiny || s.spacing < kTiny) continue;
      const double depth = s.pipe_invert - aquifer_bottom[g];
      if (depth < 0.0) {
        err->code = 131;
        err->stop = 1;
        c_printf(
            "\n Node elevation must be above bottom of groundwater media: Link %ld Node %ld "
            "Comp Node %ld",
            link, node, s.upper);
        return 1;
      }
      const double d = diameter[s.pipe][link];
      const double length = dx[node][link];
      const double share = gpi_pct[c][p];
      double q = 0.0;
      if (drainmod == 1) {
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
        const double de = (3.14 * half / 8.0) / (std::log(half / (3.14 * d / 2.0)) + f);
        const double per_length = (s.k / half) * (2.0 * head * de + head * head);
        q = (2.0 * per_length / 3600.0) * share * length;
      }
      if (multiplier[s.pipe][link] > 1.0) q *= multiplier[s.pipe][link];
      if (std::isnan(q)) {
        err->code = 133;
        err->stop = 1;
        c_printf("\n NaN error in groundwater tile exchange: Link %ld Node %ld Comp Node %ld", link,
                 node, s.upper);
        return 1;
      }
      q_tile_grid[g] += q;
      tile_flow[node][link] += q;
    }
  }
  return 1;
}
