#include "explicit_routing.h"

#include <array>
#include <cmath>

#include "c_format.h"
#include "low_spots.h"
#include "parallel_work.h"

// A face pass first computes, in parallel, the discharge and the moved depth of every cell's
// own face; a second pass then gathers into each cell, in the order a serial sweep would add
// them, what its upstream face brought and what its own face took. The depths, messages and
// totals are thus the same bytes on any number of threads.

namespace {

constexpr double kFiveThirds = 5.0 / 3.0;

// Bits of face_flags.
constexpr unsigned char kOwnerLoses = 1;      // the cell of the face gives the moved depth
constexpr unsigned char kNeighbourGains = 2;  // the cell across the face receives it
constexpr unsigned char kUnstable = 4;
constexpr unsigned char kShore = 8;  // a face between a lake cell and a land cell

enum class variant { plain, overland_lakes, channel_lakes };

// True when a dike value (up to 15) holds the given side bit.
bool closes(long dike, long bit) { return dike >= 0 && dike <= 15 && (dike & bit) != 0; }

struct explicit_call : overland_scheme {
  explicit_inputs in;
  variant kind;
  double* move;
  unsigned char* flags;

  long wetland(int64_t i) const {
    return wetlands.wetland_flag != 0 && wetlands.wetland_mask[i] > 0 ? wetlands.wetland_mask[i]
                                                                      : 0;
  }
  // The lake of a cell in this variant's sense, 0 for land.
  long lake(int64_t i) const {
    if (kind == variant::overland_lakes) {
      return lakes.oland_lake_new[i] > 0 ? lakes.oland_lake_new[i] : 0;
    }
    if (kind == variant::channel_lakes) return lakes.lake_mask[i] > 0 ? lakes.lake_mask[i] : 0;
    return 0;
  }
  double level(long lake_id) const {
    return kind == variant::overland_lakes ? lakes.olakes[lake_id].lake_wse
                                           : lakes.lake_elev[lake_id];
  }
};

struct pass_result {
  int64_t flag = 0;   // the pass met an unstable face at a sub-step too short to divide
  int64_t count = 0;  // unstable faces that ask for a division
};

// Upper-layer wetland discharge: Manning's law blended with the linear law below D_w.
double wetland_upper(const wland& wl, double S, double sigma, double e) {
  const double M = sigma * (std::sqrt(std::fabs(S)) / wl.wl_prop7) * std::pow(e, kFiveThirds);
  if (e > wl.wl_prop4) return M;
  return (1.0 - e / wl.wl_prop4) * S * e * wl.wl_prop5 + (e / wl.wl_prop4) * M;
}

// The face of cell i towards j between two land cells. Returns false for a face that takes no
// part in the pass (discharge left alone, no stability test).
bool land_face(const explicit_call& c, int64_t i, int64_t j, bool y, double t_step, double& q,
               double& moved) {
  const double* so = y ? c.in.soy : c.in.sox;
  const bool lake_rules = c.kind != variant::plain;
  double S = so[i] - (c.depths.h[j] - c.depths.h[i]) / c.grid.W + (lake_rules ? 1e-20 : 1e-30);
  if (std::fabs(S) < 1e-20) S = 1e-20;
  const double sigma = S < 0.0 ? -1.0 : 1.0;
  const int64_t u = S < 0.0 ? j : i;
  const long wi = c.wetland(i);
  moved = 0.0;
  if (wi == 0) {
    if (c.kind != variant::overland_lakes && c.depths.retent_dep[i] > c.depths.h[i]) {
      q = 0.0;
      return false;
    }
    const double d = c.depths.h[u] - (lake_rules ? c.depths.retent_dep[u] : c.depths.retent_dep[i]);
    if (d <= 0.0) {
      q = 0.0;
      return true;
    }
    q = sigma * (std::sqrt(std::fabs(S)) / c.depths.dist_rough[i]) * std::pow(d, kFiveThirds);
    moved = q * t_step / c.grid.W;
    return true;
  }
  const wland& wl = c.wetlands.wetlands[wi];
  const bool j_wet = c.wetland(j) > 0;
  double e = 0.0;
  if (S >= 0.0) {
    e = c.depths.h[i] - wl.wl_prop2;
  } else {
    e = j_wet ? c.depths.h[j] - wl.wl_prop2 : c.depths.h[j] - c.depths.retent_dep[j];
  }
  if (e <= 0.0) {
    q = S < 0.0 && !j_wet ? 0.0 : S * c.depths.h[u] * wl.wl_prop3;
  } else if (j_wet) {
    q = S * wl.wl_prop2 * wl.wl_prop3 + wetland_upper(wl, S, sigma, e);
  } else {
    // Towards a plain cell the water takes the roughness of the cell it flows onto.
    const double n =
        (S >= 0.0 || (y && !lake_rules)) ? c.depths.dist_rough[j] : c.depths.dist_rough[i];
    q = sigma * (std::sqrt(std::fabs(S)) / n) * std::pow(e, kFiveThirds);
  }
  moved = q * t_step / c.grid.W;
  return true;
}

// A face between the land cell `land` and lake `lake_id`; `land_first` when the land cell is
// the west or north cell of the face.
void shore_face(const explicit_call& c, int64_t land, int64_t lake_cell, long lake_id,
                bool land_first, double t_step, double& q, double& moved) {
  const double Z = c.level(lake_id);
  const double eta = c.grid.elev[land] + c.depths.h[land];
  double S = land_first ? (eta - Z) / c.grid.W : (Z - eta) / c.grid.W;
  if (std::fabs(S) < 1e-20) S = 1e-20;
  const double sigma = S < 0.0 ? -1.0 : 1.0;
  // Water runs from the land into the lake when the slope points from the land cell.
  const bool into_lake = land_first ? S > 0.0 : S < 0.0;
  const bool channel = c.kind == variant::channel_lakes;
  const long w = c.wetland(land);
  moved = 0.0;
  if (w == 0) {
    const double d = channel && !into_lake ? Z - c.grid.elev[land]
                                           : c.depths.h[land] - c.depths.retent_dep[land];
    if (d <= 0.0) {
      q = 0.0;
      return;
    }
    q = sigma * (std::sqrt(std::fabs(S)) / c.depths.dist_rough[land]) * std::pow(d, kFiveThirds);
  } else {
    const wland& wl = c.wetlands.wetlands[w];
    const double e = c.depths.h[land] - wl.wl_prop2;
    if (e <= 0.0) {
      q = S * c.depths.h[land] * wl.wl_prop3;
    } else {
      const double e_face =
          channel && !into_lake && !land_first ? Z - c.grid.elev[lake_cell] - wl.wl_prop2 : e;
      q = S * wl.wl_prop2 * wl.wl_prop3 + wetland_upper(wl, S, sigma, e_face);
    }
  }
  moved = q * t_step / c.grid.W;
}

// One face pass of direction y (south faces) or x (east faces) over all cells.
void face_pass(const explicit_call& c, bool y, double t_step, bool parallel) {
  const long* next = y ? c.grid.belowcon : c.grid.rightcon;
  double* q = y ? c.depths.qy : c.depths.qx;
  const long bit = y ? 4 : 2;
  const int64_t n = c.grid.n;
  const long* up = y ? c.grid.abovecon : c.grid.leftcon;
  // One team for both loops; the barrier between them lets each cell take its upper
  // neighbour's move.
#pragma omp parallel if (parallel && team_pays(n))
  {
#pragma omp for schedule(static)
    for (int64_t i = 1; i <= n; ++i) {
      c.move[i] = 0.0;
      c.flags[i] = 0;
      // Beside overland lakes a closed face carries nothing: the lake can grow over a face
      // that carried water in an earlier call.
      if (c.kind == variant::overland_lakes) q[i] = 0.0;
      const int64_t j = next[i];
      if (j == 0) continue;
      if (c.dikes.dike_flag != 0 && closes(c.dikes.dike_mask[i], bit)) continue;
      const long li = c.lake(i);
      const long lj = c.lake(j);
      if (li != 0 && lj != 0) continue;
      double moved = 0.0;
      unsigned char sides = kOwnerLoses | kNeighbourGains;
      bool tested = true;
      if (li == 0 && lj == 0) {
        tested = land_face(c, i, j, y, t_step, q[i], moved);
      } else if (lj != 0) {
        shore_face(c, i, j, lj, true, t_step, q[i], moved);
        sides = kOwnerLoses | kShore;
      } else {
        shore_face(c, j, i, li, false, t_step, q[i], moved);
        sides = kNeighbourGains | kShore;
        tested = false;  // only faces of a land cell are tested
      }
      c.move[i] = moved;
      if (moved != 0.0) c.flags[i] = sides;
      if (c.kind == variant::overland_lakes || !tested) continue;
      const double courant = std::fabs(q[i] * t_step / c.grid.W);
      if (courant >= 0.06 || std::fabs(moved) > 0.1 || c.depths.h[i] + moved < -0.0001) {
        c.flags[i] |= kUnstable;
      }
    }
#pragma omp for schedule(static)
    for (int64_t i = 1; i <= n; ++i) {
      const int64_t a = up[i];
      if (a != 0 && (c.flags[a] & kNeighbourGains) != 0) c.depths.dh[i] += c.move[a];
      if ((c.flags[i] & kOwnerLoses) != 0) c.depths.dh[i] -= c.move[i];
    }
  }
}

// The stability lines of a plain pass, in cell order: every unstable face prints, and at a
// sub-step of 0.005 s or less the first one ends the testing of the pass.
pass_result plain_stability(const explicit_call& c, bool y, double dt) {
  pass_result result;
  const double* q = y ? c.depths.qy : c.depths.qx;
  for (int64_t i = 1; i <= c.grid.n; ++i) {
    if ((c.flags[i] & kUnstable) == 0) continue;
    const double moved = c.move[i];
    c_printf("need to split...(%s-dir) curr_du=%lf, dhh=%lf, h[j]+dhh=%lf\n", y ? "y" : "x",
             std::fabs(q[i] * dt / c.grid.W), moved, c.depths.h[i] + moved);
    if (dt <= 0.005) {
      result.flag = 1;
      break;
    }
    ++result.count;
  }
  return result;
}

// The stability lines of a channel-lake pass, by the first cause that applies; `testing` is
// false once the call goes on without dividing.
int64_t lake_stability(const explicit_call& c, bool y, double dt, bool testing) {
  if (!testing) return 0;
  const double* q = y ? c.depths.qy : c.depths.qx;
  const char* dir = y ? "y" : "x";
  int64_t count = 0;
  for (int64_t i = 1; i <= c.grid.n; ++i) {
    if ((c.flags[i] & kUnstable) == 0) continue;
    ++count;
    if (c.in.quiet != 0) continue;
    const double moved = c.move[i];
    const double courant = std::fabs(q[i] * dt / c.grid.W);
    if (courant > 0.06) {
      c_printf("  ]%s:_U_%2.4lf H%2.4lf Q:%4.2lf dt:%4.2lf j:%ld\n", dir, courant, moved, q[i], dt,
               i);
      c_printf("    -> Cell Exceded Celerity Check\n");
    } else if (std::fabs(moved) > 0.1) {
      c_printf("  ]%s:U%2.4lf _H_%2.4lf Q:%4.2lf dt:%4.2lf j:%ld\n", dir, courant, moved, q[i], dt,
               i);
      c_printf("    -> Cell Exceeded Max Height Change\n");
    } else {
      c_printf("  ]%s: h+dh < 0.00   (h+dh=%lf)  j:%ld\n", dir, c.depths.h[i] + moved, i);
      c_printf("    -> Outflow Exceeded Water Depth\n");
    }
  }
  return count;
}

// h += dh on the cells outside the variant's lakes, dh = 0 everywhere.
void apply_depths(const explicit_call& c, bool parallel) {
#pragma omp parallel for schedule(static) if (parallel && team_pays(c.grid.n))
  for (int64_t i = 1; i <= c.grid.n; ++i) {
    if (c.lake(i) == 0) c.depths.h[i] += c.depths.dh[i];
    c.depths.dh[i] = 0.0;
  }
}

class explicit_scheme {
 public:
  explicit_scheme(explicit_call& call, ade_step_control& control, double interval, double dt)
      : c_(call), control_(control), interval_(interval), dt_(dt) {}

  void plain() {
    int64_t divisions = 0;
    bool go_on = false;
  restart:
    restore(false);
    for (double t = 0.0;;) {
      for (bool y : pass_order()) {
        face_pass(c_, y, dt_, true);
        const pass_result r = plain_stability(c_, y, dt_);
        if (r.flag + (go_on ? 1 : 0) > 0) {
          go_on = true;
        } else if (r.count > 0) {
          if (divide(divisions, go_on)) goto restart;
        }
      }
      apply_depths(c_, true);
      t += dt_;
      if (std::fabs(t - interval_) < 0.0001 || t > interval_) break;
    }
  }

  void channel_lakes() {
    int64_t divisions = 0;
    bool go_on = false;
  restart:
    restore(true);
    for (double t = 0.0;;) {
      for (bool y : pass_order()) {
        face_pass(c_, y, dt_, true);
        const int64_t count = lake_stability(c_, y, dt_, !go_on);
        if (count > 0 && !go_on) {
          if (dt_ <= 0.005) {
            go_on = true;
          } else if (divide(divisions, go_on)) {
            goto restart;
          }
        }
      }
      book_lake_faces();
      apply_depths(c_, true);
      t += dt_;
      if (std::fabs(t - interval_) < 0.0001 || t > interval_) break;
    }
  }

  // One step over the whole interval, east faces then south faces, on the calling thread.
  void overland_lakes() {
    for (bool y : {false, true}) {
      face_pass(c_, y, interval_, false);
      const double W2 = c_.grid.W * c_.grid.W;
      const long* next = y ? c_.grid.belowcon : c_.grid.rightcon;
      for (int64_t i = 1; i <= c_.grid.n; ++i) {
        if ((c_.flags[i] & kShore) == 0) continue;
        const double volume = c_.move[i] * W2;
        if ((c_.flags[i] & kOwnerLoses) != 0) {
          c_.lakes.olakes[c_.lake(next[i])].lake_dv += volume;
        } else {
          c_.lakes.olakes[c_.lake(i)].lake_dv -= volume;
        }
      }
      apply_depths(c_, false);
    }
  }

 private:
  std::array<bool, 2> pass_order() const {
    // callnum 1 begins with the south faces.
    return control_.callnum == 1 ? std::array<bool, 2>{true, false}
                                 : std::array<bool, 2>{false, true};
  }

  // The start of the interval again: depths from the call's start (and, beside channel
  // lakes, the lakes too and no face discharge).
  void restore(bool lakes) {
    const explicit_call& c = c_;
    const double* h_old = control_.h_old.data();
#pragma omp parallel for schedule(static) if (team_pays(c.grid.n))
    for (int64_t i = 1; i <= c.grid.n; ++i) {
      c.depths.dh[i] = 0.0;
      c.depths.h[i] = h_old[i];
      if (lakes) {
        c.depths.qx[i] = 0.0;
        c.depths.qy[i] = 0.0;
      }
    }
    if (!lakes) return;
    for (int64_t k = 1; k <= c.lakes.clake_count; ++k) {
      c.lakes.lake_elev[k] = control_.lakeelev_old[static_cast<size_t>(k)];
      c.lakes.lake_volume[k] = control_.lakevol_old[static_cast<size_t>(k)];
      c.lakes.lake_in_dv[k] = 0.0;
      c.lakes.lake_out_dv[k] = 0.0;
    }
  }

  // Cuts the sub-step to a third; true when the interval starts again. After five divisions
  // the call goes on with the sub-step it has.
  bool divide(int64_t& divisions, bool& go_on) {
    if (divisions <= 4) {
      dt_ /= 3.0;
      if (c_.in.quiet == 0) c_printf(" *Changing overland time step to %4.2lf seconds...\n", dt_);
      ++divisions;
      control_.last_dt = dt_;
      control_.steps_more = 4;
      return true;
    }
    go_on = true;
    if (c_.in.quiet == 0)
      c_printf(" *Time step to small to divide, continuing with current time step\n");
    return false;
  }

  // The volume each channel lake gains or gives across its shore faces in a sub-step. A dike
  // closes only its own side, as the face passes do.
  void book_lake_faces() {
    const explicit_call& c = c_;
    for (int64_t i = 1; i <= c.grid.n; ++i) {
      for (bool y : {false, true}) {
        const int64_t j = y ? c.grid.belowcon[i] : c.grid.rightcon[i];
        if (j == 0) continue;
        if (c.dikes.dike_flag != 0 && closes(c.dikes.dike_mask[i], y ? 4 : 2)) continue;
        const double V = std::fabs((y ? c.depths.qy[i] : c.depths.qx[i]) * c.grid.W * dt_);
        const long li = c.lake(i);
        const long lj = c.lake(j);
        if ((li == 0) == (lj == 0)) continue;
        const long L = li != 0 ? li : lj;
        const double D = li == 0
                             ? (c.grid.elev[i] + c.depths.h[i] - c.lakes.lake_elev[L]) / c.grid.W
                             : (c.lakes.lake_elev[L] - (c.depths.h[j] + c.grid.elev[j])) / c.grid.W;
        const bool gains = li == 0 ? D > 0.0 : D < 0.0;
        const bool gives = li == 0 ? D < 0.0 : D > 0.0;
        if (gains) {
          c.lakes.lake_volume[L] += V;
          c.lakes.lake_in_dv[L] += V;
        } else if (gives) {
          c.lakes.lake_volume[L] -= V;
          c.lakes.lake_out_dv[L] += V;
        }
      }
    }
  }

  explicit_call& c_;
  ade_step_control& control_;
  double interval_;
  double dt_;
};

}  // namespace

double route_overland_adtv_wetlands(double dt, const overland_scheme& scheme,
                                    const explicit_inputs& in, ade_step_control& control) {
  const overland_grid& grid = scheme.grid;
  const overland_depths& depths = scheme.depths;
  const overland_lakes& lakes = scheme.lakes;
  const int64_t n = grid.n;
  const double W = grid.W;
  double* h = depths.h;
  double* dh = depths.dh;
  control.callnum = (control.callnum + 1) % 2;
  const auto cells = static_cast<size_t>(n + 1);
  // Sized by the run's first call, and again when a later run has more cells or lakes.
  if (control.h_old.size() < cells) control.h_old.assign(cells, 0.0);
  if (control.face_move.size() < cells) control.face_move.assign(cells, 0.0);
  if (control.face_flags.size() < cells) control.face_flags.assign(cells, 0);
  double* h_old = control.h_old.data();
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    dh[i] = 0.0;
    h_old[i] = h[i];
  }

  double sub_step = dt;
  if (control.steps_more >= 1) {
    sub_step = control.last_dt;
    --control.steps_more;
    control.was_stepped = 1;
  } else if (control.was_stepped != 0) {
    if (in.quiet == 0) c_printf("Resetting time step to %4.2lf for overland flow...\n", dt);
    control.was_stepped = 0;
  }

  if (lakes.clake_flag != 0) {
    const auto lake_count = static_cast<size_t>(lakes.clake_count + 1);
    if (control.lakeelev_old.size() < lake_count) {
      control.lakeelev_old.assign(lake_count, 0.0);
      control.lakevol_old.assign(lake_count, 0.0);
    }
    for (int64_t k = 1; k <= lakes.clake_count; ++k) {
      control.lakeelev_old[static_cast<size_t>(k)] = lakes.lake_elev[k];
      control.lakevol_old[static_cast<size_t>(k)] = lakes.lake_volume[k];
    }
  }

  variant kind = variant::channel_lakes;
  if (lakes.olake_flag == 0 && lakes.clake_flag == 0) {
    kind = variant::plain;
  } else if (lakes.olake_flag == 1 && lakes.clake_flag == 0) {
    kind = variant::overland_lakes;
  }
  explicit_call call{scheme, in, kind, control.face_move.data(), control.face_flags.data()};
  explicit_scheme routing(call, control, dt, sub_step);
  switch (kind) {
    case variant::plain:
      routing.plain();
      break;
    case variant::overland_lakes:
      routing.overland_lakes();
      break;
    case variant::channel_lakes:
      routing.channel_lakes();
      break;
  }

  if (scheme.dikes.lowspot_flag != 0) {
    lowspot_volumes moved;
    lowspot_q(dt, grid, h, scheme.dikes, lakes, scheme.boundaries, moved);
    *scheme.boundaries.head_loss += moved.to_boundary;
    *scheme.boundaries.head_gain += moved.from_boundary;
  }

  double Q = 0.0;
  const int64_t outlet = scheme.outlet.outlet;
  if (scheme.outlet.chan_outlet == 0 && outlet >= 1 && outlet <= n && h[outlet] > 0.0) {
    const double W2 = W * W;
    Q = std::pow(h[outlet], 1.666667) * std::sqrt(scheme.outlet.outlet_slope) * W /
        depths.dist_rough[outlet];
    // The outlet gives at most what it holds.
    if (Q * dt / W2 >= h[outlet]) {
      Q = h[outlet] * W2 / dt;
      h[outlet] = 0.0;
    } else {
      h[outlet] -= Q * dt / W2;
    }
  }

  double* qx = depths.qx;
  double* qy = depths.qy;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    qx[i] *= W;
    qy[i] *= W;
  }
  return Q;
}
