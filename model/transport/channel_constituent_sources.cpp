/*
 * Gathers constituent mass from decay, groundwater exchange and rain in accumulators, then turns
 * these and others into net source rates for channel nodes and lakes. The gathering functions add
 * to the accumulators; chan_source_dmdt and lake_source_dmdt take a step's share out again, book
 * it in the step amounts and return the sum divided by the step length. Because taking changes the
 * accumulators, a rate should be asked for once per node or lake, constituent and step. Volumes
 * shared by all constituents are cleared with the last one, so that one has to be processed last.
 */
#include "channel_constituent_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel_network.h"
#include "link_type.h"

namespace {

// Serves two purposes: the smallest channel volume that decays, and the size an accumulator has to
// exceed before a node term is applied.
constexpr double kTiny = 1e-16;
constexpr double kSecondsPerDay = 86400.0;

template <class Row>
Row* row_of(Row* const* table, long c) {
  return table != nullptr ? table[c] : nullptr;
}

// A prorated accumulator term: taken out of its accumulator and returned.
double take_prorated(double& accumulator, double h, double T, double eps) {
  // The share keeps the sign of the accumulator, so losses stored as negative amounts are prorated
  // in the same way.
  const double share = chan_time_check(h, T, eps, accumulator);
  accumulator -= share;
  return share;
}

void add_to(double* amounts, long c, double value) {
  if (amounts != nullptr) amounts[c] += value;
}

// Cell `i` of row c, or null without the table.
double* cell_of(double* const* table, long c, long i) {
  return table != nullptr && table[c] != nullptr ? &table[c][i] : nullptr;
}

}  // namespace

double chan_time_check(double h, double T, double eps, double amount) {
  // An amount of 10 gathered over 300 s gives a 60 s step 10 * 60 / 300 = 2; a step of 300 s or
  // more gets all 10. The test on T also keeps an interval of zero out of the division and returns
  // the whole amount.
  if (h < T - eps && T > 0.0) return amount * h / T;
  return amount;
}

double lake_time_check(double h, double T, double eps, double amount) {
  return chan_time_check(h, T, eps, amount);
}

void chan_first_order_decay_source(const chan_decay_source_args& a) {
  const double* conc = row_of(a.chan_node_conc, a.c);
  double* acc = row_of(a.chan_mass, a.c);
  const double* coef = row_of(a.chan_decay_coef, a.c);
  // A constituent without one of these rows adds nothing, neither for nodes nor for lakes.
  if (conc == nullptr || acc == nullptr || coef == nullptr) return;
  double* lake_acc = row_of(a.lake_decay_mass, a.c);
  const double* lake_conc = row_of(a.lake_conc, a.c);
  const double* lake_coef = row_of(a.lake_decay_coef, a.c);
  for (long j = a.nlinks; j >= 1; --j) {
    const long type = a.ltype[j];
    if (is_structure(type)) continue;
    // The lake term uses the lake's own volume, concentration and coefficient; the nodes of the
    // link are still handled below.
    if (is_lake(type) && a.lake2link != nullptr) {
      const long lake = a.lake2link[j];
      if (lake >= 1 && lake <= a.lake_count && lake_acc != nullptr && lake_conc != nullptr &&
          lake_coef != nullptr && a.lake_volume != nullptr) {
        lake_acc[lake] += a.lake_volume[lake] * lake_conc[lake] * lake_coef[lake] * a.dt;
      }
    }
    for (long k = a.nx[j]; k >= 1; --k) {
      const double area = a.area[k][j];
      const double area_old = a.area_old[k][j];
      if (area < 0.0 || area_old < 0.0) std::fputs("area negative", stdout);
      // The smaller of the new and old areas limits the volume that decays: areas of 2 and 3 over
      // a length of 50 give 100.
      const double volume = a.chan_dx[j] * std::min(area, area_old);
      const long n = chan_node_slot(j, k, a.stride - 1);
      // A negative area makes the volume negative, which fails this test, so the node gets no
      // decay from it. With volume 100, concentration 2, coefficient 1e-5 and dt 60 the node gains
      // 0.12.
      if (volume >= kTiny) acc[n] += conc[n] * volume * coef[n] * a.dt;
      if (acc[n] < 0.0) std::fputs("decay negative", stdout);
    }
  }
}

void chan_gw_contam_exchange(const chan_gw_exchange_args& a) {
  const double* conc = row_of(a.chan_node_conc, a.c);
  double* acc = row_of(a.chan_gw_mass, a.c);
  if (conc == nullptr || acc == nullptr) return;
  // The stride counts one more than the largest node number, and the slot function is given the
  // node number itself.
  const long maxnodes = a.stride - 1;
  if (a.water_table != 0) {
    const double* gw = row_of(a.gw_conc, a.c);
    for (long i = 1; i <= a.stream_cells; ++i) {
      for (long k = 1; k <= a.gst_ncellsingrid[i]; ++k) {
        const long j = a.gst_link[i][k];
        const long node = a.gst_node[i][k];
        const long g = a.gst_gnum[i][k];
        // These numbers index the link, node and cell tables, so entries out of range are passed
        // over before ltype and gwbound are read.
        if (j < 1 || j > a.nlinks || node < 1 || node > a.nx[j]) continue;
        if (g < 1 || g > a.cells) continue;
        if (is_structure_lake_or_flooded(a.ltype[j])) continue;
        // With a groundwater simulation on, cells of boundary code 4 alone exchange; without the
        // code table none do.
        if (a.gw_simulation != 0 && (a.gwbound == nullptr || a.gwbound[g] != 4)) continue;
        const double v = a.gst_qriv_vol[i][k];
        const long n = chan_node_slot(j, node, maxnodes);
        // A positive volume enters the channel at the groundwater concentration, or at zero
        // without that table. A negative one leaves at the channel concentration: -3 m3 at
        // concentration 2 adds -6.
        const double cv = v >= 0.0 ? (gw != nullptr ? gw[g] : 0.0) : conc[n];
        acc[n] += v * cv;
      }
    }
    return;
  }
  for (long j = 1; j <= a.nlinks; ++j) {
    if (is_structure_lake_or_flooded(a.ltype[j])) continue;
    for (long k = 1; k <= a.nx[j]; ++k) {
      const long n = chan_node_slot(j, k, maxnodes);
      // Without a water table the flow rate is turned into a volume by dt, and the channel
      // concentration is used for both directions.
      acc[n] += conc[n] * a.qriv[k][j] * a.dt;
    }
  }
}

void lake_gw_source(const lake_gw_source_args& a) {
  const double* gw = row_of(a.gw_conc, a.c);
  double* acc = row_of(a.lake_gw_mass, a.c);
  const double* lake_conc = row_of(a.lake_conc, a.c);
  if (acc == nullptr || lake_conc == nullptr || a.lake_gw_vol == nullptr) return;
  // The cell volumes serve each constituent in turn, so clearing them earlier would leave the
  // later ones without exchange.
  const bool last = a.c == a.constituents;
  for (long lake = 1; lake <= a.lake_count; ++lake) {
    // Lakes beyond the entries of calc_loss and numpts are skipped before either is read.
    if (lake >= a.lake_entries || a.calc_loss[lake] == 0) continue;
    const long points = a.numpts[lake];
    for (long p = 1; p <= points; ++p) {
      const long row = a.lake_search[lake][1][p];
      const long col = a.lake_search[lake][2][p];
      // The mask has a border row and column on each side, so 0 and rows + 1 are valid indexes;
      // the cell test below sorts out what they hold.
      if (row < 0 || row > a.rows + 1 || col < 0 || col > a.cols + 1) continue;
      const long g = a.mask[row][col];
      if (g < 1 || g > a.cells) continue;
      if (a.gw_simulation != 0 && (a.gwbound == nullptr || a.gwbound[g] != 7)) continue;
      const double v = a.lake_gw_vol[g];
      // Inflow to the lake carries the groundwater concentration and outflow the lake's own, so a
      // negative volume lowers the accumulator.
      acc[lake] += v * (v > 0.0 ? (gw != nullptr ? gw[g] : 0.0) : lake_conc[lake]);
      if (last) a.lake_gw_vol[g] = 0.0;
    }
  }
}

void lake_precip_source(const lake_precip_source_args& a) {
  double* acc = row_of(a.lake_precip_mass, a.c);
  if (acc == nullptr || a.lake_precip_vol == nullptr || a.precip_conc == nullptr) return;
  const bool last = a.c == a.constituents;
  for (long lake = 1; lake <= a.lake_count; ++lake) {
    acc[lake] += a.precip_conc[a.c] * a.lake_precip_vol[lake];
    // Cleared with the last constituent for the same reason as the lake groundwater volumes.
    if (last) a.lake_precip_vol[lake] = 0.0;
  }
}

double chan_source_dmdt(const chan_source_state& st, const chan_source_options& o, long node,
                        bool outlet_node) {
  const long c = o.c;
  const double m0 = st.chan_node_mass[c][node];
  // The mass that later losses may still draw on. Terms are taken in a fixed order and each loss
  // is cut to what is left, so changing the order changes which term is cut.
  double available = m0;
  const double h = o.h;

  // Point source: applied whole, once, and booked as applied.
  double p = 0.0;
  double* point = cell_of(st.chan_point_mass_flux, c, node);
  if (o.point_sources && point != nullptr) {
    p = *point;
    if (available + p < 0.0) {
      // With 5 available and a point term of -8, the node gives 5 and the other 3 are dropped,
      // since the accumulator is cleared either way.
      p = -available;
      available = 0.0;
    } else {
      available += p;
    }
    *point = 0.0;
    add_to(st.chan_point_dmt, c, p);
  }

  double e = 0.0;
  if (outlet_node && st.chan_exit_mass != nullptr && std::fabs(st.chan_exit_mass[c]) > kTiny) {
    e = chan_time_check(h, o.outlet_interval, o.eps, st.chan_exit_mass[c]);
    if (e > 0.0) {
      // Positive values leave the node. What the node cannot supply stays in the accumulator,
      // because just the limited amount is subtracted from it below.
      e = std::min(e, available);
      available -= e;
    }
    st.chan_exit_mass[c] -= e;
    add_to(st.chan_qout_dmt, c, e);
  }

  double l = 0.0;
  double* lateral = cell_of(st.chan_qlat_mass, c, node);
  if (lateral != nullptr && std::fabs(*lateral) > kTiny) {
    l = chan_time_check(h, o.lateral_interval, o.eps, *lateral);
    if (l < 0.0) {
      // A loss is cut to the available mass and its remainder waits in the accumulator. A gain
      // enters the rate but does not raise the available mass for the terms that follow.
      l = std::max(l, -available);
      available += l;
    }
    *lateral -= l;
    add_to(st.chan_qlat_dmt, c, l);
  }

  double g = 0.0;
  double* ground = cell_of(st.chan_gw_mass, c, node);
  if (o.stream_loss && ground != nullptr && std::fabs(*ground) > kTiny) {
    g = take_prorated(*ground, h, o.gw_interval, o.eps);
    // The share has already left the accumulator here. When it exceeds the node's mass, the rest
    // of the accumulator is cleared too: with 4 available, -30 stored and half of it due, the term
    // becomes -4 and nothing is carried over.
    if (g < -available) {
      g = -available;
      *ground = 0.0;
    }
    available += g;
    add_to(st.chan_gw_dmt, c, g);
  }

  double d = 0.0;
  double* decay = cell_of(st.chan_mass, c, node);
  if (o.decay_on && o.contaminant && decay != nullptr && std::fabs(*decay) > kTiny) {
    d = take_prorated(*decay, h, o.decay_interval, o.eps);
    // Decay is stored as a positive loss, hence the opposite signs; a cut share again clears the
    // remainder.
    if (d > available) {
      d = available;
      *decay = 0.0;
    }
    available -= d;
    add_to(st.chan_decay_dmt, c, d);
  }

  double n = 0.0;
  double* kinetics = cell_of(st.chan_dlv_source, c, node);
  if (o.nutrient && kinetics != nullptr && std::fabs(*kinetics) > kTiny) {
    // This interval is kept in days, unlike the other node intervals, and has to match the step in
    // seconds.
    n = take_prorated(*kinetics, h, o.kinetics_interval * kSecondsPerDay, o.eps);
    if (n < -available) {
      n = -available;
      *kinetics = 0.0;
    }
    available += n;
    if (n > 0.0) add_to(st.chan_dlv_dmt_in, c, n);
    // The loss is booked as a positive amount, while the net amount below keeps its sign.
    if (n < 0.0) add_to(st.chan_dlv_dmt_out, c, -n);
    add_to(st.chan_dlv_dmt, c, n);
  }

  // Sediment exchange: applied whole, once.
  double z = 0.0;
  double* sediment = cell_of(st.chan_node_sed_source_mass, c, node);
  if (o.sediment_contam && sediment != nullptr && std::fabs(*sediment) > kTiny) {
    z = *sediment;
    if (z < -available) {
      z = -available;
      available = 0.0;
    } else {
      available += z;
    }
    *sediment = 0.0;
    add_to(st.chan_sed_dmt, c, z);
  }

  // Outflow and decay are positive losses and are subtracted; the other terms carry their own
  // sign. The step h has to be above zero.
  const double rate = (p - e + l + g - d + n + z) / h;
  // A last limit on the sum, which also catches rounding: a node with mass 3 and a step of 10 s
  // can lose at most 0.3 per second.
  if (m0 + rate * h < 0.0) return -m0 / h;
  return rate;
}

double lake_source_dmdt(const lake_source_state& st, const chan_source_options& o, long lake) {
  const long c = o.c;
  // A prorated lake term over the time since `last`, out of its accumulator into its amount.
  const auto take = [&](double* const* table, double last, double* amount) {
    double* acc = cell_of(table, c, lake);
    if (acc == nullptr) return 0.0;
    // Lake terms prorate over the time since their last update rather than a fixed interval: clock
    // 2.5 and last 2.49 give 864 s, so a step of 86.4 s takes a tenth.
    const double T = (o.clock - last) * kSecondsPerDay;
    const double share = lake_time_check(o.h, T, o.eps, *acc);
    *acc -= share;
    add_to(amount, c, share);
    return share;
  };
  const double P = take(st.lake_precip_mass, o.chan_trans_last, st.lake_precip_dmt);
  // A term that is switched off is not taken, so its accumulator keeps its contents.
  const double G = o.mlake ? take(st.lake_gw_mass, o.gw_last, st.lake_gw_dmt) : 0.0;
  const double D = (o.decay_on && o.contaminant)
                       ? take(st.lake_decay_mass, o.decay_last, st.lake_decay_dmt)
                       : 0.0;
  const double N = o.nutrient ? take(st.lake_dlv_source, o.kinetics_last, st.lake_dlv_dmt) : 0.0;
  const double O = take(st.lake_ov_inflow_mass, o.ov_trans_last, st.lake_ov_inflow_dmt);
  const double X = take(st.lake_chan_exchange_mass, o.chan_trans_last, st.lake_chan_exchange_dmt);
  double Z = 0.0;
  double* sediment = o.sediment_contam ? cell_of(st.lake_sed_contam_source, c, lake) : nullptr;
  if (sediment != nullptr) {
    // Sediment exchange is applied whole and cleared, so it cannot be counted again in the next
    // step.
    Z = *sediment;
    *sediment = 0.0;
    add_to(st.lake_sed_contam_dmt, c, Z);
  }
  const double rate = (P - D + O + G + X + N + Z) / o.h;
  const double mass = st.lake_mass[c][lake];
  // Unlike at the nodes, the single terms are not cut to the lake's mass; the net rate alone is
  // limited, and the booked amounts stay as taken.
  if (mass + rate * o.h < 0.0) return -mass / o.h;
  return rate;
}
