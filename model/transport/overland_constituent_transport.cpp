#include "overland_constituent_transport.h"

#include <algorithm>
#include <cmath>

#include "constituent_booking.h"
#include "ordered_cell_pass.h"

namespace {

constexpr double kTiny = 1e-16;

// The available mass of one cell while its terms are applied in turn. A probe walks the same
// terms without changing anything and only notes whether any of them would apply or book an
// amount, which lets the pool skip quiet cells.
class source_application {
 public:
  source_application(double mass, double dt, bool probe)
      : available_(mass), dt_(dt), probe_(probe) {}

  // Applies the share of acc for this step; a limited term never takes the available mass
  // below 0 and then drops the rest of its accumulator. Guarded terms skip amounts of 1e-16.
  double apply(double& acc, double interval, bool adds, bool limited = true) {
    if (std::fabs(acc) <= kTiny) return 0.0;
    if (probe_) {
      busy_ = true;
      return 0.0;
    }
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

  // Takes the share of an unguarded term that is booked but never enters the mass.
  double take(double& acc, double interval) {
    if (probe_) {
      busy_ = busy_ || acc != 0.0;
      return 0.0;
    }
    const double a = time_check(dt_, interval, acc);
    acc -= a;
    return a;
  }

  void book(double& total, double amount) {
    if (!probe_) total += amount;
  }

  bool busy() const { return busy_; }

 private:
  double available_;
  double dt_;
  bool probe_;
  bool busy_ = false;
};

// Every term of cell i in its order; all writes go through `cell`.
double apply_sources(const ov_source_dmdt_args& a, long i, source_application& cell) {
  const long k = a.k;
  if (has_lake_number(a.lakes_present, a.ov_lake_number, i)) return 0.0;
  const double dt = a.dt;

  // Rain already entered the cell mass; it is only booked.
  cell.book(a.ov_precip_dmt[k], cell.take(a.ov_precip_source[k][i], a.rain_interval));

  double exfil = 0.0, uptake = 0.0, decay = 0.0, sed = 0.0, infil = 0.0, kinetics = 0.0;
  double soil_gain = 0.0, soil_loss = 0.0, outlet = 0.0, lateral = 0.0;

  if (a.water_table != 0 && a.exfiltrating != nullptr && a.exfiltrating[i] != 0 &&
      a.ov_exfil_source != nullptr) {
    const double since = a.soil_transport != 0 ? a.soil_last_time : a.ov_last_time;
    exfil = cell.apply(a.ov_exfil_source[k][i], (a.clock - since) * 86400.0, true, false);
    cell.book(a.ov_exfil_dmt[k], exfil);
  }
  if (a.contaminant_table != 0 && a.contaminant != 0) {
    uptake = cell.apply(a.ov_uptake_source[k][i], a.uptake_interval, true);
    cell.book(a.ov_uptake_dmt[k], uptake);
    if (a.soil_transport != 0 && a.soil_uptake_mass != nullptr &&
        a.soil_uptake_mass[k] != nullptr) {
      cell.book(a.soil_uptake_mass[k][i], uptake);
    }
    decay = cell.apply(a.ov_decay_source[k][i], a.decay_interval, false);
    cell.book(a.ov_decay_dmt[k], decay);
  }
  if (a.sediment_contam != 0 && a.ov_sed_contam_source != nullptr &&
      a.ov_sed_contam_source[k] != nullptr) {
    sed = cell.apply(a.ov_sed_contam_source[k][i], (a.clock - a.ov_last_time) * 86400.0, true);
    cell.book(a.ov_sed_contam_dmt[k], sed);
  }
  infil = cell.apply(a.ov_infil_source[k][i], a.infil_interval, false);
  cell.book(a.ov_infil_dmt[k], infil);
  if (a.soil_transport != 0 && infil != 0.0) {
    const long row = a.soil_infil_row;
    if (row == -1) {
      if (a.ov_infil_unpooled_mass != nullptr) cell.book(a.ov_infil_unpooled_mass[k], infil);
    } else if (a.soil_infil_mass != nullptr && row >= 1 && row <= a.soil_infil_rows &&
               a.soil_infil_mass[row] != nullptr) {
      cell.book(a.soil_infil_mass[row][i], infil);
    }
  }
  if (a.nutrients != 0 && a.aquatic_nutrient != 0 && a.ov_dlv_source != nullptr) {
    kinetics = cell.apply(a.ov_dlv_source[k][i], 86400.0 * a.nutrient_kinetics_interval, true);
    if (kinetics < 0.0) {
      cell.book(a.ov_dlv_dmt_out[k], -kinetics);
    } else {
      cell.book(a.ov_dlv_dmt_in[k], kinetics);
    }
  }
  if (a.soil_and_nutrients != 0 && a.aquatic_nutrient != 0) {
    const double interval = 86400.0 * a.nutrient_soil_interval;
    soil_gain = cell.apply(a.ov_uptake_source[k][i], interval, true);
    cell.book(a.ov_uptake_dmt[k], soil_gain);
    soil_loss = cell.apply(a.ov_decay_source[k][i], interval, false);
    cell.book(a.ov_decay_dmt[k], soil_loss);
  }
  if (a.channel_routing == 0 && i == a.outlet_cell) {
    outlet = cell.apply(a.ov_exit_mass[k], a.outlet_interval, false);
    cell.book(a.ov_out_dmt[k], outlet);
  }
  if (a.channel_routing != 0) {
    lateral = cell.apply(a.ov_qlat_source[k][i], a.chan_lat_interval, false);
    cell.book(a.ov_qlat_dmt[k], lateral);
  }
  return (exfil + uptake - decay + sed - infil + kinetics + soil_gain - soil_loss - outlet -
          lateral) /
         dt;
}

}  // namespace

double ov_source_dmdt(const ov_source_dmdt_args& a) {
  source_application cell(a.mass_ov_cell[a.i], a.dt, false);
  return apply_sources(a, a.i, cell);
}

bool ov_source_pending(const ov_source_dmdt_args& a, long i) {
  source_application probe(0.0, a.dt, true);
  apply_sources(a, i, probe);
  return probe.busy();
}

namespace {

// One direction of the split: the neighbour on the upstream side, the one on the downstream
// side and the face flows, positive from the upstream neighbour into the cell. The fluxes of
// the face between a cell and its upstream neighbour are stored at the cell: the predictor's,
// and the means of predictor and corrector in the other direction's pair, which that
// direction does not need while this one runs.
struct direction {
  const long* up;
  const long* down;
  const double* q;
  double* disp;  // predictor fluxes
  double* advect;
  double* mean_disp;  // mean fluxes
  double* mean_advect;
};

class transporter {
 public:
  explicit transporter(const overland_transporter_args& a) : a_(a), area_(a.width * a.width) {}

  void run() {
    const direction ns{a_.abovecon, a_.belowcon, a_.qy, a_.Bdummy, a_.Ddummy, a_.Adummy, a_.Edummy};
    const direction ew{a_.leftcon, a_.rightcon, a_.qx, a_.Adummy, a_.Edummy, a_.Bdummy, a_.Ddummy};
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
    return a_.lakes_present != 0 &&
           is_lake_cell(a_.lakes_present, a_.ov_lake_number, a_.ov_lake_cell_state, c);
  }

  double lake_concentration(long c) const {
    const long n = a_.ov_lake_number != nullptr ? a_.ov_lake_number[c] : 0;
    return n >= 1 ? a_.lake_conc[a_.k][n] : 0.0;
  }

  // The two fluxes of the face above c from the concentrations conc. Lake faces carry
  // advection only, and nothing between two lake cells.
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

  // The mean fluxes of the face above c.
  void mean_face(const direction& d, long c, const double* Cp, double& fd, double& fa) const {
    face(d, c, Cp, fd, fa);
    fd = (d.disp[c] + fd) / 2.0;
    fa = (d.advect[c] + fa) / 2.0;
  }

  double new_mass(long c, const double* mass, double fd_in, double fa_in, double fd_out,
                  double fa_out) const {
    return (a_.source_ov_cell[c] / 2.0 + (fd_in - fd_out) + (fa_in - fa_out)) * a_.dt + mass[c];
  }

  bool lake_face(const direction& d, long c) const {
    const long u = d.up[c];
    return a_.lakes_present != 0 && u != 0 && lake(u) != lake(c);
  }

  // Two passes on the pool, each cell computing the face below it again rather than waiting
  // for its neighbour: the predictor, then the corrector with the update. What they add into
  // the lake inflow and negative-mass totals is added afterwards in cell order.
  void sweep(const direction& d) {
    const long n = a_.cells;
    double* C = a_.conc_ov_cell;
    double* M = a_.mass_ov_cell;
    double* Cp = a_.Fdummy;
    double* Mp = a_.Hdummy;
    parallel_cell_pass(n, [&](long c) {
      face(d, c, C, d.disp[c], d.advect[c]);
      if (lake(c)) {
        Mp[c] = M[c];
        Cp[c] = C[c];
        return;
      }
      double fd_out = 0.0, fa_out = 0.0;
      const long below = d.down[c];
      if (below != 0) face(d, below, C, fd_out, fa_out);
      Mp[c] = new_mass(c, M, d.disp[c], d.advect[c], fd_out, fa_out);
      Cp[c] = (a_.h[c] < kTiny || Mp[c] < 0.0) ? 0.0 : Mp[c] / (a_.h[c] * area_);
    });
    ordered_cell_pass(
        n,
        [&](long c) {
          mean_face(d, c, Cp, d.mean_disp[c], d.mean_advect[c]);
          const bool lake_flow = lake_face(d, c);
          if (lake(c)) return lake_flow;
          double fd_out = 0.0, fa_out = 0.0;
          const long below = d.down[c];
          if (below != 0) mean_face(d, below, Cp, fd_out, fa_out);
          M[c] = new_mass(c, M, d.mean_disp[c], d.mean_advect[c], fd_out, fa_out);
          if (a_.h[c] < kTiny) {
            C[c] = 0.0;  // the step clears what a dry cell still holds
            return lake_flow;
          }
          if (M[c] < 0.0) return true;
          C[c] = M[c] / (a_.h[c] * area_);
          return lake_flow;
        },
        [&](long c) {
          if (lake_face(d, c)) book_lake_face(d, c);
          if (lake(c) || a_.h[c] < kTiny || M[c] >= 0.0) return;
          if (a_.event_ov_neg_mass != nullptr) a_.event_ov_neg_mass[a_.k] += -M[c] / 1000.0;
          M[c] = 0.0;
          C[c] = 0.0;
        });
  }

  // What crosses a lake face goes to or comes from the lake.
  void book_lake_face(const direction& d, long c) {
    const long lake_cell = lake(d.up[c]) ? d.up[c] : c;
    const long n = a_.ov_lake_number != nullptr ? a_.ov_lake_number[lake_cell] : 0;
    if (n < 1 || a_.lake_ov_inflow_mass == nullptr) return;
    const double moved = d.mean_advect[c] * a_.dt;
    a_.lake_ov_inflow_mass[a_.k][n] += lake_cell == c ? moved : -moved;
  }

  const overland_transporter_args& a_;
  double area_;
};

}  // namespace

void generic_overland_transporter(const overland_transporter_args& a) {
  if (a.cells <= 0) return;
  transporter(a).run();
}
