/*
 * Reshapes surveyed channel cross-sections after erosion or deposition. For each node of an
 * erodible breakpoint link, the change in stored sediment becomes a bulk volume, and the section
 * points are moved in scratch arrays until the area between old and new outline, times the link
 * length, matches that volume. The new bed elevation is then recorded, and on request the points
 * are stored and the hydraulic tables rebuilt. The state object carries the erosion floor and the
 * scratch arrays from call to call, so the same one must be passed each time.
 */
#include "xsec_update.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "breakpoint_tables.h"
#include "c_format.h"
#include "err_struct.h"
#include "link_type.h"

namespace {

constexpr double kTiny = 1e-16;
// The 50th wet stretch of a section raises the error.
constexpr long kMaxSegments = 49;
constexpr long kMaxPasses = 500;
constexpr double kTolerance = 0.00001;

[[noreturn]] void fail(const std::string& text) {
  err_struct err;
  err.code = 400;
  err.message << text;
  throw err;
}

struct segment {
  long entry = 0;
  long exit = 0;
};

// The wet stretches of the section at level w, as the property tables scan them.
std::vector<segment> wet_segments(const std::vector<double>& y, long np, double w, long link) {
  // Points count from 1. A stretch runs from the last dry point before the water to the first
  // point back at or above w, so neighbours can share a point: heights 5, 1, 5, 1, 5 with w = 3
  // give 1-3 and 3-5.
  std::vector<segment> found;
  bool wet = false;
  long opened_at = 0;
  segment current;
  auto close = [&](long exit) {
    if (static_cast<long>(found.size()) >= kMaxSegments) {
      fail(c_format<long>(
          "\n\nThere is a serious problem with a channel cross-section in\n"
          "link %ld.  While updating the bed from erosion/deposition, The cross-section "
          "interpolation routine has found\n"
          "that this cross-section is very jagged, with over 50 'islands'\n"
          "for certain depths.  Calculating cross-section properties in\n"
          "this case is very dubious.  Check your cross section, smooth\n"
          "it if necessary and try again.\n",
          link));
    }
    current.exit = exit;
    found.push_back(current);
    wet = false;
  };
  for (long k = 1; k <= np; ++k) {
    if (!wet) {
      if (y[k] <= w) {
        wet = true;
        opened_at = k;
        current.entry = k == 1 ? 1 : k - 1;
      }
    } else if (y[k] >= w && k != opened_at) {
      close(k);
    }
  }
  // A section that ends under water has no closing bank, so its last point serves as the exit.
  if (wet) close(np);
  return found;
}

}  // namespace

void xsec_update(const chan_network& net, const xsec_sand_state& sand, breakpoint_table_set& tb,
                 const xsec_update_options& opt, xsec_update_state& state) {
  const long nlinks = net.nlinks;
  const long* nx = net.nx;
  const long* ltype = net.ltype;
  double** bel = net.bel;
  const double* chan_dx = net.chan_dx;
  const double* strick = net.strick;
  const long maxnodes = net.maxnodes;
  double** max_yp = sand.max_yp;
  double** ch_sand_vol0 = sand.ch_sand_vol0;
  double*** ch_sand_vol = sand.ch_sand_vol;
  double** new_bel = sand.new_bel;
  double** max_eros = sand.max_eros;
  const double porosity = opt.porosity;
  const long maxpairs = opt.maxpairs;
  const long link_dim = opt.link_dim;
  // The floor is fixed on the first call, before any bed is moved. Since bel is overwritten below,
  // taking it later would let the permitted erosion start again from the lowered bed.
  if (!state.started) {
    state.started = true;
    state.link_dim = link_dim;
    state.min_bel.assign(static_cast<std::size_t>((maxnodes + 1) * (link_dim + 1)), 0.0);
    for (long node = 0; node <= maxnodes; ++node) {
      for (long link = 0; link <= link_dim; ++link) {
        state.lowest(node, link) = bel[node][link] - max_eros[node][link];
      }
    }
    state.x2.assign(static_cast<std::size_t>(maxpairs) + 2, 0.0);
    state.y2.assign(static_cast<std::size_t>(maxpairs) + 2, 0.0);
  }
  std::vector<double>& x2 = state.x2;
  std::vector<double>& y2 = state.y2;

  for (long link = 1; link <= nlinks; ++link) {
    if (!is_erodible_breakpoint(ltype[link])) continue;
    const long bp = tb.bplink[link];
    const double dx = chan_dx[link];
    for (long node = 1; node <= nx[link]; ++node) {
      // Positive means erosion, negative deposition. Dividing by the solid fraction adds the pore
      // space: a loss of 0.6 at porosity 0.4 removes 1.0 of bed.
      double dv = (ch_sand_vol0[bp][node] - ch_sand_vol[node][link][0]) / (1.0 - porosity);
      const double floor_bel = state.lowest(node, link);
      if (std::fabs(dv) <= kTiny) continue;
      // A bed already at its floor cannot erode further but can still receive deposits.
      if (dv > kTiny && new_bel[node][link] <= floor_bel) continue;

      const long t = tb.table_num[node][link];
      // The cap keeps the copy inside the scratch arrays, which are sized from maxpairs.
      const long np = std::min(tb.numpairs[t], maxpairs);
      const double h = tb.ht_spc[t];
      const long n = tb.numhts[t];
      // These point into the stored tables and supply the original outline through all passes, so
      // the tables may be written only after the loop ends.
      const double* xs = tb.xbp_lnn[bp][node];
      const double* ys = tb.ybp_lnn[bp][node];
      for (long p = 1; p <= np; ++p) {
        x2[p] = xs[p];
        y2[p] = ys[p];
      }
      const double depth = max_yp[bp][node] - bel[node][link];
      if (depth < 0.0) {
        fail(c_format<long, long>(
            "In read_chan_input - 3\nProgram stopped for negative depth, node %ld, link "
            "%ldwhile computing cross-section hydraulic property updates due to "
            "erosion/deposition.\n",
            node, link));
      }
      // Without flow depth in the event the relative heights are undefined.
      if (depth == 0.0) continue;
      double ymin = 10000000.0;
      for (long p = 1; p <= np; ++p) ymin = std::min(ymin, y2[p]);

      // Picks the table level just above the flow depth, limited to the last one. Depth 0.25 with
      // a step of 0.1 gives k = 3 and a level 0.3 above the lowest point.
      const long k = std::min(static_cast<long>(depth / h) + 1, n);
      const double w = ymin + k * h;
      const double perimeter = tb.xp[k][t];
      // First guess only: the volume spread evenly over the perimeter at that level. The passes
      // below correct it.
      double dz = dv / (perimeter * dx);
      if (std::fabs(dz) > depth) {
        c_printf("WARNING: In xsec_update - 3\n");
        c_printf(
            "Detected that the stream bed change in link %ld, node %ld is greater than the "
            "max channel depth\n",
            link, node);
        c_printf(
            "It is impossible that change of stream bed elevation is greater than maximum "
            "channel depth\n");
        c_printf("Setting the change in stream bed elevation equal to the depth of the channel\n");
        dz = dz < -kTiny ? -depth : depth;
        // The target volume must shrink with dz, or the loop would still aim for the full amount.
        // With perimeter 2, dx 10 and depth 0.5, a dv of 15 asks for 0.75, so dz becomes 0.5 and
        // dv 10.
        dv = perimeter * dx * dz;
      }

      const std::vector<segment> segments = wet_segments(y2, np, w, link);
      const bool erosion = dv >= 0.0;
      for (long pass = 1;; ++pass) {
        if (pass > kMaxPasses) {
          fail(
              c_format<long, long>("In xsec_update- \nprogram stopped for difficulty in "
                                   "convergence, node %ld, link %ld.\n",
                                   node, link));
        }
        double v = 0.0;
        double wetted = 0.0;
        for (const segment& s : segments) {
          // The entry point goes back to its original height, which also undoes a shift it
          // received as the exit of the stretch before.
          x2[s.entry] = xs[s.entry];
          y2[s.entry] = ys[s.entry];
          for (long m = s.entry + 1; m <= s.exit; ++m) {
            // The relative height comes from the original outline, so the weights stay the same in
            // each pass. The lowest point takes the full dz and points at or above the flow depth
            // take none. At f = 0.25 erosion moves a point by 0.75 dz, deposition by 0.5 dz.
            const double f = std::min((ys[m] - ymin) / depth, 1.0);
            y2[m] -= (erosion ? 1.0 - f : 1.0 - std::sqrt(f)) * dz;
            v += ((ys[m - 1] - y2[m - 1]) + (ys[m] - y2[m])) * (x2[m] - x2[m - 1]) / 2.0 * dx;
            wetted += std::hypot(x2[m] - x2[m - 1], y2[m] - y2[m - 1]);
          }
        }
        // Shifts accumulate in y2 while v is measured from the original outline, so the next dz
        // covers only the volume still missing; it turns negative after an overshoot.
        dz = (dv - v) / (dx * wetted);
        if (std::fabs((v - dv) / dv) <= kTolerance) break;
      }

      double new_min = 10000000.0;
      for (long p = 1; p <= np; ++p) new_min = std::min(new_min, y2[p]);
      // Only the change of the section's lowest point is applied, so section heights need not
      // share a datum with the bed elevation. A minimum going from 2.0 to 1.9 lowers a bed at 10.0
      // to 9.9, unless the floor is higher.
      new_bel[node][link] = std::max(new_bel[node][link] + new_min - ymin, floor_bel);

      // Without the update option new_bel still changes, but bel, the stored points and the tables
      // stay as they were.
      if (opt.update != 1) continue;
      for (long p = 1; p <= np; ++p) {
        tb.xbp_lnn[bp][node][p] = x2[p];
        tb.ybp_lnn[bp][node][p] = y2[p];
      }
      bel[node][link] = new_bel[node][link];
      // The section reaches this call only through tb, so the new points have to be stored first.
      xsec_calculation(link, node, 1.0 / strick[link], tb);
    }
  }
}
