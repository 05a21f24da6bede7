#include "channel_constituent_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel_network.h"
#include "link_type.h"
#include "model_state.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kSecondsPerDay = 86400.0;

long stride_of(const main_var_struct& s) { return static_cast<long>(s.maxnodes) + 1; }

long lake_of_link(const main_var_struct& s, long j) {
  if (s.lake2link == nullptr) return 0;
  const long lake = s.lake2link[j];
  return (lake >= 1 && lake <= s.num_lakes) ? lake : 0;
}

double volume_of_lake(const main_var_struct& s, long lake) {
  return lake < static_cast<long>(s.lake_volume.size()) ? s.lake_volume[lake] : 0.0;
}

// A prorated accumulator term: taken out of its accumulator and returned.
double take_prorated(double& accumulator, double h, double T, double eps) {
  const double share = chan_time_check(h, T, eps, accumulator);
  accumulator -= share;
  return share;
}

double lake_take(double& accumulator, const chan_source_context& x, double last_days) {
  const double T = (x.clock - last_days) * kSecondsPerDay;
  const double share = lake_time_check(x.h, T, x.eps, accumulator);
  accumulator -= share;
  return share;
}

// Step amounts of the nutrient kinetics live in per-slot work vectors; index them safely.
double* amount_at(std::vector<double>& v, long c) {
  return (c >= 0 && c < static_cast<long>(v.size())) ? &v[static_cast<std::size_t>(c)] : nullptr;
}

void add_to(double* amount, double value) {
  if (amount != nullptr) *amount += value;
}

}  // namespace

double chan_time_check(double h, double T, double eps, double amount) {
  if (h < T - eps && T > 0.0) return amount * h / T;
  return amount;
}

double lake_time_check(double h, double T, double eps, double amount) {
  return chan_time_check(h, T, eps, amount);
}

void chan_first_order_decay_source(main_var_struct& s, double dt, long c) {
  const long stride = stride_of(s);
  const long links = static_cast<long>(s.links);
  double* conc = s.chan_node_conc[c];
  double* acc = s.chan_mass[c];
  double* coef = s.chan_decay_coef[c];
  if (conc == nullptr || acc == nullptr || coef == nullptr) return;
  for (long j = links; j >= 1; --j) {
    const long type = s.ltype[j];
    if (is_structure(type)) continue;
    if (is_lake(type)) {
      const long lake = lake_of_link(s, j);
      if (lake >= 1 && s.lake_decay_mass[c] != nullptr) {
        s.lake_decay_mass[c][lake] +=
            volume_of_lake(s, lake) * s.lake_conc[c][lake] * s.lake_decay_coef[c][lake] * dt;
      }
    }
    for (long k = s.nx[j]; k >= 1; --k) {
      const double a = s.area[k][j];
      const double a_old = s.area_old[k][j];
      if (a < 0.0 || a_old < 0.0) std::fputs("area negative", stdout);
      const double volume = s.chan_dx[j] * std::min(a, a_old);
      const long n = chan_node_slot(j, k, stride - 1);
      if (volume >= kTiny) acc[n] += conc[n] * volume * coef[n] * dt;
      if (acc[n] < 0.0) std::fputs("decay negative", stdout);
    }
  }
}

void chan_gw_contam_exchange(main_var_struct& s, double dt, long c) {
  const long maxnodes = static_cast<long>(s.maxnodes);
  const long links = static_cast<long>(s.links);
  double* conc = s.chan_node_conc[c];
  double* acc = s.chan_gw_mass[c];
  if (conc == nullptr || acc == nullptr) return;
  if (s.water_table != 0) {
    double* gw = s.gw_conc[c];
    for (long i = 1; i <= static_cast<long>(s.n_stream_cells); ++i) {
      for (long k = 1; k <= s.gst_ncellsingrid[i]; ++k) {
        const long j = s.gst_link[i][k];
        const long node = s.gst_node[i][k];
        const long g = s.gst_gnum[i][k];
        if (j < 1 || j > links || node < 1 || node > s.nx[j]) continue;
        if (g < 1 || g > static_cast<long>(s.cell_count)) continue;
        if (is_structure_lake_or_flooded(s.ltype[j])) continue;
        if (s.gw_simulation != 0 && (s.gwbound == nullptr || s.gwbound[g] != 4)) continue;
        const double v = s.gst_qriv_vol[i][k];
        const long n = chan_node_slot(j, node, maxnodes);
        const double cv = v >= 0.0 ? (gw != nullptr ? gw[g] : 0.0) : conc[n];
        acc[n] += v * cv;
      }
    }
    return;
  }
  for (long j = 1; j <= links; ++j) {
    if (is_structure_lake_or_flooded(s.ltype[j])) continue;
    for (long k = 1; k <= s.nx[j]; ++k) {
      const long n = chan_node_slot(j, k, maxnodes);
      acc[n] += conc[n] * s.qriv[k][j] * dt;
    }
  }
}

void lake_gw_source(main_var_struct& s, long c) {
  double* gw = s.gw_conc[c];
  double* acc = s.lake_gw_mass[c];
  if (acc == nullptr) return;
  const bool last = c == static_cast<long>(s.num_constituents);
  const long cells = static_cast<long>(s.cell_count);
  for (long lake = 1; lake <= static_cast<long>(s.num_lakes); ++lake) {
    if (lake >= static_cast<long>(s.calc_loss.size()) || s.calc_loss[lake] == 0) continue;
    const long points = lake < static_cast<long>(s.numpts.size()) ? s.numpts[lake] : 0;
    for (long p = 1; p <= points; ++p) {
      const long row = s.lake_search[lake][1][p];
      const long col = s.lake_search[lake][2][p];
      if (row < 0 || row > s.grid_rows + 1 || col < 0 || col > s.grid_cols + 1) continue;
      const long g = s.mask[row][col];
      if (g < 1 || g > cells || g >= static_cast<long>(s.lake_gw_vol.size())) continue;
      if (s.gw_simulation != 0 && (s.gwbound == nullptr || s.gwbound[g] != 7)) continue;
      const double v = s.lake_gw_vol[g];
      acc[lake] += v * (v > 0.0 ? (gw != nullptr ? gw[g] : 0.0) : s.lake_conc[c][lake]);
      if (last) s.lake_gw_vol[g] = 0.0;
    }
  }
}

void lake_precip_source(main_var_struct& s, long c) {
  double* acc = s.lake_precip_mass[c];
  if (acc == nullptr) return;
  const bool last = c == static_cast<long>(s.num_constituents);
  const long lakes =
      std::min(static_cast<long>(s.num_lakes), static_cast<long>(s.lake_precip_vol.size()) - 1);
  for (long lake = 1; lake <= lakes; ++lake) {
    acc[lake] += s.precip_conc[c] * s.lake_precip_vol[lake];
    if (last) s.lake_precip_vol[lake] = 0.0;
  }
}

chan_source_context chan_source_context_of(const main_var_struct& s, double h) {
  chan_source_context x;
  x.h = h;
  x.eps = s.update_tolerance;
  x.clock = s.current_time;
  x.decay_on = s.first_order_reactions != 0;
  x.stream_loss = s.stream_loss != 0;
  x.sediment_contam = s.sediment_contam != 0;
  x.point_sources = s.chan_point_on != 0;
  x.mlake = std::any_of(s.calc_loss.begin(), s.calc_loss.end(), [](long v) { return v != 0; });
  x.decay_interval = s.chan_decay_src_interval;
  x.outlet_interval = s.chan_exit_src_interval;
  x.lateral_interval = s.ov_chan_lat_src_interval;
  x.gw_interval = s.chan_gw_src_interval;
  x.kinetics_interval = s.chan_nutr_interval_days;
  x.chan_trans_last = s.chan_trans_last;
  x.gw_last = s.chan_gw_src_last;
  x.ov_trans_last = s.ov_trans_last;
  x.decay_last = s.chan_decay_src_last;
  x.kinetics_last = s.chan_nutr_last;
  return x;
}

double chan_source_dmdt(main_var_struct& s, const chan_source_context& x, long c, long node,
                        bool outlet_node) {
  const double m0 = s.chan_node_mass[c][node];
  double available = m0;
  const double h = x.h;
  const con_type kind = s.constituent_type[c];

  // Point source: applied whole, once, and booked as applied.
  double p = 0.0;
  if (x.point_sources && s.chan_point_mass_flux[c] != nullptr) {
    double& acc = s.chan_point_mass_flux[c][node];
    p = acc;
    if (available + p < 0.0) {
      p = -available;
      available = 0.0;
    } else {
      available += p;
    }
    acc = 0.0;
    s.chan_point_dmt[c] += p;
  }

  double e = 0.0;
  if (outlet_node && std::fabs(s.chan_exit_mass[c]) > kTiny) {
    e = chan_time_check(h, x.outlet_interval, x.eps, s.chan_exit_mass[c]);
    if (e > 0.0) {
      e = std::min(e, available);
      available -= e;
    }
    s.chan_exit_mass[c] -= e;
    s.chan_qout_dmt[c] += e;
  }

  double l = 0.0;
  if (s.chan_qlat_mass[c] != nullptr && std::fabs(s.chan_qlat_mass[c][node]) > kTiny) {
    double& acc = s.chan_qlat_mass[c][node];
    l = chan_time_check(h, x.lateral_interval, x.eps, acc);
    if (l < 0.0) {
      l = std::max(l, -available);
      available += l;
    }
    acc -= l;
    s.chan_qlat_dmt[c] += l;
  }

  double g = 0.0;
  if (x.stream_loss && s.chan_gw_mass[c] != nullptr && std::fabs(s.chan_gw_mass[c][node]) > kTiny) {
    double& acc = s.chan_gw_mass[c][node];
    g = take_prorated(acc, h, x.gw_interval, x.eps);
    if (g < -available) {
      g = -available;
      acc = 0.0;
    }
    available += g;
    s.chan_gw_dmt[c] += g;
  }

  double d = 0.0;
  if (x.decay_on && kind == kContaminant && s.chan_mass[c] != nullptr &&
      std::fabs(s.chan_mass[c][node]) > kTiny) {
    double& acc = s.chan_mass[c][node];
    d = take_prorated(acc, h, x.decay_interval, x.eps);
    if (d > available) {
      d = available;
      acc = 0.0;
    }
    available -= d;
    s.chan_decay_dmt[c] += d;
  }

  double n = 0.0;
  if (kind == kNutrientConstituent && s.chan_dlv_source[c] != nullptr &&
      std::fabs(s.chan_dlv_source[c][node]) > kTiny) {
    double& acc = s.chan_dlv_source[c][node];
    n = take_prorated(acc, h, x.kinetics_interval * kSecondsPerDay, x.eps);
    if (n < -available) {
      n = -available;
      acc = 0.0;
    }
    available += n;
    if (n > 0.0) add_to(amount_at(s.chan_dlv_dmt_in, c), n);
    if (n < 0.0) add_to(amount_at(s.chan_dlv_dmt_out, c), -n);
    add_to(amount_at(s.chan_dlv_dmt, c), n);
  }

  // Sediment exchange: applied whole, once.
  double z = 0.0;
  if (x.sediment_contam && s.chan_node_sed_source_mass[c] != nullptr &&
      std::fabs(s.chan_node_sed_source_mass[c][node]) > kTiny) {
    double& acc = s.chan_node_sed_source_mass[c][node];
    z = acc;
    if (z < -available) {
      z = -available;
      available = 0.0;
    } else {
      available += z;
    }
    acc = 0.0;
    s.chan_sed_dmt[c] += z;
  }

  const double rate = (p - e + l + g - d + n + z) / h;
  if (m0 + rate * h < 0.0) return -m0 / h;
  return rate;
}

double lake_source_dmdt(main_var_struct& s, const chan_source_context& x, long c, long lake) {
  const con_type kind = s.constituent_type[c];
  double P = 0.0, G = 0.0, D = 0.0, N = 0.0, O = 0.0, X = 0.0, Z = 0.0;
  P = lake_take(s.lake_precip_mass[c][lake], x, x.chan_trans_last);
  s.lake_precip_dmt[c] += P;
  if (x.mlake) {
    G = lake_take(s.lake_gw_mass[c][lake], x, x.gw_last);
    s.lake_gw_dmt[c] += G;
  }
  if (x.decay_on && kind == kContaminant) {
    D = lake_take(s.lake_decay_mass[c][lake], x, x.decay_last);
    s.lake_decay_dmt[c] += D;
  }
  if (kind == kNutrientConstituent && s.lake_dlv_source[c] != nullptr) {
    N = lake_take(s.lake_dlv_source[c][lake], x, x.kinetics_last);
    s.lake_dlv_dmt[c] += N;
  }
  O = lake_take(s.lake_ov_inflow_mass[c][lake], x, x.ov_trans_last);
  s.lake_ov_inflow_dmt[c] += O;
  X = lake_take(s.lake_chan_exchange_mass[c][lake], x, x.chan_trans_last);
  s.lake_chan_exchange_dmt[c] += X;
  if (x.sediment_contam && s.lake_sed_contam_source[c] != nullptr) {
    Z = s.lake_sed_contam_source[c][lake];
    s.lake_sed_contam_source[c][lake] = 0.0;
    s.lake_sed_contam_dmt[c] += Z;
  }
  const double rate = (P - D + O + G + X + N + Z) / x.h;
  const double mass = s.lake_mass[c][lake];
  if (mass + rate * x.h < 0.0) return -mass / x.h;
  return rate;
}
