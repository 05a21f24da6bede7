#include "ade_routing.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "low_spots.h"
#include "overland_fluxes.h"
#include "overland_roughness.h"
#include "parallel_work.h"

// Every grid pass is a parallel loop in which each cell writes only its own elements; sums over
// cells (boundary volumes) and the pre-check's largest ratio are formed in cell order or by
// order-free reductions, so that the results do not depend on the number of threads.

namespace {

constexpr double kTiny = 1e-16;
constexpr double kFiveThirds = 1.6666666666666667;

bool is_head_boundary(long type) { return type == 2 || type == 3 || type == 8 || type == 9; }

// The first of the cells 1..n that thread `thread` of `threads` works on in a block pass.
int64_t block_start(int64_t n, int64_t threads, int64_t thread) {
  return 1 + thread * (n / threads) + std::min(thread, n % threads);
}

// This thread's contiguous block of the cells 1..n inside a parallel region.
void thread_block(int64_t n, int64_t& first, int64_t& last) {
  const int64_t threads = omp_get_num_threads();
  const int64_t thread = omp_get_thread_num();
  first = block_start(n, threads, thread);
  last = block_start(n, threads, thread + 1) - 1;
}

// The depth-dependent roughness of the whole grid, one block per thread. A cell without a decay
// coefficient keeps its base roughness (the exponential of 0 is 1), so only the runs of cells
// with one pay for the exponential.
void grid_roughness(int64_t n, const double* base, const double* coefficient, const double* depth,
                    double* result) {
#pragma omp parallel if (team_pays(n))
  {
    int64_t first = 0;
    int64_t last = 0;
    thread_block(n, first, last);
    int64_t i = first;
    while (i <= last) {
      if (coefficient[i] == 0.0) {
        result[i] = base[i];
        ++i;
        continue;
      }
      int64_t run_end = i;
      while (run_end < last && coefficient[run_end + 1] != 0.0) ++run_end;
      compute_overland_roughness(i, run_end, base, coefficient, depth, result);
      i = run_end + 1;
    }
  }
}

// The records of one routing call that its passes share, with the call's sums.
struct routing_call : overland_scheme {
  ade_state state;
  overland_snow snow;
  overland_flow_blocks blocks;
  int64_t momentum;
  double W2;
  double dt_step;
  // No cell has a decay coefficient: the roughness is the base roughness at every depth, and
  // ov_mann_exp holds it for the whole call.
  bool flat_roughness = false;

  // Outlet outflow and the two head-boundary sums of the call (m3).
  double outlet_out = 0.0;
  double boundary_in = 0.0;
  double boundary_out = 0.0;

  bool in_lake(int64_t i) const {
    return (lakes.clake_flag != 0 && lakes.lake_mask[i] >= 1) ||
           (lakes.olake_flag != 0 && lakes.oland_lake_new[i] >= 1);
  }
  bool head_boundary(int64_t i) const {
    return boundaries.boundary_flag != 0 && is_head_boundary(boundaries.boundary_type[i]);
  }
  bool outlet_on_grid() const { return outlet.outlet >= 1 && outlet.outlet <= grid.n; }
  bool outlet_routes_itself() const {
    return outlet.chan_outlet == 0 && outlet_on_grid() && !head_boundary(outlet.outlet);
  }
  // A depth change over the open part of the cell where part of it is blocked.
  double open_area_change(int64_t i, double change) const {
    const double* area_frac = blocks.ovr_flow_block_area_frac;
    if (blocks.block_flag != 0 && area_frac[i] < 1.0) return change / (1.0 - area_frac[i]);
    return change;
  }

  // The roughness at the given depths, which the faces of the next pass read.
  void roughness(const double* depth) const {
    if (!flat_roughness) {
      grid_roughness(grid.n, depths.dist_rough, state.roughness_exp, depth, state.ov_mann_exp);
    }
  }
  flowxy_pass faces(const double* depth, double* q, int64_t direction, double pass) const {
    return flowxy_pass{.depth = depth,
                       .q = q,
                       .retent_dep = depths.retent_dep,
                       .ov_mann_exp = state.ov_mann_exp,
                       .downstream = direction == 0 ? grid.belowcon : grid.rightcon,
                       .direction = direction,
                       .momentum = momentum,
                       .dt = pass};
  }
  void fluxes(const double* depth, double* q, int64_t direction, double pass) const {
    roughness(depth);
    FLOWXY(grid, faces(depth, q, direction, pass), dikes, lakes, wetlands, snow, blocks);
  }
  flowxy_faces face_law(const flowxy_pass& pass) const {
    return flowxy_faces(grid, pass, dikes, lakes, wetlands, snow, blocks);
  }

  // Outflow of the outlet cell by the Manning law on the outlet slope, from the given depth.
  double outlet_discharge(const double* depth) const {
    const int64_t o = outlet.outlet;
    if (!flat_roughness) {
      compute_overland_roughness(o, o, depths.dist_rough, state.roughness_exp, depth,
                                 state.ov_mann_exp);
    }
    return std::sqrt(outlet.outlet_slope) * std::pow(depth[o], kFiveThirds) *
           (1.0 / state.ov_mann_exp[o]) * grid.W;
  }

  // Water that crosses between a channel lake k and the land cell on the other side of a face;
  // v > 0 enters the lake. A lake that cannot give what the face would take gives nothing.
  void channel_lake_exchange(long k, double v, double& face_q) const {
    if (v <= 0.0) {
      if (lakes.lake_volume[k] < std::fabs(v)) {
        v = 0.0;
        face_q = 0.0;
      }
      lakes.lake_out_dv[k] -= v;
    } else {
      lakes.lake_in_dv[k] += v;
    }
    lakes.lake_volume[k] += v;
  }
};

// The largest ratio of a pre-check and the first cell with it, and whether a cell was unstable.
struct check_best {
  double ratio = 0.0;
  long cell = 0;
  bool unstable = false;

  // The larger ratio, of equal ones the first cell: the same whichever way threads combine.
  void merge(const check_best& other) {
    if (other.ratio > ratio || (other.ratio == ratio && other.cell != 0 && other.cell < cell)) {
      ratio = other.ratio;
      cell = other.cell;
    }
    unstable = unstable || other.unstable;
  }
};

// The pre-checks of both directions.
struct check_pair {
  check_best y;
  check_best x;
  void merge(const check_pair& other) {
    y.merge(other.y);
    x.merge(other.x);
  }
};

#pragma omp declare reduction(merge_checks:check_pair \
                              : omp_out.merge(omp_in)) initializer(omp_priv = check_pair{})

// What the first pass of a call over the depths finds.
struct call_start {
  int64_t bad;        // the first cell whose depth is NaN or clearly negative, n + 1 when none
  double deepest;     // the greatest depth of at least kTiny, 0 when none
  check_pair checks;  // what each(i, checks) found
};

// The first pass of a call: small negative depths (rounding) become 0, the depths are checked,
// the decay coefficients are looked at (which sets flat_roughness and, for a flat one, copies
// the base roughness into ov_mann_exp) and each(i, checks) does the scheme's own start on cell
// i, which may look at the cell's new depth. Guided chunks let faster cores take more of it;
// every reduction is order-free.
template <class Each>
call_start start_pass(routing_call& c, Each each) {
  const int64_t n = c.grid.n;
  double* h = c.depths.h;
  int64_t bad = n + 1;
  double deepest = 0.0;
  bool decays = false;
  check_pair checks;
#pragma omp parallel for schedule(guided, 2048) reduction(min                         \
                                                          : bad) reduction(max        \
                                                                           : deepest) \
    reduction(||                                                                      \
              : decays) reduction(merge_checks                                        \
                                  : checks) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (std::isnan(h[i]) || h[i] < -1e-5) {
      bad = std::min(bad, i);
    } else if (h[i] < 0.0) {
      h[i] = 0.0;
    }
    if (h[i] >= kTiny) deepest = std::max(deepest, h[i]);
    decays = decays || c.state.roughness_exp[i] != 0.0;
    c.state.ov_mann_exp[i] = c.depths.dist_rough[i];
    each(i, checks);
  }
  c.flat_roughness = !decays;
  return call_start{bad, deepest, checks};
}

[[noreturn]] void bad_depth_stop(err_struct& err, const double* h, int64_t cell) {
  if (std::isnan(h[cell])) {
    err.message << "Overland depth is NaN at beginning of overland routing time step in cell "
                << cell << " \n";
  } else {
    err.message << "Negative depth encountered at the beginning of the overland routing time "
                   "step in cell "
                << cell << " \n";
  }
  throw 400;
}

// The arrays and switches of one sweep of check_h or update_h, taken out of their records.
struct sweep_cells {
  int64_t n;
  double* h;
  double* dh;
  const double* q;
  const long* upstream;
  int64_t clake_flag;
  const long* lake_mask;
  int64_t olake_flag;
  const long* oland_lake_new;
  int64_t boundary_flag;
  const long* boundary_type;
  int64_t block_flag;
  const double* area_frac;

  bool in_lake(int64_t i) const {
    return (clake_flag != 0 && lake_mask[i] >= 1) || (olake_flag != 0 && oland_lake_new[i] >= 1);
  }
  bool head_boundary(int64_t i) const {
    return boundary_flag != 0 && is_head_boundary(boundary_type[i]);
  }
};

sweep_cells sweep_cells_of(const overland_grid& grid, const overland_depths& depths,
                           const ade_sweep& sweep, const overland_lakes& lakes,
                           const overland_boundaries& boundaries,
                           const overland_flow_blocks& blocks) {
  return sweep_cells{grid.n,
                     depths.h,
                     depths.dh,
                     sweep.q,
                     sweep.upstream,
                     lakes.clake_flag,
                     lakes.lake_mask,
                     lakes.olake_flag,
                     lakes.oland_lake_new,
                     boundaries.boundary_flag,
                     boundaries.boundary_type,
                     blocks.block_flag,
                     blocks.ovr_flow_block_area_frac};
}

// update_h with, where vol is given, vol[i] += q[i] * dt on the cells outside the lakes. With
// every_dh false dh is kept only on the head-boundary cells, whose volumes are booked from it:
// the routing needs no other, and not storing it spares a grid-sized write per pass.
//
// The depths a change is tested against: hold_i, which the pass then sets to the new depths, or
// (hold_i nullptr) each cell's depth at the start of the pass, except `held_cell`, whose held
// depth is `held_depth`. Within a call hold_i equals the depths at the start of every pass but at
// the outlet, which routes itself after the passes, so the call holds that one depth and spares the
// array's read and write in every pass.
struct update_extras {
  int64_t held_cell = 0;
  double held_depth = 0.0;
  double* vol = nullptr;
  bool every_dh = true;
};

// The depth update of one cell, for passes that visit the cells in any order.
class depth_update {
 public:
  depth_update(const overland_grid& grid, const overland_depths& depths, const ade_sweep& sweep,
               const overland_lakes& lakes, const overland_boundaries& boundaries,
               const overland_flow_blocks& blocks, const update_extras& extra)
      : c_(sweep_cells_of(grid, depths, sweep, lakes, boundaries, blocks)),
        dt_(sweep.dt),
        dtw_(sweep.dt / (grid.W * grid.W)),
        allowed_(0.5 * sweep.stab_factor),
        hold_i_(sweep.hold_i),
        extra_(extra) {}

  const sweep_cells& cells() const { return c_; }

  // Updates cell i unless this thread's status is already 2, and raises the status for a mild
  // (1) or a fatal (2) problem.
  void cell(int64_t i, int64_t& status) const {
    if (status == 2) return;
    double* h = c_.h;
    if (c_.in_lake(i)) {
      if (hold_i_ != nullptr) hold_i_[i] = h[i];
      return;
    }
    const double* q = c_.q;
    const double start_depth = h[i];
    double change = (q[c_.upstream[i]] - q[i]) * dtw_;
    if (c_.block_flag != 0 && c_.area_frac[i] < 1.0) change /= 1.0 - c_.area_frac[i];
    const bool head = c_.head_boundary(i);
    if (extra_.every_dh || head) c_.dh[i] = change;
    if (!head) {
      h[i] += change;
      if (std::isnan(h[i])) {
        status = 2;
      } else if (h[i] < 0.0) {
        if (h[i] < -1e-5) {
          status = 2;
        } else if (h[i] < -1e-8) {
          status = 1;
        }
        h[i] = 0.0;
      }
    }
    const double hold = hold_i_ != nullptr      ? hold_i_[i]
                        : i == extra_.held_cell ? extra_.held_depth
                                                : start_depth;
    if (status == 0 && std::fabs(change) > hold * allowed_ && hold > 0.01 && dt_ > 0.1) {
      status = 1;
    }
    // Taken here rather than in a pass of its own; after a failure the attempt restores it.
    if (hold_i_ != nullptr) hold_i_[i] = h[i];
    if (extra_.vol != nullptr) extra_.vol[i] += q[i] * dt_;
  }

 private:
  sweep_cells c_;
  double dt_;
  double dtw_;
  double allowed_;
  double* hold_i_;
  update_extras extra_;
};

// The status of a whole depth update from the threads' statuses OR-ed together, and unless it
// is 2 the volumes of the head-boundary cells, summed in cell order.
int64_t finish_update(int64_t merged, const depth_update& update, const overland_grid& grid,
                      const overland_outlet& outlet, ade_update_volumes& volumes) {
  const int64_t status = std::min<int64_t>(merged, 2);
  volumes = ade_update_volumes{};
  const sweep_cells& c = update.cells();
  if (status == 2 || c.boundary_flag == 0) return status;
  const double W2 = grid.W * grid.W;
  for (int64_t i = 1; i <= c.n; ++i) {
    if (c.in_lake(i) || !c.head_boundary(i)) continue;
    const double volume = W2 * c.dh[i];
    if (i == outlet.outlet && outlet.chan_outlet == 0) {
      volumes.outlet_out += volume;
    } else if (c.dh[i] > 0.0) {
      volumes.boundary_out += volume;
    } else if (c.dh[i] < 0.0) {
      volumes.boundary_in -= volume;
    }
  }
  return status;
}

// The pre-check of one direction on one cell, for passes that visit the cells in any order.
class stability_check {
 public:
  stability_check(const overland_grid& grid, const overland_depths& depths, const ade_sweep& sweep,
                  const overland_lakes& lakes, const overland_boundaries& boundaries,
                  const overland_flow_blocks& blocks)
      : c_(sweep_cells_of(grid, depths, sweep, lakes, boundaries, blocks)),
        dt_(sweep.dt),
        dtw_(sweep.dt / (grid.W * grid.W)),
        allowed_(0.25 * sweep.stab_factor) {}

  void cell(int64_t i, check_best& best) const {
    if (c_.in_lake(i)) return;
    if (c_.boundary_flag != 0) {
      const long type = c_.boundary_type[i];
      if (is_head_boundary(type) || type == 4 || type == 5) return;
    }
    const double h = c_.h[i];
    if (h <= 0.01) return;
    double change = dtw_ * (c_.q[c_.upstream[i]] - c_.q[i]);
    if (c_.block_flag != 0) {
      const double frac = c_.area_frac[i];
      change = frac < 1.0 ? change / (1.0 - frac) : 0.0;
    }
    if (c_.dh != nullptr) c_.dh[i] = change;
    const double ratio = std::fabs(change) / (h * allowed_);
    if (ratio > best.ratio) {
      best.ratio = ratio;
      best.cell = static_cast<long>(i);
    }
    if (dt_ > 0.1 && allowed_ < std::fabs(change) / h) best.unstable = true;
  }

 private:
  sweep_cells c_;
  double dt_;
  double dtw_;
  double allowed_;
};

// Whether the grid's faces of one direction let a pass compute a block's discharges and update
// its depths together: every downstream neighbour has the larger number and names the cell as
// its upstream one, and every upstream neighbour has the smaller number. Cells numbered row by
// row have such faces. Then the depth of a cell is read by its own face and its upstream
// neighbour's alone, and both are known once the discharges up to the cell are.
bool faces_follow_numbering(int64_t n, const long* downstream, const long* upstream) {
  for (int64_t i = 1; i <= n; ++i) {
    const long j = downstream[i];
    if (j != 0 && (j <= i || j > n || upstream[j] != i)) return false;
    const long k = upstream[i];
    if (k != 0 && (k < 1 || k >= i)) return false;
  }
  return true;
}

// The chunks of a sweep's team (see ade_step_control::face_order) on faces that follow the
// numbering. One thread takes the grid whole. A team takes chunks that shrink from a share of
// what is left towards a least size, so that the last ones even out the threads' finishing.
void lay_out_chunks(ade_step_control::face_order& order, const long* upstream) {
  const int64_t n = order.n;
  const int64_t threads = order.threads;
  std::vector<int64_t>& start = order.chunk_start;
  start.assign(1, 1);
  if (threads <= 1) {
    start.push_back(n + 1);
  } else {
    const int64_t least = std::max<int64_t>(2048, n / (64 * threads));
    for (int64_t first = 1; first <= n;) {
      const int64_t size =
          std::min(n + 1 - first, std::max(least, (n + 1 - first) / (2 * threads)));
      first += size;
      start.push_back(first);
    }
  }
  const auto chunks = static_cast<int64_t>(start.size()) - 1;
  order.wait_from.assign(static_cast<size_t>(chunks), 0);
  order.last_waiting.assign(static_cast<size_t>(chunks), 0);
  for (int64_t k = 0; k < chunks; ++k) {
    const size_t kk = static_cast<size_t>(k);
    const int64_t first = start[kk];
    int64_t from = k;
    int64_t last = first - 1;
    for (int64_t i = first; i < start[kk + 1]; ++i) {
      const long u = upstream[i];
      if (u == 0 || u >= first) continue;
      last = i;
      const auto holder = std::upper_bound(start.begin(), start.end(), u) - start.begin() - 1;
      from = std::min<int64_t>(from, holder);
    }
    order.wait_from[kk] = from;
    order.last_waiting[kk] = last;
  }
  // A chunk waits on all chunks from the lowest any later chunk waits on, so that the chunks
  // waiting on one are a range.
  for (int64_t k = chunks - 2; k >= 0; --k) {
    const size_t kk = static_cast<size_t>(k);
    order.wait_from[kk] = std::min(order.wait_from[kk], order.wait_from[kk + 1]);
  }
  order.reach.assign(static_cast<size_t>(chunks), 0);
  for (int64_t k = 0, d = 0; k < chunks; ++k) {
    d = std::max(d, k);
    while (d + 1 < chunks && order.wait_from[static_cast<size_t>(d + 1)] <= k) ++d;
    order.reach[static_cast<size_t>(k)] = d;
  }
}

// One face of a lake cell: the neighbour across it and the discharge array of its direction;
// the discharge of a downstream face is the cell's own, of an upstream face the neighbour's.
struct lake_face {
  const long* neighbour;
  double* q;
  bool downstream;
};

// Calls exchange(k, v, face_q) for every face between a cell of lake k and a neighbour outside
// the lakes of that kind, cells in order and faces in the order given; v is the volume that
// enters the lake across the face in the pass (negative when it leaves).
template <size_t Faces, class Exchange>
void exchange_lake_faces(int64_t n, const long* lake, const std::array<lake_face, Faces>& faces,
                         double pass, Exchange exchange) {
  for (int64_t i = 1; i <= n; ++i) {
    const long k = lake[i];
    if (k <= 0) continue;
    for (const lake_face& face : faces) {
      const long j = face.neighbour[i];
      if (j == 0 || lake[j] != 0) continue;
      double& face_q = face.downstream ? face.q[i] : face.q[j];
      exchange(k, face.downstream ? -(face_q * pass) : face_q * pass, face_q);
    }
  }
}

// ---- "ade" -----------------------------------------------------------------------------------

class ade_scheme {
 public:
  ade_scheme(routing_call& call, ade_step_control& control, int64_t sweep_order, int64_t call_count,
             int64_t strict_dt, err_struct& err)
      : c_(call),
        control_(control),
        sweep_order_(sweep_order),
        call_count_(call_count),
        strict_dt_(strict_dt),
        err_(err),
        dt_min_(0.001 * call.grid.W / 100.0) {}

  void run() {
    const int64_t n = c_.grid.n;
    // Sized at the run's first call; every element that is read is written first in the call.
    const auto cells = static_cast<size_t>(n + 1);
    if (c_.momentum == 1 && control_.qx_old.size() != cells) {
      control_.qx_old.assign(cells, 0.0);
      control_.qy_old.assign(cells, 0.0);
    }
    if (c_.lakes.olake_flag != 0) {
      control_.oland_lake_dv.assign(static_cast<size_t>(c_.lakes.olake_count + 1), 0.0);
    }
    // The pre-checks of both directions run in the first pass, on the depths it leaves.
    const bool prechecks = call_count_ > 1 && c_.momentum == 0 && strict_dt_ == 0;
    const double check_dt =
        prechecks && c_.dt_step - control_.dtt_last > 0.001 ? control_.dtt_last : c_.dt_step;
    // The changes themselves are not kept: the depth update works them out again.
    overland_depths depths = c_.depths;
    depths.dh = nullptr;
    const ade_sweep sweep_y{.q = depths.qy,
                            .upstream = c_.grid.abovecon,
                            .dt = check_dt,
                            .stab_factor = control_.stab_factor};
    ade_sweep sweep_x = sweep_y;
    sweep_x.q = depths.qx;
    sweep_x.upstream = c_.grid.leftcon;
    const stability_check check_y(c_.grid, depths, sweep_y, c_.lakes, c_.boundaries, c_.blocks);
    const stability_check check_x(c_.grid, depths, sweep_x, c_.lakes, c_.boundaries, c_.blocks);
    const call_start start = start_pass(c_, [&](int64_t i, check_pair& checks) {
      keep_cell(i, /*restore=*/false);
      if (!prechecks) return;
      check_y.cell(i, checks.y);
      check_x.cell(i, checks.x);
    });
    if (start.bad <= n) bad_depth_stop(err_, c_.depths.h, start.bad);
    hold_outlet();
    double dt = initial_substep(start, prechecks, check_dt);

    bool abandoned = false;
    for (;;) {
      if (c_.lakes.clake_flag == 1) {
        for (int64_t k = 1; k <= c_.lakes.clake_count; ++k) {
          if (abandoned) {
            c_.lakes.lake_volume[k] -= c_.lakes.lake_in_dv[k];
            c_.lakes.lake_volume[k] += c_.lakes.lake_out_dv[k];
          }
          c_.lakes.lake_in_dv[k] = 0.0;
          c_.lakes.lake_out_dv[k] = 0.0;
        }
      }
      control_.loopbreak = 0;
      std::fill(control_.oland_lake_dv.begin(), control_.oland_lake_dv.end(), 0.0);
      // The stop also applies with the strict-step option: halving without bound would hang.
      if (dt < dt_min_) small_step_stop(dt);
      if (abandoned) restore_step_start();
      abandoned = !attempt(dt);
      if (!abandoned) break;
    }
    for (int64_t k = 1; c_.lakes.olake_flag != 0 && k <= c_.lakes.olake_count; ++k) {
      c_.lakes.olakes[k].lake_dv += control_.oland_lake_dv[static_cast<size_t>(k)];
    }
  }

 private:
  // start: what the first pass found, with the pre-checks of check_dt seconds when prechecks.
  double initial_substep(const call_start& start, bool prechecks, double check_dt) {
    const double dt_step = c_.dt_step;
    const double deepest = start.deepest;
    double dt = dt_step;
    if (prechecks) {
      dt = check_dt;
      const check_best& y = start.checks.y;
      const check_best& x = start.checks.x;
      if (x.cell != 0) {
        largest_cell_ = x.cell;
      } else if (y.cell != 0) {
        largest_cell_ = y.cell;
      }
      const double factor = std::max(y.ratio, x.ratio);
      if (y.unstable || x.unstable) {
        dt /= factor;
        if (dt < dt_min_) dt = dt_min_ / 10.0 + dt_min_;
      } else if (factor < 0.5) {
        if (dt_step - 1.4 * dt > -kTiny) dt *= 1.4;
        ++control_.stab_factor_count;
      }
      if (control_.stab_factor < 1.0 && control_.stab_factor_count > 100) {
        control_.stab_factor *= 2.0;
        control_.stab_factor_count = 0;
      }
    }

    // Gravity-wave limit, taken at the greatest depth.
    if (deepest >= kTiny) {
      dt = std::min(dt, std::min(dt_step, 0.2 * c_.grid.W / std::sqrt(9.81 * deepest)));
    }

    if (strict_dt_ != 0 && c_.momentum == 0) dt = std::min(dt, strict_limit());
    return dt;
  }

  double strict_limit() const {
    const int64_t n = c_.grid.n;
    const double W = c_.grid.W;
    const double* h = c_.depths.h;
    const long* below = c_.grid.belowcon;
    const long* right = c_.grid.rightcon;
    const double* rough = c_.depths.dist_rough;
    double limit = c_.dt_step;
#pragma omp parallel for schedule(static) reduction(min : limit) if (team_pays(n))
    for (int64_t i = 1; i <= n; ++i) {
      if (h[i] < kTiny) continue;
      const double s_below = std::fabs(h[i] - h[below[i]]) / W;
      const double s_right = std::fabs(h[i] - h[right[i]]) / W;
      double s = 0.0;
      if (s_below > kTiny && s_right > s_below) {
        s = s_below;
      } else if (s_right > kTiny) {
        s = s_right;
      } else {
        continue;
      }
      limit = std::min(limit,
                       W * W * rough[i] * 2.0 * std::sqrt(s) / (4.0 * std::pow(h[i], 1.66666667)));
    }
    return limit;
  }

  void restore_step_start() {
    const int64_t n = c_.grid.n;
#pragma omp parallel for schedule(static) if (team_pays(n))
    for (int64_t i = 1; i <= n; ++i) keep_cell(i, /*restore=*/true);
    hold_outlet();
    c_.outlet_out = 0.0;
    c_.boundary_in = 0.0;
    c_.boundary_out = 0.0;
  }

  // The outlet's depth as the next depth update tests it: its depth after the last update, before
  // the outlet routed itself.
  void hold_outlet() {
    if (c_.outlet_on_grid()) outlet_hold_ = c_.depths.h[c_.outlet.outlet];
  }

  // Start of the step: hold_ov (and the discharges with the momentum option) keep the state
  // an abandoned attempt returns to; a restore takes cell i back to it.
  void keep_cell(int64_t i, bool restore) const {
    const routing_call& c = c_;
    if (c.in_lake(i)) return;
    const size_t k = static_cast<size_t>(i);
    if (restore) {
      c.depths.h[i] = c.state.hold_ov[i];
      if (c.momentum == 1) {
        c.depths.qy[i] = control_.qy_old[k];
        c.depths.qx[i] = control_.qx_old[k];
      }
    } else {
      c.state.hold_ov[i] = c.depths.h[i];
      if (c.momentum == 1) {
        control_.qx_old[k] = c.depths.qx[i];
        control_.qy_old[k] = c.depths.qy[i];
      }
    }
    c.state.volx[i] = 0.0;
    c.state.voly[i] = 0.0;
  }

  // One attempt over the whole step; false when a sweep failed and dt was halved.
  bool attempt(double& dt) {
    control_.substep_count = 0;
    double remaining = c_.dt_step;
    while (remaining > kTiny) {
      if (control_.loopbreak == 1) {
        dt *= 0.6;
        if (dt < dt_min_) dt = dt_min_ / 10.0 + dt_min_;
      }
      control_.dtt_last = dt;
      remaining -= dt;
      if (remaining < dt / 2.0) {
        dt += remaining;
        remaining = 0.0;
      }
      control_.loopbreak = 0;
      ++control_.substep_count;
      const int64_t first = sweep_order_ == 1 ? 1 : 0;
      for (int64_t direction : {first, 1 - first}) {
        const int64_t status = sweep(direction, dt);
        if (status > 1) {
          dt /= 2.0;
          control_.stab_factor /= 2.0;
          control_.stab_factor_count = 0;
          return false;
        }
        control_.loopbreak = std::max(control_.loopbreak, status);
      }
      if (c_.outlet_routes_itself()) route_outlet(dt);
    }
    return true;
  }

  void route_outlet(double dt) {
    const int64_t o = c_.outlet.outlet;
    const double q_out = c_.outlet_discharge(c_.depths.h);
    const double drop = q_out * dt / c_.W2;
    if (drop <= c_.depths.h[o]) {
      c_.depths.h[o] -= drop;
      c_.outlet_out += q_out * dt;
    } else {
      c_.outlet_out += c_.W2 * c_.depths.h[o];
      c_.depths.h[o] = 0.0;
    }
  }

  int64_t sweep(int64_t direction, double dt) {
    const bool y = direction == 0;
    double* q = y ? c_.depths.qy : c_.depths.qx;
    const long* up = y ? c_.grid.abovecon : c_.grid.leftcon;
    const long* down = y ? c_.grid.belowcon : c_.grid.rightcon;
    double* vol = y ? c_.state.voly : c_.state.volx;

    // Only the channel-lake exchange changes discharges after the depth update, so without
    // channel lakes the volumes are summed in the update's own pass (an attempt that fails
    // clears them).
    const bool volume_in_update = c_.lakes.clake_flag == 0;
    const ade_sweep pass{.q = q, .upstream = up, .dt = dt, .stab_factor = control_.stab_factor};
    const update_extras extra{.held_cell = c_.outlet_on_grid() ? c_.outlet.outlet : 0,
                              .held_depth = outlet_hold_,
                              .vol = volume_in_update ? vol : nullptr,
                              .every_dh = false};
    ade_update_volumes moved;
    const int64_t status = fluxes_and_depths(
        c_.faces(c_.depths.h, q, direction, dt),
        depth_update(c_.grid, c_.depths, pass, c_.lakes, c_.boundaries, c_.blocks, extra), moved);
    hold_outlet();
    c_.boundary_in += moved.boundary_in;
    c_.boundary_out += moved.boundary_out;
    c_.outlet_out += moved.outlet_out;
    if (status == 2) return status;

    const std::array<lake_face, 2> faces{lake_face{up, q, false}, lake_face{down, q, true}};
    if (c_.lakes.olake_flag != 0) {
      double* lake_dv = control_.oland_lake_dv.data();
      exchange_lake_faces(c_.grid.n, c_.lakes.oland_lake_new, faces, dt,
                          [&](long k, double v, double&) { lake_dv[k] += v; });
    }
    if (c_.lakes.clake_flag != 0) {
      exchange_lake_faces(
          c_.grid.n, c_.lakes.lake_mask, faces, dt,
          [&](long k, double v, double& face_q) { c_.channel_lake_exchange(k, v, face_q); });
    }

    if (volume_in_update) return status;
    const routing_call& c = c_;
#pragma omp parallel for schedule(static) if (team_pays(c.grid.n))
    for (int64_t i = 1; i <= c.grid.n; ++i) {
      if (!c.in_lake(i)) vol[i] += q[i] * dt;
    }
    return status;
  }

  // The faces of one direction and the depth update they drive, in one pass of the team: the
  // threads take chunks of cells in turn, compute a chunk's discharges, then update the depths of
  // its cells except those whose upstream face an earlier chunk computes (which also that chunk's
  // faces read). Whichever thread completes the last of the faces such a cell waits on updates it.
  // Chunks taken in turn keep every core busy when some run slower than others; each cell gets
  // the arithmetic of the separate passes, so the results are theirs on any team. Faces that do
  // not follow the numbering leave every update for after a barrier.
  int64_t fluxes_and_depths(const flowxy_pass& pass, const depth_update& update,
                            ade_update_volumes& moved) {
    const int64_t n = c_.grid.n;
    c_.roughness(pass.depth);
    const flowxy_faces faces = c_.face_law(pass);
    const ade_step_control::face_order& order =
        faces_ordered(pass.downstream, update.cells().upstream);
    int64_t merged = 0;
    if (!order.follows_numbering) {
#pragma omp parallel if (team_pays(n))
      {
        int64_t first = 0;
        int64_t last = 0;
        thread_block(n, first, last);
        faces_of_block(faces, first, last);
#pragma omp barrier
        int64_t status = 0;
        for (int64_t i = first; i <= last; ++i) update.cell(i, status);
#pragma omp atomic
        merged |= status;
      }
      return finish_update(merged, update, c_.grid, c_.outlet, moved);
    }

    const auto chunks = static_cast<int64_t>(order.chunk_start.size()) - 1;
    if (arrivals_size_ < chunks) {
      arrivals_ = std::make_unique<chunk_arrivals[]>(static_cast<size_t>(chunks));
      arrivals_size_ = chunks;
    }
    chunk_arrivals* const arrived = arrivals_.get();
    for (int64_t k = 0; k < chunks; ++k) arrived[k].faces.store(0, std::memory_order_relaxed);
    std::atomic<int64_t> next{0};
#pragma omp parallel if (team_pays(n))
    {
      int64_t status = 0;
      for (;;) {
        const int64_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= chunks) break;
        const size_t kk = static_cast<size_t>(k);
        const int64_t first = order.chunk_start[kk];
        faces_of_block(faces, first, order.chunk_start[kk + 1] - 1);
        updates_of_chunk(update, first, order.chunk_start[kk + 1] - 1, status);
        // The release publishes this chunk's discharges; the acquire of the last arrival
        // sees those of every chunk before it.
        for (int64_t d = k; d <= order.reach[kk]; ++d) {
          const size_t dd = static_cast<size_t>(d);
          const int64_t awaited = d - order.wait_from[dd] + 1;
          if (arrived[d].faces.fetch_add(1, std::memory_order_acq_rel) + 1 == awaited) {
            waiting_updates(update, order.chunk_start[dd], order.last_waiting[dd], status);
          }
        }
      }
#pragma omp atomic
      merged |= status;
    }
    return finish_update(merged, update, c_.grid, c_.outlet, moved);
  }

  // Apart from the updates, so that the faces of many cells overlap in the processor.
  static void faces_of_block(const flowxy_faces& faces, int64_t first, int64_t last) {
    // A copy of its own, which the stores to q cannot reach: its fields stay in registers.
    const flowxy_faces mine = faces;
    for (int64_t i = first; i <= last; ++i) mine.face(i);
  }

  // The updates of a chunk's cells whose upstream faces it computed itself.
  static void updates_of_chunk(const depth_update& update, int64_t first, int64_t last,
                               int64_t& status) {
    const depth_update mine = update;
    const long* up = mine.cells().upstream;
    int64_t s = status;
    for (int64_t i = first; i <= last; ++i) {
      const long k = up[i];
      if (k == 0 || k >= first) mine.cell(i, s);
    }
    status = s;
  }

  // The updates a chunk left to the earlier chunks' faces, up to its cell last.
  static void waiting_updates(const depth_update& update, int64_t first, int64_t last,
                              int64_t& status) {
    const long* up = update.cells().upstream;
    for (int64_t i = first; i <= last; ++i) {
      if (up[i] != 0 && up[i] < first) update.cell(i, status);
    }
  }

  // The run's grid's face order and chunks for the team of this call, found at its first sweep
  // of each direction.
  const ade_step_control::face_order& faces_ordered(const long* downstream, const long* upstream) {
    ade_step_control::face_order& order =
        downstream == c_.grid.belowcon ? control_.y_faces : control_.x_faces;
    const int64_t threads = team_pays(c_.grid.n) ? omp_get_max_threads() : 1;
    if (order.downstream != downstream || order.upstream != upstream || order.n != c_.grid.n ||
        order.threads != threads) {
      order = ade_step_control::face_order{};
      order.downstream = downstream;
      order.upstream = upstream;
      order.n = c_.grid.n;
      order.threads = threads;
      order.follows_numbering = faces_follow_numbering(c_.grid.n, downstream, upstream);
      if (order.follows_numbering) lay_out_chunks(order, upstream);
    }
    return order;
  }

  [[noreturn]] void small_step_stop(double dt) {
    err_.message << "The ADE overland routing time step is getting really small\n"
                 << "Your time step is " << dt << " seconds \n"
                 << "Minimum time step allowed for your problem is " << dt_min_ << " seconds \n"
                 << "The biggest instability problem was encountered at cell " << largest_cell_
                 << " \n"
                 << "Reduce the model time step by a factor of 2 and try again.\n";
    throw 400;
  }

  routing_call& c_;
  ade_step_control& control_;
  int64_t sweep_order_;
  int64_t call_count_;
  int64_t strict_dt_;
  err_struct& err_;
  double dt_min_;
  long largest_cell_ = 0;     // of the pre-check's largest ratio, 0 when none ran
  double outlet_hold_ = 0.0;  // see hold_outlet
  // Per chunk of a sweep, the chunks whose faces it waits on that have computed them.
  struct alignas(64) chunk_arrivals {
    std::atomic<int64_t> faces{0};
  };
  std::unique_ptr<chunk_arrivals[]> arrivals_;
  int64_t arrivals_size_ = 0;
};

// ---- "ade-pc" --------------------------------------------------------------------------------

void adepc_sweep(routing_call& c, int64_t direction) {
  const bool y = direction == 0;
  double* q = y ? c.depths.qy : c.depths.qx;
  const long* up = y ? c.grid.abovecon : c.grid.leftcon;
  const long* down = y ? c.grid.belowcon : c.grid.rightcon;
  const double dt = c.dt_step;
  const double dtw = dt / c.W2;
  const int64_t n = c.grid.n;

  // Faces inside a lake keep their discharge through the corrector's mean.
  const bool olake = c.lakes.olake_flag != 0;
  const bool clake = c.lakes.clake_flag != 0;
  auto lake_face = [&](int64_t i) {
    const long j = down[i];
    return (olake && c.lakes.oland_lake_new[i] >= 1 && c.lakes.oland_lake_new[j] >= 1) ||
           (clake && c.lakes.lake_mask[i] >= 1 && c.lakes.lake_mask[j] >= 1);
  };

  // Predictor; its discharges are kept for the corrector's mean in the same pass.
  c.fluxes(c.depths.h, q, direction, dt);
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (!lake_face(i)) c.state.qdummy[i] = q[i];
    if (c.in_lake(i) || c.head_boundary(i)) continue;
    const double change = c.open_area_change(i, (q[up[i]] - q[i]) * dtw);
    c.state.hdummy[i] = y ? c.state.hdummy[i] + change : c.depths.h[i] + change;
  }
  const bool outlet_cell =
      c.outlet.chan_outlet == 0 && c.outlet.outlet >= 1 && c.outlet.outlet <= n;
  if (outlet_cell) {
    const int64_t o = c.outlet.outlet;
    const double q_out = c.outlet_discharge(c.state.hdummy);
    if (!c.head_boundary(o)) c.state.hdummy[o] -= c.open_area_change(o, q_out * 0.5 * dt / c.W2);
  }

  // Corrector: the mean of the discharges on the present and the predicted depths.
  c.fluxes(c.state.hdummy, q, direction, dt);
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (!lake_face(i)) q[i] = 0.5 * (c.state.qdummy[i] + q[i]);
  }
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (c.in_lake(i) || c.head_boundary(i)) continue;
    c.depths.h[i] += c.open_area_change(i, (q[up[i]] - q[i]) * dtw);
  }
  if (c.boundaries.boundary_flag != 0) {
    for (int64_t i = 1; i <= n; ++i) {
      if (c.in_lake(i) || !c.head_boundary(i)) continue;
      double change = (q[up[i]] - q[i]) * dtw;
      if (!y) change = c.open_area_change(i, change);
      if (i == c.outlet.outlet && c.outlet.chan_outlet == 0) {
        c.outlet_out += c.W2 * change;
      } else if (change > 0.0) {
        c.boundary_out += c.W2 * change;
      } else if (change < 0.0) {
        c.boundary_in -= c.W2 * change;
      }
    }
  }
  if (outlet_cell && !c.head_boundary(c.outlet.outlet)) {
    const int64_t o = c.outlet.outlet;
    const double q_out = c.outlet_discharge(c.depths.h);
    const double drop = c.open_area_change(o, q_out * 0.5 * dt / c.W2);
    if (drop <= c.depths.h[o]) {
      c.depths.h[o] -= drop;
      c.outlet_out += q_out * 0.5 * dt;
    } else {
      double emptied = c.W2 * c.depths.h[o];
      if (y && c.blocks.block_flag != 0 && c.blocks.ovr_flow_block_area_frac[o] < 1.0)
        emptied *= 1.0 - c.blocks.ovr_flow_block_area_frac[o];
      c.outlet_out += emptied;
      c.depths.h[o] = 0.0;
    }
  }
}

void adepc_scheme(routing_call& c, int64_t sweep_order, err_struct& err) {
  const int64_t n = c.grid.n;
  const call_start start = start_pass(c, [&c](int64_t i, check_pair&) {
    if (c.in_lake(i)) return;
    c.state.hdummy[i] = c.depths.h[i];
    c.depths.dh[i] = 0.0;
    c.depths.qx[i] = 0.0;
    c.depths.qy[i] = 0.0;
  });
  if (start.bad <= n) bad_depth_stop(err, c.depths.h, start.bad);
  const int64_t first = sweep_order == 1 ? 1 : 0;
  adepc_sweep(c, first);
  adepc_sweep(c, 1 - first);

  // Right, left, upper and lower faces of each lake cell.
  const std::array<lake_face, 4> faces{lake_face{c.grid.rightcon, c.depths.qx, true},
                                       lake_face{c.grid.leftcon, c.depths.qx, false},
                                       lake_face{c.grid.abovecon, c.depths.qy, false},
                                       lake_face{c.grid.belowcon, c.depths.qy, true}};
  if (c.lakes.olake_flag != 0) {
    exchange_lake_faces(n, c.lakes.oland_lake_new, faces, c.dt_step,
                        [&](long k, double v, double&) { c.lakes.olakes[k].lake_dv += v; });
  }
  if (c.lakes.clake_flag != 0) {
    exchange_lake_faces(
        n, c.lakes.lake_mask, faces, c.dt_step,
        [&](long k, double v, double& face_q) { c.channel_lake_exchange(k, v, face_q); });
  }
}

}  // namespace

bool check_h(const overland_grid& grid, const overland_depths& depths, const ade_sweep& sweep,
             const overland_lakes& lakes, const overland_boundaries& boundaries,
             const overland_flow_blocks& blocks, ade_check& result) {
  const stability_check check(grid, depths, sweep, lakes, boundaries, blocks);
  const int64_t n = grid.n;
  check_best best;
#pragma omp parallel if (team_pays(n))
  {
    check_best mine;
#pragma omp for schedule(static) nowait
    for (int64_t i = 1; i <= n; ++i) check.cell(i, mine);
#pragma omp critical(overland_check_h)
    best.merge(mine);
  }
  result.largest_ratio = best.ratio;
  if (best.cell != 0) result.largest_cell = best.cell;
  return best.unstable;
}

int64_t update_h(const overland_grid& grid, const overland_depths& depths, const ade_sweep& sweep,
                 const overland_lakes& lakes, const overland_boundaries& boundaries,
                 const overland_outlet& outlet, const overland_flow_blocks& blocks,
                 ade_update_volumes& volumes) {
  const depth_update update(grid, depths, sweep, lakes, boundaries, blocks, update_extras{});
  const int64_t n = grid.n;
  int64_t merged = 0;
#pragma omp parallel if (team_pays(n))
  {
    int64_t status = 0;
#pragma omp for schedule(static) nowait
    for (int64_t i = 1; i <= n; ++i) update.cell(i, status);
#pragma omp atomic
    merged |= status;
  }
  return finish_update(merged, update, grid, outlet, volumes);
}

double route_overland_ADEPC(double dt_step, const overland_scheme& scheme, const ade_state& state,
                            const overland_snow& snow, const overland_flow_blocks& blocks,
                            const ade_options& opt, err_struct* err, ade_step_control& control) {
  if (!control.dtt_last_set) {
    control.dtt_last = dt_step;
    control.dtt_last_set = true;
  }
  if (opt.call_count == 0) {
    control.stab_factor = 1.0;
    control.stab_factor_count = 0;
  }

  const overland_grid& grid = scheme.grid;
  routing_call call{scheme, state, snow, blocks, opt.momentum, grid.W * grid.W, dt_step};

  if (opt.scheme == ade_options::ade) {
    ade_scheme(call, control, opt.sweep_order, opt.call_count, opt.strict_dt, *err).run();
  } else if (opt.scheme == ade_options::ade_pc) {
    adepc_scheme(call, opt.sweep_order, *err);
  } else {
    const call_start start = start_pass(call, [](int64_t, check_pair&) {});
    if (start.bad <= grid.n) bad_depth_stop(*err, scheme.depths.h, start.bad);
    return 0.0;
  }

  if (scheme.dikes.lowspot_flag != 0) {
    lowspot_volumes moved;
    lowspot_q(dt_step, grid, scheme.depths.h, scheme.dikes, scheme.lakes, scheme.boundaries, moved);
    call.boundary_out += moved.to_boundary;
    call.boundary_in += moved.from_boundary;
  }
  *scheme.boundaries.head_gain += call.boundary_in;
  *scheme.boundaries.head_loss += call.boundary_out;
  return call.outlet_out;
}
