// A hand-built channel network for the channel constituent kernels: links with their node
// counts, types and connections, [node][link] tables and one constituent's flat node arrays.
#pragma once

#include <vector>

#include "channel_constituent_transport.h"
#include "link_type.h"

struct hand_channel_network {
  long L = 0;
  long S = 0;
  std::vector<long> nx, ltype, dslink, ndep, lake2link;
  std::vector<std::vector<long>> us;
  std::vector<long*> us_rows;
  std::vector<double> dx;
  std::vector<std::vector<double>> area_t, area_old_t, qp_t;
  std::vector<double*> area_rows, area_old_rows, qp_rows;
  // One constituent's node arrays.
  std::vector<double> conc, mass, disp, source, F, D, cstar, mstar, tF, tD;
  // Lakes, from 1.
  long lakes = 0;
  std::vector<double> lake_volume, lake_volume_last, lake_mass, lake_conc, lake_source;
  double inflow_dmt = 0.0, outflow_dmt = 0.0;
  std::vector<double> inflow_mass, outflow_mass;
  std::vector<double> cI1, mI1, area_adt, lake_adt;

  // Links 1..links of `nodes` nodes each, trapezoids, linked in a chain 1 -> 2 -> ...
  hand_channel_network(long links, long nodes, long num_lakes = 0) : L(links), S(nodes + 1) {
    nx.assign(L + 1, nodes);
    ltype.assign(L + 1, kLinkTrapezoid);
    dslink.assign(L + 1, 0);
    ndep.assign(L + 1, 0);
    lake2link.assign(L + 1, 0);
    us.assign(L + 1, std::vector<long>(4, 0));
    dx.assign(L + 1, 10.0);
    area_t.assign(S + 1, std::vector<double>(L + 1, 0.0));
    area_old_t = area_t;
    qp_t = area_t;
    for (long j = 1; j < L; ++j) connect(j, j + 1);
    const long size = (L + 1) * S;
    for (auto* v : {&conc, &mass, &disp, &source, &F, &D, &cstar, &mstar, &tF, &tD})
      v->assign(size, 0.0);
    lakes = num_lakes;
    for (auto* v : {&lake_volume, &lake_volume_last, &lake_mass, &lake_conc, &lake_source,
                    &inflow_mass, &outflow_mass})
      v->assign(lakes + 1, 0.0);
  }

  void connect(long up, long down) {
    dslink[up] = down;
    us[down][++ndep[down]] = up;
  }

  long slot(long j, long k) const { return j * S + k; }

  // Every node of every link with area a (start and end) and face volume q.
  void uniform(double a, double q) {
    for (long j = 1; j <= L; ++j) {
      for (long k = 1; k <= nx[j]; ++k) {
        area_t[k][j] = area_old_t[k][j] = a;
        qp_t[k][j] = q;
      }
    }
  }

  // Node mass from concentration, with the node's end area.
  void set_conc(long j, long k, double c) {
    conc[slot(j, k)] = c;
    mass[slot(j, k)] = c * dx[j] * area_t[k][j];
  }

  chan_transport_network view() {
    us_rows.clear();
    for (auto& r : us) us_rows.push_back(r.data());
    area_rows.clear();
    area_old_rows.clear();
    qp_rows.clear();
    for (long k = 0; k <= S; ++k) {
      area_rows.push_back(area_t[k].data());
      area_old_rows.push_back(area_old_t[k].data());
      qp_rows.push_back(qp_t[k].data());
    }
    chan_transport_network n;
    n.nlinks = L;
    n.stride = S;
    n.nx = nx.data();
    n.ltype = ltype.data();
    n.uslinks = us_rows.data();
    n.dslink = dslink.data();
    n.ndep = ndep.data();
    n.chan_dx = dx.data();
    n.lake2link = lake2link.data();
    return n;
  }

  // The routed areas and volumes; valid after view().
  chan_transport_flow flow() const {
    return chan_transport_flow{area_rows.data(), area_old_rows.data(), qp_rows.data()};
  }

  chan_transport_stats run(double dt) {
    const chan_transport_network n = view();
    chan_transport_nodes nodes{conc.data(), mass.data(),  disp.data(),  source.data(), F.data(),
                               D.data(),    cstar.data(), mstar.data(), tF.data(),     tD.data()};
    chan_transport_lakes lk;
    lk.present = lakes > 0 ? 1 : 0;
    lk.count = lakes;
    lk.volume = lake_volume.data();
    lk.volume_last_chan = lake_volume_last.data();
    lk.mass = lake_mass.data();
    lk.conc = lake_conc.data();
    lk.source = lake_source.data();
    lk.inflow_dmt = &inflow_dmt;
    lk.outflow_dmt = &outflow_dmt;
    lk.inflow_mass = inflow_mass.data();
    lk.outflow_mass = outflow_mass.data();
    chan_transport_work work{cI1, mI1, area_adt, lake_adt};
    return generic_chan_transporter(dt, n, flow(), nodes, lk, work);
  }

  // Mass held by transport nodes and lakes.
  double network_mass() const {
    double m = 0.0;
    for (long j = 1; j <= L; ++j) {
      if (is_structure_lake_or_flooded(ltype[j])) continue;
      for (long k = 1; k <= nx[j]; ++k) m += mass[slot(j, k)];
    }
    for (long l = 1; l <= lakes; ++l) m += lake_mass[l];
    return m;
  }
};
