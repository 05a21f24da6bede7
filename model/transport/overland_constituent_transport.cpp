#include "overland_constituent_transport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "constituent_booking.h"
#include "parallel_work.h"

namespace {

constexpr double kTiny = 1e-16;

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

  // Takes the share of an unguarded term that is booked but never enters the mass.
  double take(double& acc, double interval) {
    const double a = time_check(dt_, interval, acc);
    acc -= a;
    return a;
  }

  void book(double& total, double amount) { total += amount; }

 private:
  double available_;
  double dt_;
};

// Walks the same terms without changing anything and only notes whether any of them would
// apply or book an amount, which lets the pool skip quiet cells.
class source_probe {
 public:
  double apply(const double& acc, double, bool, bool = true) {
    busy_ = busy_ || !(std::fabs(acc) <= kTiny);
    return 0.0;
  }
  double take(const double& acc, double) {
    busy_ = busy_ || acc != 0.0;
    return 0.0;
  }
  void book(const double&, double) {}
  bool busy() const { return busy_; }

 private:
  bool busy_ = false;
};

// Every term of cell i in its order; all writes go through `cell`.
template <class Cell>
double apply_sources(const ov_source_state& st, const ov_source_options& o, long i, Cell& cell) {
  const long k = o.k;
  if (has_lake_number(o.lakes_present, st.ov_lake_number, i)) return 0.0;
  const double dt = o.dt;

  // Rain already entered the cell mass; it is only booked.
  cell.book(st.ov_precip_dmt[k], cell.take(st.ov_precip_source[k][i], o.rain_interval));

  double exfil = 0.0, uptake = 0.0, decay = 0.0, sed = 0.0, infil = 0.0, kinetics = 0.0;
  double soil_gain = 0.0, soil_loss = 0.0, outlet = 0.0, lateral = 0.0;

  if (o.water_table != 0 && st.exfiltrating != nullptr && st.exfiltrating[i] != 0 &&
      st.ov_exfil_source != nullptr) {
    const double since = o.soil_transport != 0 ? o.soil_last_time : o.ov_last_time;
    exfil = cell.apply(st.ov_exfil_source[k][i], (o.clock - since) * 86400.0, true, false);
    cell.book(st.ov_exfil_dmt[k], exfil);
  }
  if (o.contaminant_table != 0 && o.contaminant != 0) {
    uptake = cell.apply(st.ov_uptake_source[k][i], o.uptake_interval, true);
    cell.book(st.ov_uptake_dmt[k], uptake);
    if (o.soil_transport != 0 && st.soil_uptake_mass != nullptr &&
        st.soil_uptake_mass[k] != nullptr) {
      cell.book(st.soil_uptake_mass[k][i], uptake);
    }
    decay = cell.apply(st.ov_decay_source[k][i], o.decay_interval, false);
    cell.book(st.ov_decay_dmt[k], decay);
  }
  if (o.sediment_contam != 0 && st.ov_sed_contam_source != nullptr &&
      st.ov_sed_contam_source[k] != nullptr) {
    sed = cell.apply(st.ov_sed_contam_source[k][i], (o.clock - o.ov_last_time) * 86400.0, true);
    cell.book(st.ov_sed_contam_dmt[k], sed);
  }
  infil = cell.apply(st.ov_infil_source[k][i], o.infil_interval, false);
  cell.book(st.ov_infil_dmt[k], infil);
  if (o.soil_transport != 0 && infil != 0.0) {
    const long row = o.soil_infil_row;
    if (row == -1) {
      if (st.ov_infil_unpooled_mass != nullptr) cell.book(st.ov_infil_unpooled_mass[k], infil);
    } else if (st.soil_infil_mass != nullptr && row >= 1 && row <= o.soil_infil_rows &&
               st.soil_infil_mass[row] != nullptr) {
      cell.book(st.soil_infil_mass[row][i], infil);
    }
  }
  if (o.nutrients != 0 && o.aquatic_nutrient != 0 && st.ov_dlv_source != nullptr) {
    kinetics = cell.apply(st.ov_dlv_source[k][i], 86400.0 * o.nutrient_kinetics_interval, true);
    if (kinetics < 0.0) {
      cell.book(st.ov_dlv_dmt_out[k], -kinetics);
    } else {
      cell.book(st.ov_dlv_dmt_in[k], kinetics);
    }
  }
  if (o.soil_and_nutrients != 0 && o.aquatic_nutrient != 0) {
    const double interval = 86400.0 * o.nutrient_soil_interval;
    soil_gain = cell.apply(st.ov_uptake_source[k][i], interval, true);
    cell.book(st.ov_uptake_dmt[k], soil_gain);
    soil_loss = cell.apply(st.ov_decay_source[k][i], interval, false);
    cell.book(st.ov_decay_dmt[k], soil_loss);
  }
  if (o.channel_routing == 0 && i == o.outlet_cell) {
    outlet = cell.apply(st.ov_exit_mass[k], o.outlet_interval, false);
    cell.book(st.ov_out_dmt[k], outlet);
  }
  if (o.channel_routing != 0) {
    lateral = cell.apply(st.ov_qlat_source[k][i], o.chan_lat_interval, false);
    cell.book(st.ov_qlat_dmt[k], lateral);
  }
  return (exfil + uptake - decay + sed - infil + kinetics + soil_gain - soil_loss - outlet -
          lateral) /
         dt;
}

}  // namespace

double ov_source_dmdt(const ov_source_state& st, const ov_source_options& o, long i) {
  source_application cell(st.mass_ov_cell[i], o.dt);
  return apply_sources(st, o, i, cell);
}

bool ov_sources_pending(const ov_source_state& st, const ov_source_options& o, long first,
                        long last) {
  for (long i = first; i <= last; ++i) {
    source_probe probe;
    apply_sources(st, o, i, probe);
    if (probe.busy()) return true;
  }
  return false;
}

namespace {

// One direction of the split: the neighbour on the upstream side, the one on the downstream
// side, the face flows, positive from the upstream neighbour into the cell, and the fluxes of
// the face between a cell and its upstream neighbour, stored at the cell: the predictor's,
// which the corrector replaces by the means of predictor and corrector.
struct direction {
  const long* up;
  const long* down;
  const double* q;
  double* disp;
  double* advect;
};

struct face_flux {
  double disp = 0.0;
  double advect = 0.0;
};

// Cells are handled in a fixed number of contiguous blocks, so that the cells whose clearing
// or lake booking adds into a shared total are visited in cell order whatever the team.
constexpr long kBlocks = 1024;

// The sweeps of one call. Without lakes every lake test compiles away, which leaves the grid
// loops free of calls and of the lake branches.
template <bool Lakes>
class transporter {
 public:
  transporter(const overland_transport_grid& g, const overland_transporter_state& st,
              const overland_transporter_options& o)
      : g_(g),
        st_(st),
        o_(o),
        dt_(o.dt),
        area_(g.width * g.width),
        h_(st.h),
        D_(st.disp_coef_ov_cell),
        S_(st.source_ov_cell),
        C_(st.conc_ov_cell),
        M_(st.mass_ov_cell),
        Cp_(st.Fdummy) {}

  void run() {
    const direction ns{g_.abovecon, g_.belowcon, st_.qy, st_.Bdummy, st_.Ddummy};
    const direction ew{g_.leftcon, g_.rightcon, st_.qx, st_.Adummy, st_.Edummy};
    const direction& first = o_.sweep_order == 2 ? ew : ns;
    const direction& second = o_.sweep_order == 2 ? ns : ew;
    const long n = g_.cells;
    const long blocks = std::min(n, kBlocks);
    unsigned char pending[kBlocks];
    // Whether any block of each direction has something to book.
    std::atomic<bool> booking[2] = {false, false};
    // One team for the whole call; its loops keep the order of the stages.
#pragma omp parallel if (team_pays(n))
    {
      sweep(first, blocks, pending, booking[0]);
      sweep(second, blocks, pending, booking[1]);
    }
  }

 private:
  bool lake(long c) const {
    if constexpr (Lakes) {
      return is_lake_cell(o_.lakes_present, st_.ov_lake_number, st_.ov_lake_cell_state, c);
    } else {
      return false;
    }
  }

  double lake_concentration(long c) const {
    const long n = st_.ov_lake_number != nullptr ? st_.ov_lake_number[c] : 0;
    return n >= 1 ? st_.lake_conc[o_.k][n] : 0.0;
  }

  // The two fluxes of the face above c from the concentrations conc. Lake faces carry
  // advection only, and nothing between two lake cells.
  face_flux face(const direction& d, long c, const double* conc) const {
    const long u = d.up[c];
    if (u == 0) return {};
    const double q = d.q[u];
    if constexpr (Lakes) {
      const bool lu = lake(u);
      const bool lc = lake(c);
      if (lu && lc) return {};
      if (lu || lc) {
        const long upwind = q > 0.0 ? u : c;
        return {0.0, q * (lake(upwind) ? lake_concentration(upwind) : conc[upwind])};
      }
    }
    const double fd = h_[u] > kTiny && h_[c] > kTiny
                          ? (conc[u] - conc[c]) * std::min(D_[c] * h_[c], D_[u] * h_[u])
                          : 0.0;
    return {fd, q >= 0.0 ? q * conc[u] : q * conc[c]};
  }

  // The mass of c after the stage whose face fluxes d holds.
  double new_mass(const direction& d, long c) const {
    const long below = d.down[c];
    const double out_disp = below != 0 ? d.disp[below] : 0.0;
    const double out_advect = below != 0 ? d.advect[below] : 0.0;
    return (S_[c] / 2.0 + (d.disp[c] - out_disp) + (d.advect[c] - out_advect)) * dt_ + M_[c];
  }

  bool lake_face(const direction& d, long c) const {
    if constexpr (Lakes) {
      const long u = d.up[c];
      return u != 0 && lake(u) != lake(c);
    } else {
      return false;
    }
  }

  // Four loops, each face computed once per stage and each loop with few arrays, which keeps
  // the cache sets free when the arrays lie at like offsets: the predictor's faces and mass,
  // then the corrector's faces (averaged in place) and the update. A negative wet cell and a
  // lake face mark their block, whose cells book into the shared totals afterwards in cell
  // order. Called by every thread of the team.
  void sweep(const direction& shared, long blocks, unsigned char* pending,
             std::atomic<bool>& booking) {
    // Local copies, which no store into the grid arrays can alias, so that the loops keep the
    // pointers and constants in registers.
    const transporter t = *this;
    const direction d = shared;
    const long n = g_.cells;
#pragma omp for schedule(static)
    for (long c = 1; c <= n; ++c) {
      const face_flux f = t.face(d, c, t.C_);
      d.disp[c] = f.disp;
      d.advect[c] = f.advect;
    }
#pragma omp for schedule(static)
    for (long c = 1; c <= n; ++c) t.predict(d, c);
#pragma omp for schedule(static)
    for (long c = 1; c <= n; ++c) {
      const face_flux f = t.face(d, c, t.Cp_);
      d.disp[c] = (d.disp[c] + f.disp) / 2.0;
      d.advect[c] = (d.advect[c] + f.advect) / 2.0;
    }
#pragma omp for schedule(static)
    for (long b = 0; b < blocks; ++b) {
      bool any = false;
      const long last = (b + 1) * n / blocks;
      for (long c = b * n / blocks + 1; c <= last; ++c) any = t.correct(d, c) || any;
      pending[b] = any ? 1 : 0;
      if (any) booking.store(true, std::memory_order_relaxed);
    }
    // Every thread reads the same answer after the loop's barrier, so all or none of them
    // meet the single's barrier.
    if (!booking.load(std::memory_order_relaxed)) return;
#pragma omp single
    for (long b = 0; b < blocks; ++b) {
      if (pending[b] == 0) continue;
      const long last = (b + 1) * n / blocks;
      for (long c = b * n / blocks + 1; c <= last; ++c) t.settle(d, c);
    }
  }

  void predict(const direction& d, long c) const {
    if (lake(c)) {
      Cp_[c] = C_[c];
      return;
    }
    const double Mp = new_mass(d, c);
    Cp_[c] = (h_[c] < kTiny || Mp < 0.0) ? 0.0 : Mp / (h_[c] * area_);
  }

  // The update of cell c; true when the cell still has to book something.
  bool correct(const direction& d, long c) const {
    const bool lake_flow = lake_face(d, c);
    if (lake(c)) return lake_flow;
    const double m = new_mass(d, c);
    M_[c] = m;
    if (h_[c] < kTiny) {
      C_[c] = 0.0;  // the step clears what a dry cell still holds
      return lake_flow;
    }
    if (m < 0.0) return true;
    C_[c] = m / (h_[c] * area_);
    return lake_flow;
  }

  void settle(const direction& d, long c) const {
    if (lake_face(d, c)) book_lake_face(d, c);
    if (lake(c) || h_[c] < kTiny || M_[c] >= 0.0) return;
    if (st_.event_ov_neg_mass != nullptr) st_.event_ov_neg_mass[o_.k] += -M_[c] / 1000.0;
    M_[c] = 0.0;
    C_[c] = 0.0;
  }

  // What crosses a lake face goes to or comes from the lake.
  void book_lake_face(const direction& d, long c) const {
    const long lake_cell = lake(d.up[c]) ? d.up[c] : c;
    const long n = st_.ov_lake_number != nullptr ? st_.ov_lake_number[lake_cell] : 0;
    if (n < 1 || st_.lake_ov_inflow_mass == nullptr) return;
    const double moved = d.advect[c] * dt_;
    st_.lake_ov_inflow_mass[o_.k][n] += lake_cell == c ? moved : -moved;
  }

  const overland_transport_grid& g_;
  const overland_transporter_state& st_;
  const overland_transporter_options& o_;
  const double dt_;
  const double area_;
  const double* const h_;
  const double* const D_;
  const double* const S_;
  double* const C_;
  double* const M_;
  double* const Cp_;
};

}  // namespace

void generic_overland_transporter(const overland_transport_grid& g,
                                  const overland_transporter_state& st,
                                  const overland_transporter_options& o) {
  if (g.cells <= 0) return;
  if (o.lakes_present != 0) {
    transporter<true>(g, st, o).run();
  } else {
    transporter<false>(g, st, o).run();
  }
}
