/*
 * Turns channel cross sections, given as x and y pairs, into tables of area, wetted perimeter, top
 * width and conveyance at evenly spaced water levels. xsec_interp handles one link: a link that is
 * not erodible gets tables built at its given sections and interpolated at the nodes between them,
 * while an erodible link gets stored points and a table of its own for every node. Both ways use
 * build_levels for the hydraulics. table_num leads from node and link to a table, table_counter
 * holds the last number given out, and bad input leaves as a thrown err_struct.
 */
#include "breakpoint_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "link_type.h"

namespace {

[[noreturn]] void fail(const std::string& text) {
  err_struct err;
  err.code = 400;
  err.message << text;
  throw err;
}

// Builds the n levels of table t from one section (pairs 1 .. np of x and y).
// An erodible node's section (`erodible`) opens a segment at its first point also when that
// point lies exactly at the level, and takes no equal-elevation test.
void build_levels(const std::vector<double>& x, const std::vector<double>& y, long np, long n,
                  double h, double ymin, double c, long link, long t, breakpoint_table_set& tb,
                  bool erodible = false) {
  std::vector<double> wse(static_cast<size_t>(n) + 1, 0.0);
  for (long p = 1; p <= n; ++p) {
    // Level 1 lies one spacing above the lowest point and level n at the highest; there is no row
    // for zero depth.
    const double w = ymin + p * h;
    wse[p] = w;
    double top = 0.0, area = 0.0, perim = 0.0;
    long segments = 0;
    bool wet = false;
    // entry is the point before the first submerged one, and xl is where the water surface meets
    // the ground on that side.
    long entry = 1;
    long opened_at = 0;
    double xl = 0.0;
    // Adds one wet segment: a triangle at each end, between the waterline and the nearest
    // submerged point, and trapezoids between submerged points. For points (0,2), (2,0), (4,2) and
    // a level of 1 the segment runs from 1 to 3, giving top width 2, area 0.5 + 0.5 = 1 and
    // perimeter 2.83.
    auto close = [&](long exit, double xr) {
      // The 50th segment at one level is already refused.
      if (++segments >= 50) {
        const std::string text = c_format<long>(
            "There is a serious problem with a channel cross-section in\n"
            "link %ld.  The cross-section interpolation routine has found\n"
            "that this cross-section is very jagged, with over 50 'islands'\n"
            "for certain depths.  Calculating cross-section properties in\n"
            "this case is very dubious.  Check your cross section, smooth\n"
            "it if necessary and try again.\n",
            link);
        fail(erodible ? text : "\n\n" + text);
      }
      top += xr - xl;
      const long f = entry + 1;
      perim += std::hypot(w - y[f], x[f] - xl);
      area += (w - y[f]) * (x[f] - xl) / 2.0;
      for (long k = entry + 2; k <= exit - 1; ++k) {
        perim += std::hypot(y[k] - y[k - 1], x[k] - x[k - 1]);
        area += ((w - y[k]) + (w - y[k - 1])) * (x[k] - x[k - 1]) / 2.0;
      }
      const long l = exit - 1;
      perim += std::hypot(w - y[l], xr - x[l]);
      area += (w - y[l]) * (xr - x[l]) / 2.0;
    };
    if (erodible ? y[1] <= w : y[1] < w) {
      wet = true;
      entry = 1;
      // Keeps the loop from closing the segment at point 1 itself when an erodible section starts
      // exactly at the level.
      opened_at = 1;
      xl = x[1];
    }
    for (long k = 1; k <= np; ++k) {
      if (!wet) {
        if (y[k] <= w) {
          // While dry, this is met only by a flat stretch lying exactly at the level, where the
          // crossing formula below would divide by zero.
          if (!erodible && k > 1 && y[k] == y[k - 1]) {
            fail(c_format<long>(
                "Error in your channel (%ld). Each Z values must be different from it's neighbor\n",
                link));
          }
          wet = true;
          opened_at = k;
          entry = k == 1 ? 1 : k - 1;
          // Linear interpolation between the dry point and the submerged one: from (0,2) to (2,0)
          // a level of 1 is met at x = 1. Point 1 has no neighbour before it, so the segment
          // starts at the point.
          xl = k == 1 ? x[1] : x[k - 1] + (w - y[k - 1]) * (x[k] - x[k - 1]) / (y[k] - y[k - 1]);
        }
      } else if (y[k] >= w && k != opened_at) {
        close(k, x[k - 1] + (w - y[k - 1]) * (x[k] - x[k - 1]) / (y[k] - y[k - 1]));
        wet = false;
      }
    }
    // A segment still open after the last point ends at the section's edge.
    if (wet) close(np, x[np]);
    tb.xarea[p][t] = area;
    tb.xp[p][t] = perim;
    tb.xtw[p][t] = top;
    // Manning conveyance, c * A * (A / P)^(2/3), where c is 1 / manning_n. Area 1 and perimeter
    // 2.83 with c = 40 give 40 * 0.5 = 20.
    tb.xk[p][t] = c * area * std::pow(area / perim, 2.0 / 3.0);
  }
  if (tb.extra_tables == 0) return;
  // Moment of the wetted area about the water surface, summed in strips of height h. With h = 1
  // and top widths 2 and 4, level 1 gives 1 and level 2 gives 2 * (2 - 1) = 2. The sum stops at p
  // - 1 because the strip at the surface has no lever arm.
  tb.xi1[1][t] = h * h * tb.xtw[1][t] / 2.0;
  for (long p = 2; p <= n; ++p) {
    double sum = 0.0;
    for (long j = 1; j <= p - 1; ++j) sum += h * tb.xtw[j][t] * (wse[p] - wse[j]);
    tb.xi1[p][t] = sum;
  }
  auto slope = [&](long a, long b) {
    return (tb.xk[b][t] - tb.xk[a][t]) / (tb.xarea[b][t] - tb.xarea[a][t]);
  };
  // Inner levels take the mean of the slopes on both sides; the first and last levels have one
  // neighbour and use a single slope.
  for (long p = 2; p <= n - 1; ++p) tb.xdkda[p][t] = (slope(p, p + 1) + slope(p - 1, p)) / 2.0;
  if (n >= 2) tb.xdkda[1][t] = slope(1, 2);
  tb.xdkda[n][t] = slope(n - 1, n);
}

// Property v of table t at depth d, with its own spacing and n levels.
double value_at(double** v, long t, double d, double spacing, long n) {
  // Below the first level the property falls in a straight line to 0 at zero depth.
  if (d < spacing) return d / spacing * v[1][t];
  long k = static_cast<long>(d / spacing);
  if (d <= n * spacing) {
    // A depth exactly at the top level would give k = n and read row n + 1. With spacing 0.5 and n
    // = 4, a depth of 2 uses k = 3 and returns row 4 in full.
    k = std::min(k, n - 1);
    return v[k][t] + (d - k * spacing) / spacing * (v[k + 1][t] - v[k][t]);
  }
  // Above the table the slope of the last interval is carried on.
  return v[n][t] + (d - n * spacing) / spacing * (v[n][t] - v[n - 1][t]);
}


[[noreturn]] void invalid_erodible_table(long link) {
  fail(c_format<long>(
      "Your breakpoint channel cross section table is invalid for link %ld\nCheck your cross "
      "section\n",
      link));
}

// Every cross section after the first must have its pairs: a shorter one would read the pairs
// of an earlier table in its missing slots.
void require_equal_pairs(const link_cross_sections& sec, long link) {
  for (long s = 2; s <= sec.count; ++s) {
    if (sec.pairs[s] == sec.pairs[1]) continue;
    const long diff = std::labs(sec.pairs[s] - sec.pairs[1]);
    fail(c_format<long, long, const char*>(
        "\n\nWARNING!!!! When using two break-point cross-sections the number of pairs \n"
        "            must be equal, which they are not for link %ld.\n\n"
        "  ---> Disregarding the last %ld pairs of the %s cross-section. <---\n\n",
        link, diff, sec.pairs[1] < sec.pairs[s] ? "second" : "first"));
  }
}

// An erodible link: each given section resampled to evenly spaced stations, every node's
// section from them, and one table per node.
void erodible_sections(long link, long nx1, const link_cross_sections& sec, double manning_n,
                       breakpoint_table_set& tb, long& table_counter) {
  const long t0 = table_counter + 1;
  const long np = sec.pairs[1];
  // The point storage must exist before a link can be treated as erodible, and a section needs at
  // least three pairs.
  if (tb.bplink == nullptr || tb.xbp_lnn == nullptr || np <= 2) invalid_erodible_table(link);
  require_equal_pairs(sec, link);
  for (long i = 1; i <= nx1; ++i) {
    // Each node gets its own number: with t0 = 5 and three nodes the tables are 5, 6 and 7, and
    // the counter ends at 7.
    const long t = t0 + i - 1;
    tb.table_num[i][link] = t;
    tb.numhts[t] = sec.levels[1];
    tb.numpairs[t] = np;
  }
  table_counter = t0 + nx1 - 1;
  // bplink gives the link's slot in the point storage, which holds points by node and pair.
  double** xs = tb.xbp_lnn[tb.bplink[link]];
  double** ys = tb.ybp_lnn[tb.bplink[link]];
  for (long s = 1; s <= sec.count; ++s) {
    const std::vector<double>& x = sec.x[s];
    const std::vector<double>& y = sec.y[s];
    const double xmin = *std::min_element(x.begin() + 1, x.begin() + np + 1);
    const double xmax = *std::max_element(x.begin() + 1, x.begin() + np + 1);
    if (!(xmax > xmin)) invalid_erodible_table(link);
    const long node = sec.node[s];
    for (long k = 1; k <= np; ++k) {
      // Stations divide the width evenly: from 0 to 10 with 5 pairs they are 0, 2.5, 5, 7.5 and
      // 10. Sections resampled this way can be blended pair by pair.
      const double station = xmin + (k - 1) * (xmax - xmin) / static_cast<double>(np - 1);
      long j = 1;
      while (j < np && x[j] < station) ++j;
      // Keeps j - 1 on a real point, since element 0 is unused. The end stations copy the first
      // and last y and need no interpolation.
      j = std::max(j, 2L);
      xs[node][k] = station;
      ys[node][k] = k == 1    ? y[1]
                    : k == np ? y[np]
                              : y[j - 1] + (station - x[j - 1]) * (y[j] - y[j - 1]) /
                                               (x[j] - x[j - 1]);
    }
  }
  for (long i = 1; i <= nx1; ++i) {
    long lo = 0, hi = 0;
    bool given = false;
    for (long s = 1; s <= sec.count; ++s) {
      if (sec.node[s] == i) given = true;
      // lo ends as the last given section before node i and hi as the first one after it, which
      // relies on the sections being in ascending node order.
      if (sec.node[s] < i) lo = s;
      if (sec.node[s] > i && hi == 0) hi = s;
    }
    if (given) continue;
    if (lo == 0 || hi == 0) {
      // Nodes before the first or after the last given section copy the points of that section.
      const long from = sec.node[lo == 0 ? 1 : sec.count];
      for (long k = 1; k <= np; ++k) {
        xs[i][k] = xs[from][k];
        ys[i][k] = ys[from][k];
      }
      continue;
    }
    const long a = sec.node[lo];
    const long b = sec.node[hi];
    // Node 4 between given nodes 3 and 7 gets f = 0.25, so its points lie a quarter of the way
    // towards node 7.
    const double f = static_cast<double>(i - a) / static_cast<double>(b - a);
    for (long k = 1; k <= np; ++k) {
      xs[i][k] = xs[a][k] + (xs[b][k] - xs[a][k]) * f;
      ys[i][k] = ys[a][k] + (ys[b][k] - ys[a][k]) * f;
    }
  }
  for (long i = 1; i <= nx1; ++i) xsec_calculation(link, i, manning_n, tb);
}

}  // namespace

// Works from the points stored for the node, so another call after they change rebuilds the same
// table in place.
void xsec_calculation(long link, long node, double manning_n, breakpoint_table_set& tb) {
  const long t = tb.table_num[node][link];
  if (t < 1) invalid_erodible_table(link);
  const long np = tb.numpairs[t];
  const long n = tb.numhts[t];
  if (np <= 2) invalid_erodible_table(link);
  if (n < 1 || n > 30000) {
    fail(c_format<long, long, long>(
        "\n\nError: The number of interpolation points [%ld] for table %ld in link %ld is "
        "invalid. (Range is 1-30000.) \n",
        n, node, link));
  }
  std::vector<double> x(static_cast<size_t>(np) + 1, 0.0), y(x);
  double ymin = 10000000.0, ymax = -10000000.0;
  for (long p = 1; p <= np; ++p) {
    x[p] = tb.xbp_lnn[tb.bplink[link]][node][p];
    y[p] = tb.ybp_lnn[tb.bplink[link]][node][p];
    ymin = std::min(ymin, y[p]);
    ymax = std::max(ymax, y[p]);
  }
  const double h = (ymax - ymin) / static_cast<double>(n);
  // A flat section has no levels: its table would be all 0 / 0.
  if (!(h > 0.0)) invalid_erodible_table(link);
  // The spacing is stored per table because a row number means a depth only together with it.
  tb.ht_spc[t] = h;
  build_levels(x, y, np, n, h, ymin, 1.0 / manning_n, link, t, tb, true);
}

void xsec_interp(long link, long nx1, long ltype, const link_cross_sections& sec, double manning_n,
                 breakpoint_table_set& tb, long& table_counter) {
  // A NODE card may name any node up to MAXNODES; only the link's own nodes have tables.
  for (long s = 1; s <= sec.count; ++s) {
    if (sec.node[s] >= 1 && sec.node[s] <= nx1) continue;
    fail(c_format<long, long, long>(
        "\n\nError: the cross-section of node %ld in link %ld lies outside the link's nodes 1 to "
        "%ld.\n",
        sec.node[s], link, nx1));
  }
  if (is_erodible(ltype)) {
    erodible_sections(link, nx1, sec, manning_n, tb, table_counter);
    return;
  }
  const long s_count = sec.count;
  // Takes the first free table number; it serves the only section, or the nodes up to the first
  // given one.
  const long t0 = ++table_counter;
  long levels = sec.levels[1];
  long pairs = sec.pairs[1];
  long** table_num = tb.table_num;
  if (s_count == 1) {
    for (long i = 1; i <= nx1; ++i) table_num[i][link] = t0;
    tb.numhts[t0] = levels;
    tb.numpairs[t0] = pairs;
  } else {
    require_equal_pairs(sec, link);
    if (sec.levels[1] != sec.levels[2]) {
      c_printf<long>(
          "\nUsing the greater of the two number of interpolation points \nfor both "
          "cross-section in link %ld.\n",
          link);
    }
    levels = std::max(sec.levels[1], sec.levels[2]);
    // The counts were checked to be equal, so this is their common value.
    pairs = std::min(sec.pairs[1], sec.pairs[2]);
    for (long i = 1; i <= nx1; ++i) {
      if (i <= sec.first) {
        table_num[i][link] = t0;
      } else if (i <= sec.last) {
        // Only nodes after the first given section, up to the last, get new tables. With first 3,
        // last 6, eight nodes and t0 = 10, nodes 1 to 3 use table 10, nodes 4, 5 and 6 use 11, 12
        // and 13, and nodes 7 and 8 share 13.
        table_num[i][link] = table_num[i - 1][link] + 1;
        table_counter = table_num[i][link];
      } else {
        table_num[i][link] = table_num[sec.last][link];
      }
      tb.numhts[table_num[i][link]] = levels;
      tb.numpairs[table_num[i][link]] = pairs;
    }
  }
  const double c = 1.0 / manning_n;
  std::vector<double> spacing_of(static_cast<size_t>(s_count) + 1, 0.0);
  for (long s = 1; s <= s_count; ++s) {
    // This loop fills only the tables of nodes with a given section; the tables between them are
    // filled further down and need these.
    const long t = table_num[sec.node[s]][link];
    const long np = tb.numpairs[t];
    double ymin = 10000000.0, ymax = -1000000.0;
    for (long p = 1; p <= np; ++p) {
      ymin = std::min(ymin, sec.y[s][p]);
      ymax = std::max(ymax, sec.y[s][p]);
    }
    const long n = tb.numhts[t];
    if (n < 1 || n > 30000) {
      fail(c_format<long, long, long>(
          "\n\nError: The number of interpolation points [%ld] for table %ld in link %ld is "
          "invalid. (Range is 1-30000.) \n",
          n, s, link));
    }
    const double h = (ymax - ymin) / static_cast<double>(n);
    tb.ht_spc[t] = h;
    // An elevation range of 6 with 5 levels gives 1.2 and is refused; 10 levels give 0.6 and pass.
    if (h < 0.0001 || h > 1.0) {
      fail(c_format<double, long, long, long>(
          "\n\nError: The interpolation distance [%g] produced by the number of interpolation "
          "points [%ld]\nfor table %ld in link %ld is invalid. (Range is 0.0001 to 1.0)\n",
          h, n, s, link));
    }
    spacing_of[s] = h;
    build_levels(sec.x[s], sec.y[s], np, n, h, ymin, c, link, t, tb);
  }
  // Adjacent given nodes, or a single section, leave no table to interpolate.
  if (s_count <= 1 || sec.last - sec.first <= 1) return;
  for (long i = sec.first + 1; i < sec.last; ++i) {
    long lo = 0, hi = 0;
    bool given = false;
    for (long s = 1; s <= s_count; ++s) {
      if (sec.node[s] == i) given = true;
      if (sec.node[s] < i) lo = s;
      if (sec.node[s] > i && hi == 0) hi = s;
    }
    if (given || lo == 0 || hi == 0) continue;
    const long t = table_num[i][link];
    const long tl = table_num[sec.node[lo]][link];
    const long th = table_num[sec.node[hi]][link];
    const double lo_node = static_cast<double>(sec.node[lo]);
    const double hi_node = static_cast<double>(sec.node[hi]);
    const double f = (static_cast<double>(i) - lo_node) / (hi_node - lo_node);
    // Spacings of 0.5 at node 3 and 1.0 at node 7 give node 4 a spacing of 0.625.
    tb.ht_spc[t] = spacing_of[lo] + (spacing_of[hi] - spacing_of[lo]) * f;
    const long n = tb.numhts[t];
    // The two extra properties come last, so a count of 4 leaves them out when they are not kept.
    double** props[6] = {tb.xarea, tb.xp, tb.xtw, tb.xk, tb.xdkda, tb.xi1};
    const int count = tb.extra_tables != 0 ? 6 : 4;
    double d = 0.0;
    for (long p = 1; p <= n; ++p) {
      d += tb.ht_spc[t];
      for (int v = 0; v < count; ++v) {
        // Both neighbours are read at the same depth, not the same row, because their spacings may
        // differ. At depth 1.25, a spacing of 1.0 falls between rows 1 and 2 and one of 0.5
        // between rows 2 and 3. One n serves both because all tables of the link have the same
        // level count.
        const double vh = value_at(props[v], th, d, tb.ht_spc[th], n);
        const double vl = value_at(props[v], tl, d, tb.ht_spc[tl], n);
        // The weight of vl is 1 at the lower node and 0 at the upper: node 4 between 3 and 7 takes
        // 0.75 of vl and 0.25 of vh.
        props[v][p][t] = vh + (vl - vh) * (static_cast<double>(i) - hi_node) / (lo_node - hi_node);
      }
    }
  }
}
