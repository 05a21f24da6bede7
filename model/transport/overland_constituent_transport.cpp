#include "overland_constituent_transport.h"

#include <algorithm>
#include <cmath>

#include "constituent_booking.h"

namespace {

constexpr double kTiny = 1e-16;

// Below this many cells the thread pool costs more than it saves.
constexpr long kParallelCells = 20000;

// The available mass of one cell while its terms are applied in turn.
class source_application {
 public:
  source_application(double mass, double dt) : available_(mass), dt_(dt) {}

  // Applies the share of acc for this step; a limited term never takes the available mass
  // below 0 and then drops the rest of its accumulator. Guarded terms skip amounts of 1e-16.
  double apply(double& acc, double interval, bool adds, bool limited = true) {
    if (std::fabs(acc) <= kTiny) return 0.0;
    double a = time_check(dt_, interval, acc);
    const double before = available_;
    available_ += adds ? a : -a;
    if (limited && available_ < 0.0) {
      a = adds ? -before : before;
      available_ = 0.0;
      acc = 0.0;
    } else {
      acc -= a;
    }
    return a;
  }

 private:
  double available_;
  double dt_;
};

}  // namespace

double ov_source_dmdt(const ov_source_dmdt_args& a) {
  const long k = a.k;
  const long i = a.i;
  if (has_lake_number(a.lakes_present, a.ov_lake_number, i)) return 0.0;
  const double dt = a.dt;

  // Rain already entered the cell mass; it is only booked.
  const double rain = time_check(dt, a.rain_interval, a.ov_precip_source[k][i]);
  a.ov_precip_source[k][i] -= rain;
  a.ov_precip_dmt[k] += rain;

  source_application cell(a.mass_ov_cell[i], dt);
  double exfil = 0.0, uptake = 0.0, decay = 0.0, sed = 0.0, infil = 0.0, kinetics = 0.0;
  double soil_gain = 0.0, soil_loss = 0.0, outlet = 0.0, lateral = 0.0;

  if (a.water_table != 0 && a.exfiltrating != nullptr && a.exfiltrating[i] != 0 &&
      a.ov_exfil_source != nullptr) {
    const double since = a.soil_transport != 0 ? a.soil_last_time : a.ov_last_time;
    exfil = cell.apply(a.ov_exfil_source[k][i], (a.clock - since) * 86400.0, true, false);
    a.ov_exfil_dmt[k] += exfil;
  }
  if (a.contaminant_table != 0 && a.contaminant != 0) {
    uptake = cell.apply(a.ov_uptake_source[k][i], a.uptake_interval, true);
    a.ov_uptake_dmt[k] += uptake;
    if (a.soil_transport != 0 && a.soil_uptake_mass != nullptr &&
        a.soil_uptake_mass[k] != nullptr) {
      a.soil_uptake_mass[k][i] += uptake;
    }
    decay = cell.apply(a.ov_decay_source[k][i], a.decay_interval, false);
    a.ov_decay_dmt[k] += decay;
  }
  if (a.sediment_contam != 0 && a.ov_sed_contam_source != nullptr &&
      a.ov_sed_contam_source[k] != nullptr) {
    sed = cell.apply(a.ov_sed_contam_source[k][i], (a.clock - a.ov_last_time) * 86400.0, true);
    a.ov_sed_contam_dmt[k] += sed;
  }
  infil = cell.apply(a.ov_infil_source[k][i], a.infil_interval, false);
  a.ov_infil_dmt[k] += infil;
  if (a.soil_transport != 0 && infil != 0.0) {
    const long row = a.soil_infil_row;
    if (row == -1) {
      if (a.ov_infil_unpooled_mass != nullptr) a.ov_infil_unpooled_mass[k] += infil;
    } else if (a.soil_infil_mass != nullptr && row >= 1 && row <= a.soil_infil_rows &&
               a.soil_infil_mass[row] != nullptr) {
      a.soil_infil_mass[row][i] += infil;
    }
  }
  if (a.nutrients != 0 && a.aquatic_nutrient != 0 && a.ov_dlv_source != nullptr) {
    kinetics = cell.apply(a.ov_dlv_source[k][i], 86400.0 * a.nutrient_kinetics_interval, true);
    if (kinetics < 0.0) {
      a.ov_dlv_dmt_out[k] += -kinetics;
    } else {
      a.ov_dlv_dmt_in[k] += kinetics;
    }
  }
  if (a.soil_and_nutrients != 0 && a.aquatic_nutrient != 0) {
    const double interval = 86400.0 * a.nutrient_soil_interval;
    soil_gain = cell.apply(a.ov_uptake_source[k][i], interval, true);
    a.ov_uptake_dmt[k] += soil_gain;
    soil_loss = cell.apply(a.ov_decay_source[k][i], interval, false);
    a.ov_decay_dmt[k] += soil_loss;
  }
  if (a.channel_routing == 0 && i == a.outlet_cell) {
    outlet = cell.apply(a.ov_exit_mass[k], a.outlet_interval, false);
    a.ov_out_dmt[k] += outlet;
  }
  if (a.channel_routing != 0) {
    lateral = cell.apply(a.ov_qlat_source[k][i], a.chan_lat_interval, false);
    a.ov_qlat_dmt[k] += lateral;
  }
  return (exfil + uptake - decay + sed - infil + kinetics + soil_gain - soil_loss - outlet -
          lateral) /
         dt;
}

namespace {

// One direction of the split: the neighbour on the upstream side, the one on the downstream
// side and the face flows, positive from the upstream neighbour into the cell.
struct direction {
  const long* up;
  const long* down;
  const double* q;
  double* disp;    // dispersive flux of the face between a cell and its upstream neighbour
  double* advect;  // advective flux of that face
};

class transporter {
 public:
  explicit transporter(const overland_transporter_args& a) : a_(a), area_(a.width * a.width) {}

  void run() {
    const direction ns{a_.abovecon, a_.belowcon, a_.qy, a_.Bdummy, a_.Ddummy};
    const direction ew{a_.leftcon, a_.rightcon, a_.qx, a_.Adummy, a_.Edummy};
    if (a_.sweep_order == 2) {
      sweep(ew);
      sweep(ns);
    } else {
      sweep(ns);
      sweep(ew);
    }
  }

 private:
  bool lake(long c) const {
    return is_lake_cell(a_.lakes_present, a_.ov_lake_number, a_.ov_lake_cell_state, c);
  }

  double lake_concentration(long c) const {
    const long n = a_.ov_lake_number != nullptr ? a_.ov_lake_number[c] : 0;
    return n >= 1 ? a_.lake_conc[a_.k][n] : 0.0;
  }

  // The two fluxes of the face above c from the concentrations conc.
  void face(const direction& d, long c, const double* conc, double& fd, double& fa) const {
    fd = 0.0;
    fa = 0.0;
    const long u = d.up[c];
    if (u == 0) return;
    const double q = d.q[u];
    const bool lu = lake(u);
    const bool lc = lake(c);
    if (lu && lc) return;
    if (lu || lc) {
      const long upwind = q > 0.0 ? u : c;
      fa = q * (lake(upwind) ? lake_concentration(upwind) : conc[upwind]);
      return;
    }
    const double* h = a_.h;
    const double* D = a_.disp_coef_ov_cell;
    if (h[u] > kTiny && h[c] > kTiny) fd = (conc[u] - conc[c]) * std::min(D[c] * h[c], D[u] * h[u]);
    fa = q >= 0.0 ? q * conc[u] : q * conc[c];
  }

  double new_mass(const direction& d, long c, const double* mass) const {
    const long below = d.down[c];
    const double fd_out = below != 0 ? d.disp[below] : 0.0;
    const double fa_out = below != 0 ? d.advect[below] : 0.0;
    return (a_.source_ov_cell[c] / 2.0 + (d.disp[c] - fd_out) + (d.advect[c] - fa_out)) * a_.dt +
           mass[c];
  }

  void sweep(const direction& d) {
    const long n = a_.cells;
    double* C = a_.conc_ov_cell;
    double* M = a_.mass_ov_cell;
    double* Cp = a_.Fdummy;
    double* Mp = a_.Hdummy;
#pragma omp parallel for schedule(static) if (n > kParallelCells)
    for (long c = 1; c <= n; ++c) face(d, c, C, d.disp[c], d.advect[c]);
#pragma omp parallel for schedule(static) if (n > kParallelCells)
    for (long c = 1; c <= n; ++c) {
      if (lake(c)) {
        Mp[c] = M[c];
        Cp[c] = C[c];
        continue;
      }
      Mp[c] = new_mass(d, c, M);
      Cp[c] = (a_.h[c] < kTiny || Mp[c] < 0.0) ? 0.0 : Mp[c] / (a_.h[c] * area_);
    }
#pragma omp parallel for schedule(static) if (n > kParallelCells)
    for (long c = 1; c <= n; ++c) {
      double fd = 0.0, fa = 0.0;
      face(d, c, Cp, fd, fa);
      d.disp[c] = (d.disp[c] + fd) / 2.0;
      d.advect[c] = (d.advect[c] + fa) / 2.0;
    }
    if (a_.lakes_present != 0) book_lake_faces(d);
#pragma omp parallel for schedule(static) if (n > kParallelCells)
    for (long c = 1; c <= n; ++c) {
      if (lake(c)) continue;
      M[c] = new_mass(d, c, M);
      if (a_.h[c] < kTiny) {
        C[c] = 0.0;  // the step clears what a dry cell still holds
      } else if (M[c] >= 0.0) {
        C[c] = M[c] / (a_.h[c] * area_);
      }
    }
    // Deficits of wet cells are summed in cell order, so the total does not depend on threads.
    for (long c = 1; c <= n; ++c) {
      if (lake(c) || a_.h[c] < kTiny || M[c] >= 0.0) continue;
      if (a_.event_ov_neg_mass != nullptr) a_.event_ov_neg_mass[a_.k] += -M[c] / 1000.0;
      M[c] = 0.0;
      C[c] = 0.0;
    }
  }

  // Lake faces carry advection only; what crosses them goes to or comes from the lake.
  void book_lake_faces(const direction& d) {
    for (long c = 1; c <= a_.cells; ++c) {
      const long u = d.up[c];
      if (u == 0) continue;
      const bool lu = lake(u);
      const bool lc = lake(c);
      if (lu == lc) {
        if (lu) d.disp[c] = d.advect[c] = 0.0;
        continue;
      }
      d.disp[c] = 0.0;
      const long lake_cell = lu ? u : c;
      const long n = a_.ov_lake_number != nullptr ? a_.ov_lake_number[lake_cell] : 0;
      if (n < 1 || a_.lake_ov_inflow_mass == nullptr) continue;
      const double moved = d.advect[c] * a_.dt;
      a_.lake_ov_inflow_mass[a_.k][n] += lu ? -moved : moved;
    }
  }

  const overland_transporter_args& a_;
  double area_;
};

}  // namespace

void generic_overland_transporter(const overland_transporter_args& a) {
  if (a.cells <= 0) return;
  transporter(a).run();
}
