/*
 * Advances infiltration cell by cell and reads layer water contents back from two zone depths.
 * INF_REDIST hands cells to redistribution_step, which leaves inactive ones early and sends the
 * rest down one of three paths: uninterrupted full infiltration, redistribution under a supply
 * below K_eff, or a Green-Ampt rate. The path depends on state kept in the caller's arrays between
 * steps, so steps must come in order, one apart. GAR_theta stands apart and changes no state.
 */
#include "green_ampt_redistribution.h"

#include <cmath>
#include <cstdio>

#include "frozen_soil.h"
#include "parallel_work.h"

namespace {

constexpr double kCmPerHourPerMetrePerSecond = 3.6e5;

// The front's water content after one explicit step of the redistribution equation under the
// supply r (m/s), kept within [theta_i, theta_s].
double redistribute(double theta0, double theta_i, double theta_s, double theta_r, double lambda,
                    double K, double psi, double Fw, double r, double dt) {
  // A front that holds no water has nothing to redistribute.
  if (Fw < 1e-16) return theta_i;
  const double se_i = (theta_i - theta_r) / (theta_s - theta_r);
  const double se_0 = (theta0 - theta_r) / (theta_s - theta_r);
  const double drive_exponent = 3.0 + 1.0 / lambda;
  const double k_exponent = 3.0 + 2.0 / lambda;
  // At se_i of 1 the denominator below would be 0, so psi is then used unscaled.
  const double G = se_i >= 1.0
                       ? psi
                       : psi * (std::pow(se_0, drive_exponent) - std::pow(se_i, drive_exponent)) /
                             (1.0 - std::pow(se_i, drive_exponent));
  const double gap = theta0 - theta_i;
  // Fw / gap is the depth of the front, over which the net flux is spread; a thin front can
  // overshoot in one explicit step, which the two limits below catch.
  double next = theta0 + (r - K * std::pow(se_i, k_exponent) - K * std::pow(se_0, k_exponent) -
                          1.0 * 1.0 * K * G * gap / Fw) *
                             gap * dt / Fw;
  if (next < theta_i) next = theta_i;
  if (next > theta_s) next = theta_s;
  return next;
}

// One cell's step; returns the volume (m3) a head-boundary cell passes to the boundary.
double redistribution_step(const redistribution_cells& c, int64_t i) {
  if (c.olake_flag != 0 && c.olake_marker[i] >= 1) return 0.0;
  if (c.long_term != 0) {
    if (c.snow_flag != 0 && c.snow_cover[i] == 1) {
      c.rate[i] = 0.0;
      return 0.0;
    }
    if (c.cfgi_flag != 0 && c.cfgi[i] > c.cfgi_threshold) {
      c.rate[i] = 0.0;
      return 0.0;
    }
  }
  if (c.channel_flag != 0 && c.channel_marker[i] >= 1) return 0.0;

  const double theta_s = c.porosity[i];
  const double theta_i = c.theta_i[i];
  const double theta_r = c.theta_r[i];
  const double lambda = c.lambda[i];
  const double psi = c.psi[i];
  const double dt = c.dt;
  const int64_t s = c.step;
  double& h = c.h[i];
  double& F = c.F[i];
  double& theta0 = c.theta0[i];
  double& Fw = c.Fw[i];
  long& state = c.front_state[i];
  if (s < 2) {
    theta0 = theta_i;
    c.theta_out[i] = theta_i;
  }
  double deficit = theta_s - theta_i;
  double Fs = F;

  if (c.gw_saturated[i] == 1) {
    theta0 = theta_s;
    c.rate[i] = 0.0;
    return 0.0;
  }
  double K = c.K[i];
  if (c.frozen_soil != 0) K = K_frozen_soil(K, c.liquid_fraction[i]);
  const double K_eff = c.area_reduction != 0 ? K * c.area_factor[i] : K;
  const bool keeps_depth = c.boundary_flag != 0 && is_head_boundary(c.boundary_type[i]);
  const double area = c.cell_size * c.cell_size;
  double to_boundary = 0.0;
  // Reads h at the time of the call, so a path that adds h to F must do that first.
  const auto remove_surface = [&] {
    if (keeps_depth) {
      to_boundary += h * area;
    } else {
      h = 0.0;
    }
  };
  const double supply = h / dt;

  // One missed step leaves the marker behind s - 1, and the cell cannot return to this path during
  // the event. theta0 and Fw are not advanced here.
  if (c.uninterrupted[i] == s - 1 && K_eff >= supply) {
    c.rate[i] = supply * kCmPerHourPerMetrePerSecond;
    F += h;
    remove_surface();
    c.uninterrupted[i] = s;
    c.theta_out[i] = theta_i;
    return to_boundary;
  }

  if (supply < K_eff) {
    if (state == 1) {
      theta0 = theta_s;
      state = 0;
    } else if (state == 2) {
      // Merges two fronts into one by their water. With theta_i 0.1, theta0 0.2, theta_s 0.4, F
      // 0.05 and Fw 0.03: (0.4 * 0.02 + 0.03 * 0.1) / 0.05 + 0.1 = 0.32.
      theta0 =
          ((theta0 + theta_s - 2.0 * theta_i) * (F - Fw) + Fw * (theta0 - theta_i)) / F + theta_i;
      state = 0;
      if (theta0 > theta_s) theta0 = theta_s;
    }
    if (h > 0.0) c.rate[i] = supply * kCmPerHourPerMetrePerSecond;
    if (h + F < 0.0) {
      F = 0.0;
      Fw = 0.0;
      remove_surface();
      c.theta_out[i] = theta_i;
      return to_boundary;
    }
    F += h;
    Fw = F;
    c.rate[i] = supply * kCmPerHourPerMetrePerSecond;
    if (theta0 == theta_i) {
      c.redist_step[i] = s;
      c.theta_out[i] = theta0;
      remove_surface();
      return to_boundary;
    }
    theta0 = redistribute(theta0, theta_i, theta_s, theta_r, lambda, K, psi, Fw, supply, dt);
    c.redist_step[i] = s;
    c.theta_out[i] = theta0;
    remove_surface();
    return to_boundary;
  }

  // The supply meets the capacity: the surface ponds.
  if (c.redist_step[i] > 0 && state != 1) {
    state = 1;
    double d = theta_s - theta0;
    if (d < 1e-20) d = 1e-20;
    // Compares front depths: with theta_s 0.4, theta0 0.2, theta_i 0.1, F 0.05 and Fw 0.03, the
    // new front is at 0.1 m and the old at 0.3 m, so both are kept. Once the new one catches up,
    // state stays 1 and the rate uses all of F.
    if ((F - Fw) / d < Fw / (theta0 - theta_i)) {
      state = 2;
      theta0 = redistribute(theta0, theta_i, theta_s, theta_r, lambda, K, psi, Fw, 0.0, dt);
      deficit = theta_s - theta0;
      Fs = F - Fw;
    }
  }
  // f * dt is the positive root of the Green-Ampt equation taken at the mid-step depth Fs + f * dt
  // / 2. With K * dt 0.01, Fs 0.02 and psi * deficit 0.03, B is -0.03 and f * dt is (0.07 - 0.03)
  // / 2 = 0.02 m.
  const double B = K * dt - 2.0 * Fs;
  double f = (std::sqrt(8.0 * K * dt * (psi * deficit + Fs) + B * B) + B) / (2.0 * dt);
  if (c.area_reduction != 0) f *= c.area_factor[i];
  c.rate[i] = f * kCmPerHourPerMetrePerSecond;
  if (f >= supply) {
    f = supply;
    c.rate[i] = f * kCmPerHourPerMetrePerSecond;
    if (c.ponding_step[i] == 0 && c.redist_step[i] == 0) {
      // m is a time to ponding in seconds, and theta0 closes dt / m of its gap to theta_s. The
      // fixed value avoids a zero or negative divisor when the supply is near or below K.
      const double m = f - K < 1e-6 ? 100000.0 : (theta_s - theta0) * K * psi / ((f - K) * f);
      theta0 = m == 0.0 ? theta_s : theta0 + (theta_s - theta0) * dt / m;
      if (theta0 > theta_s) {
        theta0 = theta_s;
        c.ponding_step[i] = s;
      }
    }
    // The whole supply enters below; the surface is emptied after F has taken it.
    F += f * dt;
    remove_surface();
  } else {
    if (keeps_depth) {
      to_boundary += f * dt * area;
    } else {
      h -= f * dt * 1.0;
    }
    if (c.ponding_step[i] == 0) {
      c.ponding_step[i] = s;
      if (c.redist_step[i] == 0) theta0 = theta_s;
    }
    F += f * dt;
  }
  if (state == 1) theta0 = theta_s;
  // With two fronts the upper, saturated one is reported, while theta0 keeps the older front's
  // content for the next step.
  c.theta_out[i] = state == 2 ? theta_s : theta0;
  return to_boundary;
}

}  // namespace

void INF_REDIST(const redistribution_cells& c) {
  const bool boundaries = c.boundary_flag != 0;
  const int64_t n = c.n;
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    // The result can be dropped: cells reaching this call do not keep their depth, so it is 0.
    if (!boundaries || !is_head_boundary(c.boundary_type[i])) redistribution_step(c, i);
  }
  // Boundary cells are few; summing them in cell order keeps the total thread-independent.
  if (!boundaries) return;
  for (int64_t i = 1; i <= n; ++i) {
    if (is_head_boundary(c.boundary_type[i])) *c.boundary_volume += redistribution_step(c, i);
  }
}

double GAR_theta(int64_t i, int64_t layer, int64_t layers, const redistribution_layers& w) {
  const double* A = w.A;
  const double* B = w.B;
  const double* phi = w.phi;
  const double D0 = w.D0;
  const double D1 = w.D1;
  const double D2 = w.D2;
  double theta = 0.0;
  if (w.water_table == 0) {
    if (layer == 1 || (layer == 2 && layers == 3) || (layer == 2 && D2 - D1 < 1e-16)) {
      theta = A[i] / D1;
    } else {
      theta = B[i] / (D2 - D1);
    }
  } else {
    const double dwt = w.ground[i] - w.wt_elev[i];
    if (dwt <= 1e-16) return phi[i];
    if (layer == 1) {
      double water = (D0 / D1) * A[i] / 100.0;
      // Adds pore water below the table: D0 20, D1 50 and A 10 give 0.04 m, and dwt 0.15 with phi
      // 0.4 adds 0.02, so theta is 0.3.
      if (dwt < D0 / 100.0) water -= (dwt - D0 / 100.0) * phi[i];
      theta = water / (D0 / 100.0);
    } else if (layer == 2 && (layers == 3 || D1 - D0 > 1e-16)) {
      double water = ((D1 - D0) * A[i] / D1) / 100.0;
      if (dwt < D1 / 100.0) {
        // A table above the layer's top fills the layer, so theta becomes phi.
        water = dwt >= D0 / 100.0 ? water - (dwt - D1 / 100.0) * phi[i] : w.thickness[2] * phi[i];
      }
      theta = water / w.thickness[2];
    } else {
      double water = B[i] / 100.0;
      if (dwt < D2 / 100.0) {
        water =
            dwt >= D1 / 100.0 ? water - (dwt - D2 / 100.0) * phi[i] : w.thickness[layer] * phi[i];
      }
      theta = water / w.thickness[layer];
    }
  }
  if (theta > 1.0) std::fputs("oy", stdout);
  return theta;
}
