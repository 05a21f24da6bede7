/*
 * Applies prescribed heads, discharges, edge outflow and rating-curve exchanges to the overland
 * depths and channel lakes. SetOverlandBoundaryValues looks up the value of each boundary cell for
 * the current time, and DoOverlandBoundaryConditions reads those values, so the lookup must come
 * first. The second function takes in the nested model's depths, derives roughness from them, then
 * visits the cells one after another. A cell covered by a channel lake exchanges volume with the
 * lake instead of changing its own depth, except under type 2. Volumes crossing the model's edge
 * are summed and added to the run totals at the end.
 */
#include "boundary_conditions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "err_struct.h"
#include "overland_roughness.h"
#include "parallel_work.h"
#include "time_series.h"
#include "xy_boundary.h"

void SetOverlandBoundaryValues(int64_t n, const double* boundary_val, const long* boundary_type,
                               double* boundary_temp, double clock, const timeseries* series) {
  // The lowest failing cell of each thread; the lowest of all is raised after the loop.
  int64_t failed = n + 1;
  std::optional<err_struct> failure;
#pragma omp parallel if (team_pays(n))
  {
    int64_t failed_t = n + 1;
    std::optional<err_struct> failure_t;
#pragma omp for schedule(static) nowait
    // The static schedule gives each thread its cells in ascending order, and nowait lets it go
    // straight to the merge below without waiting for the others.
    for (int64_t i = 1; i <= n; ++i) {
      const long type = boundary_type[i];
      if (type == 1 || type == 2) {
        boundary_temp[i] = boundary_val[i];
      } else if (type >= 3 && type <= 5) {
        // An exception must not leave an OpenMP loop, so it is caught here and a copy is kept for
        // the throw after the parallel region.
        try {
          boundary_temp[i] =
              series->tsValFromTimeIndex(static_cast<int64_t>(boundary_val[i]), clock);
        } catch (const err_struct& e) {
          boundary_temp[i] = 0.0;
          if (i < failed_t) {
            failed_t = i;
            failure_t = e;
          }
        }
      } else {
        boundary_temp[i] = 0.0;
      }
    }
#pragma omp critical(overland_boundary_values)
    // Threads arrive in no fixed order, so the comparison decides which error survives: if cells
    // 12 and 40 both fail, cell 12's is thrown whatever the thread count.
    if (failed_t < failed) {
      failed = failed_t;
      failure = failure_t;
    }
  }
  if (failure) throw *failure;
}

namespace {

constexpr double kCubicFeet = 0.0283168466;

// Lets the rating-curve cases move water without asking whether a cell is open or under a channel
// lake. Amounts are depths over one cell, and give must receive what take returned for the volume
// to balance. It holds pointers into the caller's arrays and owns none of them.
class boundary_step {
 public:
  boundary_step(double* h, const double* elev, double W, int64_t clake_flag, const long* lake_mask,
                const double* lake_elev, double* lake_volume, double* lake_in_dv,
                double* lake_out_dv)
      : h_(h),
        elev_(elev),
        W2_(W * W),
        clake_flag_(clake_flag),
        lake_mask_(lake_mask),
        lake_elev_(lake_elev),
        lake_volume_(lake_volume),
        lake_in_dv_(lake_in_dv),
        lake_out_dv_(lake_out_dv) {}

  // The channel lake covering the cell, 0 for none.
  long lake(int64_t c) const { return clake_flag_ != 0 && lake_mask_[c] >= 1 ? lake_mask_[c] : 0; }
  // Lake elevations are not recomputed during the pass, so a lake's surface stays put here even
  // after take or give has changed its volume.
  double surface(int64_t c) const {
    const long k = lake(c);
    return k != 0 ? lake_elev_[k] : h_[c] + elev_[c];
  }
  // Takes up to `depth` (m over the cell) from the cell or its channel lake; returns what it
  // took.
  double take(int64_t c, double depth) {
    const long k = lake(c);
    if (k == 0) {
      // A negative request or a negative depth yields 0, so the cell is never drawn below dry.
      const double taken = std::clamp(depth, 0.0, std::max(h_[c], 0.0));
      h_[c] -= taken;
      return taken;
    }
    // With W = 10 m, a request of 0.05 m is 5 m3; a lake holding 3 m3 gives those 3 and the
    // function returns 0.03 m.
    const double volume = std::min(depth * W2_, std::max(lake_volume_[k], 0.0));
    lake_volume_[k] -= volume;
    lake_out_dv_[k] += volume;
    return volume / W2_;
  }
  void give(int64_t c, double depth) {
    const long k = lake(c);
    if (k == 0) {
      h_[c] += depth;
      return;
    }
    lake_volume_[k] += depth * W2_;
    lake_in_dv_[k] += depth * W2_;
  }

 private:
  double* h_;
  const double* elev_;
  double W2_;
  int64_t clake_flag_;
  const long* lake_mask_;
  const double* lake_elev_;
  double* lake_volume_;
  double* lake_in_dv_;
  double* lake_out_dv_;
};

// Imposes the nested model's depths, booking what they bring and take straight into the run's
// head-boundary totals (ahead of this step's own head volumes).
void apply_xy_input(const overland_xy_input& xy, const overland_grid& grid,
                    const overland_depths& depths, const overland_boundary_totals& totals) {
  if (xy.xybdy_ov_input == 0 || !xy.input->do_ov()) return;
  double gain = 0.0;
  double loss = 0.0;
  if (xy.xybdy_ov_stage != 0) {
    xy.input->put_ovtsstage(depths.h, grid.elev, grid.W, gain, loss, xy.clock, xy.series);
  } else {
    xy.input->put_ovts(depths.h, grid.W, gain, loss, xy.clock, xy.series);
  }
  *totals.head_gain += gain;
  *totals.head_loss += loss;
}

}  // namespace

void DoOverlandBoundaryConditions(const overland_xy_input& xy, const overland_grid& grid,
                                  const overland_depths& depths, double dt,
                                  const overland_boundary_cells& boundary,
                                  const overland_boundary_totals& totals,
                                  const overland_lakes& lakes,
                                  const overland_depth_roughness& roughness,
                                  const overland_rating& rating) {
  const int64_t n = grid.n;
  const double W = grid.W;
  const double* elev = grid.elev;
  double* h = depths.h;
  const long* boundary_type = boundary.boundary_type;
  const double* boundary_temp = boundary.boundary_temp;
  const ov_hydr_element* structures = boundary.structures;
  long* face_dir = boundary.face_dir;
  double* face_head = boundary.face_head;
  const double* lake_elev = lakes.lake_elev;
  double* lake_volume = lakes.lake_volume;
  double* lake_in_dv = lakes.lake_in_dv;
  double* lake_out_dv = lakes.lake_out_dv;
  double* ov_mann_exp = roughness.ov_mann_exp;
  const double W2 = W * W;
  double slope_sum = 0.0, gain_sum = 0.0, loss_sum = 0.0;
  double q_in_sum = 0.0, q_out_sum = 0.0, unmet_sum = 0.0;
  apply_xy_input(xy, grid, depths, totals);
  // Must follow the nested input so that the roughness fits the imposed depths. It is not
  // recomputed while the loop below changes them.
  compute_overland_roughness(1, n, depths.dist_rough, roughness.roughness_exp, h, ov_mann_exp);
  boundary_step cells(h, elev, W, lakes.clake_flag, lakes.lake_mask, lake_elev, lake_volume,
                      lake_in_dv, lake_out_dv);
  // Faces 1 above, 2 right, 3 below, 4 left.
  const std::array<const long*, 5> neighbour{nullptr, grid.abovecon, grid.rightcon, grid.belowcon,
                                             grid.leftcon};

  auto impose_head = [&](int64_t i) {
    // The boundary value is a water-surface elevation, and one below the ground leaves the cell
    // dry. With value 101.2, ground 101.0, h = 0.15 and W = 10, the depth becomes 0.2 and 5 m3 are
    // booked as gain.
    const double depth = std::max(boundary_temp[i] - elev[i], 0.0);
    const double V = (depth - h[i]) * W2;
    if (V > 0.0) {
      gain_sum += V;
    } else if (V < 0.0) {
      loss_sum += -V;
    }
    h[i] = depth;
  };

  // The order of the cells matters: types 6 and 7 change the depths of neighbours, and several
  // cells may share one lake, so a later cell sees what earlier ones did.
  for (int64_t i = 1; i <= n; ++i) {
    const long type = boundary_type[i];
    const long k = cells.lake(i);
    switch (type) {
      case 1: {
        int64_t open = 0;
        for (int f = 1; f <= 4; ++f) open += neighbour[f][i] == 0 ? 1 : 0;
        // A cell with neighbours on its four sides has no domain edge to drain over.
        if (open == 0) break;
        const double S = boundary_temp[i];
        const double depth = k != 0 ? lake_elev[k] - elev[i] : h[i];
        if (!(depth > 0.0)) break;
        const double q = std::pow(depth, 1.666667) * std::sqrt(S) * W / ov_mann_exp[i];
        if (k != 0) {
          // A channel lake gives at most what it holds.
          const double V = std::min(q * dt, std::max(lake_volume[k], 0.0));
          slope_sum += V;
          lake_out_dv[k] += V;
          lake_volume[k] -= V;
          break;
        }
        const double drop = q * dt / W2;
        if (static_cast<double>(open) * drop <= h[i]) {
          h[i] -= drop;
          slope_sum += W2 * drop;
        } else {
          slope_sum += W2 * h[i];
          h[i] = 0.0;
        }
        break;
      }
      case 2:
        impose_head(i);
        break;
      case 3:
        // Unlike type 2, this type leaves a cell under a channel lake untouched.
        if (k == 0) impose_head(i);
        break;
      case 4:
      case 5: {
        // Type 4 values are in cubic feet per second, type 5 in m3/s: 10 becomes 0.283 for type 4.
        const double Q = type == 4 ? boundary_temp[i] * kCubicFeet : boundary_temp[i];
        const double change = Q * dt / W2;
        if (k != 0) {
          double V = W2 * change;
          if (V < 0.0 && -V > lake_volume[k]) V = -lake_volume[k];
          lake_volume[k] += V;
          if (V < 0.0) {
            q_out_sum += -V;
            lake_out_dv[k] += -V;
          } else {
            q_in_sum += V;
            lake_in_dv[k] += V;
          }
        } else if (change >= -1e-16) {
          h[i] += change;
          q_in_sum += W2 * change;
        } else if (-change <= h[i]) {
          h[i] += change;
          q_out_sum += -change * W2;
        } else {
          // A negative depth raised to 0 is booked too, so the totals keep the balance.
          q_out_sum += h[i] * W2;
          // With h = 0.02, a change of -0.05 and W = 10, 2 m3 are booked as outflow and 3 m3 as
          // unmet.
          unmet_sum += (-change - h[i]) * W2;
          h[i] = 0.0;
        }
        break;
      }
      case 6: {
        const double eta = cells.surface(i);
        const elv_struct* curve = structures[i].series;
        // The heads of the four faces are fixed before any water moves, so an exchange at one face
        // does not alter the head at the next. Only neighbours of type 99 take part, and a head
        // within 1e-8 m counts as level.
        for (int f = 1; f <= 4; ++f) {
          face_dir[f] = 0;
          face_head[f] = 0.0;
          const long nb = neighbour[f][i];
          if (nb == 0 || boundary_type[nb] != 99) continue;
          face_head[f] = eta - cells.surface(nb);
          if (face_head[f] > 1e-8) face_dir[f] = 1;
          if (face_head[f] < -1e-8) face_dir[f] = -1;
        }
        // Inflows come first, so the water they bring is available to the outflows of the second
        // loop.
        for (int f = 1; f <= 4; ++f) {
          if (face_dir[f] != -1) continue;
          const double head = -face_head[f];
          // The depth moved is capped at the head difference: 2 m3/s over 10 s with W = 10 would
          // be 0.2 m, but a head of 0.15 m limits it to 0.15.
          const double want = std::min(rating(head, curve) * dt / W2, head);
          cells.give(i, cells.take(neighbour[f][i], want));
        }
        for (int f = 1; f <= 4; ++f) {
          if (face_dir[f] != 1) continue;
          const double head = face_head[f];
          const double want = std::min(rating(head, curve) * dt / W2, head);
          cells.give(neighbour[f][i], cells.take(i, want));
        }
        break;
      }
      case 7: {
        const double depth = k != 0 ? lake_elev[k] - elev[i] : h[i];
        if (!(depth > 1e-16)) break;
        const elv_struct* curve = structures[i].series;
        for (int f = 1; f <= 4; ++f) {
          const long nb = neighbour[f][i];
          if (nb == 0 || boundary_type[nb] != 99) continue;
          // An open cell's depth is read again for each face, since the faces before it have
          // drained the cell; a lake keeps its starting depth. The neighbour's water level plays
          // no part, so flow goes one way. Like type 6, this adds nothing to the run totals.
          const double d = k != 0 ? depth : h[i];
          cells.give(nb, cells.take(i, rating(d, curve) * dt / W2));
        }
        break;
      }
      default:
        break;
    }
  }
  *totals.slope_loss += slope_sum;
  *totals.head_gain += gain_sum;
  *totals.head_loss += loss_sum;
  *totals.q_gain += q_in_sum;
  *totals.q_loss += q_out_sum;
  *totals.q_unmet += unmet_sum;
}
