#include "overland_constituent_transport.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "constituent_booking.h"
#include "ordered_cell_pass.h"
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

// Constituent k's term rows, resolved once from the options: null where a term is left out.
// Uptake and decay have two sources with their own intervals, the contaminant table's and the
// soil nutrients', which read the same rows.
struct source_rows {
  double* precip = nullptr;  // taken: booked, never entering the mass
  const long* exfiltrating = nullptr;
  double* exfil = nullptr;  // applied only where exfiltrating is set
  double* uptake = nullptr;
  double* decay = nullptr;
  double* soil_uptake = nullptr;  // where uptake is also booked
  double* sed = nullptr;
  double* infil = nullptr;
  double* infil_soil = nullptr;      // the soil row infiltrated mass lands in,
  double* infil_unpooled = nullptr;  // or the total of species without one
  double* kinetics = nullptr;
  double* nutrient_gain = nullptr;
  double* nutrient_loss = nullptr;
  double* outlet = nullptr;  // the outlet cell's accumulator
  double* lateral = nullptr;
  const long* lake_number = nullptr;  // null without lakes
};

source_rows source_rows_of(const ov_source_state& st, const ov_source_options& o) {
  const long k = o.k;
  source_rows r;
  r.precip = st.ov_precip_source[k];
  if (o.water_table != 0 && st.exfiltrating != nullptr && st.ov_exfil_source != nullptr) {
    r.exfiltrating = st.exfiltrating;
    r.exfil = st.ov_exfil_source[k];
  }
  if (o.contaminant_table != 0 && o.contaminant != 0) {
    r.uptake = st.ov_uptake_source[k];
    r.decay = st.ov_decay_source[k];
    if (o.soil_transport != 0 && st.soil_uptake_mass != nullptr) {
      r.soil_uptake = st.soil_uptake_mass[k];
    }
  }
  if (o.sediment_contam != 0 && st.ov_sed_contam_source != nullptr) {
    r.sed = st.ov_sed_contam_source[k];
  }
  r.infil = st.ov_infil_source[k];
  if (o.soil_transport != 0) {
    const long row = o.soil_infil_row;
    if (row == -1) {
      if (st.ov_infil_unpooled_mass != nullptr) r.infil_unpooled = &st.ov_infil_unpooled_mass[k];
    } else if (st.soil_infil_mass != nullptr && row >= 1 && row <= o.soil_infil_rows) {
      r.infil_soil = st.soil_infil_mass[row];
    }
  }
  if (o.nutrients != 0 && o.aquatic_nutrient != 0 && st.ov_dlv_source != nullptr) {
    r.kinetics = st.ov_dlv_source[k];
  }
  if (o.soil_and_nutrients != 0 && o.aquatic_nutrient != 0) {
    r.nutrient_gain = st.ov_uptake_source[k];
    r.nutrient_loss = st.ov_decay_source[k];
  }
  if (o.channel_routing == 0) {
    if (st.ov_exit_mass != nullptr) r.outlet = &st.ov_exit_mass[k];
  } else {
    r.lateral = st.ov_qlat_source[k];
  }
  if (o.lakes_present != 0) r.lake_number = st.ov_lake_number;
  return r;
}

// Every term of cell i in its order; all writes go through `cell`.
double apply_sources(const ov_source_state& st, const source_rows& r, const ov_source_options& o,
                     long i, source_application& cell) {
  const long k = o.k;
  if (r.lake_number != nullptr && r.lake_number[i] > 0) return 0.0;
  const double dt = o.dt;

  // Rain already entered the cell mass; it is only booked.
  cell.book(st.ov_precip_dmt[k], cell.take(r.precip[i], o.rain_interval));

  double exfil = 0.0, uptake = 0.0, decay = 0.0, sed = 0.0, infil = 0.0, kinetics = 0.0;
  double soil_gain = 0.0, soil_loss = 0.0, outlet = 0.0, lateral = 0.0;

  if (r.exfil != nullptr && r.exfiltrating[i] != 0) {
    const double since = o.soil_transport != 0 ? o.soil_last_time : o.ov_last_time;
    exfil = cell.apply(r.exfil[i], (o.clock - since) * 86400.0, true, false);
    cell.book(st.ov_exfil_dmt[k], exfil);
  }
  if (r.uptake != nullptr) {
    uptake = cell.apply(r.uptake[i], o.uptake_interval, true);
    cell.book(st.ov_uptake_dmt[k], uptake);
    if (r.soil_uptake != nullptr) cell.book(r.soil_uptake[i], uptake);
    decay = cell.apply(r.decay[i], o.decay_interval, false);
    cell.book(st.ov_decay_dmt[k], decay);
  }
  if (r.sed != nullptr) {
    sed = cell.apply(r.sed[i], (o.clock - o.ov_last_time) * 86400.0, true);
    cell.book(st.ov_sed_contam_dmt[k], sed);
  }
  infil = cell.apply(r.infil[i], o.infil_interval, false);
  cell.book(st.ov_infil_dmt[k], infil);
  if (infil != 0.0) {
    if (r.infil_unpooled != nullptr) cell.book(*r.infil_unpooled, infil);
    if (r.infil_soil != nullptr) cell.book(r.infil_soil[i], infil);
  }
  if (r.kinetics != nullptr) {
    kinetics = cell.apply(r.kinetics[i], 86400.0 * o.nutrient_kinetics_interval, true);
    if (kinetics < 0.0) {
      cell.book(st.ov_dlv_dmt_out[k], -kinetics);
    } else {
      cell.book(st.ov_dlv_dmt_in[k], kinetics);
    }
  }
  if (r.nutrient_gain != nullptr) {
    const double interval = 86400.0 * o.nutrient_soil_interval;
    soil_gain = cell.apply(r.nutrient_gain[i], interval, true);
    cell.book(st.ov_uptake_dmt[k], soil_gain);
    soil_loss = cell.apply(r.nutrient_loss[i], interval, false);
    cell.book(st.ov_decay_dmt[k], soil_loss);
  }
  if (r.outlet != nullptr && i == o.outlet_cell) {
    outlet = cell.apply(*r.outlet, o.outlet_interval, false);
    cell.book(st.ov_out_dmt[k], outlet);
  }
  if (r.lateral != nullptr) {
    lateral = cell.apply(r.lateral[i], o.chan_lat_interval, false);
    cell.book(st.ov_qlat_dmt[k], lateral);
  }
  return (exfil + uptake - decay + sed - infil + kinetics + soil_gain - soil_loss - outlet -
          lateral) /
         dt;
}

// What a term's accumulator must hold for the application to touch it: more than the guard
// skips, or for a taken term anything but zero. NaN counts.
inline bool exceeds(double acc, double limit) { return !(std::fabs(acc) <= limit); }

// The probe reads cells in chunks, so that it can stop at the first busy one while each
// chunk's loop runs without exit or branch.
constexpr long kChunk = 256;

// Whether exceeds(row[i], limit) for some i of first..last, in integer operations that run in
// vector registers: the magnitude bits of doubles order as their values do, NaN above
// infinity, so a magnitude u exceeds the limit's bits L exactly when u + (2^63 - 1 - L)
// reaches bit 63.
bool any_exceeds(const double* row, long first, long last, double limit) {
  constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull;
  const uint64_t shift = kMagnitude - std::bit_cast<uint64_t>(std::fabs(limit));
  for (long from = first; from <= last; from += kChunk) {
    const long to = std::min(last, from + kChunk - 1);
    uint64_t any = 0;
    for (long i = from; i <= to; ++i) any |= (std::bit_cast<uint64_t>(row[i]) & kMagnitude) + shift;
    if ((any >> 63) != 0) return true;
  }
  return false;
}

// Whether busy(i) holds for a cell of first..last outside the lakes (none when lake_number is
// null); busy(i) must only read.
template <class Busy>
bool any_cell(const long* lake_number, long first, long last, Busy busy) {
  for (long from = first; from <= last; from += kChunk) {
    const long to = std::min(last, from + kChunk - 1);
    unsigned any = 0;
    if (lake_number == nullptr) {
      for (long i = from; i <= to; ++i) any |= static_cast<unsigned>(busy(i));
    } else {
      for (long i = from; i <= to; ++i) {
        any |= static_cast<unsigned>(busy(i)) & static_cast<unsigned>(lake_number[i] <= 0);
      }
    }
    if (any != 0) return true;
  }
  return false;
}

// Whether the row, when given, holds more than `limit` in a cell of first..last outside the
// lakes.
bool row_exceeds(const double* row, const long* lake_number, long first, long last, double limit) {
  if (row == nullptr) return false;
  if (lake_number == nullptr) return any_exceeds(row, first, last, limit);
  return any_cell(lake_number, first, last,
                  [row, limit](long i) { return exceeds(row[i], limit); });
}

}  // namespace

double ov_source_dmdt(const ov_source_state& st, const ov_source_options& o, long i) {
  source_application cell(st.mass_ov_cell[i], o.dt);
  return apply_sources(st, source_rows_of(st, o), o, i, cell);
}

bool ov_sources_pending(const ov_source_state& st, const ov_source_options& o, long first,
                        long last) {
  // Reads only; each term's row is scanned alone, as the answer does not depend on the order.
  const source_rows r = source_rows_of(st, o);
  const long* lakes = r.lake_number;
  // Rain is taken whatever its size; the other terms skip what the guard skips.
  if (row_exceeds(r.precip, lakes, first, last, 0.0)) return true;
  if (r.exfil != nullptr) {
    const long* yes = r.exfiltrating;
    const double* exfil = r.exfil;
    if (any_cell(lakes, first, last,
                 [yes, exfil](long i) { return (yes[i] != 0) & exceeds(exfil[i], kTiny); })) {
      return true;
    }
  }
  for (const double* row : {r.uptake, r.decay, r.sed, r.infil, r.kinetics, r.nutrient_gain,
                            r.nutrient_loss, r.lateral}) {
    if (row_exceeds(row, lakes, first, last, kTiny)) return true;
  }
  const long c = o.outlet_cell;
  return r.outlet != nullptr && c >= first && c <= last && !(lakes != nullptr && lakes[c] > 0) &&
         exceeds(*r.outlet, kTiny);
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
    // The cells whose clearing or lake booking adds into a shared total are visited block by
    // block in cell order, whatever the team.
    const long blocks = cell_blocks(n);
    unsigned char pending[kCellBlocks];
    // Whether any block of each direction has something to book.
    std::atomic<bool> booking[2] = {false, false};
    // One team for the whole call; its loops keep the order of the stages.
#pragma omp parallel if (team_pays(n))
    {
      sweep(first, blocks, pending, booking[0], nullptr);
      sweep(second, blocks, pending, booking[1], st_.settle_blocks);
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
  // order; the last sweep also marks in `settle` the blocks a cell of which is left to settle.
  // Called by every thread of the team.
  void sweep(const direction& shared, long blocks, unsigned char* pending,
             std::atomic<bool>& booking, unsigned char* settle) {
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
      const long first_cell = block_first(b, n, blocks);
      const long last = block_last(b, n, blocks);
      for (long c = first_cell; c <= last; ++c) any = t.correct(d, c) || any;
      pending[b] = any ? 1 : 0;
      if (any) booking.store(true, std::memory_order_relaxed);
      if (settle != nullptr) {
        // The block is still in cache; a wet negative cell marks it too, although the
        // booking below clears it: the mark only has to miss nothing.
        bool left = false;
        for (long c = first_cell; c <= last; ++c) left |= left_to_settle(t.M_[c], t.h_[c]);
        settle[b] = left ? 1 : 0;
      }
    }
    // Every thread reads the same answer after the loop's barrier, so all or none of them
    // meet the single's barrier.
    if (!booking.load(std::memory_order_relaxed)) return;
#pragma omp single
    for (long b = 0; b < blocks; ++b) {
      if (pending[b] == 0) continue;
      const long last = block_last(b, n, blocks);
      for (long c = block_first(b, n, blocks); c <= last; ++c) t.settle(d, c);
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
