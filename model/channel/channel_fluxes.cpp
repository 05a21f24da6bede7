#include "channel_fluxes.h"

#include <algorithm>
#include <cmath>

#include "err_struct.h"
#include "hydraulic_structures.h"
#include "link_type.h"
#include "node_sweep.h"
#include "parallel_work.h"
#include "time_series.h"
#include "trapezoid_section.h"

namespace {

// Discharge across a face with water-surface slope s: the upstream node's conveyance in the
// direction of flow.
inline double face_flux(double s, double conv_up, double conv_down) {
  return s >= 0.0 ? conv_up * std::sqrt(s) : -conv_down * std::sqrt(-s);
}

// What enters node 1 of a link along the channel: the headwater inflow of a head link, else
// the end fluxes of its upstream links.
inline double inflow_to_first_node(const chan_network& net, const chan_step_inputs& in,
                                   double** q, long link) {
  if (net.ndep[link] == 0) return in.headwater_inflow;
  double upstream = 0.0;
  for (long k = 1; k <= net.ndep[link]; ++k) {
    const long u = net.uslinks[link][k];
    upstream += q[net.nx[u]][u];
  }
  return upstream;
}

// The volume change of a node whose point-source series moves `requested` m3 over the
// sub-step, booked in `moved`: an inflow in full, a withdrawal at most `held`, the water the
// update would otherwise leave in the node, so that it never leaves the node below empty.
inline double point_source_change(double requested, double held, point_source_volumes& moved) {
  if (requested > 0.0) {
    moved.inflow += requested;
    return requested;
  }
  const double taken = std::min(-requested, std::max(held, 0.0));
  moved.withdrawal += taken;
  return -taken;
}

// What an area update does beside the areas: at run time, or fixed for the router's two.
struct area_pass_flags {
  bool plain, sums, check, clamp, sections;
};
template <bool kCorrector>
struct router_pass {
  static constexpr bool plain = true;
  static constexpr bool sums = kCorrector;
  static constexpr bool check = kCorrector;
  static constexpr bool clamp = true;
  static constexpr bool sections = true;
};

// The corrector's largest change against the prediction and its rejection.
struct area_change {
  double change = 0.0;
  bool rejected = false;
  void merge(const area_change& other) {
    change = std::max(change, other.change);
    rejected = rejected || other.rejected;
  }
};

}  // namespace

bool update_flux_covers_routed_nodes(const chan_network& net) {
  for (long link = 1; link < net.nlinks; ++link) {
    const long word = net.ltype[link];
    if (is_structure_lake_or_flooded(word) || net.nx[link] < 1) continue;
    const long ds_word = net.ltype[net.dslink[link]];
    if (!is_stream(ds_word) && !is_structure(ds_word) && !is_lake(ds_word)) return false;
  }
  return true;
}

void update_flux(const chan_network& net, const chan_node_state& st, const chan_step_inputs& in,
                 double** q, double dt_sub, double* release_total, err_struct* err,
                 const chan_flux_mean* mean) {
  double** depth = st.chan_depth;
  double** bel = net.bel;
  double** conv = st.conv;
  double** const other = mean != nullptr ? mean->other : nullptr;
  double** const out_mean = mean != nullptr ? mean->mean : nullptr;
  // The means of the nodes the sweep leaves to others: the structures' and the outlet's.
  const auto finish_means = [&]() {
    if (out_mean == nullptr) return;
    for (long link = 1; link <= net.nlinks; ++link) {
      const long word = net.ltype[link];
      if (!is_structure(word) || is_lake_or_flooded(word)) continue;
      for (long i = 1; i <= net.nx[link]; ++i) {
        out_mean[i][link] = (q[i][link] + other[i][link]) / 2.0;
      }
    }
    const long last = net.nx[net.nlinks];
    if (last >= 1 && !is_lake_or_flooded(net.ltype[net.nlinks])) {
      out_mean[last][net.nlinks] = (q[last][net.nlinks] + other[last][net.nlinks]) / 2.0;
    }
  };
  // A structure link's discharge depends on the node state alone, so the structures go first
  // (from the highest link down) and every other link may then take its downstream
  // structure's flux in any order.
  for (long link = net.nlinks; link >= 1; --link) {
    if (is_structure(net.ltype[link])) {
      structure_link_flux(net, st, in, link, q, dt_sub, release_total, err);
    }
  }
  // Every other face flux reads the node state and the structures' fluxes alone.
  for_each_node(
      net, node_team(net),
      [&](long link) { return !is_structure_lake_or_flooded(net.ltype[link]); },
      [ =, &net ](long i, long link) __attribute__((always_inline)) {
        const auto flux = [&]() __attribute__((always_inline)) {
          const long n = net.nx[link];
          const double dx = net.chan_dx[link];
          if (i < n) {
            const double s =
                (depth[i][link] + bel[i][link] - depth[i + 1][link] - bel[i + 1][link]) / dx;
            q[i][link] = face_flux(s, conv[i][link], conv[i + 1][link]);
            return;
          }
          const long word = net.ltype[link];
          const long ds = net.dslink[link];
          const long ds_word = link == net.nlinks ? 0 : net.ltype[ds];
          const double s_end = depth[n][link] + bel[n][link];
          if (is_stream(ds_word) && !is_flooded_stream(ds_word)) {
            const double s = (s_end - (depth[1][ds] + bel[1][ds])) / ((net.chan_dx[ds] + dx) / 2.0);
            q[n][link] = face_flux(s, conv[n][link], conv[1][ds]);
          } else if (is_structure(ds_word) && !is_lake(word)) {
            q[n][link] = q[1][ds];
          } else if (is_lake_or_flooded(ds_word)) {
            const double s = (s_end - net.lake_elev[net.lake2link[ds]]) / (2.0 * dx);
            q[n][link] = s > 0.0 ? conv[n][link] * std::sqrt(s) : 0.0;
          }
        };
        flux();
        if (out_mean != nullptr) out_mean[i][link] = (q[i][link] + other[i][link]) / 2.0;
      });

  const long out = net.nlinks;
  const long n = net.nx[out];
  const double dx = net.chan_dx[out];
  if (in.head_boundary_flag != 0) {
    // The node keeps its level, so whatever reaches it leaves it. The boundary's own release
    // comes from the step's inputs: the array's old value is the last sub-step's total and
    // adding it again would count the inflow once more in every sub-step.
    double sum = dx * st.qlat[n][out] + in.head_boundary_q;
    sum += n >= 2 ? q[n - 1][out] : inflow_to_first_node(net, in, q, out);
    if (in.gw_chan_flag != 0) sum += dx * st.qriv[n][out];
    if (in.chan_point_flag != 0) sum += in.chan_point_Q[chan_node_slot(out, n, net.maxnodes)];
    q[n][out] = sum;
    finish_means();
    return;
  }
  if (n < 2) {
    err->message << "\nThere is one or less nodes in the outlet link \n"
                    "There must be two or more nodes in the outlet link \n"
                    "Add one or more nodes to the outlet link \n"
                    "Remember, there is one less VESKA node in a link than VUL nodes \n";
    throw 400;
  }
  const double s0 = (bel[n - 1][out] - bel[n][out]) / dx;
  if (s0 < 0.0) {
    err->message << "\nThe outlet slope is negative.  Make sure that the bed\n"
                    "elevation of the most downstream node is lower than\n"
                    "the bed elevation of the node just upstream from it.\n";
    throw 400;
  }
  q[n][out] = conv[n][out] * std::sqrt(s0);
  finish_means();
}

chan_area_totals update_areas(const chan_network& net, chan_node_state& st,
                              const chan_step_inputs& in, double** q, double** area, double dt,
                              double* link_lateral, double** area_from, bool clamp,
                              chan_area_extras* extras) {
  chan_area_totals totals;
  const bool sums = link_lateral != nullptr;
  double** from = area_from != nullptr ? area_from : area;
  // Each node changes only its own area and its link's lateral sums, which take the nodes in
  // node order; the pipe-network and point-source totals need the order of the links too.
  if (sums) std::fill(link_lateral + 2, link_lateral + 2 * net.nlinks + 2, 0.0);
  double** const qlat = st.qlat;
  double** const qriv_table = st.qriv;
  double** const predicted = extras != nullptr ? extras->predicted : nullptr;
  const bool sections = extras != nullptr && extras->sections;
  // The router's two updates (no point, pipe, drain, series or groundwater inputs; clamped,
  // with their sections; with or without the check and the lateral sums) get sweeps of their
  // own that skip the tests of what they do not use; the arithmetic is the same.
  const area_pass_flags flags{in.chan_point_flag == 0 && in.superlink_flag == 0 &&
                                  in.storm_drain_flag == 0 && in.stream_pointsource == nullptr &&
                                  in.gw_chan_flag == 0,
                              sums, predicted != nullptr, clamp, sections};
  const auto sweep = [&](auto pass) {
    const auto node = [ =, &totals, &net, &in, &st ](area_change & acc, long i, long link)
        __attribute__((always_inline)) {
      const double dx = net.chan_dx[link];
      const long n = net.nx[link];
      const double lateral = dx * qlat[i][link] * dt;
      if (pass.sums) link_lateral[2 * link + (lateral > 0.0 ? 0 : 1)] += lateral;
      const double volume = dx * from[i][link];
      double dv = lateral;
      const bool boundary_node = link == net.nlinks && i == n && in.head_boundary_flag == 1;
      if (boundary_node) {
        // The node keeps its level: its lateral, longitudinal and point inflows all leave it
        // through the outlet flux.
        dv = 0.0;
      } else if (i == 1) {
        dv += (inflow_to_first_node(net, in, q, link) - q[1][link]) * dt;
      } else {
        dv += (q[i - 1][link] - q[i][link]) * dt;
      }
      if (!pass.plain) {
        if (in.chan_point_flag != 0 && !boundary_node)
          dv += in.chan_point_Q[chan_node_slot(link, i, net.maxnodes)] * dt;
        if (in.superlink_flag != 0) {
          for (long k = 1; k <= in.n_superlink_chan_con; ++k) {
            const double qs = in.superlink_q_to_channel[k];
            if (in.superlink_chan_con_node[k] == i && in.superlink_chan_con_link[k] == link &&
                std::fabs(qs) > 1e-16) {
              const double v = qs * dt / in.dt_chan;
              dv += v;
              totals.pipe_network += v;
            }
          }
        }
        if (in.storm_drain_flag != 0) {
          for (long k = 1; k <= in.n_drain_chan_con; ++k) {
            const double qd = in.drain_q_to_channel[k];
            if (in.drain_chan_con_node[k] == i && in.drain_chan_con_link[k] == link &&
                std::fabs(qd) > 1e-16) {
              dv += qd * dt / in.dt_chan;
            }
          }
        }
        if (in.stream_pointsource != nullptr && in.stream_pointsource[i][link] != nullptr) {
          const double requested =
              in.time_series->tsValFromTime(in.clock_jd, in.stream_pointsource[i][link]) * dt;
          dv += point_source_change(requested, volume + dv, totals.point_sources);
        }
      }
      if (!pass.plain) {
        if (in.gw_chan_flag != 0) {
          double& qriv = qriv_table[i][link];
          if (qriv * dt * dx + volume + dv < 0.0 && qriv < 0.0) {
            qriv = dv >= 0.0 ? -volume / (dx * dt) : -(volume + dv) / (dx * dt);
          }
          if (!boundary_node) dv += qriv * dt * dx;
        }
      }
      const double updated = (volume + dv) / dx;
      if (pass.check) {
        acc.rejected = acc.rejected || updated < -1e-8;
        acc.change = std::max(acc.change, std::fabs(updated - predicted[i][link]));
      }
      const double stored = pass.clamp && updated < 0.0 ? 0.0 : updated;
      area[i][link] = stored;
      if (pass.sections) trapezoid_from_area(net, st, link, i, stored);
    };
    const auto routed = [&](long link) { return !is_structure_lake_or_flooded(net.ltype[link]); };
    area_change found;
    if (in.superlink_flag != 0 || in.stream_pointsource != nullptr) {
      for (long link = 1; link <= net.nlinks; ++link) {
        if (!routed(link)) continue;
        for (long i = 1; i <= net.nx[link]; ++i) node(found, i, link);
      }
      return found;
    }
    return sweep_nodes<area_change>(net, node_team(net), routed, node);
  };
  const bool routers = flags.plain && flags.clamp && flags.sections;
  const area_change found = routers && flags.sums && flags.check     ? sweep(router_pass<true>{})
                            : routers && !flags.sums && !flags.check ? sweep(router_pass<false>{})
                                                                     : sweep(flags);
  if (predicted != nullptr) {
    extras->change = found.change;
    extras->rejected = found.rejected;
  }
  for (long link = 1; sums && link <= net.nlinks; ++link) {
    totals.positive_lateral += link_lateral[2 * link];
    totals.negative_lateral += link_lateral[2 * link + 1];
  }
  return totals;
}
