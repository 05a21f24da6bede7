#include "soil_erosion.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "parallel_work.h"
#include "spin_wait.h"

namespace {

constexpr double wd = 998.2;  // density of water, kg/m3
constexpr double sg = 2.65;   // specific gravity of soil particles
constexpr double grav = 9.81;
constexpr double qs_factor = 1.7e8;
constexpr double kTiny = 1e-16;

enum slot { soil_change = 1, suspended = 2, deposited = 3, exported = 4 };

double total(double*** vol_sed, long cell, long classes, int slot) {
  double sum = 0.0;
  for (long k = 1; k <= classes; ++k) sum += vol_sed[cell][k][slot];
  return sum;
}

// Picks the mobile material of a cell for the capacity and the median size: suspended, else
// deposited, else the parent soil; writes the picked material's class fractions into its kind
// and returns that kind.
int mobile_kind(long cell, long classes, double*** vol_sed, double*** sed_fract, bool keep_totals) {
  const double susp = total(vol_sed, cell, classes, suspended);
  if (keep_totals) vol_sed[cell][0][suspended] = susp;
  if (susp >= kTiny) {
    for (long k = 1; k <= classes; ++k) sed_fract[cell][k][2] = vol_sed[cell][k][suspended] / susp;
    return 2;
  }
  const double dep = total(vol_sed, cell, classes, deposited);
  if (keep_totals) vol_sed[cell][0][deposited] = dep;
  if (dep >= kTiny) {
    for (long k = 1; k <= classes; ++k) sed_fract[cell][k][3] = vol_sed[cell][k][deposited] / dep;
    return 3;
  }
  return 1;
}

double median_of_kind(long cell, long classes, const double* diameter, double*** sed_fract,
                      int kind) {
  double sum = 0.0;
  for (long k = classes; k >= 1; --k) {
    sum += sed_fract[cell][k][kind];
    if (k == classes || sum < 0.5) continue;
    const double upper = sed_fract[cell][k + 1][kind];
    return 1000.0 *
           std::exp(std::log(diameter[k + 1]) +
                    (0.5 - upper) * std::log(diameter[k] / diameter[k + 1]) / (sum - upper));
  }
  return 1000.0 * diameter[classes];
}

double formula_3(double S, double V, double d50) {
  const double x = 100.0 * S * V;
  if (d50 < 122.0) return 0.006025596 * std::pow(x, 1.52) * std::pow(d50, 0.59);
  return 0.316227766 * std::pow(x, 2.59) * std::pow(d50, -0.39);
}

double formula_4(double S, double h, double V, double d50) {
  const double x = std::pow(1000.0 * grav * wd * h * S * V, 1.5);
  if (d50 < 122.0) return 1.977e-6 * std::pow(x, 1.044) * std::pow(d50, 0.478);
  return 4.6e-7 * std::pow(x, 1.75) * std::pow(d50, -0.56);
}

double formula_5(double S, double q, double d50) {
  const double y = 1e4 * q;
  if (d50 < 33.0) return 6.16595 * std::pow(S, 1.9) * std::pow(y, 1.1);
  if (d50 < 61.0) return 10.96478 * std::pow(S, 1.94) * std::pow(y, 1.19);
  if (d50 < 122.0) return 9.332543 * std::pow(S, 1.77) * std::pow(y, 1.79);
  if (d50 < 190.0) return 64.56542 * std::pow(S, 2.96) * std::pow(y, 2.18);
  return 20.41738 * std::pow(S, 2.81) * std::pow(y, 3.1);
}

double formula_6(double S, double h, double d50) {
  const double u = 100.0 * std::sqrt(grav * h * S);
  auto excess = [u](double coefficient, double threshold, double exponent) {
    return u > threshold ? coefficient * std::pow(u - threshold, exponent) : 0.0;
  };
  if (d50 < 33.0) return excess(0.035, 1.4, 2.88);
  if (d50 < 61.0) return excess(0.052, 1.4, 2.95);
  if (d50 < 122.0) return excess(0.029, 1.45, 3.74);
  if (d50 < 190.0) return excess(0.024, 1.55, 4.14);
  return excess(0.0092, 1.8, 5.06);
}

void book_eroded(double** eroded, long cell, long k, double u) {
  eroded[cell][k] += u;
  eroded[cell][0] += u;
}

double lift_loose(long cell, double D, double loose, double*** vol_sed, long classes,
                  double** eroded) {
  double lifted = 0.0;
  for (long k = 1; k <= classes; ++k) {
    double* v = vol_sed[cell][k];
    const double u = v[deposited] / loose * D;
    v[suspended] += u;
    v[deposited] -= u;
    book_eroded(eroded, cell, k, u);
    lifted += u;
  }
  return lifted;
}

double lift_soil(long cell, double L, double*** sed_fract, double*** vol_sed, long classes,
                 double** eroded) {
  double lifted = 0.0;
  for (long k = 1; k <= classes; ++k) {
    double* v = vol_sed[cell][k];
    const double soil = sed_fract[cell][k][1] * L;
    const double u = soil + v[deposited];
    v[suspended] += u;
    v[deposited] = 0.0;
    v[soil_change] -= soil;
    book_eroded(eroded, cell, k, u);
    lifted += u;
  }
  return lifted;
}

bool in_lake(const erosion_lakes& lakes, long cell) {
  return lakes.chan_lakes_present && lakes.ov_lake_number[cell] > 0;
}

double or_default(const double* values, long cell, double fallback) {
  return values[cell] > kTiny ? values[cell] : fallback;
}

// The call's outlet flags: at most one is set, and only with channel routing off.
struct outlet_flags {
  bool east = false;
  bool south = false;
};

outlet_flags outlet_faces(const erosion_grid& g) {
  outlet_flags f;
  const long o = g.outlet_cell;
  if (g.channel_routing || o < 1 || o > g.cells) return f;
  if (g.rightcon[o] == 0) f.east = true;
  if (g.belowcon[o] == 0 && !f.east) f.south = true;
  return f;
}

double slope_to(const erosion_grid& g, const erosion_lakes& lakes, long from, long to,
                bool& into_lake) {
  into_lake = false;
  const double s_from = g.elev[from] + g.h[from];
  if (to == 0) return 0.0;
  if (in_lake(lakes, to)) {
    into_lake = true;
    return (s_from - lakes.lake_surface[lakes.ov_lake_number[to]]) / g.dx;
  }
  return (s_from - (g.elev[to] + g.h[to])) / g.dx;
}

// First pass on one cell: slopes, splash, outflow magnitude, capacity and flow detachment.
void splash_and_detach(sediment_scratch& w, const erosion_grid& g, const erosion_sediment& s,
                       const erosion_lakes& lakes, const erosion_books& b,
                       const outlet_flags& flags, double F, long i) {
  const long r = g.rightcon[i];
  const long below = g.belowcon[i];
  if (in_lake(lakes, i)) {
    // A lake cell slopes from the lake surface; it neither splashes nor detaches.
    const bool east_lake = r != 0 && in_lake(lakes, r);
    w.Sfx[i] = east_lake || r == 0
                   ? 0.0
                   : (lakes.lake_surface[lakes.ov_lake_number[i]] - (g.elev[r] + g.h[r])) / g.dx;
    return;
  }
  bool into_lake = false;
  w.Sfx[i] = slope_to(g, lakes, i, r, into_lake);
  if (into_lake) return;
  w.Sfy[i] = slope_to(g, lakes, i, below, into_lake);
  if (into_lake) return;
  if (i == g.outlet_cell) {
    if (flags.east) w.Sfx[i] = g.outlet_slope;
    if (flags.south) w.Sfy[i] = g.outlet_slope;
  }
  const double S = std::sqrt(w.Sfx[i] * w.Sfx[i] + w.Sfy[i] * w.Sfy[i]);
  const double I = g.rain[i];
  const splash_band band = splash_coefficients(I);
  const erosion_cell cell{i, S, g.h[i]};
  Drainfall(g, s, b, cell,
            splash_terms{I, or_default(s.splash_K, i, erosion_sediment::default_splash_K), band.a,
                         band.b});

  double Q2 = 0.0;
  const long west = g.leftcon[i];
  const long north = g.abovecon[i];
  if (g.qx[i] > kTiny) Q2 += g.qx[i] * g.qx[i];
  if (west != 0 && g.qx[west] < -kTiny) Q2 += g.qx[west] * g.qx[west];
  if (g.qy[i] > kTiny) Q2 += g.qy[i] * g.qy[i];
  if (north != 0 && g.qy[north] < -kTiny) Q2 += g.qy[north] * g.qy[north];
  w.qyx[i] = std::sqrt(Q2);
  double q = w.qyx[i] / g.dx;
  double open = 1.0;
  if (g.ovr_flow_block) {
    const double blocked = g.ovr_flow_block_area_frac[i];
    if (blocked < 1.0) q /= 1.0 - blocked;
    open = 1.0 - std::sqrt(std::min(1.0, std::max(0.0, blocked)));
  }
  const double Tc = Tc_Calculation(g, s, cell, capacity_terms{q, s.sed_K[i], F, open});
  if (q > kTiny) {
    detachment_terms law;
    law.coefficient = or_default(s.detach_coef, i, erosion_sediment::default_detach_coef);
    law.exponent = or_default(s.detach_exp, i, erosion_sediment::default_detach_exp);
    law.critical = or_default(s.detach_crit, i, erosion_sediment::default_detach_crit);
    law.Tc = Tc;
    Detachment_Calculation(g, s, b, cell, law);
  }
}

// One face of the face pass.
struct face {
  long cell;       // the cell whose east or south face this is
  long neighbour;  // east or south neighbour, 0 at the outlet's missing face
  double Q;        // discharge, positive towards the neighbour
  double slope;    // |Sfx| or |Sfy| of the cell
  bool south;      // the south face
};

void move_across(const face& f, const erosion_grid& g, const erosion_sediment& s,
                 const erosion_lakes& lakes, const erosion_books& b, double F) {
  const bool forward = f.Q >= 0.0;
  const long source = forward ? f.cell : f.neighbour;
  const long receiver = forward ? f.neighbour : f.cell;
  const double sign = forward ? 1.0 : -1.0;
  const int receiving_face = f.south ? (forward ? 1 : 3) : (forward ? 4 : 2);
  const long source_lake = lakes.chan_lakes_present ? lakes.ov_lake_number[source] : 0;
  const long receiver_lake = lakes.chan_lakes_present ? lakes.ov_lake_number[receiver] : 0;
  const double magnitude = std::fabs(f.Q);
  double** books = f.south ? b.ov_sed_vol_qsy : b.ov_sed_vol_qsx;

  if (source_lake == 0) {
    double q = magnitude / g.dx;
    double open = 1.0;
    if (g.ovr_flow_block) {
      const double blocked = g.ovr_flow_block_frac[receiver][receiving_face];
      // A fully blocked face carries nothing.
      if (blocked >= 1.0) {
        (f.south ? s.qsy : s.qsx)[source] = 0.0;
        return;
      }
      q /= 1.0 - blocked;
      open = 1.0 - blocked;
    }
    double T = Tc_Calculation(g, s, erosion_cell{source, f.slope, g.h[source]},
                              capacity_terms{q, s.sed_K[source], F, open});
    (f.south ? s.qsy : s.qsx)[source] = T;
    if (T < -kTiny) T = std::fabs(T);
    const double P = total(s.vol_sed, source, s.classes, suspended);
    if (!(T > kTiny && P > kTiny)) return;
    const bool everything = T >= P;
    T = std::min(T, P);
    const int kind = f.south ? 0 : 2;
    for (long k = 1; k <= s.classes; ++k) {
      double& from = s.vol_sed[source][k][suspended];
      const double share = from / P;
      s.sed_fract[source][k][kind] = share;
      // All of a source below the capacity moves, to the last bit.
      const double m = everything ? from : share * T;
      from -= m;
      if (b.sediment_contam) {
        books[f.cell][k] += sign * m;
        books[f.cell][0] += sign * m;
      }
      if (receiver_lake == 0) {
        s.vol_sed[receiver][k][suspended] += m;
      } else {
        if (s.sand[k] == 1) s.vol_sed[receiver][k][deposited] += m;
        lakes.sed_vol_overland_to_lake[receiver_lake][k] += m;
      }
      if (b.max_sed_flux) s.ov_qsmax[source][k] += m / g.dt;
    }
    return;
  }
  if (receiver_lake != 0) return;
  for (long j = 1; j <= s.fine_classes; ++j) {
    const long c = s.sed_class[j];
    if (c < 1 || c > s.classes) continue;
    const double m = lakes.lake_release == 0
                         ? 0.0
                         : std::fabs(lakes.SS_conc_vol_lake[source_lake][j]) * magnitude * g.dt;
    s.vol_sed[receiver][c][suspended] += m;
    lakes.SS_vol_lake_to_overland[source_lake][j] += m;
    lakes.sed_vol_overland_to_lake[source_lake][c] -= m;
    if (b.max_sed_flux) s.ov_qsmax[source][c] += m / g.dt;
  }
}

// What crossed the outlet's missing face into cell 0 leaves the grid.
double export_at_outlet(const erosion_grid& g, const erosion_sediment& s, const erosion_books& b) {
  double left = 0.0;
  const long o = g.outlet_cell;
  for (long k = 1; k <= s.classes; ++k) {
    double& sink = s.vol_sed[0][k][suspended];
    const double m = sink;
    s.vol_sed[o][k][exported] += m;
    s.vol_sed[o][0][exported] += m;
    left += m;
    sink = 0.0;
    if (b.sediment_contam) {
      b.ov_sed_outlet_volume[k] += m;
      b.ov_sed_outlet_volume[0] += m;
    }
  }
  return left;
}

void settle(double* te, const erosion_grid& g, const erosion_sediment& s, const erosion_books& b,
            const sediment_scratch& w, long i) {
  const double h = g.h[i];
  double V = h > kTiny ? w.qyx[i] / (h * g.dx) : 0.0;
  if (g.ovr_flow_block && g.ovr_flow_block_area_frac[i] < 1.0)
    V /= 1.0 - g.ovr_flow_block_area_frac[i];
  for (long k = 1; k <= s.classes; ++k) {
    te[k] = V > kTiny && h > kTiny ? 1.0 - std::exp(-g.dx * s.sed_fall[k] / (h * V)) : 1.0;
  }
  for (long k = 1; k <= s.classes; ++k) {
    double* v = s.vol_sed[i][k];
    const double d = te[k] * v[suspended];
    v[deposited] += d;
    v[suspended] -= d;
    b.ov_sed_vol_deposited[i][k] += d;
    b.ov_sed_vol_deposited[i][0] += d;
  }
}

bool any_nan(const double* v) {
  return std::isnan(v[suspended]) || std::isnan(v[soil_change]) || std::isnan(v[deposited]);
}

void report_nan(const erosion_grid& g, const erosion_sediment& s) {
  const auto n = static_cast<long>(g.cells);
  // The search runs on the team; the lines, when there are any, are printed in cell order.
  bool found = false;
#pragma omp parallel for schedule(static) reduction(|| : found) if (team_pays(n))
  for (long i = 1; i <= n; ++i) {
    for (long k = 1; k <= s.classes; ++k) found = found || any_nan(s.vol_sed[i][k]);
  }
  if (found) {
    for (long i = 1; i <= n; ++i) {
      for (long k = 1; k <= s.classes; ++k) {
        const double* v = s.vol_sed[i][k];
        if (std::isnan(v[suspended]))
          c_printf("PT 3 suspended soil particle %2d=Nan at grid %ld\n", k, i);
        if (std::isnan(v[soil_change]))
          c_printf("PT 3 eroded soil particle %2d=Nan at grid %ld\n", k, i);
        if (std::isnan(v[deposited]))
          c_printf("PT 3 deposited soil particle %2d=Nan at grid %ld\n", k, i);
      }
    }
  }
  std::fflush(stdout);
}

// The east and south faces of cell i in the face pass; adds what left through the outlet's
// missing face to `left`.
void faces_of(long i, const erosion_grid& g, const erosion_sediment& s, const erosion_lakes& lakes,
              const erosion_books& b, const outlet_flags& flags, const sediment_scratch& w,
              double F, double& left) {
  const long o = g.outlet_cell;
  const long r = g.rightcon[i];
  const long below = g.belowcon[i];
  double Qx = g.qx[i];
  double Qy = g.qy[i];
  if (i == o && !g.channel_routing) {
    if (r == 0 && !flags.south) Qx = g.outlet_discharge;
    if (below == 0 && !flags.east) Qy = g.outlet_discharge;
  }
  if (r != 0 || i == o) {
    move_across({i, r, Qx, std::fabs(w.Sfx[i]), false}, g, s, lakes, b, F);
    if (i == o && flags.east) left += export_at_outlet(g, s, b);
  }
  if (below != 0 || i == o) {
    move_across({i, below, Qy, std::fabs(w.Sfy[i]), true}, g, s, lakes, b, F);
    if (i == o && flags.south) left += export_at_outlet(g, s, b);
  }
}

// The face pass on a team, with the one-thread result to the last bit. The faces of cell i
// touch only i, its east and its south neighbour (and, at the outlet, the grid's sink 0), so
// two cells of the pass conflict only where those sets meet, and cells that do not conflict
// may run in either order. The pass is cut into chunks that start where a cell has no west
// neighbour, rows or their pieces between masked cells, which the threads take in order; each
// chunk runs in cell order, and before cell i runs, every cell of an earlier chunk that
// conflicts with it is done, usually the two cells above it and above its east neighbour. A
// cell touched by j is j itself or the cell west or north of it, which the neighbour tables
// give when they are each other's inverse (checked by the caller).
class face_pipeline {
 public:
  // `starts` holds the first cell of every chunk in rising order, beginning with cell 1.
  face_pipeline(const erosion_grid& g, std::vector<long> starts)
      : g_(g),
        n_(static_cast<long>(g.cells)),
        starts_(std::move(starts)),
        chunks_(static_cast<long>(starts_.size())),
        done_(static_cast<size_t>(chunks_)) {
    starts_.push_back(n_ + 1);
    for (long c = 0; c < chunks_; ++c) {
      done_[c].cell.store(starts_[c] - 1, std::memory_order_relaxed);
    }
  }

  template <class Faces>
  void run(Faces&& faces) {
#pragma omp parallel if (team_pays(n_))
    {
      for (;;) {
        const long c = next_.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks_) break;
        run_chunk(c, faces);
      }
    }
  }

 private:
  // Cells are published in groups, so that the threads that wait read the line rarely.
  static constexpr long kPublish = 8;

  struct alignas(64) progress {
    std::atomic<long> cell{0};  // the last cell of the chunk that is done
  };

  // What a thread last learnt of another chunk's progress.
  struct sighting {
    long chunk = -1;
    long cell = 0;
  };

  template <class Faces>
  void run_chunk(long c, Faces& faces) {
    const long first = starts_[c];
    const long last = starts_[c + 1] - 1;
    sighting seen;
    for (long i = first; i <= last; ++i) {
      for (const long x : {i, g_.rightcon[i], g_.belowcon[i]}) {
        if (x == 0) continue;
        for (const long y : {x, g_.leftcon[x], g_.abovecon[x]}) {
          if (y != 0 && y < first) wait_for(y, seen);
        }
      }
      faces(i);
      if ((i - first + 1) % kPublish == 0 || i == last) {
        done_[c].cell.store(i, std::memory_order_release);
      }
    }
  }

  void wait_for(long y, sighting& seen) {
    if (seen.chunk >= 0 && y >= starts_[seen.chunk] && y <= seen.cell) return;
    const long chunk = static_cast<long>(std::upper_bound(starts_.begin(), starts_.end(), y) -
                                         starts_.begin() - 1);
    long done = done_[chunk].cell.load(std::memory_order_acquire);
    for (long spins = 0; done < y; ++spins) {
      spin_wait_round(spins);
      done = done_[chunk].cell.load(std::memory_order_acquire);
    }
    seen = {chunk, done};
  }

  const erosion_grid& g_;
  const long n_;
  std::vector<long> starts_;
  const long chunks_;
  std::vector<progress> done_;
  std::atomic<long> next_{0};
};

// The chunk starts of the face pass on a team, or none for the pass on the calling thread:
// without lakes (their totals gather from many cells in cell order), with neighbour tables
// that are each other's inverse, and with chunks long enough to keep the team apart.
std::vector<long> pipeline_starts(const erosion_grid& g, const erosion_lakes& lakes) {
  const auto n = static_cast<long>(g.cells);
  if (lakes.chan_lakes_present || !team_pays(n) || omp_get_max_threads() < 2) return {};
  bool inverse = true;
#pragma omp parallel for schedule(static) reduction(&& : inverse) if (team_pays(n))
  for (long i = 1; i <= n; ++i) {
    const long r = g.rightcon[i];
    const long below = g.belowcon[i];
    const long l = g.leftcon[i];
    const long a = g.abovecon[i];
    inverse = inverse && (r == 0 || (r >= 1 && r <= n && g.leftcon[r] == i)) &&
              (below == 0 || (below >= 1 && below <= n && g.abovecon[below] == i)) &&
              (l == 0 || (l >= 1 && l <= n && g.rightcon[l] == i)) &&
              (a == 0 || (a >= 1 && a <= n && g.belowcon[a] == i));
  }
  if (!inverse) return {};
  constexpr long kShortestChunk = 32;  // cells, on average
  std::vector<long> starts{1};
  for (long i = 2; i <= n; ++i) {
    if (g.leftcon[i] != 0) continue;
    starts.push_back(i);
    if (static_cast<long>(starts.size()) * kShortestChunk > n) return {};
  }
  return starts;
}

// Each thread's row of settling shares is followed by a cache line (8 doubles) of padding, so
// that the threads of the settling pass never write to one line.
size_t te_row(int64_t classes) { return (static_cast<size_t>(classes) + 8) / 8 * 8 + 8; }

void size_scratch(sediment_scratch& w, int64_t cells, int64_t classes, int threads) {
  const auto n = static_cast<size_t>(cells + 1);
  for (auto* v : {&w.Sfx, &w.Sfy, &w.qyx}) {
    if (v->size() != n) v->assign(n, 0.0);
  }
  const size_t te = te_row(classes) * static_cast<size_t>(threads);
  if (w.te.size() != te) w.te.assign(te, 0.0);
}

}  // namespace

splash_band splash_coefficients(double rain) {
  if (rain < 10.0) return {2.69e-8, 1.6896};
  if (rain < 50.0) return {3.75e-8, 1.5545};
  if (rain < 100.0) return {6.12e-8, 1.4242};
  return {1.175e-7, 1.2821};
}

double Search_D50(long cell, long classes, const double* diameter, double*** vol_sed,
                  double*** sed_fract) {
  const int kind = mobile_kind(cell, classes, vol_sed, sed_fract, false);
  return median_of_kind(cell, classes, diameter, sed_fract, kind);
}

double Tc_Calculation(const erosion_grid& g, const erosion_sediment& s, const erosion_cell& c,
                      const capacity_terms& t) {
  const long formula = static_cast<long>(s.formula);
  const long cell = c.cell;
  const long classes = static_cast<long>(s.classes);
  const double S = c.S;
  const double h = c.h;
  const double q = t.q;
  const double dx = g.dx;
  double*** sed_fract = s.sed_fract;
  double*** vol_sed = s.vol_sed;
  const double* diameter = s.diameter;
  const double* spec_grav = s.spec_grav;
  if (q < kTiny || h < kTiny || formula < 1 || formula > 6) return 0.0;
  const double V = q / h;
  if (formula == 1) {
    const int kind = mobile_kind(cell, classes, vol_sed, sed_fract, true);
    double sum = 0.0;
    for (long k = 1; k <= classes; ++k) {
      const double s1 = spec_grav[k] - 1.0;
      sum += 0.05 * sed_fract[cell][k][kind] * dx * V * V * std::pow(h * S, 1.5) /
             (std::sqrt(grav) * s1 * s1 * diameter[k] / 1000.0);
    }
    return sum * g.dt * t.sed_K * t.open_fraction;
  }
  if (formula == 2) {
    return qs_factor * std::pow(S, 1.6667) * std::pow(q, 2.035) * t.sed_K * t.volume_factor;
  }
  const double d50 = Search_D50(cell, classes, diameter, vol_sed, sed_fract);
  double rate = 0.0;
  switch (formula) {
    case 3:
      rate = formula_3(S, V, d50);
      break;
    case 4:
      rate = formula_4(S, h, V, d50);
      break;
    case 5:
      rate = formula_5(S, q, d50);
      break;
    default:
      rate = formula_6(S, h, d50);
      break;
  }
  return rate / 10.0 * t.volume_factor * t.open_fraction;
}

double Drainfall(const erosion_grid& g, const erosion_sediment& s, const erosion_books& b,
                 const erosion_cell& c, const splash_terms& t) {
  const double rain = t.rain;
  if (rain <= kTiny) return 0.0;
  const long cell = c.cell;
  const long classes = static_cast<long>(s.classes);
  const double hc = 0.00124 * std::pow(rain, 0.182);
  const double damping = c.h > hc ? std::exp(1.0 - c.h / hc) : 1.0;
  const double D = t.K * damping * t.a * std::pow(rain, t.b) * g.dt * g.dx * g.dx / (wd * sg);
  const double loose = total(s.vol_sed, cell, classes, deposited);
  if (loose > kTiny && loose > D) {
    return lift_loose(cell, D, loose, s.vol_sed, classes, b.ov_sed_vol_eroded);
  }
  if (g.channel_cells[cell] == 1) return 0.0;
  return lift_soil(cell, D - loose, s.sed_fract, s.vol_sed, classes, b.ov_sed_vol_eroded);
}

double Detachment_Calculation(const erosion_grid& g, const erosion_sediment& s,
                              const erosion_books& b, const erosion_cell& c,
                              const detachment_terms& t) {
  const double h = c.h;
  const double S = c.S;
  if (h <= kTiny || S <= kTiny) return 0.0;
  const long cell = c.cell;
  const long classes = static_cast<long>(s.classes);
  const double dt = g.dt;
  const double Tc = t.Tc;
  const double coefficient = t.coefficient;
  const double exponent = t.exponent;
  const double critical = t.critical;
  double*** sed_fract = s.sed_fract;
  double*** vol_sed = s.vol_sed;
  double** ov_sed_vol_eroded = b.ov_sed_vol_eroded;
  double area = g.dx * g.dx;
  if (g.ovr_flow_block) area *= 1.0 - g.ovr_flow_block_area_frac[cell];
  // A fully blocked cell has no bed for the flow to work on.
  if (area <= 0.0) return 0.0;
  const double P = total(vol_sed, cell, classes, suspended);
  if (!(Tc > P)) return 0.0;
  const double tau = grav * wd * h * S;
  const double G = 1.0 - P / Tc;
  const double per_volume = dt * area / (wd * sg);
  const double D_loose = G * coefficient * std::pow(tau, exponent) * per_volume;
  const double D_soil =
      tau > critical ? G * coefficient * std::pow(tau - critical, exponent) * per_volume : 0.0;
  if (!(D_loose > 0.0)) return 0.0;
  const double loose = total(vol_sed, cell, classes, deposited);
  if (loose > D_loose) return lift_loose(cell, D_loose, loose, vol_sed, classes, ov_sed_vol_eroded);
  if (g.channel_cells[cell] == 1) return 0.0;
  const double L = (1.0 - loose / D_loose) * D_soil;
  return lift_soil(cell, L, sed_fract, vol_sed, classes, ov_sed_vol_eroded);
}

void soil_erode(sediment_scratch& w, const erosion_grid& g, const erosion_sediment& s,
                const erosion_lakes& lakes, const erosion_books& b) {
  size_scratch(w, g.cells, s.classes, std::max(1, omp_get_max_threads()));
  const double F = g.dt * g.dx / (sg * wd);
  const outlet_flags flags = outlet_faces(g);
  const auto n = static_cast<long>(g.cells);

#pragma omp parallel for schedule(static) if (team_pays(n))
  for (long i = 1; i <= n; ++i) splash_and_detach(w, g, s, lakes, b, flags, F, i);

  // Flux booked to a cell before the pass reaches it (westward and northward flow) must stay.
  if (b.max_sed_flux) {
#pragma omp parallel for schedule(static) if (team_pays(n))
    for (long i = 1; i <= n; ++i) std::fill_n(s.ov_qsmax[i], s.classes + 1, 0.0);
  }
  double left = 0.0;
  const auto cell_faces = [&](long i) { faces_of(i, g, s, lakes, b, flags, w, F, left); };
  std::vector<long> starts = pipeline_starts(g, lakes);
  if (!starts.empty()) {
    face_pipeline(g, std::move(starts)).run(cell_faces);
  } else {
    for (long i = 1; i <= n; ++i) cell_faces(i);
  }
  if (s.outlet_export != nullptr) *s.outlet_export = left;

#pragma omp parallel for schedule(static) if (team_pays(n))
  for (long i = 1; i <= n; ++i) {
    if (in_lake(lakes, i)) continue;
    double* te = w.te.data() + static_cast<size_t>(omp_get_thread_num()) * te_row(s.classes);
    settle(te, g, s, b, w, i);
  }

  if (b.max_sed_flux || b.vol_sed_susp) {
#pragma omp parallel for schedule(static) if (team_pays(n))
    for (long i = 1; i <= n; ++i) {
      if (b.max_sed_flux) {
        double sum = 0.0;
        for (long k = 1; k <= s.classes; ++k) sum += s.ov_qsmax[i][k];
        s.ov_qsmax[i][0] = sum;
      }
      if (b.vol_sed_susp) {
        std::fill_n(s.ov_qsconc[i], s.classes + 1, 0.0);
        for (long k = 1; k <= s.classes; ++k) {
          s.ov_qsconc[i][k] += s.vol_sed[i][k][suspended];
          s.ov_qsconc[i][0] += s.vol_sed[i][k][suspended];
        }
      }
    }
  }
  report_nan(g, s);
}
