#include "channel_sediment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel_state_views.h"
#include "link_type.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kSubmergedWeight = 16.1865;  // (2.65 - 1) x 9.81
constexpr double kUnitWeight = 9810.0;        // N/m3
constexpr double kWaterDensity = 1000.0;      // kg/m3

bool valid_link(long link, long nlinks) { return link >= 1 && link <= nlinks; }

// The step's view of one node's neighbourhood, resolved once per node.
struct sand_call {
  chan_network& net;
  const chan_node_state& state;
  chan_sand_state& sed;
  const chan_sand_options& opt;
  long stride;
  long slots;  // n_sand + 1
  long outlet_link;
  long outlet_node;

  long flat(long link, long node) const { return link * stride + node; }
  double depth(long node, long link) const { return state.chan_depth[node][link]; }
  double surface(long node, long link) const {
    return state.chan_depth[node][link] + net.bel[node][link];
  }
  bool wet(long node, long link) const { return depth(node, link) >= kTiny; }
  bool is_outlet(long link, long node) const { return link == outlet_link && node == outlet_node; }
};

// Energy slope (magnitude) at node k of link j; `last` carries the slope last computed.
double energy_slope(const sand_call& c, long j, long k, double& last) {
  const chan_network& net = c.net;
  const long n = net.nx[j];
  if (k < n) {
    last = std::fabs((c.surface(k, j) - c.surface(k + 1, j)) / net.chan_dx[j]);
    return last;
  }
  if (c.is_outlet(j, k)) {
    if (k >= 2) last = std::fabs((net.bel[k - 1][j] - net.bel[k][j]) / net.chan_dx[j]);
    return last;
  }
  const long d = net.dslink[j];
  if (!valid_link(d, net.nlinks)) return last;
  const long word = net.ltype[d];
  if (is_lake_or_flooded(word)) {
    const long lake = net.lake2link[d];
    last = std::fabs((c.surface(k, j) - net.lake_elev[lake]) / (2.0 * net.chan_dx[j]));
  } else if (is_stream(word)) {
    const double length = 0.5 * (net.chan_dx[j] + net.chan_dx[d]);
    last = std::fabs((c.surface(k, j) - c.surface(1, d)) / length);
  }
  return last;
}

// Flow area and hydraulic radius of node k of link j at its depth.
void node_section(const sand_call& c, long j, long k, double y, double& area, double& radius) {
  const chan_network& net = c.net;
  double perimeter = 0.0;
  if (is_breakpoint(net.ltype[j])) {
    area_perim(k, j, y, net.numhts, net.ht_spc, net.table_num, net.xarea, net.xtw, c.opt.xp, &area,
               &perimeter);
  } else {
    const long col = net.ldex[j];
    const double b = net.bottom[k][col];
    const double z = net.sslope[k][col];
    area = z * y * y + b * y;
    perimeter = b + 2.0 * y * std::sqrt(z * z + 1.0);
  }
  radius = perimeter > kTiny ? area / perimeter : 0.0;
}

// Adds the step's lateral sand of a node to its slots and to the run's lateral total.
void add_lateral_sand(const sand_call& c, long j, long k) {
  const long nf = c.opt.n_fine;
  double* store = c.sed.ch_sand_vol[k][j];
  for (long s = 1; s <= c.opt.n_sand; ++s) {
    const double v = c.sed.qlat_sed[k][j][c.opt.sed_class[nf + s]];
    store[s] += v;
    c.sed.totalsand[s] += v;
  }
}

// Takes up to `volume` from the slots of `from` in slot order; `take(s, v)` receives each
// slot's share, and qsmax of the node records it per second with the direction's sign.
template <class Take>
void move_sand(const sand_call& c, long j, long k, double* from, double volume, double sign,
               Take take) {
  double* qsmax = c.sed.qsmax[c.flat(j, k)];
  double remaining = volume;
  for (long s = 1; s <= c.slots; ++s) {
    const double v = std::clamp(from[s], 0.0, remaining);
    from[s] -= v;
    remaining -= v;
    take(s, v);
    qsmax[c.opt.n_fine + s] = sign * v / c.opt.dt;
  }
}

void add_to(double* store, long s, double v) { store[s] += v; }

// Sand leaving node k of link j downstream.
void move_downstream(const sand_call& c, long j, long k, double volume) {
  chan_network& net = c.net;
  double* from = c.sed.ch_sand_vol[k][j];
  if (k < net.nx[j]) {
    double* to = c.sed.ch_sand_vol[k + 1][j];
    move_sand(c, j, k, from, volume, 1.0, [&](long s, double v) { add_to(to, s, v); });
    return;
  }
  if (c.is_outlet(j, k)) {
    move_sand(c, j, k, from, volume, 1.0,
              [&](long s, double v) { c.sed.qs_out_chan_sand[s] = v / c.opt.dt; });
    return;
  }
  const long d = net.dslink[j];
  if (!valid_link(d, net.nlinks)) return;
  if (is_lake_or_flooded(net.ltype[d])) {
    double* lake = c.sed.lake_depo_vol[net.lake2link[d]];
    move_sand(c, j, k, from, volume, 1.0, [&](long s, double v) { add_to(lake, s, v); });
    return;
  }
  double* to = c.sed.ch_sand_vol[1][d];
  move_sand(c, j, k, from, volume, 1.0, [&](long s, double v) { add_to(to, s, v); });
  if (!is_structure(net.ltype[d])) return;
  // A structure stores nothing: what reached it lands below it in the same step, past any
  // structures that follow, in the lake when a lake or flooded link lies below, or leaves the
  // network when the last structure is the outlet link.
  long last = d;
  long e = net.dslink[d];
  for (long hops = 0; hops < net.nlinks && valid_link(e, net.nlinks) && is_structure(net.ltype[e]);
       ++hops) {
    last = e;
    e = net.dslink[e];
  }
  const bool onward = valid_link(e, net.nlinks);
  if (!onward && last != c.outlet_link) return;
  double* below = nullptr;
  if (onward) {
    below = is_lake_or_flooded(net.ltype[e]) ? c.sed.lake_depo_vol[net.lake2link[e]]
                                             : c.sed.ch_sand_vol[1][e];
  }
  for (long s = 1; s <= c.slots; ++s) {
    if (below != nullptr) {
      below[s] += to[s];
    } else {
      c.sed.qs_out_chan_sand[s] += to[s] / c.opt.dt;
    }
    to[s] = 0.0;
  }
  to[0] = 0.0;
}

// Source of sand drawn upstream into the last node of link j, or null.
double* upstream_source_below(const sand_call& c, long j) {
  const chan_network& net = c.net;
  const long d = net.dslink[j];
  if (!valid_link(d, net.nlinks) || is_lake_or_flooded(net.ltype[d])) return nullptr;
  if (is_structure(net.ltype[d])) {
    const long e = net.dslink[d];
    if (!valid_link(e, net.nlinks) || is_lake_or_flooded(net.ltype[e])) return nullptr;
    if (c.is_outlet(e, 1) || !c.wet(1, e)) return nullptr;
    return c.sed.ch_sand_vol[1][e];
  }
  return c.wet(1, d) ? c.sed.ch_sand_vol[1][d] : nullptr;
}

void move_upstream(const sand_call& c, long j, long k, double volume) {
  double* to = c.sed.ch_sand_vol[k][j];
  double* from = nullptr;
  if (k < c.net.nx[j]) {
    if (c.wet(k + 1, j)) from = c.sed.ch_sand_vol[k + 1][j];
  } else if (!c.is_outlet(j, k)) {
    from = upstream_source_below(c, j);
  }
  if (from == nullptr) return;
  move_sand(c, j, k, from, volume, -1.0, [&](long s, double v) { add_to(to, s, v); });
}

bool moves_sand(long word) { return is_erodible(word) && is_not_structure_lake_or_flooded(word); }

}  // namespace

double sand_fall_velocity(double sand_size, double viscosity) {
  const double d = sand_size / 1000.0;
  const double dstar = d * std::pow(kSubmergedWeight / (viscosity * viscosity), 0.33333333);
  return 8.0 * viscosity / d * (std::sqrt(1.0 + 0.0139 * dstar * dstar * dstar) - 1.0);
}

double critical_velocity_ratio(double reynolds) {
  if (reynolds >= 70.0) return 2.05;
  if (reynolds < 1.2) return 0.0;
  return 2.5 / (std::log10(reynolds) - 0.06) + 0.66;
}

sand_capacity_terms sand_capacity(double sand_size, double viscosity, double discharge,
                                  double flow_area, double hydraulic_radius, double energy_slope) {
  sand_capacity_terms t;
  const double d = sand_size / 1000.0;
  t.fall_velocity = sand_fall_velocity(sand_size, viscosity);
  const double w = t.fall_velocity;
  const double stress = kUnitWeight * hydraulic_radius * energy_slope;
  t.shear_velocity = stress > kTiny ? std::sqrt(stress / kWaterDensity) : 0.0;
  t.reynolds = t.shear_velocity * d / viscosity;
  t.critical_ratio = critical_velocity_ratio(t.reynolds);
  const double velocity = flow_area > kTiny ? std::fabs(discharge) / flow_area : 0.0;
  if (t.reynolds < 1.2 || velocity / w < t.critical_ratio) return t;
  const double grain = std::log10(w * d / viscosity);
  const double shear = std::log10(t.shear_velocity / w);
  const double power = energy_slope * velocity / w - energy_slope * t.critical_ratio;
  const double log_ct = (5.435 - 0.286 * grain - 0.457 * shear) +
                        (1.799 - 0.409 * grain - 0.314 * shear) * std::log10(power);
  t.ppm = std::pow(10.0, log_ct);
  t.capacity = std::fabs(discharge) * t.ppm / 2.65e6;
  if (discharge < -kTiny) t.capacity = -t.capacity;
  return t;
}

double area_perim(long node, long link, double depth, const long* numhts, const double* ht_spc,
                  long** table_num, double** xarea, double** xtw, double** xp, double* area,
                  double* perimeter) {
  *area = 0.0;
  *perimeter = 0.0;
  const long t = table_num[node][link];
  const double step = ht_spc[t];
  const long n = numhts[t];
  if (step <= 0.0 || n < 1) return 0.0;
  auto wetted = [&](long level) { return xp[level][t] + xtw[level][t]; };
  if (depth < step) {
    const double scale = std::pow(depth / step, 1.6666666666666667);
    *area = xarea[1][t] * scale;
    *perimeter = wetted(1) * scale;
  } else if (depth > n * step) {
    const double f = (depth - n * step) / step;
    *area = xarea[n][t] + (xarea[n][t] - xarea[n - 1][t]) * f;
    *perimeter = wetted(n) + (wetted(n) - wetted(n - 1)) * f;
  } else {
    // At exactly the top level the table has no level above to interpolate towards.
    const long h = std::min(static_cast<long>(depth / step), n);
    if (h == n) {
      *area = xarea[n][t];
      *perimeter = wetted(n);
    } else {
      const double f = (depth - h * step) / step;
      *area = xarea[h][t] + (xarea[h + 1][t] - xarea[h][t]) * f;
      *perimeter = wetted(h) + (wetted(h + 1) - wetted(h)) * f;
    }
  }
  return *perimeter;
}

double bed_from_sand_store(double sand, double org_bel, double max_eros, double bottom,
                           double side_slope, double dx, double porosity) {
  const double solid = 1.0 - porosity;
  if ((bottom <= 0.0 && side_slope <= 0.0) || dx <= 0.0 || solid <= 0.0) return org_bel;
  // The store starts at the erodible layer's volume; the bed moves with the difference.
  const double initial = solid * dx * max_eros * bottom;
  const double change = (sand - initial) / dx / solid;
  if (change < 0.0) return std::max(org_bel + change / bottom, org_bel - max_eros);
  if (side_slope <= 0.0) return org_bel + change / bottom;
  const double b = bottom;
  const double z = side_slope;
  return org_bel + (std::sqrt(4.0 * change * z + b * b) - b) / (2.0 * z);
}

void chan_sedxport(chan_network& net, const chan_node_state& state, chan_sand_state& sed,
                   const chan_sand_options& opt, std::vector<double>& capacity) {
  const long nlinks = net.nlinks;
  if (nlinks < 1) return;
  if (is_lake_or_structure(net.ltype[nlinks])) net.nx[nlinks] = 1;
  const sand_call c{net,    state,         sed, opt, net.node_stride(), opt.n_sand + 1,
                    nlinks, net.nx[nlinks]};
  capacity.assign(static_cast<std::size_t>((nlinks + 1) * c.stride), 0.0);
  for (long s = 1; s <= c.slots; ++s) sed.qs_out_chan_sand[s] = 0.0;
  for (long j = 1; j <= nlinks; ++j) {
    for (long k = 1; k <= net.nx[j]; ++k) {
      for (long s = 1; s <= c.slots; ++s) sed.qsmax[c.flat(j, k)][opt.n_fine + s] = 0.0;
    }
  }

  // Capacities: every stream node, erodible or not, takes its lateral sand. The cells gave
  // it up already, so a dry node keeps it on its bed rather than losing it.
  double slope = 1.0;
  for (long j = 1; j <= nlinks; ++j) {
    if (is_structure_lake_or_flooded(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      add_lateral_sand(c, j, k);
      const double y = c.depth(k, j);
      if (y < kTiny) continue;
      double area = 0.0;
      double radius = 0.0;
      node_section(c, j, k, y, area, radius);
      const double se = energy_slope(c, j, k, slope);
      double q =
          sand_capacity(opt.sand_size, opt.viscosity, state.qp[k][j], area, radius, se).capacity;
      if (std::isnan(q)) {
        // A NaN would spread through every store downstream: this node moves nothing.
        std::printf("bed load NaN\n");
        q = 0.0;
      }
      capacity[c.flat(j, k)] = q;
    }
  }

  for (long j = 1; j <= nlinks; ++j) {
    if (!moves_sand(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const double q = capacity[c.flat(j, k)];
      const double volume = std::fabs(q) * opt.dt;
      if (q > kTiny && c.wet(k, j)) move_downstream(c, j, k, volume);
      if (q < -kTiny) move_upstream(c, j, k, volume);
    }
  }

  // Every link that holds sand totals it, also one that does not erode: lateral sand and sand
  // from the link above rest there.
  for (long j = 1; j <= nlinks; ++j) {
    if (is_structure_lake_or_flooded(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      double* store = sed.ch_sand_vol[k][j];
      store[0] = 0.0;
      for (long s = 1; s <= c.slots; ++s) store[0] += store[s];
    }
  }

  for (long j = 1; j <= nlinks; ++j) {
    if (!is_erodible_trapezoid(net.ltype[j])) continue;
    const long col = net.ldex[j];
    for (long k = 1; k <= net.nx[j]; ++k) {
      double sand = 0.0;
      for (long s = 1; s <= c.slots; ++s) sand += sed.ch_sand_vol[k][j][s];
      sed.new_bel[k][j] =
          bed_from_sand_store(sand, sed.org_bel[k][j], sed.max_eros[k][j], net.bottom[k][col],
                              net.sslope[k][col], net.chan_dx[j], opt.sed_porosity);
    }
  }
}
