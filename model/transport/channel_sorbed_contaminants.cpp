#include "channel_sorbed_contaminants.h"

#include <cmath>
#include <cstdio>

#include "link_type.h"
#include "sorbed_contaminants.h"

namespace {

constexpr double kTiny = 1e-16;

bool valid_link(const chan_network& net, long link) { return link >= 1 && link <= net.nlinks; }

long slot(const chan_network& net, long link, long node) {
  return chan_node_slot(link, node, net.maxnodes);
}

long last_slot(const chan_network& net, long link) { return slot(net, link, net.nx[link]); }

bool lake_like(const chan_network& net, long link) {
  return valid_link(net, link) && is_lake_or_flooded(net.ltype[link]);
}

bool transport_link(const chan_network& net, long link) {
  return is_not_structure_lake_or_flooded(net.ltype[link]);
}

// The lake of a link, 0 when the network has no lakes or the link names none.
long lake_of(const chan_sed_contam_args& a, long link) {
  if (a.lakes_present == 0 || a.net->lake2link == nullptr || !valid_link(*a.net, link)) return 0;
  const long lake = a.net->lake2link[link];
  return lake >= 1 && lake <= a.lake_count ? lake : 0;
}

double lake_conc(const chan_sed_contam_args& a, long link, long sed) {
  const long lake = lake_of(a, link);
  return lake != 0 ? a.lake_sed_contam_conc[lake][sed] : 0.0;
}

double node_conc(const chan_sed_contam_args& a, long link, long node, long sed) {
  if (!valid_link(*a.net, link) || node < 1 || node > a.net->nx[link]) return 0.0;
  return a.chan_sed_contam_node_conc[slot(*a.net, link, node)][sed];
}

// Sorbed mass per m3 of sediment carried through the downstream face of node k of link j:
// upwind, so reverse flow takes it from below the face.
double face_conc(const chan_sed_contam_args& a, long j, long k, long sed, double q) {
  const chan_network& net = *a.net;
  if (q < 0.0) {
    if (k < net.nx[j]) return node_conc(a, j, k + 1, sed);
    const long d = net.dslink[j];
    if (!valid_link(net, d)) return 0.0;
    if (is_structure(net.ltype[d])) {
      const long b = net.dslink[d];
      return lake_like(net, b) ? lake_conc(a, b, sed) : node_conc(a, b, 1, sed);
    }
    return lake_like(net, d) ? lake_conc(a, d, sed) : node_conc(a, d, 1, sed);
  }
  if (lake_like(net, j)) return lake_conc(a, j, sed);
  if (is_structure(net.ltype[j])) {
    const long u = net.ndep[j] >= 1 ? net.uslinks[j][1] : 0;
    if (!valid_link(net, u)) return 0.0;
    return lake_like(net, u) ? lake_conc(a, u, sed) : node_conc(a, u, net.nx[u], sed);
  }
  return node_conc(a, j, k, sed);
}

void face_masses(const chan_sed_contam_args& a) {
  const chan_network& net = *a.net;
  for (long j = net.nlinks; j >= 1; --j) {
    // A lake draining into a lake is one water body: nothing crosses between them.
    const bool inside_lake = lake_like(net, j) && lake_like(net, net.dslink[j]);
    const bool transport = transport_link(net, j);
    for (long k = net.nx[j]; k >= 1; --k) {
      const long n = slot(net, j, k);
      double F = 0.0;
      double G = 0.0;
      for (long c = 1; c <= a.n_fine && !inside_lake; ++c) {
        const long sed = a.sed_class[c];
        const double q = a.qsmax[n][c];
        F += q * a.h * face_conc(a, j, k, sed, q);
        if (transport) G += a.chan_qlat_sed_mass[n][sed];
      }
      // Lateral sediment reaches only transport links; any other node's is dropped.
      for (long c = 1; c <= a.n_fine; ++c) a.chan_qlat_sed_mass[n][a.sed_class[c]] = 0.0;
      if (transport) a.chan_qlat_sed_mass[n][0] = 0.0;
      a.face_mass[n] = F;
      a.lateral_mass[n] = G;
    }
  }
}

double upstream_inflow(const chan_sed_contam_args& a, long j) {
  const chan_network& net = *a.net;
  double in = 0.0;
  for (long i = 1; i <= net.ndep[j]; ++i) {
    const long u = net.uslinks[j][i];
    if (valid_link(net, u)) in += a.face_mass[last_slot(net, u)];
  }
  return in;
}

void lake_inflows(const chan_sed_contam_args& a) {
  const chan_network& net = *a.net;
  for (long j = 1; j <= net.nlinks; ++j) {
    if (is_structure(net.ltype[j]) || !lake_like(net, j)) continue;
    const long lake = lake_of(a, j);
    if (lake == 0) continue;
    // What leaves the lake downstream is the face mass of its link's last node.
    a.chan_lake_sed_source[lake] += upstream_inflow(a, j) - a.face_mass[last_slot(net, j)];
  }
}

void node_totals(const chan_sed_contam_args& a) {
  const chan_network& net = *a.net;
  for (long j = 1; j <= net.nlinks; ++j) {
    if (!transport_link(net, j)) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const long n = slot(net, j, k);
      const double in = k > 1 ? a.face_mass[slot(net, j, k - 1)] : upstream_inflow(a, j);
      a.chan_tot_node_mass[n] += a.lateral_mass[n] + in - a.face_mass[n];
    }
  }
}

double lake_totals(const chan_sed_contam_args& a) {
  double settled_total = 0.0;
  for (long lake = 1; lake <= a.lake_count; ++lake) {
    double settled = 0.0;
    for (long c = 1; c <= a.n_fine; ++c) {
      settled += a.lake_sed_contam_conc[lake][a.sed_class[c]] * a.lake_settled_volume[lake][c];
    }
    a.lake_settled_sed_mass[lake] += settled;
    a.lake_tot_mass[lake] += a.ov_lake_sed_source[lake] + a.chan_lake_sed_source[lake] - settled;
    settled_total += settled;
  }
  return settled_total;
}

}  // namespace

double chan_sediment_contam(const chan_sed_contam_args& a) {
  face_masses(a);
  if (a.lakes_present != 0) lake_inflows(a);
  node_totals(a);
  return a.lakes_present != 0 ? lake_totals(a) : 0.0;
}

void update_chan_sed_contam_conc(const chan_sed_split_args& a) {
  const chan_network& net = *a.net;
  const double kd = a.kd / 1.0e6;
  for (long j = 1; j <= net.nlinks; ++j) {
    if (!transport_link(net, j)) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const double volume = net.chan_dx[j] * a.area[k][j];
      if (volume <= kTiny) continue;
      const long n = slot(net, j, k);
      double* conc = a.chan_sed_conc[n];
      conc[0] = 0.0;
      for (long c = 1; c <= a.n_fine; ++c) {
        const long sed = a.sed_class[c];
        conc[sed] = a.sed_density[sed] * a.ch_wash_vol[k][j][c] / volume;
        conc[0] += conc[sed];
      }
      double* share = a.chan_sed_fract_attached[n];
      const double dissolved = equilibrium_split(kd, conc, a.sand, a.classes, share);
      double* sorbed = a.chan_sed_contam_node_conc[n];
      sorbed[0] = 0.0;
      for (long c = 1; c <= a.n_fine; ++c) {
        const long sed = a.sed_class[c];
        const double v = a.ch_wash_vol[k][j][c];
        sorbed[sed] = v > kTiny ? a.chan_tot_node_mass[n] * share[sed] / v : 0.0;
        if (std::isnan(sorbed[sed])) std::fputs("bad number 11", stdout);
        sorbed[0] += sorbed[sed];
      }
      a.chan_node_fraction_dissolved[n] = dissolved;
    }
  }
}

void update_lake_sed_contam_conc(const lake_sed_split_args& a) {
  const double kd = a.kd / 1.0e6;
  for (long lake = 1; lake <= a.lake_count; ++lake) {
    // The share row first holds the class concentrations; the split overwrites them in place.
    double* share = a.lake_sed_fract_attached[lake];
    for (long sed = 0; sed <= a.classes; ++sed) share[sed] = 0.0;
    for (long c = 1; c <= a.n_fine; ++c) share[a.sed_class[c]] = a.SS_conc_lake[lake][c];
    const double dissolved = equilibrium_split(kd, share, a.sand, a.classes, share);
    double* sorbed = a.lake_sed_contam_conc[lake];
    sorbed[0] = 0.0;
    for (long c = 1; c <= a.n_fine; ++c) {
      const long sed = a.sed_class[c];
      const double v = a.SS_vol_lake[lake][c];
      sorbed[sed] = v > kTiny ? a.lake_tot_mass[lake] * share[sed] / v : 0.0;
      if (std::isnan(sorbed[sed])) std::fputs("bad number 12", stdout);
      sorbed[0] += sorbed[sed];
    }
    a.lake_fraction_dissolved[lake] = dissolved;
  }
}
