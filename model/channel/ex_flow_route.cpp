#include "ex_flow_route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "ex_section.h"
#include "link_type.h"
#include "node_sweep.h"
#include "parallel_work.h"

namespace {

enum work_table { kAreaOld, kAreaIter, kQpOld, kQpIter, kQpLast, kQrivOld, kQlatOld, kTables };

// The largest D·dt / DX² the explicit update takes without growing a node-to-node oscillation.
constexpr double kMaxDiffusionNumber = 0.5;

bool routed(const chan_network& net, long link) {
  return is_not_structure_lake_or_flooded(net.ltype[link]);
}

// Runs f(node, link) over every routed node; f may change only that node's values.
template <class F>
void for_routed_nodes(const chan_network& net, F f) {
  for_each_node(
      net, node_team(net), [&net](long link) { return routed(net, link); }, f);
}

// Whether the sub-step may start, and the largest Courant number and D / DX², which only
// count when it may.
struct soundness_scan {
  bool unsound = false;
  bool negative = false;  // an area below 0
  double cmax = 0.0;
  double dmax = 0.0;
  void merge(const soundness_scan& other) {
    unsound = unsound || other.unsound;
    negative = negative || other.negative;
    cmax = std::max(cmax, other.cmax);
    dmax = std::max(dmax, other.dmax);
  }
};

// Diffusivity D (m2/s) of node i of a routed link with discharge q, conveyance k and depth y
// (from the water surface, which both section modes keep).
// The flux law Q = K·√S_f diffuses with D = Q / (2 T S_f); the friction slope that carries the
// node's discharge through its conveyance is S_f = (Q / K)², so D = K² / (2 T |Q|). A node
// without discharge, conveyance or top width limits nothing.
[[gnu::always_inline]] inline double node_diffusivity(const chan_network& net, long link, long i,
                                                      double q, double k, double y) {
  if (q == 0.0 || !(k > 0.0)) return 0.0;
  const double t = section_top_width(net, link, i, y);
  if (!(t > 0.0)) return 0.0;
  return k * k / (2.0 * t * std::fabs(q));
}

// Whether every node lies on a routed trapezoid link, whose section from a clamped area
// cannot fail.
bool routed_trapezoids_only(const chan_network& net) {
  for (long link = 1; link <= net.nlinks; ++link) {
    const long word = net.ltype[link];
    if (net.nx[link] < 1) continue;
    if (!is_trapezoid(word) || is_breakpoint(word) || is_double_trap(word) || !routed(net, link)) {
      return false;
    }
  }
  return true;
}

long stop_call(err_struct* err) {
  err->code = 4000;
  main_err(err);
  return -1;
}

// Section properties of node `node` of `link` alone from its water level.
bool node_section_from_depth(const chan_network& net, chan_node_state& state, long link,
                             long node, long* exceeded, err_struct* err) {
  std::vector<long> only(static_cast<std::size_t>(net.nlinks + 1), 0);
  only[static_cast<std::size_t>(link)] = node;
  chan_network one = net;
  one.nx = only.data();
  ex_section(one, state, kSectionFromDepth, exceeded, err);
  return err->stop == 0;
}

// Lake capture and release at the start of a call: nodes at the downstream end of a link
// whose cells all lie under the lake join it, and come back once none of them does. With
// `transport` a node's constituents go with its water.
long capture_and_release(const chan_network& net, chan_node_state& st, chan_lake_state& lk,
                         const chan_grid_stream& gst, const chan_overland_cells& cells,
                         bool transport, long* exceeded, err_struct* err) {
  if (transport) {
    std::copy(lk.lake_volume + 1, lk.lake_volume + lk.nlakes + 1, lk.lake_volume_last_chan + 1);
  }
  for (long link = 1; link <= net.nlinks; ++link) {
    if (is_lake_or_structure(net.ltype[link])) continue;
    for (long i = 1; i <= lk.og_nx1[link]; ++i) lk.pct_flooded[i][link] = 0.0;
  }
  for (long c = 1; c <= gst.n_stream_cells; ++c) {
    for (long k = 1; k <= gst.gst_ncellsingrid[c]; ++k) {
      const long link = gst.gst_link[c][k];
      const long node = gst.gst_node[c][k];
      const long g = gst.gst_gnum[c][k];
      if (is_lake_or_structure(net.ltype[link]) || cells.lake_mask == nullptr ||
          cells.lake_mask[g] <= 0) {
        continue;
      }
      double& share = lk.pct_flooded[node][link];
      share += gst.gst_pct[c][k];
      if (share > 1.001) {
        c_printf<long, long, double>(
            "Problem with the stream capturing routine, verify channel setup [%ld][%ld]:%.10lf\n",
            node, link, share);
      }
    }
  }
  for (long link = net.nlinks - 1; link >= 1; --link) {
    const long ds = net.dslink[link];
    if (!routed(net, link) || ds < 1 || net.lake2link[ds] <= 0) continue;
    const long lake = net.lake2link[ds];
    for (long i = net.nx[link]; i >= 1; --i) {
      const double share = lk.pct_flooded[i][link];
      if (!(share > 0.999 && share < 1.001) || lk.status_node[i][link] != 0) continue;
      const bool last = i == net.nx[link];
      const bool takeable =
          last ? lk.status_node[1][ds] == 1 || is_lake_or_flooded(net.ltype[ds])
               : lk.status_node[i + 1][link] == 1;
      if (!takeable) continue;
      lk.status_node[i][link] = 1;
      const double v = net.chan_dx[link] * st.area[i][link];
      lk.lake_volume[lake] += v;
      lk.lake_in_dv[lake] += v;
      if (transport) {
        const long slot = chan_node_slot(link, i, net.maxnodes);
        for (long k = 1; k <= lk.ncon; ++k) {
          lk.lake_chan_exchange_mass[k][lake] += lk.capture_mass[k][slot];
          lk.capture_mass[k][slot] = 0.0;
          lk.capture_conc[k][slot] = 0.0;
        }
      }
      st.qp[i][link] = 0.0;
      st.yp[i][link] = net.lake_elev[lake];
      st.chan_depth[i][link] = st.yp[i][link] - net.bel[i][link];
      if (--net.nx[link] == 0) {
        net.ltype[link] |= kLinkFlooded;
        net.lake2link[link] = lake;
      }
    }
  }
  for (long link = 1; link <= net.nlinks - 1; ++link) {
    const long word = net.ltype[link];
    if (is_lake_or_structure(word)) continue;
    if (is_flooded_stream(word) && lk.pct_flooded[1][link] > 1e-16) continue;
    const long lake = net.nx[link] < 1 ? net.lake2link[link] : net.lake2link[net.dslink[link]];
    if (lake <= 0) continue;
    for (long i = net.nx[link] + 1; i <= lk.og_nx1[link]; ++i) {
      if (lk.status_node[i][link] != 1 || lk.pct_flooded[i][link] != 0.0) continue;
      if (i > 1 && lk.status_node[i - 1][link] != 0) continue;
      lk.status_node[i][link] = 0;
      if (net.nx[link] < lk.og_nx1[link] && ++net.nx[link] == 1) {
        net.ltype[link] &= ~static_cast<long>(kLinkFlooded);
        net.lake2link[link] = 0;
      }
      const double bed = net.bel[i][link];
      double depth = 0.0;
      if (lk.lake_volume[lake] > 1e-16) {
        depth = net.lake_elev[lake] - bed;
        if (depth < 0.0) {
          if (i == 1) {
            double mean = 0.0;
            for (long u = 1; u <= net.ndep[link]; ++u) {
              const long up = net.uslinks[link][u];
              mean += st.yp[net.nx[up]][up];
            }
            depth = net.ndep[link] > 0 ? 0.5 * (mean / net.ndep[link] - bed) : 0.0;
          } else if (st.chan_depth[i - 1][link] > 0.0) {
            depth = (st.yp[i - 1][link] - bed) / 2.0;
          } else {
            depth = st.chan_depth[i][link];
          }
        }
        if (depth < 0.0) depth = 0.0;
      }
      if (std::isnan(depth)) {
        c_printf<long, long>(
            "In ex_flow_route A:  Channel depth is not a number at link %ld node %ld\n", link, i);
        return stop_call(err);
      }
      // Halved until the node holds at most half of the lake; a depth below 1e-16 m holds
      // nothing, so an empty or overdrawn lake gives nothing back.
      const double limit = 0.5 * std::max(lk.lake_volume[lake], 0.0);
      while (true) {
        st.yp[i][link] = bed + depth;
        if (!node_section_from_depth(net, st, link, i, exceeded, err)) return -1;
        if (net.chan_dx[link] * st.area[i][link] <= limit) break;
        depth /= 2.0;
        if (depth < 1e-16) depth = 0.0;
      }
      st.chan_depth[i][link] = depth;
      const double v = net.chan_dx[link] * st.area[i][link];
      lk.lake_volume[lake] -= v;
      lk.lake_out_dv[lake] += v;
      if (transport) {
        // The node comes back holding lake water at the lake's concentration.
        const long slot = chan_node_slot(link, i, net.maxnodes);
        for (long k = 1; k <= lk.ncon; ++k) {
          const double conc = lk.lake_conc[k][lake];
          const double m = v * conc;
          lk.capture_conc[k][slot] = conc;
          lk.capture_mass[k][slot] = m;
          lk.lake_chan_exchange_mass[k][lake] -= m;
        }
      }
    }
  }
  return 0;
}

// What the sub-step moved between the links and their lakes.
void book_lake_flows(const chan_network& net, const chan_node_state& st, chan_lake_state& lk,
                     double dt_sub) {
  auto add = [&](long lake, double v) {
    lk.lake_volume[lake] += v;
    if (v >= 0.0) {
      lk.lake_in_dv[lake] += v;
    } else {
      lk.lake_out_dv[lake] -= v;
    }
  };
  for (long link = 1; link <= net.nlinks; ++link) {
    const long word = net.ltype[link];
    if (!is_lake_or_flooded(word)) continue;
    const long lake = net.lake2link[link];
    if (lake <= 0) continue;
    if (is_lake(word) && net.dslink[link] > 0) {
      const double q = st.qp[1][net.dslink[link]];
      lk.lake_volume[lake] -= q * dt_sub;
      if (q > 1e-16) {
        lk.lake_out_dv[lake] += q * dt_sub;
      } else if (q < -1e-16) {
        lk.lake_in_dv[lake] -= q * dt_sub;
      }
    }
    for (long j = 1; j <= net.ndep[link]; ++j) {
      const long up = net.uslinks[link][j];
      if (is_lake_or_flooded(net.ltype[up]) || net.nx[up] < 1) continue;
      add(lake, st.qp[net.nx[up]][up] * dt_sub);
    }
  }
}

// The lakes' seepage over the sub-step, into their volumes and the cells under them; with
// `transport` also into the cells' volumes that carry the seepage's constituents.
void book_lake_seepage(chan_lake_state& lk, bool transport, double dt_sub) {
  for (long lake = 1; lake <= lk.nlakes; ++lake) {
    if (lk.calc_loss[lake] != 1) continue;
    for (long p = 1; p <= lk.numpts[lake]; ++p) {
      const long c = lk.mask[lk.lake_search[lake][1][p]][lk.lake_search[lake][2][p]];
      if (lk.lake_mask[c] != lake) continue;
      const double v = lk.gst_qlake[c] * dt_sub * lk.grid_size;
      lk.lake_volume[lake] += v;
      if (lk.gst_qlake[c] <= 0.0) {
        lk.lake_out_dv[lake] -= v;
      } else {
        lk.lake_in_dv[lake] += v;
      }
      lk.lake_source[c] += v;
      if (transport) lk.lake_gw_vol[c] += v;
    }
  }
}

}  // namespace

double chan_courant_max(const chan_network& net, const chan_node_state& state, double dt_sub) {
  return sweep_nodes<soundness_scan>(
             net, node_team(net), [&net](long link) { return routed(net, link); },
             [&](soundness_scan& scan, long i, long link) {
               const double a = state.area[i][link];
               if (a > 1e-16) {
                 scan.cmax =
                     std::max(scan.cmax, (state.qp[i][link] / a) * (dt_sub / net.chan_dx[link]));
               }
             })
      .cmax;
}

double chan_diffusion_max(const chan_network& net, const chan_node_state& state) {
  return sweep_nodes<soundness_scan>(
             net, node_team(net), [&net](long link) { return routed(net, link); },
             [&](soundness_scan& scan, long i, long link) {
               if (!(state.area[i][link] > 1e-16)) return;
               const double dx = net.chan_dx[link];
               const double d =
                   node_diffusivity(net, link, i, state.qp[i][link], state.conv[i][link],
                                    state.yp[i][link] - net.bel[i][link]);
               scan.dmax = std::max(scan.dmax, d * (1.0 / (dx * dx)));
             })
      .dmax;
}

double chan_courant_substep(double cmax, double max_courant, double dt_sub, double dmax) {
  if (cmax >= max_courant) {
    const long n = static_cast<long>(cmax / max_courant + 1.0);
    dt_sub /= static_cast<double>(n);
    if (dt_sub < 0.001) dt_sub = 0.0015;
  }
  // The explicit update is stable only while D·dt / DX² <= 1/2. The parts are counted in
  // doubles, so a number past the range of long ends at the floor as well.
  const double number = dmax * dt_sub;
  if (!(number > kMaxDiffusionNumber)) return dt_sub;
  dt_sub /= std::floor(number / kMaxDiffusionNumber) + 1.0;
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
  for (auto* v : {&area_old, &area_iter, &qp_old, &qp_iter, &qp_last, &qriv_old, &qlat_old}) {
    v->assign(block, 0.0);
  }
  hold.assign(static_cast<size_t>(cell_dim), 0.0);
  link_lateral.assign(2 * static_cast<size_t>(ld), 0.0);
  link_courant.assign(static_cast<size_t>(ld), 0.0);
  link_diffusion.assign(static_cast<size_t>(ld), 0.0);
  rows.resize(static_cast<size_t>(kTables) * nd);
  std::vector<double>* blocks[kTables] = {&area_old, &area_iter, &qp_old,  &qp_iter,
                                          &qp_last,  &qriv_old,  &qlat_old};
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
  const bool gw = in.gw_chan_flag == 1 && in.gw_exchange;
  const bool lake_gw = opt.lake_gw_flag == 1 && opt.chan_lakes_flag != 0;
  if (lake_gw) {
    const chan_lake_state* lk = opt.lakes;
    if (!in.gw_exchange || lk == nullptr || lk->calc_loss == nullptr || lk->numpts == nullptr ||
        lk->lake_search == nullptr || lk->mask == nullptr || lk->lake_mask == nullptr ||
        lk->gst_qlake == nullptr || lk->lake_source == nullptr) {
      err->message << "\nThe channel routing was given no lake seepage exchange for a run with "
                      "M_LAKE and channel lakes.\n";
      throw 400;
    }
  }
  long gw_status = 0;
  const bool lakes = opt.chan_lakes_flag != 0;
  if (lakes && opt.lakes == nullptr) {
    err->message << "\nThe channel routing was given no lake state for a network with lakes.\n";
    throw 400;
  }
  const bool lake_transport = lakes && opt.chan_transport_flag != 0;
  if (lake_transport) {
    const chan_lake_state* lk = opt.lakes;
    const bool masses =
        lk->ncon < 1 || (lk->capture_mass != nullptr && lk->capture_conc != nullptr &&
                         lk->lake_conc != nullptr && lk->lake_chan_exchange_mass != nullptr);
    if (lk->lake_volume_last_chan == nullptr || !masses ||
        (lake_gw && lk->lake_gw_vol == nullptr)) {
      err->message << "\nThe channel routing was given no lake constituent arrays for a run with "
                      "channel lakes and channel transport.\n";
      throw 400;
    }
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
  double** area = state.area;
  double** qp = state.qp;
  chan_node_state iter_state = state;
  iter_state.area = area_iter;

  // `clamped`: no area is below 0, so only the network itself can make a node fail.
  auto section_from_area = [&](chan_node_state& s, bool clamped) {
    ex_section(net, s, kSectionFromArea, xsec_table_exceeded, err, clamped);
    return err->stop == 0;
  };
  if (lakes && capture_and_release(net, state, *opt.lakes, gst, cells, lake_transport,
                                   xsec_table_exceeded, err) != 0) {
    return -1;
  }

  double outlet = 0.0;
  double pipe_total = 0.0;
  point_source_volumes point_total;
  double lat_pos = 0.0;
  double lat_neg = 0.0;
  double bnd_a = 0.0;
  double bnd_b = 0.0;
  double remaining = opt.dt_chan;
  double dt_sub = opt.dt_chan;
  const double cell_area = cells.grid_size * cells.grid_size;
  const bool team = node_team(net);
  const bool trapezoids = routed_trapezoids_only(net);
  // The predictor's and the corrector's flux tables need no start where update_flux fills
  // them whole.
  const bool fluxes_cover = update_flux_covers_routed_nodes(net);
  const auto routed_link = [&net](long link) { return routed(net, link); };
  for (long link = 1; link <= net.nlinks; ++link) {
    const double dx = net.chan_dx[link];
    work.link_diffusion[link] = 1.0 / (dx * dx);
  }
  // The copies of the sub-step's start; the exchange's rates are copied after it has run.
  double** qriv = state.qriv;
  double** qriv_old = work.table(kQrivOld);
  const bool exchange = gw || lake_gw;
  const auto keep_start = [=](long i, long link) __attribute__((always_inline)) {
    area_old[i][link] = area[i][link];
    qp_old[i][link] = qp[i][link];
    if (!fluxes_cover) qp_last[i][link] = qp_iter[i][link] = qp[i][link];
  };

  while (remaining > 1e-16) {
    // B1: the state must be sound before it is routed; the ordered scan names the first
    // unsound node.
    // The same sweep finds the largest Courant number (B2), which only counts when all is sound.
    // Without an exchange between the scan and the copies the same sweep keeps the start; the
    // copies are scratch, which a stop leaves alone.
    double** const yp = state.yp;
    double** const bel = net.bel;
    double* const courant = work.link_courant.data();
    for (long link = 1; link <= net.nlinks; ++link) courant[link] = dt_sub / net.chan_dx[link];
    double** const conv = state.conv;
    const double* const inverse_dx2 = work.link_diffusion.data();
    const chan_network* const network = &net;
    const soundness_scan scan = sweep_nodes<soundness_scan>(
        net, team,
        routed_link, [=](soundness_scan & acc, long i, long link) __attribute__((always_inline)) {
          const double a = area[i][link];
          const double y = yp[i][link] - bel[i][link];
          acc.unsound = acc.unsound || std::isnan(a) || y < 0.0;
          acc.negative = acc.negative || a < 0.0;
          if (a > 1e-16) {
            const double q = qp[i][link];
            acc.cmax = std::max(acc.cmax, (q / a) * courant[link]);
            const double d = node_diffusivity(*network, link, i, q, conv[i][link], y);
            acc.dmax = std::max(acc.dmax, d * inverse_dx2[link]);
          }
          if (!exchange) keep_start(i, link);
        });
    const bool unsound = scan.unsound;
    const double cmax = scan.cmax;
    const double dmax = scan.dmax;
    // On routed trapezoids alone the updates take each node's section at once: from clamped
    // areas none can fail, nor can a rejected sub-step's return to start areas that are not
    // below 0.
    chan_area_extras predictor;
    predictor.sections = trapezoids && !scan.negative;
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
    // B2, B3: signed Courant number, so flow up a link never limits the step; the diffusion
    // limit holds whichever way the water flows.
    dt_sub = chan_courant_substep(cmax, opt.max_courant, dt_sub, dmax);
    // B4
    if (gw || lake_gw) {
      gw_status = in.gw_exchange();
      if (err->code == 4000) return -1;
    }
    // B5
    const auto restore_qriv = [&]() {
      if (gw) for_routed_nodes(net, [&](long i, long link) { qriv[i][link] = qriv_old[i][link]; });
    };
    if (exchange || overbank) {
      for_routed_nodes(net, [&](long i, long link) {
        if (exchange) keep_start(i, link);
        if (gw) qriv_old[i][link] = qriv[i][link];
        if (overbank) qlat_old[i][link] = state.qlat[i][link];
      });
    }
    if (overbank) std::copy(cells.h, cells.h + cells.ncells + 1, work.hold.begin());

    chan_area_totals last_pass;
    double last_release = 0.0;  // the corrector's release of the last pass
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
        if (pass > 0 && !predictor.sections && !section_from_area(state, true)) return -1;
        double predictor_release = 0.0;  // only the corrector's release is booked
        update_flux(net, state, in, qp_last, dt_sub, &predictor_release, err);
        restore_qriv();  // the continuity law may limit qriv; each update starts from the rates
        // Both updates start from the sub-step's first areas and need no section state; the
        // predicted areas' sections follow at once.
        update_areas(net, iter_state, in, qp_last, area_iter, dt_sub, nullptr, area_old, true,
                     &predictor);
        if (!predictor.sections && !section_from_area(iter_state, true)) return -1;
        double release = 0.0;
        // The corrector's fluxes are the mean of the two.
        chan_flux_mean mean;
        mean.other = qp_last;
        mean.mean = qp;
        update_flux(net, iter_state, in, qp_iter, dt_sub, &release, err, &mean);
        restore_qriv();
        // The change against the prediction and the rejection are taken from the corrected
        // areas before B9's clamp; a rejected sub-step restores every area anyway.
        chan_area_extras check;
        check.predicted = area_iter;
        check.sections = predictor.sections;
        last_pass = update_areas(net, state, in, qp, area, dt_sub, work.link_lateral.data(),
                                 area_old, true, &check);
        last_release = release;
        change = check.change;
        rejected = check.rejected;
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
      restore_qriv();
      if (!section_from_area(state, false)) return -1;
      if (overbank) std::copy(work.hold.begin(), work.hold.begin() + cells.ncells + 1, cells.h);
    }
    // B8, B9
    ++totals.substeps;
    totals.release_inflow_vol += last_release;
    lat_pos += last_pass.positive_lateral;
    lat_neg += last_pass.negative_lateral;
    pipe_total += last_pass.pipe_network;
    point_total.inflow += last_pass.point_sources.inflow;
    point_total.withdrawal += last_pass.point_sources.withdrawal;
    if (!predictor.sections && !section_from_area(state, true)) return -1;
    if (lakes) book_lake_flows(net, state, *opt.lakes, dt_sub);
    if (lake_gw) book_lake_seepage(*opt.lakes, lake_transport, dt_sub);
    // B11: the pairs' share of what their node exchanged, into their cells.
    for (long c = gst.n_stream_cells; gw && c >= 1; --c) {
      for (long k = gst.gst_ncellsingrid[c]; k >= 1; --k) {
        const long link = gst.gst_link[c][k];
        const long node = gst.gst_node[c][k];
        if (!routed(net, link)) continue;
        double& q = in.gst_qriv[c][k];
        if (node > net.nx[link]) {
          q = 0.0;
          continue;
        }
        const double before = qriv_old[node][link];
        q = std::fabs(before) < 1e-16 ? 0.0 : q * qriv[node][link] / before;
        const double v = net.chan_dx[link] * q * dt_sub * gst.gst_pct[c][k];
        in.river_source[gst.gst_gnum[c][k]] += v;
        if (in.gst_qriv_vol != nullptr) in.gst_qriv_vol[c][k] += v;
      }
    }

    // B12: channel-to-cell overbank flow that no longer has a head above the bank or the cell
    // is taken back for the rest of the step. Only that exchange leaves the node's lateral
    // inflow: the baseflow the lumped stores hand to the node has no pair and goes on.
    if (overbank && remaining > 1e-16) {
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
            state.qlat[node][link] -= q / net.chan_dx[link];
            q = 0.0;
          }
        }
      }
    }
    // B13
    for (long link = 1;
         (opt.chan_transport_flag != 0 || opt.chan_sediment_flag != 0) && link <= net.nlinks;
         ++link) {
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
  totals.point_source_vol = point_total.inflow;
  totals.point_sink_vol = point_total.withdrawal;
  totals.lat_in_vol += lat_pos;
  totals.lat_out_vol += lat_neg;
  totals.bnd_total_a = bnd_a;
  totals.bnd_total_b = bnd_b;
  return gw_status;
}
