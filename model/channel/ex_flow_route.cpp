#include "ex_flow_route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "ex_section.h"
#include "link_type.h"

namespace {

enum work_table {
  kAreaOld,
  kAreaIter,
  kQpOld,
  kQpIter,
  kQpLast,
  kQrivOld,
  kQlatOld,
  kQlatOrg,
  kTables
};

bool routed(const chan_network& net, long link) {
  return is_not_structure_lake_or_flooded(net.ltype[link]);
}

// Large networks take the links in parallel.
constexpr long kParallelLinks = 64;

// Runs f(node, link) over every routed node; f may change only that node's values.
template <class F>
void for_routed_nodes(const chan_network& net, F f) {
#pragma omp parallel for schedule(static) if (net.nlinks > kParallelLinks)
  for (long link = 1; link <= net.nlinks; ++link) {
    if (!routed(net, link)) continue;
    for (long i = 1; i <= net.nx[link]; ++i) f(i, link);
  }
}

long stop_call(err_struct* err) {
  err->code = 4000;
  main_err(err);
  return -1;
}

}  // namespace

double chan_courant_max(const chan_network& net, const chan_node_state& state, double dt_sub) {
  double cmax = 0.0;
#pragma omp parallel for schedule(static) reduction(max : cmax) if (net.nlinks > kParallelLinks)
  for (long link = 1; link <= net.nlinks; ++link) {
    if (!routed(net, link)) continue;
    for (long i = 1; i <= net.nx[link]; ++i) {
      const double a = state.area[i][link];
      if (a > 1e-16) cmax = std::max(cmax, (state.qp[i][link] / a) * (dt_sub / net.chan_dx[link]));
    }
  }
  return cmax;
}

double chan_courant_substep(double cmax, double max_courant, double dt_sub) {
  if (cmax < max_courant) return dt_sub;
  const long n = static_cast<long>(cmax / max_courant + 1.0);
  dt_sub /= static_cast<double>(n);
  return dt_sub < 0.001 ? 0.0015 : dt_sub;
}

void chan_route_work::size_for(long maxnodes, long nlinks, long ncells) {
  const long nd = maxnodes + 2;  // one spare row and column past the node and link dimensions
  const long ld = nlinks + 2;
  if (nd == node_dim && ld == link_dim && ncells + 1 <= cell_dim) return;
  node_dim = nd;
  link_dim = ld;
  cell_dim = ncells + 1;
  const size_t block = static_cast<size_t>(nd) * static_cast<size_t>(ld);
  for (auto* v :
       {&area_old, &area_iter, &qp_old, &qp_iter, &qp_last, &qriv_old, &qlat_old, &qlat_org}) {
    v->assign(block, 0.0);
  }
  hold.assign(static_cast<size_t>(cell_dim), 0.0);
  rows.resize(static_cast<size_t>(kTables) * nd);
  std::vector<double>* blocks[kTables] = {&area_old, &area_iter, &qp_old,   &qp_iter,
                                          &qp_last,  &qriv_old,  &qlat_old, &qlat_org};
  for (int t = 0; t < kTables; ++t) {
    for (long r = 0; r < nd; ++r) rows[t * nd + r] = blocks[t]->data() + r * ld;
  }
}

long ex_flow_route(const chan_network& net, chan_node_state& state, const chan_step_inputs& in,
                   const chan_route_options& opt, const chan_grid_stream& gst,
                   const chan_overland_cells& cells, long* xsec_table_exceeded,
                   chan_route_work& work, chan_route_totals& totals, err_struct* err) {
  totals.release_inflow_vol = 0.0;
  totals.substeps = 0;
  if (in.gw_chan_flag == 1 || opt.lake_gw_flag == 1) {
    err->message << "\nThe channel-groundwater exchange is not built yet: channel routing with "
                    "stream losses or groundwater cannot run.\n";
    throw 400;
  }
  if (opt.chan_lakes_flag != 0) {
    err->message << "\nChannel lakes are not built yet: the channel routing cannot run a "
                    "network with lakes.\n";
    throw 400;
  }
  const bool overbank = opt.overbank_all_flag == 1 || opt.overbank_links_flag == 1;
  const long npasses = (overbank || opt.chan_sediment_flag == 1 || opt.chan_transport_flag == 1 ||
                        opt.chan_lakes_flag == 1)
                           ? 2
                           : 1;
  work.size_for(net.maxnodes, net.nlinks, overbank ? cells.ncells : 0);
  double** area_old = work.table(kAreaOld);
  double** area_iter = work.table(kAreaIter);
  double** qp_old = work.table(kQpOld);
  double** qp_iter = work.table(kQpIter);
  double** qp_last = work.table(kQpLast);
  double** qlat_old = work.table(kQlatOld);
  double** qlat_org = work.table(kQlatOrg);
  double** area = state.area;
  double** qp = state.qp;
  chan_node_state iter_state = state;
  iter_state.area = area_iter;

  auto section_from_area = [&](chan_node_state& s) {
    ex_section(net, s, kSectionFromArea, xsec_table_exceeded, err);
    return err->stop == 0;
  };

  double outlet = 0.0;
  double pipe_total = 0.0;
  double lat_pos = 0.0;
  double lat_neg = 0.0;
  double bnd_a = 0.0;
  double bnd_b = 0.0;
  double remaining = opt.dt_chan;
  double dt_sub = opt.dt_chan;
  const double cell_area = cells.grid_size * cells.grid_size;

  while (remaining > 1e-16) {
    // B1: the state must be sound before it is routed; the ordered scan names the first
    // unsound node.
    bool unsound = false;
#pragma omp parallel for schedule(static) reduction(|| : unsound) if (net.nlinks > kParallelLinks)
    for (long link = 1; link <= net.nlinks; ++link) {
      if (!routed(net, link)) continue;
      for (long i = 1; i <= net.nx[link]; ++i) {
        unsound =
            unsound || std::isnan(area[i][link]) || state.yp[i][link] - net.bel[i][link] < 0.0;
      }
    }
    for (long link = 1; unsound && link <= net.nlinks; ++link) {
      if (!routed(net, link)) continue;
      for (long i = 1; i <= net.nx[link]; ++i) {
        if (std::isnan(area[i][link])) {
          c_printf<long, long>(
              "In ex_flow_route 1:  cross-sectional area is not a number at link %ld node %ld\n",
              link, i);
          area[i][link] = 0.0;
          state.yp[i][link] = net.bel[i][link];
          return stop_call(err);
        }
        if (state.yp[i][link] - net.bel[i][link] < 0.0) {
          c_printf<long, long>("in ex_flow_route 2, negative depth at link %ld node %ld\n", link,
                               i);
          std::printf("program stopped.\n");
          return stop_call(err);
        }
      }
    }
    // B2, B3: signed Courant number, so flow up a link never limits the step.
    dt_sub = chan_courant_substep(chan_courant_max(net, state, dt_sub), opt.max_courant, dt_sub);
    // B5
    for_routed_nodes(net, [&](long i, long link) {
      area_old[i][link] = area[i][link];
      qp_old[i][link] = qp_last[i][link] = qp_iter[i][link] = qp[i][link];
      if (overbank) qlat_old[i][link] = state.qlat[i][link];
    });
    if (overbank) std::copy(cells.h, cells.h + cells.ncells + 1, work.hold.begin());

    chan_area_totals last_pass;
    bool accepted = false;
    while (!accepted) {
      if (dt_sub < 0.001) {
        std::printf("The channel routing time step is getting really small\n");
        std::printf("less than 1/1000 of a second\n");
        std::printf("Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n");
        std::printf("Program stopped.\n");
        return stop_call(err);
      }
      remaining -= dt_sub;
      if (remaining <= 0.001) {
        dt_sub += remaining;
        remaining = 0.0;
      }
      double change = 1.0;
      long pass = 0;
      bool rejected = false;
      while (change > 0.01 && pass < npasses) {
        if (pass > 0 && !section_from_area(state)) return -1;
        update_flux(net, state, in, qp_last, dt_sub, &totals.release_inflow_vol, err);
        for_routed_nodes(net, [&](long i, long link) {
          area[i][link] = area_old[i][link];
          area_iter[i][link] = area_old[i][link];
        });
        if (!section_from_area(iter_state)) return -1;
        update_areas(net, iter_state, in, qp_last, area_iter, dt_sub);
        for_routed_nodes(net, [&](long i, long link) {
          if (area_iter[i][link] < 0.0) area_iter[i][link] = 0.0;
        });
        if (!section_from_area(iter_state)) return -1;
        double release = 0.0;
        update_flux(net, iter_state, in, qp_iter, dt_sub, &release, err);
#pragma omp parallel for schedule(static) if (net.nlinks > kParallelLinks)
        for (long link = 1; link <= net.nlinks; ++link) {
          if (is_lake_or_flooded(net.ltype[link])) continue;
          for (long i = 1; i <= net.nx[link]; ++i) {
            qp[i][link] = (qp_iter[i][link] + qp_last[i][link]) / 2.0;
          }
        }
        last_pass = update_areas(net, state, in, qp, area, dt_sub);
        totals.release_inflow_vol = release;
        change = 0.0;
#pragma omp parallel for schedule(static) reduction(max       \
                                                    : change) \
    reduction(||                                              \
              : rejected) if (net.nlinks > kParallelLinks)
        for (long link = 1; link <= net.nlinks; ++link) {
          if (!routed(net, link)) continue;
          for (long i = 1; i <= net.nx[link]; ++i) {
            rejected = rejected || area[i][link] < -1e-8;
            change = std::max(change, std::fabs(area[i][link] - area_iter[i][link]));
          }
        }
        if (rejected) break;
        ++pass;
      }
      if (!rejected) {
        accepted = true;
        break;
      }
      remaining += dt_sub;
      dt_sub /= 2.0;
      for_routed_nodes(net, [&](long i, long link) {
        area[i][link] = area_old[i][link];
        qp[i][link] = qp_last[i][link] = qp_iter[i][link] = qp_old[i][link];
        if (overbank) state.qlat[i][link] = qlat_old[i][link];
      });
      if (!section_from_area(state)) return -1;
      if (overbank) std::copy(work.hold.begin(), work.hold.begin() + cells.ncells + 1, cells.h);
    }
    // B8, B9
    ++totals.substeps;
    lat_pos += last_pass.positive_lateral;
    lat_neg += last_pass.negative_lateral;
    pipe_total += last_pass.pipe_network;
    for_routed_nodes(net, [&](long i, long link) {
      if (area[i][link] < 0.0) area[i][link] = 0.0;
    });
    if (!section_from_area(state)) return -1;

    // B12: channel-to-cell overbank flow that no longer has a head above the bank or the cell
    // is taken back for the rest of the step.
    if (overbank && remaining > 1e-16) {
      for (long link = 1; link <= net.nlinks; ++link) {
        for (long i = 1; i <= net.nx[link]; ++i) {
          qlat_org[i][link] = state.qlat[i][link];
          state.qlat[i][link] = 0.0;
        }
      }
      for (long c = gst.n_stream_cells; c >= 1; --c) {
        for (long k = gst.gst_ncellsingrid[c]; k >= 1; --k) {
          const long link = gst.gst_link[c][k];
          const long node = gst.gst_node[c][k];
          if (!routed(net, link)) continue;
          if (node > net.nx[link]) {
            state.qlat[node][link] = 0.0;
            continue;
          }
          const long g = gst.gst_gnum[c][k];
          double& q = gst.gst_qlat[c][k];
          const double yp = state.yp[node][link];
          if (q < -1e-16 && (yp < net.bankfull_dep[node][net.ldex[link]] + net.bel[node][link] ||
                             yp < cells.h[g] + cells.elev[g])) {
            const double d = q * remaining / cell_area;
            if (is_depth_boundary(cells, g)) {
              // The cell's head is imposed: the volume given back to the channel came from the
              // boundary.
              bnd_a += std::fabs(d) * cell_area;
            } else {
              cells.h[g] += d;
              if (cells.h[g] < -1e-16) cells.h[g] = 0.0;
            }
            q = 0.0;
          }
          state.qlat[node][link] += q / net.chan_dx[link];
        }
      }
    }
    // B13
    for (long link = 1; link <= net.nlinks; ++link) {
      if (is_lake_or_flooded(net.ltype[link])) continue;
      for (long i = 1; i <= net.nx[link]; ++i) {
        if (opt.chan_transport_flag != 0 && opt.qp_vol != nullptr) {
          opt.qp_vol[i][link] += qp[i][link] * dt_sub;
          if (in.chan_point_flag != 0 && opt.vol_chan_point != nullptr) {
            const long slot = chan_node_slot(link, i, net.maxnodes);
            opt.vol_chan_point[slot] += in.chan_point_Q[slot] * dt_sub;
          }
        }
        if (opt.chan_sediment_flag != 0 && opt.qp_vol_sed != nullptr) {
          opt.qp_vol_sed[i][link] += qp[i][link] * dt_sub;
        }
      }
    }
    // B14
    outlet += qp[net.nx[net.nlinks]][net.nlinks] * dt_sub;
    if (opt.vol_loc_flag != 0 && opt.vol_loc_off == 0) {
      for (long j = 1; j <= opt.n_vol_loc; ++j) {
        opt.vol_loc[j] += qp[opt.hnode[j]][opt.hlink[j]] * dt_sub;
      }
    }
  }
  totals.outlet_vol = outlet;
  totals.superlink_chan_vol = pipe_total;
  totals.lat_in_vol += lat_pos;
  totals.lat_out_vol += lat_neg;
  totals.bnd_total_a = bnd_a;
  totals.bnd_total_b = bnd_b;
  return 0;
}
