/*
 * Takes channel constituents through a pass of the time loop in two stages: source terms, then
 * transport with the booking of its mass flows. Both work on the shared run state, where each
 * group of sources keeps its own last and next times. The source step has to come first in a pass,
 * because its lake precipitation block tests the same schedule that the transport step moves on.
 * Clock times are in days and source intervals in seconds, except for the nutrient kinetics, which
 * take days. The closing function settles overland mass that is still pending for a lake.
 */
#include "channel_constituent_steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "channel_constituent_sources.h"
#include "channel_constituent_transport.h"
#include "channel_network.h"
#include "constituent_booking.h"
#include "link_type.h"
#include "model_state.h"
#include "nutrient_states.h"
#include "simulation_clock.h"
#include "transport_records.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Volumes at or below this count as empty and a step at or below it as no step, which keeps the
// divisions by volume and by step length away from zero.
constexpr double kTiny = 1e-16;

bool due(const main_var_struct& s, double next) {
  return update_reached(next, s.current_time, s.time_step_days, s.update_tolerance);
}

bool lakes_present(const main_var_struct& s) { return s.chan_lakes != 0 && s.num_lakes > 0; }

bool mlake_on(const main_var_struct& s) {
  for (long v : s.calc_loss)
    if (v != 0) return true;
  return false;
}

// Only enlarges: existing entries keep their values and new ones start at 0, so a smaller size
// changes nothing.
void grow(std::vector<double>& v, long size) {
  if (static_cast<long>(v.size()) < size) v.resize(static_cast<std::size_t>(size), 0.0);
}

double& cell(std::vector<double>& v, long c) { return v[static_cast<std::size_t>(c)]; }

// Pairs each step amount of constituent c with the totals it belongs to; nullptr stands where a
// flow has no run-wide total here.
void book_channel_amounts(main_var_struct& s, long c) {
  book_step_amount(s.chan_qout_dmt[c], &s.CHAN_MASS_OUT[c], &s.event_chan_mass_out[c],
                   &s.GLOBAL_MASS_OUT[c]);
  book_step_amount(s.chan_point_dmt[c], &s.CHAN_POINT_MASS[c], &s.event_chan_point_mass[c],
                   &s.GLOBAL_POINT_SOURCE[c]);
  book_step_amount(s.chan_decay_dmt[c], &s.CHAN_MASS_DECAY[c], &s.event_chan_decay_mass[c],
                   &s.GLOBAL_MASS_DECAY[c]);
  book_step_amount(s.chan_qlat_dmt[c], &s.CHAN_LAT_MASS[c], &s.event_chan_lat_mass[c], nullptr);
  book_step_amount(s.chan_gw_dmt[c], &s.CHAN_GW_MASS[c], &s.event_chan_gw_mass[c],
                   &s.GLOBAL_GW_MASS[c]);
  if (s.sediment_contam != 0) {
    book_step_amount(s.chan_sed_dmt[c], &s.CHAN_SED_SOURCE_MASS[c],
                     &s.event_chan_sed_source_mass[c], nullptr);
  }
  // The delivery vectors can be shorter than the constituent count. Index 0 is unused, so a vector
  // of size 3 serves constituents 1 and 2 and the guard skips the rest.
  if (c < static_cast<long>(s.chan_dlv_dmt_in.size())) {
    book_step_amount(cell(s.chan_dlv_dmt_in, c), &s.CHAN_DLV_MASS_IN[c],
                     &s.event_chan_dlv_gain_mass[c], &s.GLOBAL_DLV_GAIN[c]);
  }
  if (c < static_cast<long>(s.chan_dlv_dmt_out.size())) {
    book_step_amount(cell(s.chan_dlv_dmt_out, c), &s.CHAN_DLV_MASS_OUT[c],
                     &s.event_chan_dlv_loss_mass[c], &s.GLOBAL_DLV_LOSS[c]);
  }
  if (c < static_cast<long>(s.chan_dlv_dmt.size())) cell(s.chan_dlv_dmt, c) = 0.0;
}

void book_lake_amounts(main_var_struct& s, long c) {
  book_step_amount(s.lake_chan_inflow_dmt[c], &s.LAKE_CHAN_INFLOW_MASS[c],
                   &s.event_lake_chan_inflow_mass[c], nullptr);
  book_step_amount(s.lake_chan_outflow_dmt[c], &s.LAKE_CHAN_OUTFLOW_MASS[c],
                   &s.event_lake_chan_outflow_mass[c], nullptr);
  book_step_amount(s.lake_point_dmt[c], &s.LAKE_POINT_MASS[c], &s.event_lake_point_mass[c],
                   &s.GLOBAL_POINT_SOURCE[c]);
  book_step_amount(s.lake_decay_dmt[c], &s.LAKE_DECAY_MASS[c], &s.event_lake_decay_mass[c],
                   &s.GLOBAL_MASS_DECAY[c]);
  book_step_amount(s.lake_gw_dmt[c], &s.LAKE_GW_MASS[c], &s.event_lake_gw_mass[c],
                   &s.GLOBAL_GW_MASS[c]);
  book_step_amount(s.lake_precip_dmt[c], &s.LAKE_PRECIP_MASS[c], &s.event_lake_precip_mass[c],
                   &s.GLOBAL_PRECIP_MASS[c]);
  book_step_amount(s.lake_chan_exchange_dmt[c], &s.LAKE_CHAN_EXCHANGE_MASS[c],
                   &s.event_lake_chan_exchange_mass[c], nullptr);
  book_step_amount(s.lake_ov_inflow_dmt[c], &s.LAKE_OV_INFLOW_MASS[c],
                   &s.event_lake_ov_inflow_mass[c], nullptr);
  // A reference, so the sign change below is written back to the run state. Gains and losses go to
  // separate totals as positive amounts: -2.5 becomes 2.5 and is booked as a loss.
  double& dlv = s.lake_dlv_dmt[c];
  if (dlv > 0.0) {
    book_step_amount(dlv, &s.LAKE_DLV_MASS_IN[c], nullptr, &s.GLOBAL_DLV_GAIN[c]);
  } else {
    dlv = -dlv;
    book_step_amount(dlv, &s.LAKE_DLV_MASS_OUT[c], nullptr, &s.GLOBAL_DLV_LOSS[c]);
  }
  if (s.sediment_contam != 0) {
    book_step_amount(s.lake_sed_contam_dmt[c], &s.LAKE_SED_CONTAM_SOURCE_MASS[c],
                     &s.event_lake_sed_contam_source_mass[c], nullptr);
  }
}

}  // namespace

void channel_nutrient_kinetics(main_var_struct& s, double days) {
  nutrient_channel_kinetics(s, days);
}

void channel_source_term_step(main_var_struct& s, err_struct&) {
  const double t = s.current_time;
  const long constituents = static_cast<long>(s.num_constituents);
  const double route_days = s.chan_interval_days;
  if (s.chan_con_trans != 0) {
    if (s.first_order_reactions != 0 && due(s, s.chan_decay_src_next)) {
      const double dt = (t - s.chan_decay_src_last) * kSecondsPerDay;
      for (long c = 1; c <= constituents; ++c) {
        if (s.constituent_type[c] == kContaminant)
          chan_first_order_decay_source(chan_decay_source_args_of(s, dt, c));
      }
      s.chan_decay_src_interval = dt;
      s.chan_decay_src_last = t;
      // Kinetics may run less often than routing: with a factor of 4 and a routing interval of
      // 0.01 days the next decay pass falls 0.04 days from now. The interval handed to the decay
      // is the time really elapsed, not this nominal one.
      s.chan_decay_src_next = t + s.kinetics_timestep_factor * route_days;
    }
    if (s.nutrients != 0 && due(s, s.chan_nutr_next)) {
      const double days = t - s.chan_nutr_last;
      channel_nutrient_kinetics(s, days);
      s.chan_nutr_interval_days = days;
      s.chan_nutr_last = t;
      s.chan_nutr_next = t + s.kinetics_timestep_factor * route_days;
    }
    if (due(s, s.chan_exit_src_next)) {
      const double volume = s.chan_exit_volume;
      // Mass leaving is the concentration at the last node of the last link times the volume
      // gathered since the previous pass, so 30 units of volume at concentration 2 add 60.
      if (volume > kTiny && s.links >= 1) {
        const long outlet = chan_node_slot(static_cast<long>(s.links), s.nx[s.links],
                                           static_cast<long>(s.maxnodes));
        for (long c = 1; c <= constituents; ++c) {
          const double* conc = s.chan_node_conc[c];
          if (conc != nullptr) s.chan_exit_mass[c] += conc[outlet] * volume;
        }
      }
      // Cleared only after the constituent loop, since all constituents share this volume.
      s.chan_exit_volume = 0.0;
      s.ov_outflow_con = 0.0;
      s.chan_exit_src_interval = (t - s.chan_exit_src_last) * kSecondsPerDay;
      s.chan_exit_src_last = t;
      s.chan_exit_src_next = s.chan_next_time;
    }
  }
  const bool mlake = mlake_on(s);
  if ((s.stream_loss != 0 || mlake) && due(s, s.chan_gw_src_next)) {
    const double dt = (t - s.chan_gw_src_last) * kSecondsPerDay;
    for (long c = 1; c <= constituents; ++c) {
      if (s.stream_loss != 0) chan_gw_contam_exchange(chan_gw_exchange_args_of(s, dt, c));
      if (mlake) lake_gw_source(lake_gw_source_args_of(s, c));
    }
    s.chan_gw_src_interval = dt;
    s.chan_gw_src_last = t;
    s.chan_gw_src_next = s.chan_next_time;
  }
  // Reads the transport schedule without advancing it; channel_transport_step does that later.
  if (lakes_present(s) && due(s, s.chan_trans_next)) {
    for (long c = 1; c <= constituents; ++c) {
      lake_precip_source(lake_precip_source_args_of(s, c));
    }
  }
}

void channel_transport_step(main_var_struct& s, err_struct&) {
  if (s.chan_con_trans == 0 || !due(s, s.chan_trans_next)) return;
  const double t = s.current_time;
  const double h = (t - s.chan_trans_last) * kSecondsPerDay;
  const long links = static_cast<long>(s.links);
  // Nodes are numbered from 1, so a link needs one slot more than maxnodes. With 3 links and
  // maxnodes 10 the stride is 11 and the flat arrays hold 4 * 11 = 44 entries.
  const long stride = static_cast<long>(s.maxnodes) + 1;
  const long flat = (links + 1) * stride;
  const bool lakes = lakes_present(s);
  const long num_lakes = lakes ? static_cast<long>(s.num_lakes) : 0;

  // A step of no length skips the transport, whose results are divided by h, but the schedule and
  // the volumes below are still reset.
  if (links >= 1 && h > kTiny) {
    // Sizes are settled before any record is built from the run state, because growing a vector
    // can move its storage and leave earlier pointers dangling.
    for (auto* v :
         {&s.conc_chan_node, &s.mass_chan_node, &s.disp_coef_chan_node, &s.source_chan_node,
          &s.advect_flux, &s.disp_flux, &s.cstar, &s.mstar, &s.temp_advect_flux, &s.temp_disp_flux})
      grow(*v, flat);
    if (lakes) {
      for (auto* v : {&s.conc_lake, &s.mass_lake, &s.source_lake}) grow(*v, num_lakes + 1);
    }
    const chan_transport_network net = chan_transport_network_of(s);
    const chan_transport_flow flow = chan_transport_flow_of(s);
    chan_transport_work work{s.cstarI1, s.mstarI1, s.area_adt, s.lake_volume_adt};
    const long outlet = chan_node_slot(links, s.nx[links], stride - 1);

    for (long c = 1; c <= static_cast<long>(s.num_constituents); ++c) {
      if (s.constituent_type[c] == kTransportModuleConstituent) continue;
      double* conc = s.chan_node_conc[c];
      double* mass = s.chan_node_mass[c];
      double* disp = s.chan_node_disp[c];
      if (conc == nullptr || mass == nullptr || disp == nullptr) continue;
      // 1. Nodes.
      const chan_source_options opt = chan_source_options_of(s, h, c);
      const chan_source_state node_source = chan_source_state_of(s, c);
      for (long j = links; j >= 1; --j) {
        // These links are left out here and again when results are copied back, so their node
        // concentrations and masses stay as they were.
        if (is_structure_lake_or_flooded(s.ltype[j])) continue;
        for (long k = s.nx[j]; k >= 1; --k) {
          const long n = chan_node_slot(j, k, stride - 1);
          s.conc_chan_node[n] = conc[n];
          s.mass_chan_node[n] = mass[n];
          s.disp_coef_chan_node[n] = disp[n];
          // With lakes, nodes beyond the link's og_nx1 count get no source: for og_nx1 = 8 and nx
          // = 10, nodes 9 and 10 receive 0.
          const bool read_node = !lakes || s.og_nx1 == nullptr || k <= s.og_nx1[j];
          s.source_chan_node[n] =
              read_node ? chan_source_dmdt(node_source, opt, n, n == outlet) : 0.0;
        }
      }
      // 2. Lakes.
      const lake_source_state lake_source = lake_source_state_of(s, c);
      for (long l = 1; l <= num_lakes; ++l) {
        s.conc_lake[l] = s.lake_conc[c][l];
        s.mass_lake[l] = s.lake_mass[c][l];
        s.source_lake[l] = lake_source_dmdt(lake_source, opt, l);
      }
      // 3. Transport.
      chan_transport_nodes nodes = chan_transport_nodes_of(s);
      chan_transport_lakes lk = chan_transport_lakes_of(s, c);
      generic_chan_transporter(h, net, flow, nodes, lk, work);
      // 4. Node results.
      double* flux = s.dissolved_chan_flux[c];
      double* total = s.sediment_contam != 0 ? s.chan_tot_node_mass[c] : nullptr;
      for (long j = links; j >= 1; --j) {
        if (is_structure_lake_or_flooded(s.ltype[j])) continue;
        for (long k = s.nx[j]; k >= 1; --k) {
          const long n = chan_node_slot(j, k, stride - 1);
          mass[n] = s.mass_chan_node[n];
          conc[n] = s.conc_chan_node[n];
          // Mass in a node without flow area, or below zero, is dropped together with its
          // concentration so that the two agree. The area array is indexed node first, the reverse
          // of chan_node_slot.
          if ((s.area[k][j] <= 0.0 && mass[n] > 0.0) || mass[n] < 0.0) {
            mass[n] = 0.0;
            conc[n] = 0.0;
          }
          // The transporter leaves the amount moved over the step; dividing by h gives the mean
          // rate, so 90 in 30 s becomes 3 per second.
          if (flux != nullptr) flux[n] = s.advect_flux[n] / h;
          if (total != nullptr) {
            // Adds to what the entry already holds. A NaN fails the test for negative values and
            // so reaches the report unchanged.
            total[n] += mass[n];
            if (total[n] < 0.0) total[n] = 0.0;
            report_nan_total(total[n], "Total node mass", "chaddr", c, n, " \n");
          }
        }
      }
      // 5. Lake results.
      double* lake_total = (lakes && s.sediment_contam != 0) ? s.lake_tot_mass[c] : nullptr;
      for (long l = 1; l <= num_lakes; ++l) {
        s.lake_conc[c][l] = s.conc_lake[l];
        s.lake_mass[c][l] = s.mass_lake[l];
        if (lake_total == nullptr) continue;
        lake_total[l] += s.lake_mass[c][l];
        if (lake_total[l] < 0.0) lake_total[l] = 0.0;
        report_nan_total(lake_total[l], "Total lake mass", "lake", c, l, " \n");
      }
      // 6. The step's mass balance; the outlet's flux is what left through its source term.
      if (flux != nullptr) flux[outlet] = s.chan_qout_dmt[c] / h;
      book_channel_amounts(s, c);
      if (lakes) book_lake_amounts(s, c);
    }
  }
  s.chan_trans_last = t;
  s.chan_trans_next = s.chan_next_time;
  // The face volumes are cleared once, after the constituent loop, so that each constituent is
  // moved with the same water and the next interval gathers from zero.
  for (long j = 1; j <= links && s.qp_vol != nullptr; ++j) {
    for (long k = 1; k <= s.nx[j]; ++k) s.qp_vol[k][j] = 0.0;
  }
  if (s.stream_loss != 0 && s.gst_qriv_vol != nullptr) {
    for (long i = 1; i <= static_cast<long>(s.n_stream_cells); ++i) {
      for (long k = 1; k <= s.gst_ncellsingrid[i]; ++k) s.gst_qriv_vol[i][k] = 0.0;
    }
  }
}

void close_lake_overland_inflow(main_var_struct& s) {
  if (s.chan_con_trans == 0 || !lakes_present(s)) return;
  // Takes the smallest extent of the arrays involved. Entry 0 of lake_volume is unused, so a
  // vector of size 3 allows at most 2 lakes even if num_lakes is larger.
  const long lakes = std::min({static_cast<long>(s.num_lakes), s.lake_ov_inflow_mass.row_width,
                               s.lake_mass.row_width, s.lake_conc.row_width,
                               static_cast<long>(s.lake_volume.size()) - 1});
  const long constituents =
      std::min({static_cast<long>(s.num_constituents), s.lake_ov_inflow_mass.row_count,
                s.lake_mass.row_count, s.lake_conc.row_count});
  for (long c = 1; c <= constituents; ++c) {
    if (s.constituent_type[c] == kTransportModuleConstituent) continue;
    double booked = 0.0;
    for (long l = 1; l <= lakes; ++l) {
      double& pending = s.lake_ov_inflow_mass[c][l];
      if (pending == 0.0) continue;
      // As in the transport step, a lake never gives more than it holds.
      double& mass = s.lake_mass[c][l];
      // With 5 in the lake and 2 pending the mass becomes 7; in a volume of 10 the concentration
      // below is then 0.7.
      mass = std::max(0.0, mass + pending);
      booked += pending;
      // Cleared once taken in, so that a second call cannot add the same mass again.
      pending = 0.0;
      const double volume = s.lake_volume[static_cast<std::size_t>(l)];
      s.lake_conc[c][l] = volume > kTiny ? mass / volume : 0.0;
    }
    book_step_amount(booked, &s.LAKE_OV_INFLOW_MASS[c], &s.event_lake_ov_inflow_mass[c], nullptr);
  }
}
