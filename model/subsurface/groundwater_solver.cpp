#include "groundwater_solver.h"

#include <algorithm>
#include <cmath>

#include "c_format.h"
#include "err_struct.h"
#include "permafrost_model.h"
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
// Below this the threads cost more than the cells.
constexpr int64_t kParallelCells = 20000;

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
#pragma omp parallel for schedule(static) if (n >= kParallelCells)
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
#pragma omp parallel for schedule(static) if (n >= kParallelCells)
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
#pragma omp parallel for schedule(static) if (n >= kParallelCells)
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
#pragma omp parallel for schedule(static) if (n >= kParallelCells)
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

void gw_work::size_for(int64_t n, int64_t rows, int64_t cols) {
  const auto cells = static_cast<std::size_t>(std::max<int64_t>(n, 0)) + 1;
  for (std::vector<double>* v : {&old_head, &iter_head, &c_prev_row, &c_prev_col, &c_diag,
                                 &c_next_col, &c_next_row, &c_rhs, &volume, &release,
                                 &multiplier, &inverse_pivot}) {
    v->assign(cells, 0.0);
  }
  const auto line = static_cast<std::size_t>(std::max<int64_t>({rows, cols, 0})) + 2;
  for (std::vector<double>* v : {&sup, &diag, &sub, &line_rhs}) v->assign(line, 0.0);
  line_cells.assign(line, 0);
}

bool gw_work::fits(int64_t n, int64_t rows, int64_t cols) const {
  const auto line = static_cast<std::size_t>(std::max<int64_t>({rows, cols, 0})) + 2;
  return old_head.size() == static_cast<std::size_t>(std::max<int64_t>(n, 0)) + 1 &&
         line_cells.size() >= line;
}

int64_t LSOR_DIR_AD(double* head, double relax, int64_t rows_plus_1, int64_t cols_plus_1,
                    const double* c_prev_row, const double* c_prev_col, const double* c_diag,
                    const double* c_next_col, const double* c_next_row, const double* c_rhs,
                    double tolerance, gw_work& work, int64_t order, int64_t direction,
                    long* const* index) {
  const int64_t rows = rows_plus_1 - 1;
  const int64_t cols = cols_plus_1 - 1;
  const bool row_lines = direction == 1;
  const int64_t lines = row_lines ? rows : cols;
  const int64_t length = row_lines ? cols : rows;
  double* sup = work.sup.data();
  double* diag = work.diag.data();
  double* sub = work.sub.data();
  double* rhs = work.line_rhs.data();
  long* cells = work.line_cells.data();
  // The line matrices do not change between sweeps: the first sweep solves each line with
  // `thomas` and keeps its pivots, the later ones only substitute.
  double* multiplier = work.multiplier.data();
  double* inverse_pivot = work.inverse_pivot.data();
  for (int64_t sweep = 1; sweep <= kLineSolverSweepLimit; ++sweep) {
    double largest = 1e-20;
    for (int64_t l = 0; l < lines; ++l) {
      const int64_t line = order == 1 ? 1 + l : lines - l;
      int64_t count = 0;
      for (int64_t p = 1; p <= length; ++p) {
        const int64_t r = row_lines ? line : p;
        const int64_t c = row_lines ? p : line;
        const long i = index[r][c];
        if (i == 0) continue;
        ++count;
        cells[count] = i;
        double b = c_rhs[i];
        if (row_lines) {
          b -= c_prev_row[i] * head[index[r - 1][c]] + c_next_row[i] * head[index[r + 1][c]];
        } else {
          b -= c_prev_col[i] * head[index[r][c - 1]] + c_next_col[i] * head[index[r][c + 1]];
        }
        rhs[count] = b;
      }
      if (count == 0) continue;
      if (sweep == 1) {
        for (int64_t k = 1; k <= count; ++k) {
          const long i = cells[k];
          sub[k] = row_lines ? c_prev_col[i] : c_prev_row[i];
          sup[k] = row_lines ? c_next_col[i] : c_next_row[i];
          diag[k] = c_diag[i];
        }
        thomas(1, count, sup, diag, sub, rhs);
        for (int64_t k = 1; k <= count; ++k) {
          const long i = cells[k];
          multiplier[i] = k > 1 ? sub[k] / diag[k - 1] : 0.0;
          inverse_pivot[i] = 1.0 / diag[k];
        }
      } else {
        for (int64_t k = 2; k <= count; ++k) rhs[k] -= rhs[k - 1] * multiplier[cells[k]];
        rhs[count] *= inverse_pivot[cells[count]];
        for (int64_t k = count - 1; k >= 1; --k) {
          const long i = cells[k];
          const double upper = row_lines ? c_next_col[i] : c_next_row[i];
          rhs[k] = (rhs[k] - upper * rhs[k + 1]) * inverse_pivot[i];
        }
      }
      for (int64_t k = 1; k <= count; ++k) {
        const long i = cells[k];
        const double old = head[i];
        const double change = rhs[k] - old;
        head[i] = old + relax * change;
        largest = std::max(largest, std::fabs(change));
      }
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
      if (largest_crossing <= 2) break;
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
      const int64_t sweeps = LSOR_DIR_AD(
          g.head, set.relax, g.rows + 1, g.cols + 1, w.c_prev_row.data(), w.c_prev_col.data(),
          w.c_diag.data(), w.c_next_col.data(), w.c_next_row.data(), w.c_rhs.data(),
          set.tolerance, w, set.order, set.direction, g.index);
      if (sweeps < 0) {
        c_printf("Error: the groundwater line solver did not converge in %ld sweeps.\n",
                 kLineSolverSweepLimit);
        err.code = 4000;
        err.main_err();
        return 0.0;
      }
      largest_change = 0.0;
#pragma omp parallel for schedule(static) reduction(max : largest_change) if (n >= kParallelCells)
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

#pragma omp parallel for schedule(static) if (n >= kParallelCells)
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
