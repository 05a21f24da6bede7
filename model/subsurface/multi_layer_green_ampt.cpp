/*
 * Infiltrates ponded water through three soil layers by a Green-Ampt step per cell, and converts
 * zone water into layer moisture contents. inf_gna_multi runs multi_layer_step over the cells,
 * first the ordinary ones on a team, then the head-boundary ones in order. A step reads the depth,
 * cumulative infiltration and front depth of its cell and writes them back for the next step.
 * Depth and cumulative infiltration are stored in m, but the work is done in cm and hours.
 * multi_theta is independent of that pass and writes only the entries of cell i.
 */
#include "multi_layer_green_ampt.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "frozen_soil.h"
#include "parallel_work.h"

namespace {

struct step_result {
  double to_boundary = 0.0;  // m3
  bool converged = true;
};

// Touches only the entries of cell i and returns the boundary volume instead of adding it, which
// is what lets cells run in parallel. The early exits set the rate to 0 and leave F and Zf as they
// were.
step_result multi_layer_step(const multi_layer_cells& c, int64_t i) {
  step_result result;
  const double dt_h = c.dt / 3600.0;
  const double H = c.h[i] * 100.0;
  if (H < 1e-16 || (c.channel_flag != 0 && c.channel_marker[i] >= 1)) {
    c.rate[i] = 0.0;
    return result;
  }
  if (c.long_term != 0 && ((c.snow_flag != 0 && c.snow_cover[i] == 1) ||
                           (c.cfgi_flag != 0 && c.cfgi[i] > c.cfgi_threshold))) {
    c.rate[i] = 0.0;
    return result;
  }
  if (c.gw_saturated[i] != 0) {
    c.rate[i] = 0.0;
    return result;
  }
  const layered& soil = (*c.soils)[c.soiltype[i]];
  double deficit[3];
  for (int L = 0; L < 3; ++L) {
    deficit[L] = soil.porosity[L] - c.theta_i[i][L + 1];
    // The deficit is a divisor for the front depth, so a full layer gets 1 percent of its porosity
    // instead of 0.
    if (deficit[L] == 0.0) deficit[L] = 0.01 * soil.porosity[L];
  }
  double K1 =
      c.frozen_soil != 0 ? K_frozen_soil(soil.hyd_cond[0], c.liquid_fraction[i]) : soil.hyd_cond[0];
  double K2 = soil.hyd_cond[1];
  double K3 = soil.hyd_cond[2];
  // With the coupling on, these values replace all three conductivities, including a K1 already
  // reduced for frozen soil.
  if (c.permafrost_coupling != 0) {
    const long cell = static_cast<long>(i);
    K1 = c.permafrost.horizon_K(soil.hyd_cond[0], cell, 1);
    K2 = c.permafrost.horizon_K(soil.hyd_cond[1], cell, 2);
    K3 = c.permafrost.horizon_K(soil.hyd_cond[2], cell, 3);
  }
  const double D1 = soil.depth[0];
  const double D2 = soil.depth[1];
  const double Fc = c.F[i] * 100.0;
  const double Zf = c.Zf[i];
  double front_deficit = deficit[0];
  double psi = soil.suction_head[0];
  double K_eff = K1;
  // The front's layer at the start of the step sets deficit and suction; conductivity is the
  // thickness-weighted harmonic mean of the wetted layers. With D1 = 10, deficits 0.3 and 0.2, K1
  // = 2, K2 = 0.5 and Fc = 4, the front is (4 - 3) / 0.2 = 5 cm into layer 2 and K_eff = 15 / (5 /
  // 0.5 + 10 / 2) = 1.
  if (Zf > D1 + D2) {
    front_deficit = deficit[2];
    psi = soil.suction_head[2];
    const double Y3 = (Fc - (D2 * deficit[1] + D1 * deficit[0])) / deficit[2];
    K_eff = (Y3 + D1 + D2) / (Y3 / K3 + D1 / K1 + D2 / K2);
  } else if (Zf > D1) {
    front_deficit = deficit[1];
    psi = soil.suction_head[1];
    const double Y2 = (Fc - D1 * deficit[0]) / deficit[1];
    K_eff = (Y2 + D1) / (Y2 / K2 + D1 / K1);
  }

  const double N = front_deficit * psi;
  // Starting at Fc itself would make the Newton derivative 0 when Fc is 0, hence the offset of 0.1
  // cm.
  double Fn = Fc + 0.1;
  int64_t iterations = 0;
  for (;;) {
    const double r = N * std::log((Fn + N) / (Fc + N)) + dt_h * K_eff - Fn + Fc;
    if (std::fabs(r) <= 1e-4) break;
    // NaN never meets the tolerance and so ends here too. Nothing of the cell has been written
    // yet, so a failed cell keeps its old state.
    if (++iterations > kMultiLayerNewtonLimit) {
      result.converged = false;
      return result;
    }
    Fn -= r / (N / (Fn + N) - 1.0);
  }
  // Fills the layers from the top: with the deficits above, Fn = 5 uses 3 cm in layer 1 and
  // reaches 10 + 2 / 0.2 = 20 cm.
  double Zn = Fn / deficit[0];
  if (Zn > D1) {
    Zn = (Fn - deficit[0] * D1) / deficit[1] + D1;
    if (Zn > D1 + D2) Zn = (Fn - (deficit[1] * D2 + deficit[0] * D1)) / deficit[2] + D1 + D2;
  }
  double f = (N / Fn + 1.0) * K_eff;
  if (c.area_reduction != 0 && c.area_factor[i] < 1.0) f *= c.area_factor[i];

  const bool keeps_depth = c.boundary_flag != 0 && is_head_boundary(c.boundary_type[i]);
  const double area = c.cell_size * c.cell_size;
  // Supply limits the rate here: 0.2 cm of water in 0.1 h against f = 3 cm/h gives 2 cm/h and a
  // dry cell. A head-boundary cell keeps its depth and reports the volume instead.
  if (H < f * dt_h) {
    c.rate[i] = H / dt_h;
    if (keeps_depth) {
      result.to_boundary = H / 100.0 * area;
    } else {
      c.h[i] = 0.0;
    }
    c.F[i] += c.rate[i] * dt_h / 100.0;
    c.Zf[i] += c.rate[i] * dt_h / front_deficit;
  } else {
    c.rate[i] = f;
    if (keeps_depth) {
      result.to_boundary = c.rate[i] * dt_h / 100.0 * area;
    } else {
      c.h[i] -= c.rate[i] * dt_h / 100.0;
      if (std::isnan(c.h[i])) {
        c_printf(
            "A non-real number for water depth has been detected for overland cell %ld in "
            "MLGA \n",
            static_cast<long>(i));
      }
    }
    c.F[i] += c.rate[i] * dt_h / 100.0;
    c.Zf[i] = Zn;
  }
  return result;
}

}  // namespace

void inf_gna_multi(const multi_layer_cells& c, err_struct& err) {
  const bool boundaries = c.boundary_flag != 0;
  const int64_t n = c.n;
  int64_t failed = 0;  // the first cell whose iteration did not converge
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (boundaries && is_head_boundary(c.boundary_type[i])) continue;
    if (!multi_layer_step(c, i).converged) {
#pragma omp critical(multi_layer_failure)
      // Keeping the lowest number makes the reported cell independent of thread timing. The error
      // is thrown only after both loops, when the other cells have already advanced.
      if (failed == 0 || i < failed) failed = i;
    }
  }
  // Boundary cells are few; summing them in cell order keeps the total thread-independent.
  if (boundaries) {
    for (int64_t i = 1; i <= n; ++i) {
      if (!is_head_boundary(c.boundary_type[i])) continue;
      const step_result result = multi_layer_step(c, i);
      if (!result.converged && (failed == 0 || i < failed)) failed = i;
      *c.boundary_volume += result.to_boundary;
    }
  }
  if (failed != 0) {
    err.message << c_format(
        "Error: the multi-layer Green-Ampt iteration of cell %ld did not converge in %ld "
        "iterations.\n",
        static_cast<long>(failed), static_cast<long>(kMultiLayerNewtonLimit));
    throw 400;
  }
}

void multi_theta(int64_t i, const double* A, const double* B, const double* wt_elev,
                 const double* ground, const double* thickness, int64_t water_table,
                 const layered_soil_table& soils, const long* soiltype, int64_t layers,
                 double* const* theta, double* const* porosity) {
  const layered& soil = soils[soiltype[i]];
  const double phi1 = soil.porosity[0];
  const double phi2 = soil.porosity[1];
  // Depth of the water table in cm. Without one it is put 1 cm below the first two soil depths
  // together.
  const double Z =
      water_table != 0 ? (ground[i] - wt_elev[i]) * 100.0 : soil.depth[0] + soil.depth[1] + 1.0;
  const double t1 = 100.0 * thickness[1];
  const double t2 = 100.0 * thickness[2];
  const double t3 = layers == 3 ? 100.0 * thickness[3] : 0.0;
  for (int64_t L = 1; L <= layers; ++L) {
    // With three layers, the upper two share phi1 and split A between them, and B belongs to the
    // third; with two layers, each has its own.
    const double phi = L == 1 || (L == 2 && layers == 3) ? phi1 : phi2;
    porosity[i][L] = phi;
    bool saturated = Z <= 1e-16;
    double w = 0.0;
    double depth = t1;
    if (saturated) {
    } else if (L == 1) {
      if (layers == 2) {
        w = A[i] + (Z < t1 ? (t1 - Z) * phi1 : 0.0);
      } else if (Z > t1 + t2) {
        w = (t1 / (t1 + t2)) * A[i];
      } else if (Z >= t1) {
        w = (t1 / Z) * A[i];
      } else {
        w = (t1 - Z) * phi1 + A[i];
      }
    } else if (L == 2 && layers == 3) {
      depth = t2;
      if (Z < t1) {
        saturated = true;
      } else if (Z >= t1 + t2) {
        w = t2 * A[i] / (t1 + t2);
      } else {
        // Of A, layer 2 gets the part of the unsaturated depth that lies in it, plus pore water
        // below the table. With t1 = 10, t2 = 20, Z = 20, A = 4 and phi1 = 0.4, layer 1 holds 2 cm
        // (0.2) and layer 2 holds 2 + 4 = 6 cm (0.3).
        w = (Z - t1) * A[i] / Z + (t1 + t2 - Z) * phi1;
      }
    } else if (L == 2) {
      depth = t2;
      if (Z < t1) {
        saturated = true;
      } else {
        w = B[i] + (Z < t1 + t2 ? (t1 + t2 - Z) * phi2 : 0.0);
      }
    } else {
      depth = t3;
      if (Z < t1 + t2) {
        saturated = true;
      } else {
        w = B[i] + (Z < t1 + t2 + t3 ? (t1 + t2 + t3 - Z) * phi2 : 0.0);
      }
    }
    // A layer wholly below the table takes its porosity, whatever A or B hold; otherwise cm of
    // water over cm of layer gives the content.
    theta[i][L] = saturated ? phi : w / depth;
  }
}
