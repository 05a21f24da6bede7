/*
 * Turns the water level or the flow area at channel nodes into the other hydraulic properties used
 * in routing. ex_section takes a mode: from depth, it fills area, top width, conveyance and its
 * depth derivative; from area, it works back to depth, level and conveyance. The link's type word
 * selects the formulas for trapezoids, breakpoint tables or double trapezoids. Large networks are
 * swept in parallel once a pre-check finds that no node can stop the run; otherwise links go in
 * order and the first failure ends the sweep. Levels or areas above a breakpoint table are
 * extrapolated and raise a flag that is set here but never cleared.
 */
#include "ex_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "link_type.h"
#include "parallel_work.h"
#include "trapezoid_section.h"

namespace {

// Failures detected here end in this call. The code is stored before main_err gets the struct, and
// the callers then return false so the sweep goes no further.
void stop_run(err_struct* err) {
  err->code = 4000;
  main_err(err);
}

void stop_with_lines(err_struct* err, const char* first, const char* what, long node, long link) {
  std::printf("%s\n", first);
  c_printf<const char*, long, long>("program stopped for negative %s, node %ld, link %ld\n", what,
                                    node, link);
  stop_run(err);
}

// The layout is chosen at run time, so it must hold two long fields, link first and node second.
// That is the reverse of the order in stop_with_lines.
void stop_double_trap(err_struct* err, const char* first, const char* second_layout, long link,
                      long node) {
  std::printf("%s\n", first);
  std::string text = c_format<long, long>(c_runtime(second_layout), link, node);
  std::fputs(text.c_str(), stdout);
  stop_run(err);
}

// Trapezoids and breakpoint sections treat a negative depth or area within this margin as dry.
// Double trapezoids get no margin: anything below zero stops the run.
constexpr double kNegativeTolerance = kSectionNegativeTolerance;

// Where a depth y > 0 falls in breakpoint table t, whose levels lie h apart: mode 2 reads the
// table's area, top width and conveyance there alike. Below the first level the values scale
// with y^(5/3); past the last they go on along its last interval.
struct breakpoint_level {
  enum place { kBelow, kAbove, kWithin };
  long t;
  double h;
  long n;
  place where = kWithin;
  long k = 0;          // within: between levels k and k + 1
  double f = 0.0;      // within and above: the share of an interval past level k or n
  double scale = 0.0;  // below

  // Needs y > 0 and a valid table number; callers test both first, as the table is read at once.
  breakpoint_level(const chan_network& net, long table, double y)
      : t(table), h(net.ht_spc[table]), n(net.numhts[table]) {
    if (y < h) {
      where = kBelow;
      // Equals (y/h)^(5/3), so the value meets row 1 without a jump at y = h. With h = 0.5 and y =
      // 0.25 the scale is about 0.315.
      scale = std::pow(y, 5.0 / 3.0) / std::pow(h, 5.0 / 3.0);
    } else if (y > n * h) {
      where = kAbove;
      f = (y - n * h) / h;
    } else {
      k = static_cast<long>(y / h);
      // At exactly y = n·h the quotient is n, which has no upper neighbour. With h = 0.5, n = 4
      // and y = 2.0, k drops from 4 to 3 and f becomes 1, giving row 4 itself.
      if (k > n - 1) k = n - 1;
      f = (y - k * h) / h;
    }
  }

  double value(double** x) const {
    if (where == kBelow) return x[1][t] * scale;
    // Extends the slope of the last interval, with f counted in whole intervals and free to exceed
    // 1.
    if (where == kAbove) return x[n][t] + (x[n][t] - x[n - 1][t]) * f;
    return x[k][t] + f * (x[k + 1][t] - x[k][t]);
  }
};

// Mode 2 of one node; false after a failure. Inlined into the sweeps, which are hot.
[[gnu::always_inline]] inline bool node_from_depth(const chan_network& net, chan_node_state& s,
                                                   long link, long i, long* exceeded,
                                                   err_struct* err) {
  const long word = net.ltype[link];
  // The geometry arrays bottom, sslope, sslope2 and bankfull_dep are indexed by this column, while
  // the state arrays and table_num are indexed by the link itself. Mixing the two reads another
  // link's shape.
  const long col = net.ldex[link];
  const double c = net.strick[link];
  const double y = s.yp[i][link] - net.bel[i][link];
  if (is_trapezoid(word)) {
    if (y < -kNegativeTolerance) {
      stop_with_lines(err, "In ex_section - 1", "depth", i, link);
      return false;
    }
    // Covers depths inside the negative margin too, so the fractional powers below never see a
    // negative base.
    if (y <= 0.0) {
      s.area[i][link] = s.topw[i][link] = s.conv[i][link] = s.dconv[i][link] = 0.0;
    } else {
      const double b = net.bottom[i][col];
      const double z = net.sslope[i][col];
      const double root = std::sqrt(1.0 + z * z);
      const double t = trapezoid_top_width(b, z, y);
      const double a = (b + z * y) * y;
      const double p = b + 2.0 * y * root;
      s.topw[i][link] = t;
      s.area[i][link] = a;
      s.conv[i][link] = section_conveyance(c, a, p);
      // Derivative with depth of c·A^(5/3)·P^(-2/3), by the product rule: dA/dy is the top width t
      // and dP/dy is 2·root, one root for each bank.
      s.dconv[i][link] =
          c * ((5.0 / 3.0) * std::pow(a, 2.0 / 3.0) * std::pow(p, -2.0 / 3.0) * t -
               (2.0 / 3.0) * std::pow(a, 5.0 / 3.0) * std::pow(p, -5.0 / 3.0) * 2.0 * root);
    }
  }
  if (is_breakpoint(word)) {
    if (y < -kNegativeTolerance) {
      stop_with_lines(err, "In ex_section - 3", "depth", i, link);
      return false;
    }
    const long t = net.table_num[i][link];
    // Tested before the dry case, so a node without a valid table stops the run even when it holds
    // no water. Valid numbers run from 1 to ntables.
    if (t > net.ntables || t <= 0) {
      const char* why = t > net.ntables ? "Request for table beyond max. table number."
                                        : "No table specified for node";
      std::fputs(c_format<long, long, const char*>("Error in section node %ld link %ld: %s\n", i,
                                                   link, why)
                     .c_str(),
                 stderr);
      stop_run(err);
      return false;
    }
    if (y <= 0.0) {
      s.area[i][link] = s.topw[i][link] = s.conv[i][link] = s.dconv[i][link] = 0.0;
    } else if (std::isnan(y)) {
      // A level that is not a number has no row in the table: the properties carry it, as the
      // trapezoid's formulas do, and the routing stops at the area.
      s.area[i][link] = s.topw[i][link] = s.conv[i][link] = s.dconv[i][link] = y;
    } else {
      const breakpoint_level at(net, t, y);
      double** xk = net.xk;
      const double h = at.h;
      const long n = at.n;
      const long k = at.k;
      s.area[i][link] = at.value(net.xarea);
      s.topw[i][link] = at.value(net.xtw);
      s.conv[i][link] = at.value(xk);
      if (at.where == breakpoint_level::kBelow) {
        s.dconv[i][link] = xk[1][t] * std::pow(y, 2.0 / 3.0) / std::pow(h, 5.0 / 3.0);
      } else if (at.where == breakpoint_level::kAbove) {
        *exceeded = 1;
        // Conveyance is linear past the last level, so its derivative is the constant slope of the
        // last interval.
        s.dconv[i][link] = (xk[n][t] - xk[n - 1][t]) / h;
      } else {
        s.dconv[i][link] = (xk[k + 1][t] - xk[k][t]) / h;
      }
    }
  }
  if (is_double_trap(word)) {
    if (y < 0.0) {
      stop_with_lines(err, "In ex_section - 4", "depth", i, link);
      return false;
    }
    const double b = net.bottom[i][col];
    const double z = net.sslope[i][col];
    const double z2 = net.sslope2[i][col];
    const double yb = net.bankfull_dep[i][col];
    const double t = double_trap_top_width(b, z, z2, yb, y);
    double a, p;
    // Above bankfull the section is the full lower trapezoid plus an upper one that starts at
    // width tb and has side slope z2. With b = 2, z = 1, yb = 1, z2 = 2 and y = 2: tb = 4, t = 8,
    // a = 3 + 6 = 9.
    if (y > yb) {
      const double d = y - yb;
      const double tb = trapezoid_top_width(b, z, yb);
      a = (b + z * yb) * yb + (tb + t) * d / 2.0;
      p = b + 2.0 * yb * std::sqrt(1.0 + z * z) + 2.0 * d * std::sqrt(1.0 + z2 * z2);
      const double r = a / p;
      // Derivative of c·A·R^(2/3) with R = A/P. Only the upper banks lengthen as the water rises
      // here, so z2 alone enters the perimeter term; the 4/3 is 2/3 times the two banks.
      s.dconv[i][link] = c * (5.0 / 3.0) * std::pow(r, 0.6666667) * t -
                         c * (4.0 / 3.0) * std::pow(r, 1.6666667) * std::sqrt(1.0 + z2 * z2);
    } else {
      a = (b + z * y) * y;
      p = b + 2.0 * y * std::sqrt(1.0 + z * z);
      const double r = a / p;
      s.dconv[i][link] = c * (t * 1.66667 * std::pow(r, 0.6666667) -
                              std::sqrt(1.0 + z * z) * 1.33333 * std::pow(r, 1.6666667));
    }
    s.topw[i][link] = t;
    s.area[i][link] = a;
    s.conv[i][link] = c * std::pow(a, 1.666667) / std::pow(p, 0.666667);
  }
  return true;
}

// Stops at the first failing node, leaving the later nodes of the link as they were.
bool from_depth(const chan_network& net, chan_node_state& s, long link, long* exceeded,
                err_struct* err) {
  for (long i = 1; i <= net.nx[link]; ++i) {
    if (!node_from_depth(net, s, link, i, exceeded, err)) return false;
  }
  return true;
}

// Mode 1 of one node; false after a failure.
[[gnu::always_inline]] inline bool node_from_area(const chan_network& net, chan_node_state& s,
                                                  long link, long i, bool* exceeded,
                                                  err_struct* err) {
  const long word = net.ltype[link];
  const long col = net.ldex[link];
  const double c = net.strick[link];
  if (is_trapezoid(word)) {
    double a = s.area[i][link];
    if (a < 0.0) {
      if (a > -kNegativeTolerance) {
        // The clamped zero is written back to the state as well as the local copy, so later
        // readers of the area see no small negative value.
        s.area[i][link] = a = 0.0;
      } else {
        stop_with_lines(err, "In ex_section - 1", "area", i, link);
        return false;
      }
    }
    trapezoid_from_area(net, s, link, i, a);
  } else if (is_breakpoint(word)) {
    const double a = s.area[i][link];
    if (a < -kNegativeTolerance) {
      stop_with_lines(err, "In ex_section - 4", "area", i, link);
      return false;
    }
    const long t = net.table_num[i][link];
    if (t > net.ntables || t <= 0) {
      std::fputs(t > net.ntables ? "Error in section: Request for table beyond max. table number.\n"
                                 : "Error in section: No table specified for node\n",
                 stderr);
      stop_run(err);
      return false;
    }
    const double h = net.ht_spc[t];
    const long n = net.numhts[t];
    double** xa = net.xarea;
    double** xk = net.xk;
    if (a <= 0.0) {
      // A dry node has its level put on the bed. The early return matters, as the table inversion
      // below expects a positive area.
      s.yp[i][link] = net.bel[i][link];
      s.conv[i][link] = 0.0;
      s.chan_depth[i][link] = 0.0;
      return true;
    }
    double y;
    if (a < xa[1][t]) {
      // Inverts the 5/3 power law that the depth mode uses below the first level, 0.6 being
      // 1/(5/3). With h = 0.8 and a = xa[1]/32, y = 0.8 · 1/8 = 0.1.
      y = h * std::pow(a / xa[1][t], 0.6);
      s.conv[i][link] = xk[1][t] * std::pow(y, 5.0 / 3.0) / std::pow(h, 5.0 / 3.0);
    } else if (a > xa[n][t]) {
      *exceeded = true;
      // Inverts the linear extension of the depth mode. With h = 0.5, n = 4, areas 6 and 9 at the
      // last two levels and a = 10.5, y = 2 + 1.5 · 0.5 / 3 = 2.25.
      y = n * h + (a - xa[n][t]) * h / (xa[n][t] - xa[n - 1][t]);
      s.conv[i][link] = xk[n][t] + (xk[n][t] - xk[n - 1][t]) * (y - n * h) / h;
    } else {
      // The starting value serves an area exactly equal to the last level's, which no half-open
      // interval in the loop contains; the interpolation then gives y = n·h.
      long lo = n - 1;
      for (long j = 1; j <= n - 1; ++j) {
        if (xa[j][t] <= a && a < xa[j + 1][t]) lo = j;
      }
      const long hi = lo + 1;
      y = lo * h + (a - xa[lo][t]) / ((xa[hi][t] - xa[lo][t]) / h);
      s.conv[i][link] = xk[lo][t] + (y - lo * h) * (xk[hi][t] - xk[lo][t]) / h;
    }
    s.chan_depth[i][link] = y;
    s.yp[i][link] = net.bel[i][link] + y;
  } else if (is_double_trap(word)) {
    const double a = s.area[i][link];
    if (a < 0.0) {
      std::printf("In ex_section - 5\n");
      c_printf<long, long>("stopped for negative area, node %ld, link %ld\n", i, link);
      stop_run(err);
      return false;
    }
    const double b = net.bottom[i][col];
    const double z = net.sslope[i][col];
    const double z2 = net.sslope2[i][col];
    const double yb = net.bankfull_dep[i][col];
    // Area and top width at bankfull depth; comparing the area with ab decides whether the water
    // stands in the lower or the upper part.
    const double ab = (b + z * yb) * yb;
    const double tb = b + 2.0 * z * yb;
    double y, p;
    if (a <= ab) {
      // Discriminant of z·y² + b·y = a. As a is not negative here, only a negative side slope can
      // take it below zero, and it is tested before the depth is solved for.
      const double disc = 4.0 * z * a + b * b;
      if (disc < 0.0) {
        stop_double_trap(err, "in ex_section - 1, negative square root at:",
                         "link %ld node %ld.  Program stopped.\n", link, i);
        return false;
      }
      y = trapezoid_depth(a, b, z);
      s.chan_depth[i][link] = y;
      if (y < 0.0) {
        stop_double_trap(err, "in ex_section - 2, negative depth at:",
                         "link %ld node %ld.  Program stopped.\n", link, i);
        return false;
      }
      p = b + 2.0 * y * std::sqrt(1.0 + z * z);
    } else {
      // Discriminant of z2·d² + tb·d = a − ab, with d the depth above bankfull. With tb = 4, z2 =
      // 2 and a − ab = 6 it is 64, so d = (8 − 4)/4 = 1.
      const double disc = tb * tb + 4.0 * z2 * (a - ab);
      if (disc < 0.0) {
        stop_double_trap(err, "in ex_section - 3, negative square root at:",
                         "link %ld node %ld.  Program stopped.\n", link, i);
        return false;
      }
      // A vertical upper wall widens by nothing: the extra area is a rectangle on Tb.
      const double d = z2 == 0.0 ? (a - ab) / tb : (std::sqrt(disc) - tb) / (2.0 * z2);
      if (d < 0.0) {
        stop_double_trap(err, "in ex_section - 4, negative yabf at:", "link %ld node %ld\n", link,
                         i);
        return false;
      }
      y = yb + d;
      s.chan_depth[i][link] = y;
      if (y < 0.0) {
        stop_double_trap(err, "in ex_section - 4, negative depth at:",
                         "link %ld node %ld.  Program stopped.\n", link, i);
        return false;
      }
      p = b + 2.0 * yb * std::sqrt(1.0 + z * z) + 2.0 * d * std::sqrt(1.0 + z2 * z2);
    }
    s.yp[i][link] = net.bel[i][link] + y;
    s.conv[i][link] = c * std::pow(a, 5.0 / 3.0) / std::pow(p, 2.0 / 3.0);
  }
  return true;
}

bool from_area(const chan_network& net, chan_node_state& s, long link, bool* exceeded,
               err_struct* err) {
  for (long i = 1; i <= net.nx[link]; ++i) {
    if (!node_from_area(net, s, link, i, exceeded, err)) return false;
  }
  return true;
}

// True when no node of the network can fail in this mode, so that the nodes may be done in
// any order: a failure must leave every later link untouched. Double trapezoids always take
// the ordered sweep. With `routed_clamped` the nodes are looked at only where the network or
// an area the caller did not clamp could make one fail.
bool cannot_fail(const chan_network& net, const chan_node_state& s, long mode, long rows,
                 bool routed_clamped) {
  // Areas the caller has clamped need no scan, but that promise says nothing about levels or table
  // numbers, nor about trapezoid links marked as structure, lake or flooded. Any of these turns
  // the scan on.
  bool look = !routed_clamped || mode != kSectionFromArea;
  for (long link = 1; link <= net.nlinks; ++link) {
    const long word = net.ltype[link];
    if (is_double_trap(word)) return false;
    if (net.nx[link] < 1) continue;
    look =
        look || is_breakpoint(word) || (is_trapezoid(word) && is_structure_lake_or_flooded(word));
  }
  if (!look) return true;
  bool safe = true;
#pragma omp parallel for schedule(static) reduction(&& : safe)
  for (long i = 1; i <= rows; ++i) {
    for (long link = 1; link <= net.nlinks; ++link) {
      if (i > net.nx[link]) continue;
      const long word = net.ltype[link];
      if (is_breakpoint(word)) {
        const long t = net.table_num[i][link];
        if (t > net.ntables || t <= 0) safe = false;
      }
      const double v =
          mode == kSectionFromDepth ? s.yp[i][link] - net.bel[i][link] : s.area[i][link];
      if (is_trapezoid(word) || is_breakpoint(word)) {
        // The area test includes the margin itself because node_from_area accepts a trapezoid area
        // only when it is strictly above the negative margin. The depth test is strict, as a depth
        // exactly at the margin still passes.
        if (mode == kSectionFromDepth ? v < -kNegativeTolerance : v <= -kNegativeTolerance) {
          safe = false;
        }
      }
    }
  }
  return safe;
}

}  // namespace

// Gives the top width at depth y without touching the state. Dry or not-a-number depths, invalid
// table numbers and plain trapezoids return 0 instead of stopping the run.
double tabled_top_width(const chan_network& net, long link, long i, double y) {
  const long word = net.ltype[link];
  if (!(y > 0.0)) return 0.0;
  if (is_breakpoint(word)) {
    const long t = net.table_num[i][link];
    if (t > net.ntables || t <= 0) return 0.0;
    return breakpoint_level(net, t, y).value(net.xtw);
  }
  if (is_double_trap(word)) {
    const long col = net.ldex[link];
    return double_trap_top_width(net.bottom[i][col], net.sslope[i][col], net.sslope2[i][col],
                                 net.bankfull_dep[i][col], y);
  }
  return 0.0;
}

void ex_section(const chan_network& net, chan_node_state& state, long mode,
                long* xsec_table_exceeded, err_struct* err, bool routed_clamped) {
  long rows = 0;
  // The row count and the pre-check are worked out only when a thread team is worthwhile; smaller
  // networks go straight to the ordered sweep, which does its own checks.
  const bool team = team_pays(net.node_slots());
  if (team) {
    for (long link = 1; link <= net.nlinks; ++link) rows = std::max(rows, net.nx[link]);
  }
  if ((mode == kSectionFromDepth || mode == kSectionFromArea) && team &&
      cannot_fail(net, state, mode, rows, routed_clamped)) {
    // Row by row, as the node arrays hold one node of every link in a row; every node depends
    // on its own values only.
    bool exceeded = false;
#pragma omp parallel for schedule(static) reduction(|| : exceeded)
    for (long i = 1; i <= rows; ++i) {
      for (long link = 1; link <= net.nlinks; ++link) {
        // rows is the longest link's node count, so shorter links have no node in the later rows.
        if (i > net.nx[link]) continue;
        // Each node gets its own flags, merged through the reduction, so threads never write the
        // caller's flag at the same time. The returned status can be ignored because the pre-check
        // has ruled failures out.
        long depth_exceeded = 0;
        bool area_exceeded = false;
        if (mode == kSectionFromDepth) {
          node_from_depth(net, state, link, i, &depth_exceeded, err);
        } else {
          node_from_area(net, state, link, i, &area_exceeded, err);
        }
        exceeded = exceeded || depth_exceeded != 0 || area_exceeded;
      }
    }
    if (exceeded) *xsec_table_exceeded = 1;
    return;
  }
  if (mode == kSectionFromDepth) {
    for (long link = 1; link <= net.nlinks; ++link) {
      if (!from_depth(net, state, link, xsec_table_exceeded, err)) return;
    }
  } else if (mode == kSectionFromArea) {
    bool exceeded = false;
    for (long link = 1; link <= net.nlinks; ++link) {
      // Breaks instead of returning, so that a table exceeded before the failure is still reported
      // to the caller.
      if (!from_area(net, state, link, &exceeded, err)) break;
    }
    if (exceeded) *xsec_table_exceeded = 1;
  }
}
