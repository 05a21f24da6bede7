#include "overland_fluxes.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "c_format.h"
#include "parallel_work.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr double kGravity = 9.81;
// 1000 * 9.81 / 0.001787: water density times gravity over its viscosity.
constexpr double kSnowConductivityFactor = 5489647.45;

// x^(-1/3) of a positive normal x: a first guess from the bits of x (within 3.5 %), then four
// Newton steps, each of which squares the error, with neither a division nor a library call.
// Within two units in the last place, and about a third of the time of the general power.
double inverse_cube_root(double x) {
  double y = std::bit_cast<double>(0x553ef0ff289dd796ULL - std::bit_cast<uint64_t>(x) / 3);
  const double third = x * (1.0 / 3.0);
  for (int step = 0; step < 4; ++step) y *= 4.0 / 3.0 - third * (y * y * y);
  return y;
}

// Zero, subnormal, infinite, negative and NaN depths take the general power.
bool plain_power(double h) { return !(h >= DBL_MIN && h <= DBL_MAX); }

// The local-inertial discharge per unit width.
double inertial_discharge(double q_w, double h_f, double slope, double n, double dt) {
  return (q_w + kGravity * h_f * dt * slope) /
         (1.0 + n * n * kGravity * h_f * dt * std::fabs(q_w) / power_ten_thirds(h_f));
}

}  // namespace

double power_two_thirds(double h) {
  if (plain_power(h)) return std::pow(h, 2.0 / 3.0);
  return h * inverse_cube_root(h);
}

double power_ten_thirds(double h) {
  if (plain_power(h)) return std::pow(h, 10.0 / 3.0);
  const double y = inverse_cube_root(h);
  return h * h * h * (h * y * y);
}

void FLOWXY(const overland_grid& grid, const flowxy_pass& pass, const overland_dikes& dikes,
            const overland_lakes& lakes, const overland_wetlands& wetlands,
            const overland_snow& snow, const overland_flow_blocks& blocks) {
  // Read once into locals: the compiler cannot tell that the stores to q leave the records be.
  const int64_t n = grid.n;
  const double W = grid.W;
  const double* elev = grid.elev;
  const double* depth = pass.depth;
  double* q = pass.q;
  const double* retent_dep = pass.retent_dep;
  const double* ov_mann_exp = pass.ov_mann_exp;
  const long* downstream = pass.downstream;
  const int64_t direction = pass.direction;
  const int64_t momentum = pass.momentum;
  const double dt = pass.dt;
  const int64_t dike_flag = dikes.dike_flag;
  const long* dike_mask = dikes.dike_mask;
  const int64_t olake_flag = lakes.olake_flag;
  const long* oland_lake_new = lakes.oland_lake_new;
  const lk* olakes = lakes.olakes;
  const int64_t clake_flag = lakes.clake_flag;
  const long* lake_mask = lakes.lake_mask;
  const double* lake_elev = lakes.lake_elev;
  const int64_t wetland_flag = wetlands.wetland_flag;
  const long* wetland_mask = wetlands.wetland_mask;
  const wland* wetland_records = wetlands.wetlands;
  const double snow_darcy = snow.snow_darcy;
  const double* snowdepth = snow.snowdepth;
  const double* const* snap_veska_params = snow.snap_veska_params;
  const int64_t lateral_snow = snow.lateral_snow;
  const int64_t block_flag = blocks.block_flag;
  const double* const* ovr_flow_block_frac = blocks.ovr_flow_block_frac;
  const long dike_bit = direction == 0 ? 4 : 2;
  const int face_i = direction == 0 ? 3 : 2;  // faces: 1 top, 2 right, 3 bottom, 4 left
  const int face_j = direction == 0 ? 1 : 4;

#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    const double q_old = q[i];
    q[i] = 0.0;
    const long j = downstream[i];
    if (j == 0) continue;
    if (dike_flag != 0 && (dike_mask[i] & dike_bit) != 0) continue;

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
      if (lake_i >= 1 && lake_j >= 1) continue;
      if (lake_i >= 1) eta_i = olakes[lake_i].lake_wse;
      if (lake_j >= 1) eta_j = olakes[lake_j].lake_wse;
    }
    if (clake_flag != 0) {
      const long lake_i = lake_mask[i];
      const long lake_j = lake_mask[j];
      if (lake_i >= 1 && lake_j >= 1) continue;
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
    if (std::fabs(slope) < kTiny && momentum != 1) continue;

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
    if (h_f < kTiny) continue;

    double flow = 0.0;
    if (wet_u > 0) {
      const wland& wet = wetland_records[wet_u];
      if (h_f <= wet.wl_prop2) {
        q[i] = h_f * slope * wet.wl_prop3 * W;  // the lower layer alone, never blocked
        continue;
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
        if (h_f < kTiny) continue;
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
}
