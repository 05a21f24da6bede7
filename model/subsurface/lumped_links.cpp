/*
 * Turns the topographic index or the upslope area of channel cells into one weight per grid-stream
 * pair. Both setups walk the pairs through for_each_pair and look up each pair's cell, link and
 * share of the link's node spacing. The Sacramento weights are divided by their own sum and must
 * then add up to 1. The conceptual weights are not rescaled, so their sum shows how well the
 * strips of the links make up the largest upslope area. The conceptual setup needs con_link and
 * upslope_area filled beforehand, or it stops for want of a positive area.
 */
#include "lumped_links.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "model_state.h"

namespace {

[[noreturn]] void stop(err_struct& err, const char* text) {
  err.code = 400;
  err.message << text;
  throw 400;
}

// A grid-stream file without its header leaves no pairs.
template <class Visit>
void for_each_pair(const main_var_struct& s, Visit visit) {
  if (s.gst_ncellsingrid == nullptr) return;
  for (long g = 1; g <= s.n_stream_cells; ++g) {
    for (long p = 1; p <= s.gst_ncellsingrid[g]; ++p) visit(g, p);
  }
}

}  // namespace

void setup_sacramento_links(main_var_struct& s, err_struct& err) {
  // Without pairs the weights sum to 0 and the check below stops the run: the base flow
  // would otherwise reach no channel.
  if (s.sacramento == 0 || s.new_streams == 0) return;
  const long cells = static_cast<long>(s.cell_count);
  if (s.sac_topo_weight == nullptr) d_alloc(&s.sac_topo_weight, cells, "sac_topo_weight");
  double* w = s.sac_topo_weight;
  double index_sum = 0.0;
  double length = 0.0;
  for_each_pair(s, [&](long g, long p) {
    const long c = s.gst_gnum[g][p];
    if (c < 1 || c > cells) return;
    // Several pairs can lie in one cell; the test on w lets a positive index enter index_sum once
    // per cell, while the length below grows with each pair.
    if (w[c] < 1e-10 && s.topo_index != 0 && s.topo_dex != nullptr) {
      index_sum += s.topo_dex[c];
      w[c] = s.topo_dex[c];
    }
    length += s.gst_pct[g][p] * s.chan_dx[s.gst_link[g][p]];
  });
  for (long c = 1; c <= cells; ++c) {
    if (w[c] <= 0.0) continue;
    if (index_sum < 1e-10) {
      stop(err, "Error: the sum of the topographic indices in all channel-containing grids is "
                "<=0.0\n");
    }
    w[c] /= index_sum;
  }
  double sum = 0.0;
  for_each_pair(s, [&](long g, long p) {
    const long c = s.gst_gnum[g][p];
    const double topo = (c >= 1 && c <= cells) ? w[c] : 0.0;
    // Weight is length share times index share. Pairs of 30 m and 10 m in cells with indices 6 and
    // 2 get 0.75 * 0.75 = 0.5625 and 0.25 * 0.25 = 0.0625, which the division by their sum below
    // turns into 0.9 and 0.1.
    const double weight = length > 0.0
                              ? s.gst_pct[g][p] * s.chan_dx[s.gst_link[g][p]] / length * topo
                              : 0.0;
    // Written as a negated comparison so that NaN stops the run too. A pair whose cell number is
    // out of range has a share of 0 and also ends here.
    if (!(weight > 0.0)) stop(err, "Error: grid stream sacramento weights <=0.0\n");
    s.gst_sac_weight[g][p] = weight;
    sum += weight;
  });
  double total = 0.0;
  for_each_pair(s, [&](long g, long p) {
    s.gst_sac_weight[g][p] /= sum;
    total += s.gst_sac_weight[g][p];
  });
  if (s.super_quiet == 0) c_printf("Sac Weights: %lf\n", total);
  if (std::fabs(total - 1.0) > 1e-9) {
    stop(err, "Error: summation of the Sacramento weights is not equal to 1.0.\n");
  }
}

void setup_conceptual_gw_links(main_var_struct& s, err_struct& err) {
  if (s.conceptual_gw == 0) return;
  const long links = static_cast<long>(s.links);
  const long cells = static_cast<long>(s.cell_count);
  if (s.gst_cgw_weight == nullptr && s.gst_ncellsingrid != nullptr) {
    d2_alloc(static_cast<long>(s.n_stream_cells), static_cast<long>(s.max_nodes_in_cell),
             &s.gst_cgw_weight, "gst_cgw_weight");
  }
  const auto per_link = [&](double start) {
    return std::vector<double>(static_cast<size_t>(links) + 1, start);
  };
  std::vector<double> strip = per_link(0.0), most = per_link(-99999.0),
                      least = per_link(999999999999.0), next = per_link(0.0),
                      weightage = per_link(0.0);
  std::vector<double> area(static_cast<size_t>(cells) + 1, 0.0);

  double largest = -999.0;
  long cell = 0;
  for (long r = 1; r <= s.grid_rows; ++r) {
    for (long c = 1; c <= s.grid_cols; ++c) {
      if (s.mask[r][c] == 0 || cell >= cells) continue;
      // The running count must give the same cell numbers as the scan that filled con_link, row by
      // row over the nonzero mask positions.
      ++cell;
      if (s.con_link == nullptr || s.con_link[cell] <= 0) continue;
      area[cell] = s.upslope_area != nullptr ? s.upslope_area[cell] : 0.0;
      c_printf("%ld  link  %ld area %8.2lf \n", cell, s.con_link[cell], area[cell]);
      if (area[cell] > largest) largest = area[cell];
    }
  }
  if (!(largest > 0.0)) {
    stop(err, "Error: no channel cell has an upslope area for the conceptual groundwater "
              "weights.\n");
  }
  const auto pair_area = [&](long g, long p) {
    const long c = s.gst_gnum[g][p];
    return (c >= 1 && c <= cells) ? area[c] : 0.0;
  };
  // Finds each link's largest area, its lower bound and, in `next`, the largest area still below
  // the maximum: 100, 300 and 700 give 700, 100 and 300. With links upstream, the lower bound
  // becomes the maximum of the first of them, which is read as filled so far, so that link needs a
  // lower number than this one.
  for (long l = 1; l <= links; ++l) {
    for_each_pair(s, [&](long g, long p) {
      if (s.gst_link[g][p] != l) return;
      most[l] = std::max(most[l], pair_area(g, p));
      least[l] = std::min(least[l], pair_area(g, p));
    });
    next[l] = least[l];
    if (s.ndep[l] > 0) {
      least[l] = most[s.uslinks[l][1]];
      if (most[l] - least[l] <= 0.0) {
        next[l] = least[l];
        continue;
      }
    }
    if (most[l] == least[l] || least[l] > most[l]) continue;
    for_each_pair(s, [&](long g, long p) {
      if (s.gst_link[g][p] != l) return;
      const double a = pair_area(g, p);
      if (a > next[l] && a < most[l]) next[l] = a;
    });
  }
  const double cell_area = s.grid_size * s.grid_size;
  // A separate loop, because a junction reads `next` of its other tributaries, whichever their
  // numbers. A strip is the area a link gains along its length; one that comes out at 0 or less
  // counts as a single cell.
  for (long l = 1; l <= links; ++l) {
    strip[l] = s.ndep[l] == 0 ? most[l] : most[l] - least[l];
    if (strip[l] <= 0.0) {
      strip[l] = cell_area;
    } else {
      const long d = s.dslink[l];
      if (d >= 1 && d <= links && s.ndep[d] > 1) {
        for (long k = 1; k <= s.ndep[d]; ++k) {
          const long u = s.uslinks[d][k];
          // At a junction the other tributaries' areas come off: a strip of 700 beside a tributary
          // with `next` 250 leaves 450. With 10 nodes and a largest area of 900, the weightage is
          // then 450 / 9 / 900 = 0.056.
          if (u != l && u >= 1 && u <= links && most[u] > least[u]) strip[l] -= next[u];
        }
        if (strip[l] <= 0.0) strip[l] = cell_area;
      }
    }
    // A link of one node has no spacing to share its strip over.
    const long spans = s.nx1[l] - 1;
    weightage[l] = spans > 0 ? strip[l] / static_cast<double>(spans) / largest : 0.0;
  }
  double sum = 0.0;
  for_each_pair(s, [&](long g, long p) {
    const long l = s.gst_link[g][p];
    const double w = (l >= 1 && l <= links) ? weightage[l] * s.gst_pct[g][p] : 0.0;
    s.gst_cgw_weight[g][p] = w;
    sum += w;
  });
  if (s.super_quiet == 0) c_printf("CGW Weights: %lf\n", sum);
  if (std::fabs(sum - 1.0) > 1e-9) c_printf("Summation of the cgw weights is not equal to 1.0.\n");
}
