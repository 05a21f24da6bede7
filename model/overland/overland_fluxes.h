// Discharge across the faces of the overland grid in one direction: every cell i owns the face
// towards its downstream neighbour j (`belowcon` in y, `rightcon` in x), and q[i] (m3/s) is
// positive from i to j. Arrays are used from index 1 (element 0 spare).
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "c_format.h"
#include "overland_scheme_views.h"

// Darcy flow through a snowpack: the cells' snow and the snowpack parameters.
struct overland_snow {
  double snow_darcy = 0.0;  // below 1e-16 the conductivity comes from the snowpack parameters
  const double* snowdepth = nullptr;
  const double* const* snap_veska_params = nullptr;  // per cell, the snowpack model's row
  int64_t lateral_snow = 0;
};

// Flow blocks: the blocked share of each cell's area and of its faces 1 top, 2 right, 3 bottom
// and 4 left.
struct overland_flow_blocks {
  int64_t block_flag = 0;
  const double* ovr_flow_block_area_frac = nullptr;
  const double* const* ovr_flow_block_frac = nullptr;
};

// One direction's pass: the depths it reads, the discharges it writes, the retention depths,
// the roughness of the depths and the pass length.
struct flowxy_pass {
  const double* depth = nullptr;
  double* q = nullptr;
  const double* retent_dep = nullptr;
  const double* ov_mann_exp = nullptr;
  const long* downstream = nullptr;  // belowcon in y, rightcon in x
  int64_t direction = 0;             // 0 y, 1 x
  int64_t momentum = 0;
  double dt = 0.0;
};

// Fills q[1..n] for one direction and pass length: Manning flow over the ground by default,
// the local-inertial form with `momentum`, the two-layer wetland law on wetland cells and Darcy
// flow through a snowpack with `lateral_snow`. Lake cells take their lake's level, faces inside
// a lake, across a dike or without a neighbour carry nothing, and flow-block fractions reduce a
// face. q is read as the previous discharge and overwritten. A NaN discharge is reported and
// kept.
void FLOWXY(const overland_grid& grid, const flowxy_pass& pass, const overland_dikes& dikes,
            const overland_lakes& lakes, const overland_wetlands& wetlands,
            const overland_snow& snow, const overland_flow_blocks& blocks);

namespace flowxy_detail {

inline constexpr double kTiny = 1e-16;
inline constexpr double kGravity = 9.81;
// 1000 * 9.81 / 0.001787: water density times gravity over its viscosity.
inline constexpr double kSnowConductivityFactor = 5489647.45;

// x^(-1/3) of a positive normal x: a first guess from the bits of x (within 3.5 %), then four
// Newton steps, each of which squares the error, with neither a division nor a library call.
// Within two units in the last place, and about a third of the time of the general power.
inline double inverse_cube_root(double x) {
  double y = std::bit_cast<double>(0x553ef0ff289dd796ULL - std::bit_cast<uint64_t>(x) / 3);
  const double third = x * (1.0 / 3.0);
  for (int step = 0; step < 4; ++step) y *= 4.0 / 3.0 - third * (y * y * y);
  return y;
}

// Zero, subnormal, infinite, negative and NaN depths take the general power.
inline bool plain_power(double h) { return !(h >= DBL_MIN && h <= DBL_MAX); }

}  // namespace flowxy_detail

// h^(2/3) and h^(10/3) of a depth h >= 0, as the face laws use them.
inline double power_two_thirds(double h) {
  if (flowxy_detail::plain_power(h)) return std::pow(h, 2.0 / 3.0);
  return h * flowxy_detail::inverse_cube_root(h);
}

inline double power_ten_thirds(double h) {
  if (flowxy_detail::plain_power(h)) return std::pow(h, 10.0 / 3.0);
  const double y = flowxy_detail::inverse_cube_root(h);
  return h * h * h * (h * y * y);
}

namespace flowxy_detail {

// The local-inertial discharge per unit width.
inline double inertial_discharge(double q_w, double h_f, double slope, double n, double dt) {
  return (q_w + kGravity * h_f * dt * slope) /
         (1.0 + n * n * kGravity * h_f * dt * std::fabs(q_w) / power_ten_thirds(h_f));
}

}  // namespace flowxy_detail

// The face law of FLOWXY with its records read once into fields, for passes that compute the
// faces of a cell next to other work on it: face(i) sets q[i] as FLOWXY does. A copy made where
// it is used keeps its fields in registers (stores to q cannot reach it).
struct flowxy_faces {
  flowxy_faces(const overland_grid& grid, const flowxy_pass& pass, const overland_dikes& dikes,
               const overland_lakes& lakes, const overland_wetlands& wetlands,
               const overland_snow& snow, const overland_flow_blocks& blocks)
      : W(grid.W),
        elev(grid.elev),
        depth(pass.depth),
        q(pass.q),
        retent_dep(pass.retent_dep),
        ov_mann_exp(pass.ov_mann_exp),
        downstream(pass.downstream),
        momentum(pass.momentum),
        dt(pass.dt),
        dike_flag(dikes.dike_flag),
        dike_mask(dikes.dike_mask),
        olake_flag(lakes.olake_flag),
        oland_lake_new(lakes.oland_lake_new),
        olakes(lakes.olakes),
        clake_flag(lakes.clake_flag),
        lake_mask(lakes.lake_mask),
        lake_elev(lakes.lake_elev),
        wetland_flag(wetlands.wetland_flag),
        wetland_mask(wetlands.wetland_mask),
        wetland_records(wetlands.wetlands),
        snow_darcy(snow.snow_darcy),
        snowdepth(snow.snowdepth),
        snap_veska_params(snow.snap_veska_params),
        lateral_snow(snow.lateral_snow),
        block_flag(blocks.block_flag),
        ovr_flow_block_frac(blocks.ovr_flow_block_frac),
        dike_bit(pass.direction == 0 ? 4 : 2),
        face_i(pass.direction == 0 ? 3 : 2),
        face_j(pass.direction == 0 ? 1 : 4) {}

  // Always inlined: a call per cell would cost more than many a face.
  [[gnu::always_inline]] inline void face(int64_t i) const {
    using flowxy_detail::inertial_discharge;
    using flowxy_detail::kSnowConductivityFactor;
    using flowxy_detail::kTiny;
    const double q_old = q[i];
    q[i] = 0.0;
    const long j = downstream[i];
    if (j == 0) return;
    if (dike_flag != 0 && (dike_mask[i] & dike_bit) != 0) return;

    double h_i = depth[i];
    double h_j = depth[j];
    if (lateral_snow == 1) {
      if (snowdepth[i] > kTiny) h_i /= snap_veska_params[i][4];
      if (snowdepth[j] > kTiny) h_j /= snap_veska_params[j][4];
    }
    double eta_i = elev[i] + h_i;
    double eta_j = elev[j] + h_j;

    if (olake_flag != 0) {
      const long lake_i = oland_lake_new[i];
      const long lake_j = oland_lake_new[j];
      if (lake_i >= 1 && lake_j >= 1) return;
      if (lake_i >= 1) eta_i = olakes[lake_i].lake_wse;
      if (lake_j >= 1) eta_j = olakes[lake_j].lake_wse;
    }
    if (clake_flag != 0) {
      const long lake_i = lake_mask[i];
      const long lake_j = lake_mask[j];
      if (lake_i >= 1 && lake_j >= 1) return;
      if (lake_i >= 1) eta_i = lake_elev[lake_i];
      if (lake_j >= 1) eta_j = lake_elev[lake_j];
    }
    long wet_i = 0;
    long wet_j = 0;
    if (wetland_flag != 0) {
      wet_i = std::max(wetland_mask[i], 0L);
      wet_j = std::max(wetland_mask[j], 0L);
    }

    const double slope = (eta_i - eta_j) / W;
    if (std::fabs(slope) < kTiny && momentum != 1) return;

    double blocked = 0.0;
    if (block_flag != 0) {
      blocked = std::max(ovr_flow_block_frac[i][face_i], ovr_flow_block_frac[j][face_j]);
    }

    const bool from_i = slope > 0.0;
    const long u = from_i ? i : j;
    const double sign = from_i ? 1.0 : -1.0;
    const double eta_u = from_i ? eta_i : eta_j;
    const double eta_d = from_i ? eta_j : eta_i;
    const long wet_u = from_i ? wet_i : wet_j;
    const double ground = std::max(elev[i], elev[j]);
    double h_f = eta_u - ground;
    if (wet_u == 0) h_f -= retent_dep[u];
    if (h_f < kTiny) return;

    double flow = 0.0;
    if (wet_u > 0) {
      const wland& wet = wetland_records[wet_u];
      if (h_f <= wet.wl_prop2) {
        q[i] = h_f * slope * wet.wl_prop3 * W;  // the lower layer alone, never blocked
        return;
      }
      flow = wet.wl_prop2 * slope * wet.wl_prop3 * W;
      h_f -= wet.wl_prop2;
    }

    double v = 0.0;
    const bool snowpack = lateral_snow != 0 && snowdepth[u] > kTiny;
    if (snowpack) {
      if (snow_darcy >= kTiny) {
        v = snow_darcy * slope;
      } else {
        v = (snap_veska_params[u][11] / 10000.0) * kSnowConductivityFactor * slope;
      }
    } else if (wet_u > 0) {
      const wland& wet = wetland_records[wet_u];
      v = sign * power_two_thirds(h_f) * std::sqrt(std::fabs(slope)) / wet.wl_prop7;
      if (h_f < wet.wl_prop4) {
        v = v * h_f / wet.wl_prop4 + wet.wl_prop5 * slope * (1.0 - h_f / wet.wl_prop4);
      }
    } else if (momentum == 1 && std::fabs(q_old / W) > kTiny) {
      const double q_w = q_old / W;
      const double rough = ov_mann_exp[u];
      double q_new = inertial_discharge(q_w, h_f, slope, rough, dt);
      if (slope / q_new < kTiny) {
        // The discharge runs against the slope: its depth is taken on the other side.
        h_f = eta_d - ground;
        if (h_f < kTiny) return;
        q_new = inertial_discharge(q_w, h_f, slope, rough, dt);
      }
      v = q_new / h_f;
    } else {
      v = sign * power_two_thirds(h_f) * std::sqrt(std::fabs(slope)) / ov_mann_exp[u];
    }

    flow += h_f * v * W;
    flow *= 1.0 - blocked;
    q[i] = flow;
    if (std::isnan(flow)) c_printf("Flow is a #NAN in grid cell %ld \n", i);
  }

  double W;
  const double* elev;
  const double* depth;
  double* q;
  const double* retent_dep;
  const double* ov_mann_exp;
  const long* downstream;
  int64_t momentum;
  double dt;
  int64_t dike_flag;
  const long* dike_mask;
  int64_t olake_flag;
  const long* oland_lake_new;
  const lk* olakes;
  int64_t clake_flag;
  const long* lake_mask;
  const double* lake_elev;
  int64_t wetland_flag;
  const long* wetland_mask;
  const wland* wetland_records;
  double snow_darcy;
  const double* snowdepth;
  const double* const* snap_veska_params;
  int64_t lateral_snow;
  int64_t block_flag;
  const double* const* ovr_flow_block_frac;
  long dike_bit;
  int face_i;  // faces: 1 top, 2 right, 3 bottom, 4 left
  int face_j;
};
