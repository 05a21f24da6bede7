/*
 * Computes seepage through channel and lake beds as head difference times conductivity over bed
 * thickness times wetted width. Lake cells are handled first and do not depend on the stream
 * switch. For channels, a first pass over the grid-stream pairs finds out whether anything can
 * flow; the outputs are then zeroed, and a second pass computes each pair's flux and adds its
 * weighted share to the node. Both passes use the same takes_part filter.
 */
#include "river_exchange.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "link_type.h"

namespace {

constexpr double kWet = 1e-6;  // m of water that counts as a flowing node
constexpr double kTiny = 1e-16;
constexpr double kThinAquifer = 0.01;
constexpr long kLakeCell = 7;  // groundwater boundary code under a channel lake

struct crossing {
  long link, node, cell;
};

// The order matters: link and node are range-checked before they index the channel arrays. In a
// groundwater simulation the cell must also carry boundary code 4.
bool takes_part(const river_exchange_args& a, const crossing& x) {
  if (x.link < 1 || x.link > a.links || x.node < 1 || x.node > a.nx[x.link]) return false;
  if (is_structure_lake_or_flooded(a.ltype[x.link])) return false;
  if (a.lakes_exist && a.node_limit != nullptr && x.node > a.node_limit[x.link]) return false;
  if (a.gw_simulation && a.gwbound[x.cell] != 4) return false;
  return true;
}

// Wetted perimeter of the node at effective depth e; false after a table error.
bool wetted_perimeter(const river_exchange_args& a, const crossing& x, double e, double& p,
                      err_struct& err) {
  const long word = a.ltype[x.link];
  const long col = a.ldex[x.link];
  const long n = x.node;
  const double side = a.side_slope[n][col];
  const double width = a.bottom_width[n][col];
  if (is_double_trap(word) && e > a.main_depth[n][col]) {
    p = 2.0 * (e - a.main_depth[n][col]) * a.upper_side_slope[n][col] + width + 2.0 * e * side;
    return true;
  }
  if (is_trapezoid(word) || is_double_trap(word)) {
    // Each bank counts by its horizontal run: width 4, side slope 2 and e = 1.5 give 10.
    p = 2.0 * e * side + width;
    return true;
  }
  // A section type without a rule here keeps perimeter 0 and therefore exchanges nothing, without
  // an error.
  p = 0.0;
  if (!is_breakpoint(word)) return true;
  // Table numbers are indexed by the link itself, whereas the section geometry above goes through
  // ldex.
  const long t = a.table_num[n][x.link];
  if (t > a.ntables || t < 1) {
    std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
    err.code = 4000;
    err.main_err();
    return false;
  }
  const double step = a.table_step[t];
  const long rows = a.table_rows[t];
  const auto value = [&a, t](long r) { return a.table_value[r][t]; };
  if (e < step) {
    // Below the first row the value shrinks with the 5/3 power of depth, reaching 0 at e = 0; half
    // a step gives about 0.31 of row 1.
    p = value(1) / std::pow(step, 5.0 / 3.0) * std::pow(e, 5.0 / 3.0);
  } else if (e <= static_cast<double>(rows) * step) {
    const long r = static_cast<long>(e / step);
    // At the very top of the table r equals rows, and row r + 1 would lie beyond it.
    if (r + 1 > rows) {
      p = value(r);
    } else {
      // With a step of 0.5 and e = 1.2, r is 2 and f is 0.4: 0.4 of row 3 plus 0.6 of row 2.
      const double f = (e - static_cast<double>(r) * step) / step;
      p = value(r + 1) * f + value(r) * (1.0 - f);
    }
  } else {
    const double top = static_cast<double>(rows) * step;
    // Continues the slope of the last interval, which takes a table of at least two rows.
    p = value(rows) + (e - top) / step * (value(rows) - value(rows - 1));
  }
  return true;
}

}  // namespace

double lake_cell_seepage(const river_exchange_args& a, long c, double w, double k_over_t) {
  const double s = a.surface[c];
  const double g = a.grid_size;
  if (!a.water_table_known) return w - s > kTiny ? (w - s) * (-k_over_t) * g : 0.0;
  if (a.gw_simulation && a.gwbound[c] != kLakeCell) return 0.0;
  const double h = a.head[c];
  const double b = a.bottom[c];
  // The aquifer reaches the lake bed, so flow may go either way. With s = 10, w = 12, k_over_t =
  // 1e-6 and g = 100, h = 13 gives +1e-4 and h = 11 gives -1e-4.
  if (h > s && h - b > kThinAquifer) return (h - w) * k_over_t * g;
  // Otherwise the head below the bed no longer counts and the lake loses by its own depth: -2e-4
  // with the same numbers and h = 9.
  if (b < w && w - s > kTiny) return (w - s) * (-k_over_t) * g;
  return 0.0;
}

long gw_chan_exchange(const river_exchange_args& a, err_struct& err) {
  if (a.m_lake && a.lakes_exist) {
    if (a.lake_mask == nullptr || a.gst_qlake == nullptr || a.lake_elev == nullptr ||
        a.lake_bed_thickness == nullptr || a.lake_bed_k == nullptr || a.surface == nullptr ||
        (a.water_table_known && (a.head == nullptr || a.bottom == nullptr))) {
      err.message << "\nThe lake seepage (M_LAKE) needs the channel lakes, their bed "
                     "thickness, the soil conductivity and the water table.\n";
      throw 400;
    }
    for (long c = 1; c <= a.cells; ++c) {
      const long lake = a.lake_mask[c];
      // Zeroed before the tests, so cells skipped below do not keep the seepage of an earlier
      // call.
      a.gst_qlake[c] = 0.0;
      if (lake < 1) continue;
      // A lake without a bed of its own (no MLAKE and no project default) keeps its water.
      const double t = a.lake_bed_thickness[lake] / 100.0;
      if ((a.calc_loss != nullptr && a.calc_loss[lake] != 1) || !(t > 0.0)) continue;
      a.gst_qlake[c] = lake_cell_seepage(a, c, a.lake_elev[lake], a.lake_bed_k[c] / t);
    }
  }
  if (!a.stream_loss) return 0;
  const bool known = a.water_table_known;
  if (a.qriv == nullptr || a.gst_qriv == nullptr || a.bed_k == nullptr ||
      a.bed_thickness == nullptr || a.depth == nullptr || a.head == nullptr ||
      (a.stream_cells > 0 && a.pairs_in_cell == nullptr)) {
    err.message << "\nThe river-aquifer exchange needs the channel bed conductivity and "
                   "thickness, the water table and the grid-stream pairs of the channel input.\n";
    throw 400;
  }

  bool loss = false;
  bool feed = false;
  for (long g = 1; g <= a.stream_cells; ++g) {
    for (long p = 1; p <= a.pairs_in_cell[g]; ++p) {
      const crossing x{a.pair_link[g][p], a.pair_node[g][p], a.pair_cell[g][p]};
      if (!takes_part(a, x)) continue;
      const double d = a.depth[x.node][x.link];
      if (!known) {
        if (d > kTiny) loss = true;
        continue;
      }
      const double z = a.bel[x.node][x.link];
      const double h = a.head[x.cell];
      // At or below the bed the aquifer cannot feed the channel, so a dry node here sets neither
      // flag.
      if (h <= z) {
        if (d > kWet) loss = true;
      } else if (h <= z + d || h - a.bottom[x.cell] <= kThinAquifer) {
        loss = true;
      } else {
        feed = true;
      }
    }
  }

  // qriv is built up with += because a node may cross several cells, so it must start at 0. This
  // also clears old fluxes before the early return below.
  for (long l = 1; l <= a.links; ++l) {
    for (long n = 1; n <= a.nx[l]; ++n) a.qriv[n][l] = 0.0;
  }
  for (long g = 1; g <= a.stream_cells; ++g) {
    for (long p = 1; p <= a.pairs_in_cell[g]; ++p) a.gst_qriv[g][p] = 0.0;
  }
  if (!loss && !feed) return 0;

  long result = 0;
  for (long g = 1; g <= a.stream_cells; ++g) {
    for (long p = 1; p <= a.pairs_in_cell[g]; ++p) {
      const crossing x{a.pair_link[g][p], a.pair_node[g][p], a.pair_cell[g][p]};
      if (!takes_part(a, x)) continue;
      const double d = a.depth[x.node][x.link];
      const double z = a.bel[x.node][x.link];
      const double h = known ? a.head[x.cell] : 0.0;
      double e = 0.0;
      if (!known || h <= z) {
        e = d > kWet ? d : 0.0;
      } else {
        // Above the channel's water level the aquifer wets the section up to its own head: z =
        // 100, d = 1 and h = 102.5 give e = 2.5.
        e = h <= z + d ? d : h - z;
      }
      double perimeter = 0.0;
      if (!wetted_perimeter(a, x, e, perimeter, err)) return 0;
      // Per hour to per second.
      const double k = a.bed_k[x.node][x.link] / 3600.0;
      const double t = a.bed_thickness[x.node][x.link];
      double flux = 0.0;
      if (!known) {
        flux = d <= kTiny ? 0.0 : -d * k / t * perimeter;
      } else if (h <= z) {
        // With the table at or below the bed the loss depends on the water depth d, not on how far
        // down the table lies.
        flux = d <= kWet ? 0.0 : -d * k / t * perimeter;
      } else if (h <= z + d || h - a.bottom[x.cell] >= kThinAquifer) {
        // A table at or above the ground surface yet below the channel's water level yields no
        // flux.
        const bool below_ground_or_above_water = h < a.surface[x.cell] || h >= z + d;
        flux = below_ground_or_above_water ? (h - (z + d)) * k / t * perimeter : 0.0;
      }
      a.gst_qriv[g][p] = flux;
      double& q = a.qriv[x.node][x.link];
      // gst_qriv holds the unweighted flux of the pair; the node gets the share for its length in
      // this cell. Weights 0.3 and 0.7 with fluxes 4e-6 and 2e-6 add up to 2.6e-6.
      q += flux * a.pair_weight[g][p];
      // A NaN would survive every later addition, so the node's sum restarts from 0, dropping what
      // earlier pairs had added.
      if (std::isnan(q)) {
        q = 0.0;
        c_printf("qriv in node %ld link %ld is not a number\n", x.node, x.link);
        c_printf("qriv set to zero in this node \n");
        c_printf("check your input \n");
      }
      // Tested on the running sum after each pair. Once the result is 1 it stays 1, while 2 can
      // still become 1.
      if (q > 0.0) {
        result = 1;
      } else if (result != 1 && q != 0.0 && d > 0.0) {
        result = 2;
      }
    }
  }
  return result;
}
