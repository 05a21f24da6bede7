#include "ade_routing.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>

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

// This thread's contiguous block of the cells 1..n inside a parallel region.
void thread_block(int64_t n, int64_t& first, int64_t& last) {
  const int64_t threads = omp_get_num_threads();
  const int64_t thread = omp_get_thread_num();
  const int64_t size = n / threads;
  const int64_t extra = n % threads;
  first = 1 + thread * size + std::min(thread, extra);
  last = first + size - 1 + (thread < extra ? 1 : 0);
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

// The arguments of one routing call that its passes share.
struct routing_call {
  int64_t n;
  double W;
  double W2;
  double dt_step;
  const long* rightcon;
  const long* belowcon;
  const long* abovecon;
  const long* leftcon;
  double* h;
  double* dh;
  const double* retent_dep;
  const double* dist_rough;
  double* qx;
  double* qy;
  const double* elev;
  int64_t outlet;
  double outlet_slope;
  double* hdummy;
  double* qdummy;
  int64_t chan_outlet;
  int64_t dike_flag;
  const long* dike_mask;
  int64_t olake_flag;
  int64_t olake_count;
  const long* oland_lake_mask;
  long* oland_lake_new;
  lk* olakes;
  int64_t clake_flag;
  int64_t clake_count;
  long* lake_mask;
  double* lake_elev;
  double* lake_volume;
  double* lake_in_dv;
  double* lake_out_dv;
  int64_t wetland_flag;
  const long* wetland_mask;
  const wland* wetlands;
  int64_t boundary_flag;
  long* boundary_type;
  double* volx;
  double* voly;
  double snow_darcy;
  const double* snowdepth;
  const double* const* snap_veska_params;
  const double* snowdepth_m;
  int64_t lateral_snow;
  const double* roughness_exp;
  int64_t block_flag;
  const double* area_frac;
  const double* const* face_frac;
  double* ov_mann_exp;
  double* hold_ov;
  int64_t momentum;
  // No cell has a decay coefficient: the roughness is the base roughness at every depth, and
  // ov_mann_exp holds it for the whole call.
  bool flat_roughness = false;

  // Outlet outflow and the two head-boundary sums of the call (m3).
  double outlet_out = 0.0;
  double boundary_in = 0.0;
  double boundary_out = 0.0;

  bool in_lake(int64_t i) const {
    return (clake_flag != 0 && lake_mask[i] >= 1) || (olake_flag != 0 && oland_lake_new[i] >= 1);
  }
  bool head_boundary(int64_t i) const {
    return boundary_flag != 0 && is_head_boundary(boundary_type[i]);
  }
  bool outlet_on_grid() const { return outlet >= 1 && outlet <= n; }
  bool outlet_routes_itself() const {
    return chan_outlet == 0 && outlet_on_grid() && !head_boundary(outlet);
  }
  // A depth change over the open part of the cell where part of it is blocked.
  double open_area_change(int64_t i, double change) const {
    if (block_flag != 0 && area_frac[i] < 1.0) return change / (1.0 - area_frac[i]);
    return change;
  }

  void fluxes(const double* depth, double* q, int64_t direction, double pass) const {
    if (!flat_roughness) grid_roughness(n, dist_rough, roughness_exp, depth, ov_mann_exp);
    FLOWXY(depth, elev, W, q, n, retent_dep, ov_mann_exp, direction == 0 ? belowcon : rightcon,
           dike_flag, dike_mask, olake_flag, oland_lake_mask, oland_lake_new, olakes, clake_flag,
           lake_mask, lake_elev, wetland_flag, wetland_mask, wetlands, snow_darcy, snowdepth,
           snap_veska_params, snowdepth_m, lateral_snow, direction, block_flag, face_frac, momentum,
           pass);
  }

  // Outflow of the outlet cell by the Manning law on the outlet slope, from the given depth.
  double outlet_discharge(const double* depth) const {
    if (!flat_roughness) {
      compute_overland_roughness(outlet, outlet, dist_rough, roughness_exp, depth, ov_mann_exp);
    }
    return std::sqrt(outlet_slope) * std::pow(depth[outlet], kFiveThirds) *
           (1.0 / ov_mann_exp[outlet]) * W;
  }

  // Water that crosses between a channel lake k and the land cell on the other side of a face;
  // v > 0 enters the lake. A lake that cannot give what the face would take gives nothing.
  void channel_lake_exchange(long k, double v, double& face_q) const {
    if (v <= 0.0) {
      if (lake_volume[k] < std::fabs(v)) {
        v = 0.0;
        face_q = 0.0;
      }
      lake_out_dv[k] -= v;
    } else {
      lake_in_dv[k] += v;
    }
    lake_volume[k] += v;
  }
};

// What the first pass of a call over the depths finds.
struct call_start {
  int64_t bad;     // the first cell whose depth is NaN or clearly negative, n + 1 when none
  double deepest;  // the greatest depth of at least kTiny, 0 when none
};

// The first pass of a call: small negative depths (rounding) become 0, the depths are checked,
// the decay coefficients are looked at (which sets flat_roughness and, for a flat one, copies
// the base roughness into ov_mann_exp) and each(i) does the scheme's own start on cell i.
template <class Each>
call_start start_pass(routing_call& c, Each each) {
  const int64_t n = c.n;
  double* h = c.h;
  int64_t bad = n + 1;
  double deepest = 0.0;
  bool decays = false;
#pragma omp parallel for schedule(static) reduction(min                         \
                                                    : bad) reduction(max        \
                                                                     : deepest) \
    reduction(||                                                                \
              : decays) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (std::isnan(h[i]) || h[i] < -1e-5) {
      bad = std::min(bad, i);
    } else if (h[i] < 0.0) {
      h[i] = 0.0;
    }
    if (h[i] >= kTiny) deepest = std::max(deepest, h[i]);
    decays = decays || c.roughness_exp[i] != 0.0;
    c.ov_mann_exp[i] = c.dist_rough[i];
    each(i);
  }
  c.flat_roughness = !decays;
  return call_start{bad, deepest};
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

// update_h with, where vol is given, vol[i] += q[i] * dt on the cells outside the lakes. With
// every_dh false dh is kept only on the head-boundary cells, whose volumes are booked from it:
// the routing needs no other, and not storing it spares a grid-sized write per pass.
//
// The depths a change is tested against: hold_i, which the pass then sets to the new depths, or
// (hold_i nullptr) each cell's depth at the start of the pass, except `cell`, whose held depth is
// `depth`. Within a call hold_i equals the depths at the start of every pass but at the outlet,
// which routes itself after the passes, so the call holds that one depth and spares the array's
// read and write in every pass.
struct held_depths {
  double* hold_i = nullptr;
  int64_t cell = 0;
  double depth = 0.0;
};
int64_t update_depths(int64_t n, double* h, double* dh, held_depths held, const double* q,
                      const long* upstream, double W, double dt, const long* boundary_type,
                      double* boundary_in, double* boundary_out, int64_t boundary_flag,
                      int64_t clake_flag, int64_t olake_flag, const long* oland_lake_new,
                      const long* lake_mask, int64_t outlet, int64_t chan_outlet,
                      double* outlet_out, double stab_factor, int64_t block_flag,
                      const double* ovr_flow_block_area_frac, double* vol, bool every_dh);

// check_h, with dh kept where it is given (nullptr: not kept).
bool check_depths(int64_t n, const double* h, double* dh, const double* q, const long* upstream,
                  double W, double dt, const long* boundary_type, int64_t boundary_flag,
                  int64_t clake_flag, int64_t olake_flag, const long* oland_lake_new,
                  const long* lake_mask, double* largest_ratio, double stab_factor,
                  long* largest_cell, int64_t block_flag, const double* ovr_flow_block_area_frac);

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
        dt_min_(0.001 * call.W / 100.0) {}

  void run() {
    const int64_t n = c_.n;
    // Sized at the run's first call; every element that is read is written first in the call.
    const auto cells = static_cast<size_t>(n + 1);
    if (c_.momentum == 1 && control_.qx_old.size() != cells) {
      control_.qx_old.assign(cells, 0.0);
      control_.qy_old.assign(cells, 0.0);
    }
    if (c_.olake_flag != 0) {
      control_.oland_lake_dv.assign(static_cast<size_t>(c_.olake_count + 1), 0.0);
    }
    const call_start start = start_pass(c_, [this](int64_t i) { keep_cell(i, /*restore=*/false); });
    if (start.bad <= n) bad_depth_stop(err_, c_.h, start.bad);
    hold_outlet();
    double dt = initial_substep(start.deepest);

    bool abandoned = false;
    for (;;) {
      if (c_.clake_flag == 1) {
        for (int64_t k = 1; k <= c_.clake_count; ++k) {
          if (abandoned) {
            c_.lake_volume[k] -= c_.lake_in_dv[k];
            c_.lake_volume[k] += c_.lake_out_dv[k];
          }
          c_.lake_in_dv[k] = 0.0;
          c_.lake_out_dv[k] = 0.0;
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
    for (int64_t k = 1; c_.olake_flag != 0 && k <= c_.olake_count; ++k) {
      c_.olakes[k].lake_dv += control_.oland_lake_dv[static_cast<size_t>(k)];
    }
  }

 private:
  // deepest: the greatest depth at the start of the call.
  double initial_substep(double deepest) {
    const int64_t n = c_.n;
    const double dt_step = c_.dt_step;
    double dt = dt_step;
    if (call_count_ > 1 && c_.momentum == 0 && strict_dt_ == 0) {
      if (dt_step - control_.dtt_last > 0.001) dt = control_.dtt_last;
      double ratio_y = 0.0;
      double ratio_x = 0.0;
      // The changes themselves are not kept: the depth update works them out again.
      const bool unstable_y = check_depths(
          n, c_.h, nullptr, c_.qy, c_.abovecon, c_.W, dt, c_.boundary_type, c_.boundary_flag,
          c_.clake_flag, c_.olake_flag, c_.oland_lake_new, c_.lake_mask, &ratio_y,
          control_.stab_factor, &largest_cell_, c_.block_flag, c_.area_frac);
      const bool unstable_x = check_depths(
          n, c_.h, nullptr, c_.qx, c_.leftcon, c_.W, dt, c_.boundary_type, c_.boundary_flag,
          c_.clake_flag, c_.olake_flag, c_.oland_lake_new, c_.lake_mask, &ratio_x,
          control_.stab_factor, &largest_cell_, c_.block_flag, c_.area_frac);
      const double factor = std::max(ratio_y, ratio_x);
      if (unstable_y || unstable_x) {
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
      dt = std::min(dt, std::min(dt_step, 0.2 * c_.W / std::sqrt(9.81 * deepest)));
    }

    if (strict_dt_ != 0 && c_.momentum == 0) dt = std::min(dt, strict_limit());
    return dt;
  }

  double strict_limit() const {
    const int64_t n = c_.n;
    const double W = c_.W;
    const double* h = c_.h;
    const long* below = c_.belowcon;
    const long* right = c_.rightcon;
    const double* rough = c_.dist_rough;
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
    const int64_t n = c_.n;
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
    if (c_.outlet_on_grid()) outlet_hold_ = c_.h[c_.outlet];
  }

  // Start of the step: hold_ov (and the discharges with the momentum option) keep the state
  // an abandoned attempt returns to; a restore takes cell i back to it.
  void keep_cell(int64_t i, bool restore) const {
    const routing_call& c = c_;
    if (c.in_lake(i)) return;
    const size_t k = static_cast<size_t>(i);
    if (restore) {
      c.h[i] = c.hold_ov[i];
      if (c.momentum == 1) {
        c.qy[i] = control_.qy_old[k];
        c.qx[i] = control_.qx_old[k];
      }
    } else {
      c.hold_ov[i] = c.h[i];
      if (c.momentum == 1) {
        control_.qx_old[k] = c.qx[i];
        control_.qy_old[k] = c.qy[i];
      }
    }
    c.volx[i] = 0.0;
    c.voly[i] = 0.0;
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
    const int64_t o = c_.outlet;
    const double q_out = c_.outlet_discharge(c_.h);
    const double drop = q_out * dt / c_.W2;
    if (drop <= c_.h[o]) {
      c_.h[o] -= drop;
      c_.outlet_out += q_out * dt;
    } else {
      c_.outlet_out += c_.W2 * c_.h[o];
      c_.h[o] = 0.0;
    }
  }

  int64_t sweep(int64_t direction, double dt) {
    const bool y = direction == 0;
    double* q = y ? c_.qy : c_.qx;
    const long* up = y ? c_.abovecon : c_.leftcon;
    const long* down = y ? c_.belowcon : c_.rightcon;
    double* vol = y ? c_.voly : c_.volx;

    c_.fluxes(c_.h, q, direction, dt);
    double b_in = 0.0;
    double b_out = 0.0;
    double o_out = 0.0;
    // Only the channel-lake exchange changes discharges after the depth update, so without
    // channel lakes the volumes are summed in the update's own pass (an attempt that fails
    // clears them).
    const bool volume_in_update = c_.clake_flag == 0;
    const held_depths held{.cell = c_.outlet_on_grid() ? c_.outlet : 0, .depth = outlet_hold_};
    const int64_t status = update_depths(
        c_.n, c_.h, c_.dh, held, q, up, c_.W, dt, c_.boundary_type, &b_in, &b_out, c_.boundary_flag,
        c_.clake_flag, c_.olake_flag, c_.oland_lake_new, c_.lake_mask, c_.outlet, c_.chan_outlet,
        &o_out, control_.stab_factor, c_.block_flag, c_.area_frac, volume_in_update ? vol : nullptr,
        /*every_dh=*/false);
    hold_outlet();
    c_.boundary_in += b_in;
    c_.boundary_out += b_out;
    c_.outlet_out += o_out;
    if (status == 2) return status;

    const std::array<lake_face, 2> faces{lake_face{up, q, false}, lake_face{down, q, true}};
    if (c_.olake_flag != 0) {
      double* lake_dv = control_.oland_lake_dv.data();
      exchange_lake_faces(c_.n, c_.oland_lake_new, faces, dt,
                          [&](long k, double v, double&) { lake_dv[k] += v; });
    }
    if (c_.clake_flag != 0) {
      exchange_lake_faces(c_.n, c_.lake_mask, faces, dt, [&](long k, double v, double& face_q) {
        c_.channel_lake_exchange(k, v, face_q);
      });
    }

    if (volume_in_update) return status;
    const routing_call& c = c_;
#pragma omp parallel for schedule(static) if (team_pays(c.n))
    for (int64_t i = 1; i <= c.n; ++i) {
      if (!c.in_lake(i)) vol[i] += q[i] * dt;
    }
    return status;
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
};

// ---- "ade-pc" --------------------------------------------------------------------------------

void adepc_sweep(routing_call& c, int64_t direction) {
  const bool y = direction == 0;
  double* q = y ? c.qy : c.qx;
  const long* up = y ? c.abovecon : c.leftcon;
  const long* down = y ? c.belowcon : c.rightcon;
  const double dt = c.dt_step;
  const double dtw = dt / c.W2;
  const int64_t n = c.n;

  // Faces inside a lake keep their discharge through the corrector's mean.
  const bool olake = c.olake_flag != 0;
  const bool clake = c.clake_flag != 0;
  auto lake_face = [&](int64_t i) {
    const long j = down[i];
    return (olake && c.oland_lake_new[i] >= 1 && c.oland_lake_new[j] >= 1) ||
           (clake && c.lake_mask[i] >= 1 && c.lake_mask[j] >= 1);
  };

  // Predictor; its discharges are kept for the corrector's mean in the same pass.
  c.fluxes(c.h, q, direction, dt);
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (!lake_face(i)) c.qdummy[i] = q[i];
    if (c.in_lake(i) || c.head_boundary(i)) continue;
    const double change = c.open_area_change(i, (q[up[i]] - q[i]) * dtw);
    c.hdummy[i] = y ? c.hdummy[i] + change : c.h[i] + change;
  }
  const bool outlet_cell = c.chan_outlet == 0 && c.outlet >= 1 && c.outlet <= n;
  if (outlet_cell) {
    const int64_t o = c.outlet;
    const double q_out = c.outlet_discharge(c.hdummy);
    if (!c.head_boundary(o)) c.hdummy[o] -= c.open_area_change(o, q_out * 0.5 * dt / c.W2);
  }

  // Corrector: the mean of the discharges on the present and the predicted depths.
  c.fluxes(c.hdummy, q, direction, dt);
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (!lake_face(i)) q[i] = 0.5 * (c.qdummy[i] + q[i]);
  }
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (c.in_lake(i) || c.head_boundary(i)) continue;
    c.h[i] += c.open_area_change(i, (q[up[i]] - q[i]) * dtw);
  }
  if (c.boundary_flag != 0) {
    for (int64_t i = 1; i <= n; ++i) {
      if (c.in_lake(i) || !c.head_boundary(i)) continue;
      double change = (q[up[i]] - q[i]) * dtw;
      if (!y) change = c.open_area_change(i, change);
      if (i == c.outlet && c.chan_outlet == 0) {
        c.outlet_out += c.W2 * change;
      } else if (change > 0.0) {
        c.boundary_out += c.W2 * change;
      } else if (change < 0.0) {
        c.boundary_in -= c.W2 * change;
      }
    }
  }
  if (outlet_cell && !c.head_boundary(c.outlet)) {
    const int64_t o = c.outlet;
    const double q_out = c.outlet_discharge(c.h);
    const double drop = c.open_area_change(o, q_out * 0.5 * dt / c.W2);
    if (drop <= c.h[o]) {
      c.h[o] -= drop;
      c.outlet_out += q_out * 0.5 * dt;
    } else {
      double emptied = c.W2 * c.h[o];
      if (y && c.block_flag != 0 && c.area_frac[o] < 1.0) emptied *= 1.0 - c.area_frac[o];
      c.outlet_out += emptied;
      c.h[o] = 0.0;
    }
  }
}

void adepc_scheme(routing_call& c, int64_t sweep_order, err_struct& err) {
  const int64_t n = c.n;
  const call_start start = start_pass(c, [&c](int64_t i) {
    if (c.in_lake(i)) return;
    c.hdummy[i] = c.h[i];
    c.dh[i] = 0.0;
    c.qx[i] = 0.0;
    c.qy[i] = 0.0;
  });
  if (start.bad <= n) bad_depth_stop(err, c.h, start.bad);
  const int64_t first = sweep_order == 1 ? 1 : 0;
  adepc_sweep(c, first);
  adepc_sweep(c, 1 - first);

  // Right, left, upper and lower faces of each lake cell.
  const std::array<lake_face, 4> faces{
      lake_face{c.rightcon, c.qx, true}, lake_face{c.leftcon, c.qx, false},
      lake_face{c.abovecon, c.qy, false}, lake_face{c.belowcon, c.qy, true}};
  if (c.olake_flag != 0) {
    exchange_lake_faces(n, c.oland_lake_new, faces, c.dt_step,
                        [&](long k, double v, double&) { c.olakes[k].lake_dv += v; });
  }
  if (c.clake_flag != 0) {
    exchange_lake_faces(n, c.lake_mask, faces, c.dt_step, [&](long k, double v, double& face_q) {
      c.channel_lake_exchange(k, v, face_q);
    });
  }
}

}  // namespace

bool check_h(int64_t n, const double* h, double* dh, const double*, const double* q,
             const long* upstream, double W, double dt, const long* boundary_type,
             int64_t boundary_flag, int64_t clake_flag, int64_t olake_flag,
             const long* oland_lake_new, const long* lake_mask, double* largest_ratio,
             double stab_factor, long* largest_cell, int64_t block_flag,
             const double* ovr_flow_block_area_frac) {
  return check_depths(n, h, dh, q, upstream, W, dt, boundary_type, boundary_flag, clake_flag,
                      olake_flag, oland_lake_new, lake_mask, largest_ratio, stab_factor,
                      largest_cell, block_flag, ovr_flow_block_area_frac);
}

namespace {

bool check_depths(int64_t n, const double* h, double* dh, const double* q, const long* upstream,
                  double W, double dt, const long* boundary_type, int64_t boundary_flag,
                  int64_t clake_flag, int64_t olake_flag, const long* oland_lake_new,
                  const long* lake_mask, double* largest_ratio, double stab_factor,
                  long* largest_cell, int64_t block_flag, const double* ovr_flow_block_area_frac) {
  const double dtw = dt / (W * W);
  const double allowed = 0.25 * stab_factor;
  double best_ratio = 0.0;
  long best_cell = 0;
  bool unstable = false;
#pragma omp parallel if (team_pays(n))
  {
    double ratio_t = 0.0;
    long cell_t = 0;
    bool unstable_t = false;
#pragma omp for schedule(static) nowait
    for (int64_t i = 1; i <= n; ++i) {
      if (clake_flag != 0 && lake_mask[i] >= 1) continue;
      if (olake_flag != 0 && oland_lake_new[i] >= 1) continue;
      if (boundary_flag != 0) {
        const long type = boundary_type[i];
        if (is_head_boundary(type) || type == 4 || type == 5) continue;
      }
      if (h[i] <= 0.01) continue;
      double change = dtw * (q[upstream[i]] - q[i]);
      if (block_flag != 0) {
        const double frac = ovr_flow_block_area_frac[i];
        change = frac < 1.0 ? change / (1.0 - frac) : 0.0;
      }
      if (dh != nullptr) dh[i] = change;
      const double ratio = std::fabs(change) / (h[i] * allowed);
      if (ratio > ratio_t) {
        ratio_t = ratio;
        cell_t = static_cast<long>(i);
      }
      if (dt > 0.1 && allowed < std::fabs(change) / h[i]) unstable_t = true;
    }
#pragma omp critical(overland_check_h)
    {
      // The first cell of the largest ratio, whichever thread found it.
      if (ratio_t > best_ratio || (ratio_t == best_ratio && cell_t != 0 && cell_t < best_cell)) {
        best_ratio = ratio_t;
        best_cell = cell_t;
      }
      unstable = unstable || unstable_t;
    }
  }
  *largest_ratio = best_ratio;
  if (best_cell != 0) *largest_cell = best_cell;
  return unstable;
}

}  // namespace

int64_t update_h(int64_t n, double* h, double* dh, double* hold_i, const double* q,
                 const long* upstream, double W, double dt, const long* boundary_type,
                 double* boundary_in, double* boundary_out, int64_t boundary_flag,
                 int64_t clake_flag, int64_t olake_flag, const long* oland_lake_new,
                 const long* lake_mask, int64_t outlet, int64_t chan_outlet, double* outlet_out,
                 double stab_factor, int64_t block_flag, const double* ovr_flow_block_area_frac) {
  return update_depths(n, h, dh, held_depths{.hold_i = hold_i}, q, upstream, W, dt, boundary_type,
                       boundary_in, boundary_out, boundary_flag, clake_flag, olake_flag,
                       oland_lake_new, lake_mask, outlet, chan_outlet, outlet_out, stab_factor,
                       block_flag, ovr_flow_block_area_frac, nullptr, /*every_dh=*/true);
}

namespace {

int64_t update_depths(int64_t n, double* h, double* dh, held_depths held, const double* q,
                      const long* upstream, double W, double dt, const long* boundary_type,
                      double* boundary_in, double* boundary_out, int64_t boundary_flag,
                      int64_t clake_flag, int64_t olake_flag, const long* oland_lake_new,
                      const long* lake_mask, int64_t outlet, int64_t chan_outlet,
                      double* outlet_out, double stab_factor, int64_t block_flag,
                      const double* ovr_flow_block_area_frac, double* vol, bool every_dh) {
  const double W2 = W * W;
  const double dtw = dt / W2;
  const double allowed = 0.5 * stab_factor;
  double* const hold_i = held.hold_i;
  auto in_lake = [&](int64_t i) {
    return (clake_flag != 0 && lake_mask[i] >= 1) || (olake_flag != 0 && oland_lake_new[i] >= 1);
  };
  auto head_boundary = [&](int64_t i) {
    return boundary_flag != 0 && is_head_boundary(boundary_type[i]);
  };
  int64_t merged = 0;
#pragma omp parallel if (team_pays(n))
  {
    int64_t status = 0;
#pragma omp for schedule(static) nowait
    for (int64_t i = 1; i <= n; ++i) {
      if (status == 2) continue;
      if (in_lake(i)) {
        if (hold_i != nullptr) hold_i[i] = h[i];
        continue;
      }
      const double start_depth = h[i];
      double change = (q[upstream[i]] - q[i]) * dtw;
      if (block_flag != 0 && ovr_flow_block_area_frac[i] < 1.0) {
        change /= 1.0 - ovr_flow_block_area_frac[i];
      }
      const bool head = head_boundary(i);
      if (every_dh || head) dh[i] = change;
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
      const double hold = hold_i != nullptr ? hold_i[i] : i == held.cell ? held.depth : start_depth;
      if (status == 0 && std::fabs(change) > hold * allowed && hold > 0.01 && dt > 0.1) {
        status = 1;
      }
      // Taken here rather than in a pass of its own; after a failure the attempt restores it.
      if (hold_i != nullptr) hold_i[i] = h[i];
      if (vol != nullptr) vol[i] += q[i] * dt;
    }
#pragma omp atomic
    merged |= status;
  }
  const int64_t status = std::min<int64_t>(merged, 2);
  *boundary_in = 0.0;
  *boundary_out = 0.0;
  *outlet_out = 0.0;
  if (status == 2) return status;

  if (boundary_flag != 0) {
    for (int64_t i = 1; i <= n; ++i) {
      if (in_lake(i) || !head_boundary(i)) continue;
      const double volume = W2 * dh[i];
      if (i == outlet && chan_outlet == 0) {
        *outlet_out += volume;
      } else if (dh[i] > 0.0) {
        *boundary_out += volume;
      } else if (dh[i] < 0.0) {
        *boundary_in -= volume;
      }
    }
  }
  return status;
}

}  // namespace

double route_overland_ADEPC(
    double dt_step, int64_t n, const long* rightcon, const long* belowcon, const long* abovecon,
    const long* leftcon, double W, double* h, double* dh, const double* retent_dep,
    const double* dist_rough, double* qx, double* qy, const double* elev, int64_t outlet,
    double outlet_slope, double* hdummy, double* qdummy, int64_t scheme, int64_t chan_outlet,
    int64_t sweep_order, long** mask, int64_t dike_flag, const long* dike_mask,
    int64_t lowspot_flag, int64_t lowspot_count, ls* lowspots, int64_t olake_flag,
    int64_t olake_count, const long* oland_lake_mask, long* oland_lake_new, lk* olakes,
    int64_t clake_flag, int64_t clake_count, const long*, long***, long* lake_mask,
    double* lake_elev, double* lake_volume, double* lake_in_dv, double* lake_out_dv,
    int64_t wetland_flag, const long* wetland_mask, const wland* wetlands, int64_t boundary_flag,
    long* boundary_type, double*, double*, double* head_gain, double* head_loss, double*, double*,
    double* volx, double* voly, double snow_darcy, const double* snowdepth,
    const double* const* snap_veska_params, const double* snowdepth_m, int64_t lateral_snow,
    long* low_spot_flow_cell, const double* roughness_exp, int64_t block_flag,
    const double* ovr_flow_block_area_frac, const double* const* ovr_flow_block_frac,
    double* ov_mann_exp, double* hold_ov, int64_t call_count, int64_t momentum, int64_t strict_dt,
    err_struct* err, ade_step_control& control) {
  if (!control.dtt_last_set) {
    control.dtt_last = dt_step;
    control.dtt_last_set = true;
  }
  if (call_count == 0) {
    control.stab_factor = 1.0;
    control.stab_factor_count = 0;
  }

  routing_call call{n,
                    W,
                    W * W,
                    dt_step,
                    rightcon,
                    belowcon,
                    abovecon,
                    leftcon,
                    h,
                    dh,
                    retent_dep,
                    dist_rough,
                    qx,
                    qy,
                    elev,
                    outlet,
                    outlet_slope,
                    hdummy,
                    qdummy,
                    chan_outlet,
                    dike_flag,
                    dike_mask,
                    olake_flag,
                    olake_count,
                    oland_lake_mask,
                    oland_lake_new,
                    olakes,
                    clake_flag,
                    clake_count,
                    lake_mask,
                    lake_elev,
                    lake_volume,
                    lake_in_dv,
                    lake_out_dv,
                    wetland_flag,
                    wetland_mask,
                    wetlands,
                    boundary_flag,
                    boundary_type,
                    volx,
                    voly,
                    snow_darcy,
                    snowdepth,
                    snap_veska_params,
                    snowdepth_m,
                    lateral_snow,
                    roughness_exp,
                    block_flag,
                    ovr_flow_block_area_frac,
                    ovr_flow_block_frac,
                    ov_mann_exp,
                    hold_ov,
                    momentum};

  if (scheme == 2) {
    ade_scheme(call, control, sweep_order, call_count, strict_dt, *err).run();
  } else if (scheme == 3) {
    adepc_scheme(call, sweep_order, *err);
  } else {
    const call_start start = start_pass(call, [](int64_t) {});
    if (start.bad <= n) bad_depth_stop(*err, h, start.bad);
    return 0.0;
  }

  if (lowspot_flag != 0) {
    double to_boundary = 0.0;
    double from_boundary = 0.0;
    lowspot_q(dt_step, W, mask, elev, h, lowspot_count, lowspots, olake_flag, oland_lake_new,
              olakes, boundary_flag, boundary_type, &to_boundary, &from_boundary,
              low_spot_flow_cell, clake_flag, lake_mask, lake_elev, lake_in_dv, lake_out_dv,
              lake_volume);
    call.boundary_out += to_boundary;
    call.boundary_in += from_boundary;
  }
  *head_gain += call.boundary_in;
  *head_loss += call.boundary_out;
  return call.outlet_out;
}
