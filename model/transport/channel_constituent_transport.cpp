/*
 * Moves a constituent's mass between nodes and lakes by repeating one cycle: choose a sub-step,
 * compute signed face fluxes, add them to the masses, divide by the volumes. compute_fluxes stores
 * each flux, positive downstream, at the slot of the node above the face, and both update
 * functions read those slots. generic_chan_transporter drives the cycle: a predictor from the
 * starting concentrations, then corrector passes that restart from the same masses with averaged
 * fluxes. Lake concentrations stay fixed through these passes and are updated last, from the final
 * fluxes. Links, nodes and lakes count from 1.
 */
#include "channel_constituent_transport.h"

#include <algorithm>
#include <cmath>

#include "link_type.h"

namespace {

// One threshold serves flows, volumes, concentrations, lengths and seconds, so changing it shifts
// both the no-flow tests and the end of the sub-step loop.
constexpr double kTiny = 1e-16;
constexpr double kCourantLimit = 0.5;
// Floor for shortening a sub-step; the last one can still be shorter, since it covers only the
// time left.
constexpr double kShortestSubstep = 0.1;  // s
// Only selects the Courant formula; update_mass_conc decides with kTiny when a node is empty.
constexpr double kDryVolume = 1e-6;       // m3
// An absolute difference in concentration units, not a relative one.
constexpr double kConverged = 1e-6;
// Counted over the whole call, not for each sub-step.
constexpr long kMaxIterations = 100;

bool is_transport_link(const chan_transport_network& net, long j) {
  return !is_structure_lake_or_flooded(net.ltype[j]);
}

// A neighbour index outside this range means no neighbour, so test it before using it as an index.
bool valid_link(const chan_transport_network& net, long j) { return j >= 1 && j <= net.nlinks; }

// With a stride of 5, node 3 of link 2 is slot 13. Nodes of a link are adjacent, so slot - 1 is
// the node above within the same link.
long slot(const chan_transport_network& net, long link, long node) {
  return link * net.stride + node;
}

long flat_size(const chan_transport_network& net) { return (net.nlinks + 1) * net.stride; }

// The lake of a lake or flooded link, 0 when the link names none of the run's lakes.
long lake_of(const chan_transport_network& net, long num_lakes, long j) {
  if (net.lake2link == nullptr) return 0;
  const long lake = net.lake2link[j];
  return (lake >= 1 && lake <= num_lakes) ? lake : 0;
}

// With no lakes in the run num_lakes is 0, so lake_of gives 0 and the null conc_lake is not read.
double lake_conc_of(const chan_transport_network& net, const double* conc_lake, long num_lakes,
                    long j) {
  const long lake = lake_of(net, num_lakes, j);
  return lake >= 1 ? conc_lake[lake] : 0.0;
}

// Calls f(link, node, flat slot) over the transport nodes, links last to first, nodes last to
// first.
template <class F>
void for_transport_nodes(const chan_transport_network& net, F&& f) {
  for (long j = net.nlinks; j >= 1; --j) {
    if (!is_transport_link(net, j)) continue;
    for (long k = net.nx[j]; k >= 1; --k) f(j, k, slot(net, j, k));
  }
}

// Values between -kTiny and 0 are left as they are.
void clamp_negative(double& v) {
  if (v < -kTiny) v = 0.0;
}

// Dispersive flux across a face between two nodes, with the smaller dispersion product.
double dispersive_flux(double c_up, double c_down, double e_up, double a_up, double e_down,
                       double a_down, double dx) {
  if (a_up <= 0.0 || a_down <= 0.0 || dx <= kTiny) return 0.0;
  // For concentrations 5 and 3, products 4 and 10 and dx 20, the flux is 2 * 4 / 20 = 0.4 mass/s
  // downstream.
  return (c_up - c_down) * std::min(e_up * a_up, e_down * a_down) / dx;
}

// Flux rules of a structure link j; it holds no mass, so its faces carry the source node's
// concentration, and so do the faces above it.
void structure_fluxes(const chan_transport_network& net, const chan_transport_flow& flow, long j,
                      const double* c, double* F, const double* conc_lake, long num_lakes,
                      double step_share) {
  const double q1 = flow.qp_vol[1][j];
  long source_link = 0;
  long source_node = 0;
  // Forward flow takes its concentration from the first upstream link alone; reverse flow takes it
  // from node 1 of the link below.
  if (q1 >= kTiny && net.ndep[j] >= 1) {
    source_link = net.uslinks[j][1];
    if (valid_link(net, source_link)) source_node = net.nx[source_link];
  } else if (q1 <= -kTiny) {
    source_link = net.dslink[j];
    source_node = 1;
  }
  if (!valid_link(net, source_link) || source_node < 1) return;  // no flow: the faces stay 0

  double c_s = 0.0;
  // A lake's concentration lives in the lake array, not in the node array c.
  if (is_lake_or_flooded(net.ltype[source_link])) {
    c_s = lake_conc_of(net, conc_lake, num_lakes, source_link);
  } else {
    c_s = c[slot(net, source_link, source_node)];
  }
  for (long i = 1; i <= net.nx[j]; ++i) F[slot(net, j, i)] = c_s * flow.qp_vol[i][j] * step_share;
  // The faces above the structure: forward flow takes each upstream node's own concentration,
  // reverse flow the structure's.
  for (long k = 1; k <= net.ndep[j]; ++k) {
    const long u = net.uslinks[j][k];
    // A structure above writes its own faces, and the lake update reads a structure's first face
    // instead of the lake's own.
    if (!valid_link(net, u) || is_structure(net.ltype[u]) || is_lake_or_flooded(net.ltype[u]))
      continue;
    const long n = net.nx[u];
    const double q = flow.qp_vol[n][u];
    const double cu = q >= 0.0 ? c[slot(net, u, n)] : c_s;
    F[slot(net, u, n)] = cu * q * step_share;
  }
}

}  // namespace

void compute_fluxes(const chan_transport_network& net, const chan_transport_flow& flow,
                    const double* disp_coef, const double* c, double* F, double* D,
                    const double* conc_lake, long num_lakes, double h, double dt) {
  const long size = flat_size(net);
  // The branches below skip faces without a rule, so old fluxes would survive without this reset.
  std::fill(F, F + size, 0.0);
  std::fill(D, D + size, 0.0);
  // qp_vol covers the whole step dt, so a sub-step of 75 s in a 300 s step moves a quarter of it.
  const double share = h / dt;
  // Each link fills the last face of the links above it, because the upwind choice at a junction
  // needs the concentrations on both sides.
  for (long j = net.nlinks; j >= 1; --j) {
    const long type = net.ltype[j];
    if (is_lake_or_flooded(type)) {
      const double cl = lake_conc_of(net, conc_lake, num_lakes, j);
      for (long k = 1; k <= net.ndep[j]; ++k) {
        const long u = net.uslinks[j][k];
        if (!valid_link(net, u) || is_structure(net.ltype[u])) continue;
        const long n = net.nx[u];
        const long s = slot(net, u, n);
        if (is_lake_or_flooded(net.ltype[u])) continue;  // stays 0
        const double q = flow.qp_vol[n][u];
        double cu = 0.0;
        if (q > kTiny) {
          cu = c[s];
        } else if (q < -kTiny) {
          cu = cl;
        }
        // D stays 0 here: only advection crosses a face into a lake.
        F[s] = cu * q * share;
      }
      continue;
    }
    if (is_structure(type)) {
      structure_fluxes(net, flow, j, c, F, conc_lake, num_lakes, share);
      continue;
    }
    // A transport link: its inner faces, then the junction faces of its upstream links.
    const double dx = net.chan_dx[j];
    // Stops at the face above the last node; the face below that node belongs to the downstream
    // link's pass.
    for (long i = net.nx[j]; i >= 2; --i) {
      const long up = slot(net, j, i - 1);
      const long down = slot(net, j, i);
      const double q = flow.qp_vol[i - 1][j];
      // Upwind choice: with c 2 above, 6 below, q = -10 and a share of 0.25, the flux is 6 * -10 *
      // 0.25 = -15, mass moving upstream.
      F[up] = (q >= 0.0 ? c[up] : c[down]) * q * share;
      // Dispersion uses the areas at the start of the routing step in every sub-step, not the
      // interpolated ones.
      D[up] = dispersive_flux(c[up], c[down], disp_coef[up], flow.area_old[i - 1][j],
                              disp_coef[down], flow.area_old[i][j], dx);
    }
    const long first = slot(net, j, 1);
    for (long k = 1; k <= net.ndep[j]; ++k) {
      const long u = net.uslinks[j][k];
      if (!valid_link(net, u) || is_structure(net.ltype[u])) continue;
      const long n = net.nx[u];
      const long s = slot(net, u, n);
      const double q = flow.qp_vol[n][u];
      if (is_lake_or_flooded(net.ltype[u])) {
        // A lake above: its well-mixed concentration leaves through the junction.
        const double cl = lake_conc_of(net, conc_lake, num_lakes, u);
        F[s] = (q >= 0.0 ? cl : c[first]) * q * share;
        continue;
      }
      F[s] = (q >= 0.0 ? c[s] : c[first]) * q * share;
      D[s] = dispersive_flux(c[s], c[first], disp_coef[s], flow.area_old[n][u], disp_coef[first],
                             flow.area_old[1][j], dx);
    }
  }
}

// Adds to the values in `mass`, so the caller must load the masses from the start of the sub-step
// before each call.
void update_mass_conc(const chan_transport_network& net, double* conc, double* mass,
                      const double* area_adt, const double* source, const double* F,
                      const double* D, double h) {
  for (long j = 1; j <= net.nlinks; ++j) {
    if (!is_transport_link(net, j)) continue;
    for (long i = 1; i <= net.nx[j]; ++i) {
      const long s = slot(net, j, i);
      double dm = 0.0;
      if (i == 1) {
        // D and source are rates and need h; F is already an amount for the sub-step.
        dm = (source[s] - D[s]) * h - F[s];
        // Node 1 receives the last face of every link above, so a confluence sums its branches.
        for (long k = 1; k <= net.ndep[j]; ++k) {
          const long u = net.uslinks[j][k];
          if (!valid_link(net, u)) continue;
          const long su = slot(net, u, net.nx[u]);
          dm += D[su] * h + F[su];
        }
      } else {
        const long sp = s - 1;
        dm = (D[sp] - D[s] + source[s]) * h + F[sp] - F[s];
      }
      mass[s] += dm;
      const double volume = net.chan_dx[j] * area_adt[s];
      // An empty node would divide by almost zero, so it holds neither mass nor concentration.
      if (volume < kTiny) {
        conc[s] = 0.0;
        mass[s] = 0.0;
      } else {
        conc[s] = mass[s] / volume;
      }
    }
  }
}

void update_lake_mass_conc(const chan_transport_network& net, chan_transport_lakes& lakes,
                           const double* lake_volume_adt, const double* F, double h) {
  for (long i = 1; i <= net.nlinks; ++i) {
    if (!is_lake_or_flooded(net.ltype[i])) continue;
    const long lake = lake_of(net, lakes.count, i);
    if (lake < 1) continue;
    for (long k = 1; k <= net.ndep[i]; ++k) {
      const long u = net.uslinks[i][k];
      if (!valid_link(net, u) || is_lake_or_flooded(net.ltype[u])) continue;
      // Under reverse flow f is negative, which lowers the lake's mass and its inflow totals.
      const double f = F[slot(net, u, net.nx[u])];
      lakes.mass[lake] += f;
      lakes.inflow_mass[lake] += f;
      *lakes.inflow_dmt += f;
    }
    const long d = net.dslink[i];
    if (!valid_link(net, d) || is_lake_or_flooded(net.ltype[d])) continue;
    // A structure below passes what its first face carries; a channel link takes what crosses
    // the junction from the lake's last node.
    const double f = is_structure(net.ltype[d]) ? F[slot(net, d, 1)] : F[slot(net, i, net.nx[i])];
    lakes.mass[lake] -= f;
    lakes.outflow_mass[lake] += f;
    *lakes.outflow_dmt += f;
  }
  // Runs after the link loop, so the concentration reflects all exchanges even when several links
  // name the same lake.
  for (long lake = 1; lake <= lakes.count; ++lake) {
    lakes.mass[lake] += lakes.source[lake] * h;
    lakes.conc[lake] =
        lake_volume_adt[lake] > kTiny ? lakes.mass[lake] / lake_volume_adt[lake] : 0.0;
  }
}

chan_transport_stats generic_chan_transporter(double dt, const chan_transport_network& net,
                                              const chan_transport_flow& flow,
                                              chan_transport_nodes& nodes,
                                              chan_transport_lakes& lakes,
                                              chan_transport_work& work) {
  chan_transport_stats stats;
  if (dt < kTiny) return stats;

  const long size = flat_size(net);
  // Contents left from an earlier call do no harm: transport slots are rewritten before they are
  // read.
  for (std::vector<double>* v : {&work.cstarI1, &work.mstarI1, &work.area_adt}) {
    if (static_cast<long>(v->size()) != size) v->assign(size, 0.0);
  }
  const bool with_lakes = lakes.present != 0 && lakes.count > 0;
  if (with_lakes && static_cast<long>(work.lake_volume_adt.size()) != lakes.count + 1)
    work.lake_volume_adt.assign(lakes.count + 1, 0.0);
  double* cI1 = work.cstarI1.data();
  double* mI1 = work.mstarI1.data();
  double* area_adt = work.area_adt.data();

  for_transport_nodes(net, [&](long j, long k, long s) { area_adt[s] = flow.area_old[k][j]; });
  if (with_lakes) {
    for (long lake = 1; lake <= lakes.count; ++lake)
      work.lake_volume_adt[lake] = lakes.volume_last_chan[lake];
  }
  const double* conc_lake = with_lakes ? lakes.conc : nullptr;
  const long num_lakes = with_lakes ? lakes.count : 0;

  double h = dt;
  double remaining = dt;
  long iterations = 0;
  while (remaining > kTiny) {
    // h carries over from the previous sub-step and can only shrink within a call.
    double cmax = 0.0;
    for_transport_nodes(net, [&](long j, long k, long s) {
      // nodes.conc and nodes.mass keep the starting state until the corrector ends; the passes
      // work on the copies.
      nodes.cstar[s] = cI1[s] = nodes.conc[s];
      nodes.mstar[s] = mI1[s] = nodes.mass[s];
      const double v0 = net.chan_dx[j] * area_adt[s];
      const double v1 = net.chan_dx[j] * flow.area[k][j];
      // Reverse flow limits the sub-step as forward flow does.
      const double sub_volume = std::fabs(flow.qp_vol[k][j]) * h / dt;
      double courant = 0.0;
      // The Courant number is the share of the node's water crossing its face. A node that is dry
      // now but wets by the end of the step gets 5, which alone cuts h to a tenth; one dry at both
      // times uses the bare volume.
      if (v0 > kDryVolume) {
        courant = sub_volume / v0;
      } else if (v1 > kDryVolume) {
        courant = 5.0;
      } else {
        courant = sub_volume;
      }
      cmax = std::max(cmax, courant);
    });
    // With h = 60 s and cmax = 2, the new h is 60 * 0.5 / 2 = 15 s.
    if (cmax > kCourantLimit && h > kShortestSubstep)
      h = std::max(h * kCourantLimit / cmax, kShortestSubstep);

    // With dt = 100 and h = 30, the fourth sub-step takes remaining from 10 to -20, so h_a becomes
    // 10.
    remaining -= h;
    // The last sub-step covers only the time that remained, in its fluxes as in its geometry,
    // so the step moves exactly the routed volumes and ends at the routed areas.
    double h_a = remaining < 0.0 ? h + remaining : h;
    // Kept apart because h_a may be halved below for the next sub-step, while the lake update
    // still needs the length used here.
    const double h_u = h_a;
    if (stats.substeps == 0) stats.first_substep = h_u;
    stats.last_substep = h_u;
    ++stats.substeps;

    // Areas move linearly from area_old to area, and must advance before the masses are divided by
    // the new volumes.
    for_transport_nodes(net, [&](long j, long k, long s) {
      area_adt[s] += (flow.area[k][j] - flow.area_old[k][j]) * h_a / dt;
    });
    if (with_lakes) {
      for (long lake = 1; lake <= lakes.count; ++lake)
        work.lake_volume_adt[lake] +=
            (lakes.volume[lake] - lakes.volume_last_chan[lake]) * h_u / dt;
    }

    // Predictor.
    compute_fluxes(net, flow, nodes.disp_coef, nodes.conc, nodes.temp_advect_flux,
                   nodes.temp_disp_flux, conc_lake, num_lakes, h_u, dt);
    update_mass_conc(net, nodes.cstar, nodes.mstar, area_adt, nodes.source, nodes.temp_advect_flux,
                     nodes.temp_disp_flux, h_u);
    for_transport_nodes(net, [&](long, long, long s) {
      clamp_negative(nodes.mstar[s]);
      clamp_negative(nodes.cstar[s]);
    });

    // Corrector: trapezoidal fluxes, iterated until the concentrations settle.
    double change = 0.0;
    do {
      ++iterations;
      compute_fluxes(net, flow, nodes.disp_coef, nodes.cstar, nodes.advect_flux, nodes.disp_flux,
                     conc_lake, num_lakes, h_u, dt);
      // The first pass averages with the predictor's fluxes. Later passes average with the
      // previous pass's result, so the weight of the starting fluxes falls from 1/2 to 1/4 and on.
      for (long s = 0; s < size; ++s) {
        nodes.advect_flux[s] = 0.5 * (nodes.advect_flux[s] + nodes.temp_advect_flux[s]);
        nodes.disp_flux[s] = 0.5 * (nodes.disp_flux[s] + nodes.temp_disp_flux[s]);
      }
      update_mass_conc(net, cI1, mI1, area_adt, nodes.source, nodes.advect_flux, nodes.disp_flux,
                       h_u);
      change = 0.0;
      for_transport_nodes(net, [&](long, long, long s) {
        change = std::max(change, std::fabs(cI1[s] - nodes.cstar[s]));
        nodes.cstar[s] = cI1[s];
        nodes.mstar[s] = mI1[s];
        clamp_negative(nodes.cstar[s]);
        clamp_negative(nodes.mstar[s]);
        // update_mass_conc adds to what it finds, so without this reset the next pass would apply
        // the fluxes twice.
        cI1[s] = nodes.conc[s];
        mI1[s] = nodes.mass[s];
      });
      std::copy(nodes.advect_flux, nodes.advect_flux + size, nodes.temp_advect_flux);
      std::copy(nodes.disp_flux, nodes.disp_flux + size, nodes.temp_disp_flux);
    } while (change > kConverged && iterations <= kMaxIterations);

    // Once the call has spent its iterations, later sub-steps are shortened.
    for (long j = 1; j <= net.nlinks; ++j) {
      if (!is_transport_link(net, j)) continue;
      if (remaining > kTiny && iterations > kMaxIterations && h_a > kShortestSubstep) h_a *= 0.5;
    }

    for_transport_nodes(net, [&](long, long, long s) {
      nodes.conc[s] = nodes.cstar[s];
      nodes.mass[s] = nodes.mstar[s];
    });
    // Uses the same averaged fluxes that moved the node masses, so lakes and channels agree on
    // what crossed each junction.
    if (with_lakes)
      update_lake_mass_conc(net, lakes, work.lake_volume_adt.data(), nodes.advect_flux, h_u);
    h = h_a;
  }
  stats.corrector_iterations = iterations;
  for_transport_nodes(net, [&](long, long, long s) {
    clamp_negative(nodes.conc[s]);
    clamp_negative(nodes.mass[s]);
  });
  return stats;
}
