/*
 * Moves water through the two soil zones under a cell for one time step, in cm. Evapotranspiration
 * is settled first, from ponded water and then from the zones; drainage follows from the upper
 * zone to the lower and on to recharge, and the contents A and B are then held between residual
 * content and porosity. The redistribution and multi-layer forms share this path but differ in
 * soil source, conductivity units and the treatment of saturated cells. Cells write only their own
 * array elements and return totals, which are added up by block.
 */
#include "soil_moisture.h"

#include <array>
#include <cmath>

#include "c_format.h"
#include "err_struct.h"
#include "frozen_soil.h"
#include "infiltration_cells.h"
#include "parallel_work.h"

namespace {

// Cells are summed in this many fixed blocks, each in cell order, so that the step totals do not
// depend on the thread count.
constexpr int64_t kSumBlocks = 64;

// The soil of one zone.
struct zone_soil {
  double phi = 0.0, thr = 0.0, K = 0.0, lambda = 0.0, fc = 0.0, wp = 0.0;
};

// What one cell adds to the run totals (m summed over cells).
struct cell_totals {
  double et = 0.0;
  double infiltration = 0.0;
  double gw_et = 0.0;
};

// The share of the demand the zone can supply, at most 1. With fc 0.3, wp 0.1 and a thickness of
// 100 cm, 20 cm of water gives (20 - 10) / (30 - 10) = 0.5 in the linear form and 20 / 30 in the
// deardorff form.
double moisture_factor(double water, double thickness, const zone_soil& z, bool deardorff) {
  double f = 0.0;
  if (deardorff) {
    const double R = z.thr * thickness;
    const double FC = z.fc * thickness;
    f = water <= R ? 0.0 : water / FC;
  } else {
    const double FC = z.fc * thickness;
    const double WP = z.wp * thickness;
    if (water >= FC) {
      f = 1.0;
    } else if (water <= WP) {
      f = 0.0;
    } else {
      f = (water - WP) / (FC - WP);
    }
  }
  return f > 1.0 ? 1.0 : f;
}

// Callers pass a theta above field capacity and below porosity, which keeps the base of pow from
// going negative as long as fc is not under thr.
double relative_conductivity(double K, double theta, const zone_soil& z, double lambda) {
  const double se = (theta - z.thr) / (z.phi - z.thr);
  return K * std::pow(se, 3.0 / lambda + 2.0);
}

// The accounting of cell i. `multi` selects the multi-layer form, whose soils come from the
// cell's horizons (upper zone horizon 1, lower zone horizon 2, K in cm/h).
cell_totals account_cell(const soil_moisture_cells& c, int64_t i, bool multi) {
  cell_totals t;
  if (c.olake_flag != 0 && c.olake_marker[i] >= 1) return t;
  if (c.channel_flag != 0 && c.channel_marker[i] >= 1) return t;
  const bool boundary = c.boundary_flag != 0 && is_head_boundary(c.boundary_type[i]);
  const bool coupled = multi && c.permafrost_coupling != 0;
  const long cell = static_cast<long>(i);

  zone_soil upper;
  zone_soil lower;
  const layered* soil = nullptr;
  double D1 = c.upper_depth;
  double DT = c.total_depth;
  if (multi) {
    soil = &(*c.soils)[c.soiltype[i]];
    const auto horizon = [&](int L) {
      return zone_soil{soil->porosity[L],   soil->residual_sat[L],   soil->hyd_cond[L],
                       soil->pore_index[L], soil->field_capacity[L], soil->wilting_point[L]};
    };
    upper = horizon(0);
    lower = horizon(1);
    D1 = soil->depth[0];
    DT = soil->depth[0] + soil->depth[1];
  } else {
    upper = zone_soil{c.porosity[i], c.theta_r[i],        c.K[i],
                      c.lambda[i],   c.field_capacity[i], c.wilting_point[i]};
    lower = upper;
  }
  const double D = c.zone_depth[i];
  // With D1 = 30, a D of 80 gives Du = 30 and Dl = 50, while a D of 20 gives Du = 20 and no lower
  // zone.
  const bool two_zones = D > D1;
  const double Du = two_zones ? D1 : D;
  const double Dl = two_zones ? D - D1 : 0.0;
  const bool deepest_level = multi && soil != nullptr && D >= soil->depth[0] + soil->depth[1];
  double& A = c.A[i];
  double& B = c.B[i];

  const double I = c.infiltrated[i] * 100.0;
  double ET1 = 0.0;
  double ET2 = 0.0;
  double ET = 0.0;
  double excess = 0.0;
  const bool snow = c.snow_present != 0 && c.swe[i] >= 1e-16;
  if (c.long_term != 0 && c.rainfall[i] <= 1e-16 && !snow && !boundary) {
    const double P = c.open_water_et[i] * c.dt;
    const double Hs = c.h[i] * 100.0;
    double Ps = c.soil_et[i] * c.dt;
    const double open_share =
        c.flow_block != 0 && c.flow_block_fraction[i] < 1.0 ? 1.0 - c.flow_block_fraction[i] : 1.0;
    if (Hs > 1e-14) {
      // Shallow ponded water dries up within the step and the soil is charged only for the time
      // left: Hs = 0.1 against P = 0.4 leaves three quarters of dt for Ps.
      if (Hs < P) {
        c.h[i] = 0.0;
        c.surface_evaporation[i] += Hs * open_share;
        t.et += Hs * open_share / 100.0;
        Ps = (c.dt - (Hs / P) * c.dt) * c.soil_et[i];
      } else {
        c.h[i] -= P / 100.0;
        c.surface_evaporation[i] += P * open_share;
        t.et += P * open_share / 100.0;
        Ps = 0.0;
        if (multi && std::isnan(c.h[i])) {
          c_printf(
              "A non-real number for water depth has been detected for overland cell %ld in the "
              "soil moisture routine\n",
              static_cast<long>(i));
        }
      }
    }
    if (Ps > 1e-16) {
      double f1 = 1.0;
      double f2 = 1.0;
      if (D >= 1e-16) {
        f1 = moisture_factor(A, Du, upper, c.deardorff != 0);
        f2 = moisture_factor(B, Dl, lower, c.deardorff != 0);
      }
      if (!two_zones) {
        f2 = 0.0;
      } else {
        // Weighting by DT rather than D leaves demand unmet when the zone is shallower than DT;
        // the groundwater covers that part below.
        f1 *= Du / DT;
        f2 *= Dl / DT;
      }
      ET1 = Ps * f1;
      const double short1 = upper.thr * Du - (A - ET1);
      // Infiltration of this step counts towards the shortage. With 3.0 cm residual, A = 3.1, ET1
      // = 0.4 and I = 0.1, short1 is 0.3 and ET1 drops to 0.2, so A ends at 3.0 before drainage.
      if (short1 > 0.0 && short1 > I) ET1 -= short1 - I;
      if (two_zones) {
        ET2 = Ps * f2;
        const double short2 = lower.thr * Dl - (B - ET2);
        if (short2 > 0.0) ET2 -= short2;
      }
      ET = ET1 + ET2;
      t.et += ET / 100.0;
      if (DT - D > 1e-16 && ET < Ps) {
        excess = Ps - ET;
        ET += excess;
        t.et += excess / 100.0;
      }
    }
  }

  const auto take_from_groundwater = [&](double depth) {
    c.recharge[i] -= depth;
    c.map_recharge[i] -= depth;
    t.gw_et += depth / 100.0;
  };
  double D1d = 0.0;
  double D2 = 0.0;
  if (c.gw_saturated[i] == 1) {
    // The full ET is charged here because A and B are not updated in this branch; further down
    // only excess is, since ET1 and ET2 come out of A and B.
    take_from_groundwater(ET);
    // The redistribution form keeps the infiltration for when the zone opens again.
    if (!multi) return t;
    D2 = I;
  } else if (D < 1e-16) {
    // Nothing here clears this mark, so later steps take the branch above until it is reset
    // elsewhere.
    c.gw_saturated[i] = 1;
    take_from_groundwater(ET);
    D2 = I;
  } else {
    const double theta1 = A / Du;
    if (theta1 >= upper.phi) {
      D1d = I;
    } else if (multi ? theta1 - upper.fc < 1e-16 : theta1 <= upper.fc) {
      D1d = 0.0;
    } else {
      double Kr = relative_conductivity(upper.K, theta1, upper, upper.lambda);
      if (c.frozen_soil != 0) Kr = K_frozen_soil(Kr, c.liquid_fraction[i]);
      if (multi) {
        if (coupled) Kr = c.permafrost.horizon_K(Kr, cell, 1);
        if (two_zones) {
          double Kr2 = relative_conductivity(lower.K, theta1, upper, lower.lambda);
          if (coupled) Kr2 = c.permafrost.horizon_K(Kr2, cell, 2);
          Kr = std::sqrt(Kr * Kr2);
        }
        D1d = Kr * c.dt / 3600.0;
      } else {
        D1d = Kr * c.dt * 100.0;
      }
    }
    if (two_zones) {
      const double theta2 = B / Dl;
      if (theta2 >= lower.phi) {
        D2 = D1d;
      } else if (theta2 <= lower.fc) {
        D2 = 0.0;
      } else if (multi) {
        double Kr2 = relative_conductivity(lower.K, theta2, lower, lower.lambda);
        if (coupled) Kr2 = c.permafrost.horizon_K(Kr2, cell, 2);
        if (deepest_level) {
          double Kr3 = relative_conductivity(soil->hyd_cond[2], theta2, lower, soil->pore_index[2]);
          if (coupled) Kr3 = c.permafrost.horizon_K(Kr3, cell, 3);
          Kr2 = std::sqrt(Kr2 * Kr3);
        }
        D2 = Kr2 * c.dt / 3600.0;
        // Keeps the upper zone from sending down more than the lower zone passes on.
        if (D1d > D2) D1d = D2;
      } else {
        D2 = relative_conductivity(lower.K, theta2, lower, lower.lambda) * c.dt * 100.0;
      }
    }
    A = A + I - D1d - ET1;
    // Water above porosity drains too, and a lack below residual content is made up by cutting
    // D1d, which may turn negative. With Du = 30 and phi = 0.4, A = 12.5 becomes 12 and D1d grows
    // by 0.5. This must come before B is updated, because B receives the corrected D1d.
    if (A / Du > upper.phi) {
      D1d += (A / Du - upper.phi) * Du;
      A = upper.phi * Du;
    } else if (A / Du < upper.thr) {
      D1d -= (upper.thr - A / Du) * Du;
      A = upper.thr * Du;
    }
    c.soil_water[i] = A;
    if (!two_zones) {
      D2 = D1d;
    } else {
      B = B + D1d - D2 - ET2;
      if (B / Dl > lower.phi) {
        D2 += (B / Dl - lower.phi) * Dl;
        B = lower.phi * Dl;
      } else if (B / Dl < lower.thr) {
        D2 -= (lower.thr - B / Dl) * Dl;
        B = lower.thr * Dl;
      }
      c.soil_water[i] = A + B;
    }
    take_from_groundwater(excess);
  }
  c.recharge[i] += D2;
  c.map_recharge[i] += D2;
  c.lower_drainage[i] += D2;
  c.upper_drainage[i] += D1d;
  t.infiltration += I / 100.0;
  // Cleared so that the next step does not count the same water again.
  c.infiltrated[i] = 0.0;
  return t;
}

double account_cells(const soil_moisture_cells& c, bool multi, bool parallel) {
  std::array<cell_totals, kSumBlocks> blocks{};
  const int64_t n = c.n;
  // Rounded up: 130 cells give 3 per block, so block 43 holds only cell 130 and the later blocks
  // stay empty.
  const int64_t per_block = (n + kSumBlocks - 1) / kSumBlocks;
#pragma omp parallel for schedule(static) if (parallel && team_pays(n))
  for (int64_t b = 0; b < kSumBlocks; ++b) {
    const int64_t first = 1 + b * per_block;
    const int64_t last = first + per_block - 1 < n ? first + per_block - 1 : n;
    cell_totals sum;
    for (int64_t i = first; i <= last; ++i) {
      const cell_totals t = account_cell(c, i, multi);
      sum.et += t.et;
      sum.infiltration += t.infiltration;
      sum.gw_et += t.gw_et;
    }
    blocks[static_cast<size_t>(b)] = sum;
  }
  double et = 0.0;
  for (const cell_totals& t : blocks) {
    et += t.et;
    *c.infiltration_total += t.infiltration;
    *c.gw_et_total += t.gw_et;
  }
  return et;
}

}  // namespace

double soil_moisture(const soil_moisture_cells& c) { return account_cells(c, false, true); }

double soil_moisture_gna_multi(const soil_moisture_cells& c, err_struct&) {
  return account_cells(c, true, false);
}

// The porosity check runs last and on the corrected value, so it wins where residual content plus
// 0.01 exceeds porosity. A value of 0.5 with porosity 0.45 becomes 0.44.
void theta_init(int64_t n, double* theta_i, const double* porosity, const double* theta_r,
                double value) {
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    double theta = value;
    if (theta < theta_r[i]) theta = theta_r[i] + 0.01;
    if (theta > porosity[i]) theta = porosity[i] - 0.01;
    theta_i[i] = theta;
  }
}
