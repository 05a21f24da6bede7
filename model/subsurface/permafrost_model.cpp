/*
 * Advances soil temperatures by implicit heat conduction with phase change, then turns them into
 * reductions of water conductivity and a thawed aquifer thickness. GIPL solves one cell at a time,
 * asking the property functions for conductivity and heat capacity, which find the soil layer
 * through numLayers. The node temperatures in perma_tem are the shared state: GIPL writes them and
 * the couplings read them. The node maps must be filled before a coupling looks up a temperature
 * through them. Cells, nodes, layers and soil classes count from 1.
 */
#include "permafrost_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "soil_layers.h"

namespace {

constexpr double FIT = 0.08;     // half-width of the phase-change band, C
constexpr double ALFA0 = 15.14;  // heat transfer at the snow surface
// Reaching this cap is not an error; GIPL keeps the last iterate.
constexpr int kMaxSweeps = 7;
constexpr double kConverged = 1e-6;
constexpr double kGeothermal = 0.015;  // C/m
constexpr double kLatent = 1.671e8;

// A lake switch that is on with a null array counts as no lake. GIPL and the moisture linkage both
// ask here first, so they leave the same cells alone.
bool skipped(long i, const permafrost_cells& cells) {
  if (cells.permaf_mask[i] < 1) return true;
  if (cells.ov_lake_flag != 0 && cells.ov_lake != nullptr && cells.ov_lake[i] > 0) return true;
  return cells.chan_lake_flag != 0 && cells.chan_lake != nullptr && cells.chan_lake[i] > 0;
}

}  // namespace

// Thick is compared with a depth, so it must hold layer bottoms measured from the surface, in
// increasing order. With bottoms 0.5 and 2.0, depth 0.5005 gives layer 1, 0.502 gives layer 2 and
// 3.0 also gives 2. A null Layer_nums means one layer.
long numLayers(double depth, long c, const permalayered& soil) {
  const long layers = soil.Layer_nums != nullptr ? static_cast<long>(soil.Layer_nums[c]) : 1;
  for (long l = 1; l <= layers; ++l) {
    if (depth <= soil.Thick[c][l] + 0.001) return l;
  }
  return std::max(1L, layers);
}

// The absolute value keeps the base non-negative, since a negative base with a fractional exponent
// would give NaN. With a 0.05, b -0.5, Tc 0 and T -4 the result is 0.025.
double unfrWater(double T, double a, double b, double Tc) {
  return a * std::pow(std::fabs(Tc - T), b);
}

double soilThermalConductivity(const permalayered& soil, long c, double depth, double T,
                               double water, int mode) {
  const long l = numLayers(depth, c, soil);
  const double W = mode == 1 ? water : soil.Wvol[c][l];
  const double tf = soil.Tfr[c][l];
  const double thawed = soil.Cond_th[c][l];
  const double frozen = soil.Cond_fr[c][l];
  if (T < tf - FIT) {
    const double u = unfrWater(T, soil.Tfr2[c][l], soil.Bclv[c][l], soil.Cclv[c][l]);
    // Moves from the thawed to the frozen value by the share of water that is ice. With W 0.4, u
    // 0.1, thawed 1.0 and frozen 2.0 the share is 0.75 and the result 1.75. W must not be zero
    // here.
    return thawed + ((W - u) / W) * (frozen - thawed);
  }
  if (T > tf + FIT) return thawed;
  return (thawed + frozen) / 2.0;
}

double heatCapacity(permalayered& soil, long c, double depth, double T, double water, int mode) {
  const long l = numLayers(depth, c, soil);
  const double W = mode == 1 ? water : soil.Wvol[c][l];
  const double tf = soil.Tfr[c][l];
  const double cs = soil.Cvol[c][l];
  if (T > tf + FIT) return cs + 1e6 * W;
  const double u = unfrWater(T, soil.Tfr2[c][l], soil.Bclv[c][l], soil.Cclv[c][l]);
  // Kept per soil class and layer, not per cell, so the last node evaluated determines it. Nodes
  // above the phase-change band return earlier and leave the old value.
  soil.Wunf[c][l] = u;
  const double frozen = cs + 500.0 * (W - u) + 1e6 * u;
  if (T < tf - FIT) return frozen;
  // Inside the band the latent heat is spread into the capacity, so freezing slows a node without
  // a front being tracked. With W 0.4 and u 0.1 this term alone is about 6.3e8, against 4e5 for
  // the water of the thawed soil.
  return (W - u) * kLatent / FIT + 0.5 * (frozen + (cs + 1e6 * W));
}

double snowProperties(long i, const double* snowdensity, const double* snowdepth) {
  // Snow depth over a conductivity that rises with density, plus the surface transfer resistance.
  // Depth 0.3 at density 200 gives 0.3 / 0.192 + 0.066, about 1.63. The constant terms keep the
  // result above zero at zero depth, so GIPL can invert it.
  return snowdepth[i] / (0.018 + 8.7e-4 * snowdensity[i]) + 1.0 / ALFA0;
}

// Each cell gives a tridiagonal system: the downward pass expresses node k as P[k+1] * T[k+1] +
// Q[k+1], and the upward pass fills in the temperatures. Conductivities follow the newest iterate
// in U1 while heat capacities stay at the old temperatures, so the sweeps repeat to settle the
// conductivities. P, Q and U1 are work vectors shared by the cells, which must therefore run one
// after another.
int64_t GIPL(long dt, const permafrost_cells& cells, const gipl_state& state,
             const gipl_options& opt) {
  const long cell_count = cells.cell_count;
  const long* soil_class = cells.soil_class;
  permalayered& soil = *cells.soil;
  double** perma_tem = state.perma_tem;
  double* cell_snowdepth = state.cell_snowdepth;
  double* cell_snowdensity = state.cell_snowdensity;
  double* U1 = state.U1;
  const double air_temp = opt.air_temp;
  // Without elapsed time nothing conducts (and the sweep coefficients would divide by 0).
  if (dt <= 0) return 0;
  const double step = static_cast<double>(dt);
  double* P = soil.P1;
  double* Q = soil.Q1;
  for (long i = 1; i <= cell_count; ++i) {
    if (skipped(i, cells)) continue;
    const long c = soil_class[i];
    if (c < 1 || c > soil.soil_count) continue;
    const long n = static_cast<long>(soil.Dn_nums[c]);
    // The surface and bottom equations need two distinct nodes.
    if (n < 2) continue;
    cell_snowdepth[i] = opt.run_snowdepth;
    cell_snowdensity[i] = opt.run_snowdensity;
    state.upper_temp[i] = air_temp;
    const double* z = soil.Depth[c];
    const double* T = perma_tem[i];
    for (long k = 1; k <= n; ++k) U1[k] = T[k];
    double change = 0.0;
    // The first sweep always runs because change starts at 0, which would otherwise pass for
    // convergence.
    for (int sweep = 0; sweep < kMaxSweeps && (sweep == 0 || change > kConverged); ++sweep) {
      double lam0 = soilThermalConductivity(soil, c, z[1], U1[1], 0.0, 0);
      double lam1 = soilThermalConductivity(soil, c, z[2], U1[2], 0.0, 0);
      // With only two nodes the inner loop does not run, and these starting values of lam2 and h1
      // serve the bottom equation.
      double lam2 = lam1;
      double h0 = z[2] - z[1];
      double h1 = h0;
      if (cell_snowdepth[i] < 1e-6 || T[1] > 1e-6) {
        // Pins the surface node: the upward pass then gives 0 * U1[2] + air_temp, whatever lies
        // below.
        P[2] = 0.0;
        Q[2] = air_temp;
      } else {
        const double alpha = 1.0 / snowProperties(i, cell_snowdensity, cell_snowdepth);
        const double c1 = heatCapacity(soil, c, z[1], T[1], 0.0, 0);
        const double lam = (lam0 + lam1) / 2.0;
        const double r = alpha * h0 / lam;
        const double cc = 0.5 * h0 * h0 * c1 / (lam * step);
        // Heat balance of the half cell under the snow, where cc weighs the old temperature and r
        // the air. With cc 2, r 1, T[1] -4 and air -10, P is 0.25 and Q is -4.5, so a second node
        // at -2 puts the surface at -5.
        P[2] = 1.0 / (1.0 + cc + r);
        Q[2] = (cc * T[1] + r * air_temp) / (1.0 + cc + r);
      }
      for (long k = 2; k <= n - 1; ++k) {
        const double ck = heatCapacity(soil, c, z[k], T[k], 0.0, 0);
        lam2 = soilThermalConductivity(soil, c, z[k + 1], U1[k + 1], 0.0, 0);
        h1 = z[k + 1] - z[k];
        const double h2 = (h1 + h0) / 2.0;
        // A and B are the dimensionless couplings to the nodes above and below, each using the
        // mean conductivity of its interval.
        const double A = ((lam0 + lam1) / 2.0) * step / (ck * h2 * h0);
        const double B = ((lam1 + lam2) / 2.0) * step / (ck * h2 * h1);
        // With positive properties P stays below 1, so the denominator stays above 1. For A = B =
        // 1, P[2] = 0, Q[2] = -10 and T[2] = -1, P[3] is 1/3 and Q[3] is -11/3.
        P[k + 1] = B / (1.0 + A + B - A * P[k]);
        // P[k+1] / B is the reciprocal of the denominator just used, so P must be set first.
        Q[k + 1] = (A * Q[k] + T[k]) * P[k + 1] / B;
        h0 = h1;
        lam0 = lam1;
        lam1 = lam2;
      }
      const double cn = heatCapacity(soil, c, z[n], T[n], 0.0, 0);
      const double g3 = 0.5 * h1 * h1 * cn / (lam2 * step);
      const double g4 = g3 * T[n] + kGeothermal * h1;
      const double e = 1.0 / (1.0 + g3);
      // Closes the system at the bottom node by substituting P[n] and Q[n] for the node above. The
      // geothermal gradient enters through g4: an interval of 2 m adds 0.03 C.
      double next = (e * Q[n] + e * g4) / (1.0 - e * P[n]);
      change = std::fabs(next - U1[n]);
      U1[n] = next;
      for (long k = n - 1; k >= 1; --k) {
        next = P[k + 1] * U1[k + 1] + Q[k + 1];
        // The change is taken before U1[k] is overwritten, and it keeps the largest move of any
        // node in this sweep.
        change = std::max(change, std::fabs(next - U1[k]));
        U1[k] = next;
      }
    }
    // T points into perma_tem, so the old temperatures must survive until the last sweep has
    // finished.
    for (long k = 1; k <= n; ++k) perma_tem[i][k] = U1[k];
  }
  return 0;
}

void GIPL_moisture_linkage(const permafrost_cells& cells, double** THETA_GIPL, double** source,
                           long** node_map) {
  const permalayered& soil = *cells.soil;
  for (long i = 1; i <= cells.cell_count; ++i) {
    if (skipped(i, cells)) continue;
    const long c = cells.soil_class[i];
    if (c < 1 || c > soil.soil_count) continue;
    for (long k = 1; k <= soil.Dn_nums[c]; ++k) THETA_GIPL[i][k] = source[i][node_map[i][k]];
  }
}

double ice_impedance_factor(double T) {
  if (T >= 0.0) return 1.0;
  // The factor is continuous at 0 and falls as the node gets colder: at -1 C x is 0.854 and the
  // factor about 0.69.
  const double x = 0.7 * std::fabs(1.22 * T);
  return std::pow(1.0 / (1.0 + x * x), 0.6667);
}

void GIPL_node_linkage_to_richards(long cell, const long* permaf_mask, const long* soil_class,
                                   long richards_nodes, const double* DZ, long** node_toGIPL,
                                   long** node_fromGIPL, const permalayered& soil) {
  if (permaf_mask[cell] < 1) return;
  const long c = soil_class[cell];
  if (c < 1 || c > soil.soil_count) return;
  const long n = static_cast<long>(soil.Dn_nums[c]);
  const double* d = soil.Depth[c];
  for (long k = 1; k <= n; ++k) {
    long found = richards_nodes;
    double above = 0.0;
    for (long j = 1; j <= richards_nodes; ++j) {
      // At this point above is the top of Richards node j, so the match is the first node whose
      // top is at or below d[k]. With DZ of 10, 20 and 30 cm, a depth of 0.05 m gives node 2;
      // depths past the last top give the last node.
      if (above >= d[k]) {
        found = j;
        break;
      }
      above += DZ[j] / 100.0;
    }
    node_toGIPL[cell][k] = found;
  }
  double bottom = 0.0;
  for (long j = 1; j <= richards_nodes; ++j) {
    bottom += DZ[j] / 100.0;
    long found = n;
    for (long k = 1; k <= n; ++k) {
      // The reverse map compares bottoms instead and is not the inverse of the first. For depths
      // 0, 0.2 and 0.5 m and a bottom at 0.1 m it picks node 2; below the deepest permafrost node
      // it stays at n.
      if (d[k] >= bottom) {
        found = k;
        break;
      }
    }
    node_fromGIPL[cell][j] = found;
  }
}

void GIPLthermal_hydroconductivity_linkage(long cell, const permafrost_links& links, double** KHEAD,
                                           double** K_init, long richards_nodes) {
  if (links.mask[cell] < 1) return;
  double** factor = links.factor;
  double** perma_tem = links.temperature;
  long** node_fromGIPL = links.node_fromGIPL;
  for (long j = 1; j <= richards_nodes; ++j) {
    // K_init is taken from KHEAD on each call, so KHEAD must hold unfrozen values on entry; a
    // second call without refilling it would apply the ice twice.
    K_init[cell][j] = KHEAD[cell][j];
    factor[cell][j] = 1.0;
    const double T = perma_tem[cell][node_fromGIPL[cell][j]];
    if (T < 0.0) {
      const double f = ice_impedance_factor(T);
      factor[cell][j] = f;
      // A geometric blend, K to the power f times 0.01 to the power 1 - f: K 1 with f 0.5 gives
      // 0.1.
      KHEAD[cell][j] = std::exp(f * std::log(K_init[cell][j]) + (1.0 - f) * std::log(0.01));
    }
  }
}

double GIPLthermal_hydroconductivity_linkage_multiGA(double K, long cell, const double*,
                                                     double** factor, double** perma_tem,
                                                     const long* permaf_mask, const long*,
                                                     long** node_fromGIPL, const permalayered&,
                                                     long horizon) {
  // Returning before any lookup means that cells outside the mask need no node map or
  // temperatures, and their factor entry is left as it was.
  if (permaf_mask[cell] < 1) return K;
  factor[cell][horizon] = 1.0;
  const double T = perma_tem[cell][node_fromGIPL[cell][horizon]];
  if (T >= 0.0) return K;
  const double f = ice_impedance_factor(T);
  factor[cell][horizon] = f;
  return std::exp(f * std::log(K) + (1.0 - f) * std::log(0.01));
}

double permafrost_links::horizon_K(double K, long cell, long horizon) const {
  // The soil pointer is dereferenced to form the reference, so it must be set even though the
  // callee ignores that argument.
  return GIPLthermal_hydroconductivity_linkage_multiGA(K, cell, nullptr, factor, temperature, mask,
                                                       soil_class, node_fromGIPL, *soil, horizon);
}

// Two passes over the same nodes: the first gives each node its horizon code, the second picks one
// node to stand for each horizon. The class c is used as an index without a check, so it must
// already be valid.
void link_nodes_to_horizons(long cell, long c, const permalayered& soil, double d1, double d2,
                            double d3, long** node_toGIPL, long** node_fromGIPL) {
  const long n = static_cast<long>(soil.Dn_nums[c]);
  const double* z = soil.Depth[c];
  long* code = node_toGIPL[cell];
  long* rep = node_fromGIPL[cell];
  double limit = d1 / 100.0;
  bool first = false, second = false;
  for (long k = 1; k <= n; ++k) {
    // The boundary moves down only when the next node lies beyond it. With d1 = d2 = 50 cm and
    // nodes at 0, 0.2, 0.4, 0.8 and 1.5 m, the codes are 1, 1, 1, 2, 3.
    const bool deeper_next = k < n && z[k + 1] > limit;
    if (z[k] < limit && !first) {
      code[k] = 1;
      if (deeper_next) {
        first = true;
        limit += d2 / 100.0;
      }
    } else if (z[k] < limit && first && !second) {
      code[k] = 2;
      if (deeper_next) second = true;
    } else {
      code[k] = 3;
    }
  }
  // The first pass has moved the limit, so the second must start again from the bottom of horizon
  // 1.
  limit = d1 / 100.0;
  long f = 0;
  int horizon = 1;
  for (long k = 1; k <= n; ++k) {
    const bool last = k == n;
    const bool deeper_next = !last && z[k + 1] > limit;
    // The node halfway between the last node of the previous horizon and this one, rounded up the
    // column: f 3 and k 8 give 5.
    const long middle = f + (k - f) / 2;
    if (horizon == 1) {
      if (last) {
        // The column ends inside horizon 1, so the deeper horizons have no nodes of their own and
        // share this one.
        rep[1] = rep[2] = rep[3] = k / 2;
        break;
      }
      if (deeper_next) {
        rep[1] = k;
        f = k;
        limit += d2 / 100.0;
        horizon = 2;
      }
    } else if (horizon == 2) {
      if (last) {
        rep[2] = rep[3] = middle;
        break;
      }
      if (deeper_next) {
        rep[2] = middle;
        f = k;
        limit += d3 / 100.0;
        horizon = 3;
      }
    } else {
      if (last) {
        rep[3] = middle;
        break;
      }
      if (deeper_next) {
        rep[3] = k;
        break;
      }
    }
  }
}

void Soil_thermal_GWTransmissivity_linkage(double* thickness, double** perma_tem,
                                           const double* ground, const double* water_table,
                                           const double* aquifer_bottom, long cell_count,
                                           const long* permaf_mask, const long* soil_class,
                                           const permalayered& soil) {
  for (long i = 1; i <= cell_count; ++i) {
    if (permaf_mask[i] < 1) continue;
    const long c = soil_class[i];
    if (c < 1 || c > soil.soil_count) continue;
    // The sum starts afresh for each active cell, so a column without thawed nodes ends at 0;
    // cells passed over above keep their earlier thickness.
    thickness[i] = 0.0;
    double prev_T = 0.0, prev_d = 0.0, prev_z = ground[i];
    for (long k = 1; k <= soil.Dn_nums[c]; ++k) {
      const double d = soil.Depth[c][k];
      const double T = perma_tem[i][k];
      const double z = ground[i] - d;
      if (T > -0.06) {
        const double delta = d - prev_d;
        if (delta < 0.0) std::puts("something wrong");
        const double s = std::max(0.0, (T - prev_T) * delta / (T + 0.059));
        if (prev_z <= water_table[i]) {
          if (z >= aquifer_bottom[i]) {
            thickness[i] += s;
          } else if (prev_z > aquifer_bottom[i]) {
            // The interval crosses the aquifer bottom, so the part below it is taken off. With s
            // 1.0, z 9.4 and the bottom at 10, 0.4 is added.
            thickness[i] += std::max(0.0, s - (aquifer_bottom[i] - z));
          }
        }
      }
      // Updated for frozen nodes too, so the next interval starts at its direct neighbour.
      prev_d = d;
      prev_T = T;
      prev_z = z;
      if (z < aquifer_bottom[i]) break;
    }
  }
}
