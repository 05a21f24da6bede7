#include "groundwater_solver.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#include "c_format.h"
#include "err_struct.h"
#include "parallel_work.h"
#include "permafrost_model.h"
#include "spin_wait.h"
#include "tridiagonal.h"
#include "well_container.h"

// The parallel phases touch only their own cells and read neighbours; the step total and the
// release total are summed in cell order afterwards, so that the heads and the totals do not
// depend on the number of threads.

namespace {

constexpr double kMinThickness = 0.001;  // m
constexpr double kThinAquifer = 0.01;    // m: no leakage and no pumping below it
constexpr double kPicardTolerance = 0.001;
constexpr int64_t kPicardWarning = 49;
constexpr int64_t kPicardLimit = 1000;

bool fixed_head(long code) { return code == 2 || code == 5; }

double take(double* values, int64_t i) {
  if (values == nullptr) return 0.0;
  const double v = values[i];
  values[i] = 0.0;
  return v;
}

void fail(err_struct& err, const char* line) {
  c_printf("%s\n", line);
  err.code = 4000;
  err.main_err();
}

// The source term of every solved cell from the full step, limited so that no cell drains
// below its floor; the cell's volume goes to work.volume.
void source_phase(double dt, gw_cells& g, const gw_settings& set, gw_work& w) {
  const double leak_rate = set.leakage_cm_h / 100.0 / 3600.0;
  const int64_t n = g.n;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    w.volume[i] = 0.0;
    w.release[i] = 0.0;
    if (fixed_head(g.code[i])) continue;
    const double d = g.head[i] - g.bottom[i];
    double leak = leak_rate;
    if (d < kThinAquifer) {
      leak = 0.0;
    } else if (d < leak * dt) {
      leak = d / dt;
    }
    g.leakage[i] = leak;
    if (!set.wells) g.well_flux[i] = g.static_well != nullptr ? g.static_well[i] : 0.0;
    if (d < kThinAquifer && g.well_flux[i] > 0.0) g.well_flux[i] = 0.0;
    const double area = g.dx[i] * g.dy[i];
    const double stream = set.streams ? take(g.stream_m3, i) / dt / area : 0.0;
    const double lake = set.lakes ? take(g.lake_m3, i) / dt / area : 0.0;
    const double drain = set.drains ? take(g.drain_m3, i) / dt / area : 0.0;
    const double exfil = take(g.exfil_m, i) / dt;
    const double recharge = g.recharge_cm[i] / 100.0 / dt;
    w.release[i] = take(g.release_cm, i);
    const double release = w.release[i] / 100.0 / dt;
    double sink = g.well_flux[i] - recharge + leak - release + exfil + stream + lake + drain;
    if (d < kMinThickness && sink > 0.0) sink = 0.0;
    if (g.head[i] - g.bottom[i] - sink * dt < kMinThickness && sink > 0.0) {
      sink = (g.head[i] - g.bottom[i] - kMinThickness) / dt;
    }
    g.sink[i] = sink;
    w.volume[i] = -sink * dt * area;
  }
}

double transmitting(double t_i, double t_n, double d_i, double d_n) {
  return 2.0 * t_i * t_n / (t_n * d_i + t_i * d_n) / d_i;
}

// Transmissivities from the current iterate and the coefficients of the implicit system; the
// solve starts again from the sub-step's initial heads.
void coefficient_phases(double h, gw_cells& g, gw_work& w) {
  const int64_t n = g.n;
  double* head = g.head;
  const bool thawed = g.thawed != nullptr;
  if (thawed) {
    Soil_thermal_GWTransmissivity_linkage(g.thawed, g.perma_tem, g.surface, head, g.bottom,
                                          static_cast<long>(n), g.permaf_mask, g.permafrost_class,
                                          *g.permafrost_soil);
  }
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    w.iter_head[i] = head[i];
    const double d = thawed && g.permaf_mask[i] > 0 ? g.thawed[i] : head[i] - g.bottom[i];
    const double thickness = std::max(d, kMinThickness);
    g.tx[i] = g.kx[i] * thickness;
    g.ty[i] = g.ky[i] * thickness;
    head[i] = w.old_head[i];
  }
  const int64_t cols = g.cols;
  long* const* index = g.index;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t r = 1; r <= g.rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      const long i = index[r][c];
      if (i == 0) continue;
      if (fixed_head(g.code[i])) {
        w.c_prev_row[i] = w.c_prev_col[i] = w.c_next_col[i] = w.c_next_row[i] = 0.0;
        w.c_diag[i] = 1.0;
        w.c_rhs[i] = head[i];
        continue;
      }
      const long pr = index[r - 1][c];
      const long nr = index[r + 1][c];
      const long pc = index[r][c - 1];
      const long nc = index[r][c + 1];
      const double cpr = pr != 0 ? transmitting(g.ty[i], g.ty[pr], g.dy[i], g.dy[pr]) : 0.0;
      const double cnr = nr != 0 ? transmitting(g.ty[i], g.ty[nr], g.dy[i], g.dy[nr]) : 0.0;
      const double cpc = pc != 0 ? transmitting(g.tx[i], g.tx[pc], g.dx[i], g.dx[pc]) : 0.0;
      const double cnc = nc != 0 ? transmitting(g.tx[i], g.tx[nc], g.dx[i], g.dx[nc]) : 0.0;
      const double s_h = g.stor[i] / h;
      w.c_prev_row[i] = cpr;
      w.c_next_row[i] = cnr;
      w.c_prev_col[i] = cpc;
      w.c_next_col[i] = cnc;
      w.c_diag[i] = -(s_h + cpr + cnr + cpc + cnc);
      w.c_rhs[i] = -s_h * head[i] + g.sink[i];
    }
  }
}

// Flow from each specified-head cell into its neighbours that are neither code 0 nor code 2.
void boundary_flux_phase(double h, gw_cells& g) {
  const int64_t n = g.n;
  const int64_t cols = g.cols;
  long* const* index = g.index;
  const double* head = g.head;
  const auto receives = [&g](long k) { return k != 0 && g.code[k] != 0 && g.code[k] != 2; };
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t r = 1; r <= g.rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      const long i = index[r][c];
      if (i == 0 || g.code[i] != 2) continue;
      const double d = head[i] - g.bottom[i];
      double out = 0.0;
      for (const long k : {index[r - 1][c], index[r + 1][c]}) {
        if (receives(k)) out += d * (head[i] - head[k]) / g.dy[i] * g.dx[i] * g.ky[i] * h;
      }
      for (const long k : {index[r][c - 1], index[r][c + 1]}) {
        if (receives(k)) out += d * (head[i] - head[k]) / g.dx[i] * g.dy[i] * g.kx[i] * h;
      }
      g.bound_out[i] += out;
    }
  }
}

}  // namespace

namespace {

// Sweeps in flight at most when the line solver runs on a team; each holds a copy of the heads.
constexpr int kSweepsInFlight = 8;

// The threads a line solver team may have on this grid, 1 for the solver on the calling thread.
int line_solver_team(int64_t n) {
  if (!team_pays(n)) return 1;
  return std::max(1, std::min(omp_get_max_threads(), kSweepsInFlight));
}

int64_t line_stride(int64_t rows, int64_t cols) { return std::max<int64_t>({rows, cols, 0}) + 2; }

}  // namespace

void gw_work::size_for(int64_t n, int64_t rows, int64_t cols) {
  const auto cells = static_cast<std::size_t>(std::max<int64_t>(n, 0)) + 1;
  for (std::vector<double>* v :
       {&old_head, &iter_head, &c_prev_row, &c_prev_col, &c_diag, &c_next_col, &c_next_row, &c_rhs,
        &volume, &release, &multiplier, &inverse_pivot}) {
    v->assign(cells, 0.0);
  }
  const int team = line_solver_team(n);
  line_stride = ::line_stride(rows, cols);
  const auto line = static_cast<std::size_t>(line_stride);
  for (std::vector<double>* v : {&sup, &diag, &sub, &line_rhs}) {
    v->assign(line * static_cast<std::size_t>(team), 0.0);
  }
  line_start.assign(line, 0);
  for (std::vector<long>* v : {&line_cell, &across_prev, &across_next}) v->assign(cells, 0);
  sweep_heads.assign(team > 1 ? static_cast<std::size_t>(team) + 1 : 0,
                     std::vector<double>(cells, 0.0));
}

bool gw_work::fits(int64_t n, int64_t rows, int64_t cols) const {
  const auto line = static_cast<std::size_t>(::line_stride(rows, cols));
  return old_head.size() == static_cast<std::size_t>(std::max<int64_t>(n, 0)) + 1 &&
         line_start.size() >= line && line_stride == static_cast<int64_t>(line) &&
         sup.size() >= line * static_cast<std::size_t>(line_solver_team(n));
}

namespace {

// The coefficient system of one solve and the direction of its lines.
struct line_system {
  const double* c_prev_row;
  const double* c_prev_col;
  const double* c_diag;
  const double* c_next_col;
  const double* c_next_row;
  const double* c_rhs;
  double relax;
  bool row_lines;
};

// One thread's line, from 1.
struct line_scratch {
  double* sup;
  double* diag;
  double* sub;
  double* rhs;
};

// Lays the lines out in the order of the sweep, skipping map entries of 0; false when the
// map holds more cells than the grid.
bool lay_out_lines(gw_work& w, int64_t rows, int64_t cols, bool row_lines, int64_t order,
                   long* const* index) {
  const int64_t lines = row_lines ? rows : cols;
  const int64_t length = row_lines ? cols : rows;
  const auto room = static_cast<int64_t>(w.line_cell.size());
  int64_t at = 0;
  for (int64_t p = 0; p < lines; ++p) {
    const int64_t line = order == 1 ? 1 + p : lines - p;
    w.line_start[p] = at;
    for (int64_t q = 1; q <= length; ++q) {
      const int64_t r = row_lines ? line : q;
      const int64_t c = row_lines ? q : line;
      const long i = index[r][c];
      if (i == 0) continue;
      if (at == room) return false;
      w.line_cell[at] = i;
      w.across_prev[at] = row_lines ? index[r - 1][c] : index[r][c - 1];
      w.across_next[at] = row_lines ? index[r + 1][c] : index[r][c + 1];
      ++at;
    }
  }
  w.line_start[lines] = at;
  return true;
}

// Solves line p of a sweep and relaxes its heads into `out`: the heads across the line come
// from `prev_heads` and `next_heads` (the previous and the next grid line), the line's own
// from `old`. The first sweep factors the line and keeps its pivots; the later ones only
// substitute, since the line matrices do not change between sweeps. Returns the line's
// largest unrelaxed change.
double solve_line(const line_system& sys, gw_work& w, int64_t p, bool first_sweep,
                  const double* prev_heads, const double* next_heads, const double* old,
                  double* out, const line_scratch& t) {
  const int64_t begin = w.line_start[p];
  const int64_t count = w.line_start[p + 1] - begin;
  if (count == 0) return 0.0;
  const long* cells = w.line_cell.data() + begin - 1;  // from 1
  const long* prev = w.across_prev.data() + begin - 1;
  const long* next = w.across_next.data() + begin - 1;
  const double* c_prev = sys.row_lines ? sys.c_prev_row : sys.c_prev_col;
  const double* c_next = sys.row_lines ? sys.c_next_row : sys.c_next_col;
  const double* c_lower = sys.row_lines ? sys.c_prev_col : sys.c_prev_row;
  const double* c_upper = sys.row_lines ? sys.c_next_col : sys.c_next_row;
  double* rhs = t.rhs;
  for (int64_t k = 1; k <= count; ++k) {
    const long i = cells[k];
    double b = sys.c_rhs[i];
    b -= c_prev[i] * prev_heads[prev[k]] + c_next[i] * next_heads[next[k]];
    rhs[k] = b;
  }
  double* multiplier = w.multiplier.data();
  double* inverse_pivot = w.inverse_pivot.data();
  if (first_sweep) {
    for (int64_t k = 1; k <= count; ++k) {
      const long i = cells[k];
      t.sub[k] = c_lower[i];
      t.sup[k] = c_upper[i];
      t.diag[k] = sys.c_diag[i];
    }
    thomas(1, count, t.sup, t.diag, t.sub, rhs);
    for (int64_t k = 1; k <= count; ++k) {
      const long i = cells[k];
      multiplier[i] = k > 1 ? t.sub[k] / t.diag[k - 1] : 0.0;
      inverse_pivot[i] = 1.0 / t.diag[k];
    }
  } else {
    for (int64_t k = 2; k <= count; ++k) rhs[k] -= rhs[k - 1] * multiplier[cells[k]];
    rhs[count] *= inverse_pivot[cells[count]];
    for (int64_t k = count - 1; k >= 1; --k) {
      const long i = cells[k];
      rhs[k] = (rhs[k] - c_upper[i] * rhs[k + 1]) * inverse_pivot[i];
    }
  }
  double largest = 0.0;
  for (int64_t k = 1; k <= count; ++k) {
    const long i = cells[k];
    const double was = old[i];
    const double change = rhs[k] - was;
    out[i] = was + sys.relax * change;
    largest = std::max(largest, std::fabs(change));
  }
  return largest;
}

// Waits until `tag` reaches `target`; false when the solve stopped at a sweep before `sweep`
// meanwhile, which makes the wait pointless.
bool wait_for(const std::atomic<int64_t>& tag, int64_t target, const std::atomic<int64_t>& stop,
              int64_t sweep) {
  for (long spins = 0; tag.load(std::memory_order_acquire) < target; ++spins) {
    if (stop.load(std::memory_order_acquire) < sweep) return false;
    spin_wait_round(spins);
  }
  return stop.load(std::memory_order_acquire) >= sweep;
}

// The sweeps on a team, each sweep on one thread and the sweeps pipelined: line p of sweep s
// needs lines p - 1 of sweep s and p, p + 1 of sweep s - 1, so sweep s follows sweep s - 1 a
// line behind, reading the heads of sweep s - 1 from its copy and writing its own. The
// arithmetic of each line is the one-thread solver's, so the heads are the same to the last
// bit. Sweeps that start before the one that meets the tolerance is known are dropped.
int64_t pipelined_sweeps(const line_system& sys, gw_work& w, double* head, int64_t n, int64_t lines,
                         int64_t order, double tolerance, int team) {
  const int ring = static_cast<int>(w.sweep_heads.size());
  const auto cells = static_cast<std::size_t>(n) + 1;
  std::copy(head, head + cells, w.sweep_heads[0].begin());
  for (int r = 1; r < ring; ++r) w.sweep_heads[r][0] = head[0];
  // Progress of the sweep that last used each copy: sweep * (lines + 1) + lines done.
  struct alignas(64) progress {
    std::atomic<int64_t> tag{-1};
  };
  std::array<progress, kSweepsInFlight + 1> done;
  done[0].tag.store(lines, std::memory_order_relaxed);  // sweep 0: the heads on entry
  const int64_t span = lines + 1;
  std::atomic<int64_t> next_sweep{1};
  std::atomic<int64_t> stop{std::numeric_limits<int64_t>::max()};
#pragma omp parallel num_threads(team) if (team_pays(n))
  {
    const std::size_t stride = static_cast<std::size_t>(w.line_stride);
    const std::size_t mine = stride * static_cast<std::size_t>(omp_get_thread_num());
    const line_scratch t{w.sup.data() + mine, w.diag.data() + mine, w.sub.data() + mine,
                         w.line_rhs.data() + mine};
    for (;;) {
      const int64_t s = next_sweep.fetch_add(1, std::memory_order_relaxed);
      if (s > kLineSolverSweepLimit) break;
      progress& own = done[static_cast<std::size_t>(s % ring)];
      const progress& before = done[static_cast<std::size_t>((s - 1) % ring)];
      // The copy is free once the sweep that used it has ended and was not the last.
      if (!wait_for(own.tag, (s - ring) * span + lines, stop, s)) break;
      own.tag.store(s * span, std::memory_order_release);
      double* out = w.sweep_heads[static_cast<std::size_t>(s % ring)].data();
      const double* old = w.sweep_heads[static_cast<std::size_t>((s - 1) % ring)].data();
      const double* prev_heads = order == 1 ? out : old;
      const double* next_heads = order == 1 ? old : out;
      double largest = 1e-20;
      bool dropped = false;
      for (int64_t p = 0; p < lines; ++p) {
        if (!wait_for(before.tag, (s - 1) * span + std::min(p + 2, lines), stop, s)) {
          dropped = true;
          break;
        }
        largest =
            std::max(largest, solve_line(sys, w, p, s == 1, prev_heads, next_heads, old, out, t));
        if (p + 1 < lines) own.tag.store(s * span + p + 1, std::memory_order_release);
      }
      if (dropped) break;
      if (largest < tolerance) {
        int64_t known = stop.load(std::memory_order_relaxed);
        while (s < known && !stop.compare_exchange_weak(known, s)) {
        }
      }
      own.tag.store(s * span + lines, std::memory_order_release);
    }
  }
  const int64_t last = stop.load();
  const bool met = last <= kLineSolverSweepLimit;
  const int64_t final_sweep = met ? last : kLineSolverSweepLimit;
  const double* result = w.sweep_heads[static_cast<std::size_t>(final_sweep % ring)].data();
  // Only the cells of the lines were solved; the copies hold nothing for the others.
  const int64_t solved = w.line_start[lines];
  const long* line_cell = w.line_cell.data();
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t at = 0; at < solved; ++at) head[line_cell[at]] = result[line_cell[at]];
  return met ? last : -1;
}

}  // namespace

int64_t LSOR_DIR_AD(const gw_cells& grid, const gw_settings& set, gw_work& work) {
  double* head = grid.head;
  const int64_t rows = grid.rows;
  const int64_t cols = grid.cols;
  const int64_t order = set.order;
  const double tolerance = set.tolerance;
  const bool row_lines = set.direction == 1;
  const int64_t lines = row_lines ? rows : cols;
  const line_system sys{
      work.c_prev_row.data(), work.c_prev_col.data(), work.c_diag.data(), work.c_next_col.data(),
      work.c_next_row.data(), work.c_rhs.data(),      set.relax,          row_lines};
  if (!lay_out_lines(work, rows, cols, row_lines, order, grid.index)) return -1;
  const auto n = static_cast<int64_t>(work.line_cell.size()) - 1;
  const int team = std::min(line_solver_team(n), static_cast<int>(work.sweep_heads.size()) - 1);
  if (team > 1 && lines > 1) {
    return pipelined_sweeps(sys, work, head, n, lines, order, tolerance, team);
  }
  const line_scratch t{work.sup.data(), work.diag.data(), work.sub.data(), work.line_rhs.data()};
  for (int64_t sweep = 1; sweep <= kLineSolverSweepLimit; ++sweep) {
    double largest = 1e-20;
    for (int64_t p = 0; p < lines; ++p) {
      largest = std::max(largest, solve_line(sys, work, p, sweep == 1, head, head, head, head, t));
    }
    if (largest < tolerance) return sweep;
  }
  return -1;
}

double groundwater(double dt, gw_cells& g, const gw_settings& set, gw_work& w,
                   gw_unsat_column* column, well_container* wells, const timeseries* series,
                   err_struct& err) {
  const int64_t n = g.n;
  if (!(dt > 0.0)) return 0.0;  // an empty interval moves no water
  if (!w.fits(n, g.rows, g.cols)) w.size_for(n, g.rows, g.cols);
  double remaining = dt;
  double h = dt;

  if (set.wells && wells != nullptr) {
    wells->wlUpdateWellFlux(g.well_flux, n, set.clock, set.grid_size, series);
  }
  source_phase(dt, g, set, w);
  double total = 0.0;
  w.release_depth_sum = 0.0;
  for (int64_t i = 1; i <= n; ++i) {
    total += w.volume[i];
    w.release_depth_sum += w.release[i];
  }

  while (remaining > 0.0) {
    for (;;) {
      int64_t largest_crossing = 0;
      for (int64_t i = 1; i <= n; ++i) {
        w.old_head[i] = g.head[i];
        if (std::isnan(g.head[i])) {
          c_printf("elevgw NaN in main()- point 7, grid cell %ld\n", i);
          err.code = 4000;
          err.main_err();
          return 0.0;
        }
        if (column == nullptr || fixed_head(g.code[i])) continue;
        int64_t crossings = 0;
        column->scan(i, g.sink[i], h, g.stor[i], crossings);
        largest_crossing = std::max(largest_crossing, crossings);
      }
      // A sub-step already down to 1 s or less is not halved again: carried over and halved at
      // every sub-step, it would shrink toward 0 s and never use the step up.
      if (largest_crossing <= 2 || !(h > 1.0)) break;
      h /= 2.0;
      if (!(h > 1.0)) break;
    }
    if (remaining - h < 0.0) h = remaining;
    remaining -= h;

    int64_t iteration = 1;
    double largest_change = 1.0;
    while (largest_change > kPicardTolerance) {
      ++iteration;
      if (iteration > kPicardWarning) c_printf("GW IS NOT CONVERGING \n");
      if (iteration > kPicardLimit) {
        fail(err, "Error: Non-convergence in the groundwater after 1000 tries.");
        return 0.0;
      }
      coefficient_phases(h, g, w);
      const int64_t sweeps = LSOR_DIR_AD(g, set, w);
      if (sweeps < 0) {
        c_printf("Error: the groundwater line solver did not converge in %ld sweeps.\n",
                 kLineSolverSweepLimit);
        err.code = 4000;
        err.main_err();
        return 0.0;
      }
      largest_change = 0.0;
#pragma omp parallel for schedule(static) reduction(max : largest_change) if (team_pays(n))
      for (int64_t i = 1; i <= n; ++i) {
        largest_change = std::max(largest_change, std::fabs(g.head[i] - w.iter_head[i]));
        w.iter_head[i] = g.head[i];
      }
      if (column != nullptr && largest_change > kPicardTolerance) {
        for (int64_t i = 1; i <= n; ++i) {
          if (!fixed_head(g.code[i])) g.stor[i] = column->storage(i, g.head[i], w.old_head[i]);
        }
      }
    }

#pragma omp parallel for schedule(static) if (team_pays(n))
    for (int64_t i = 1; i <= n; ++i) {
      if (g.head[i] - g.bottom[i] - kMinThickness < 0.0) {
        g.head[i] = g.bottom[i] + kMinThickness;
        if (g.sink[i] > 0.0) g.sink[i] = 0.0;
      }
    }
    if (column != nullptr) {
      for (int64_t i = 1; i <= n; ++i) column->update(i);
    }
    boundary_flux_phase(h, g);
  }
  return total;
}
