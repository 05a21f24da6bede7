// The channel routing step: overland water over the bank weirs into the nodes, the explicit
// router over the channel interval, and the volumes that crossed the channel's borders.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chan_point_input.h"
#include "channel_lakes.h"
#include "channel_records.h"
#include "channel_state_views.h"
#include "dates.h"
#include "drain_bmp_records.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "ex_section.h"
#include "lateral_inflow.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "overland_roughness.h"
#include "simulation_clock.h"
#include "time_series.h"

namespace {

constexpr long kChannelOutletCode = 999;  // a pipe-network junction that empties into a channel

// Deliveries of pipe-network junctions into the channels: booked where the junction's outlet
// is a channel, cleared everywhere. Summed in junction order so the totals do not depend on
// the thread count.
template <class Code>
double take_channel_deliveries(double* q_to_channel, int64_t junctions, Code outlet_code,
                               bool booked) {
  double total = 0.0;
  for (int64_t j = 1; j <= junctions; ++j) {
    if (booked && outlet_code(j) == kChannelOutletCode) total += q_to_channel[j];
    q_to_channel[j] = 0.0;
  }
  return total;
}

void book_pipe_deliveries(main_var_struct& s) {
  const bool booked = s.high_head_release != 1;
  if (s.storm_sewer != 0 && s.superlink_q_to_channel != nullptr && s.inlet_type != nullptr) {
    const double v = take_channel_deliveries(
        s.superlink_q_to_channel, s.num_superjunctions,
        [&](int64_t j) { return static_cast<long>(s.inlet_type[0][j]); }, booked);
    s.sl_to_chan_event += v;
    s.sl_to_chan_total += v;
    s.sewer_to_chan += v;
  }
  drain_var_struct* d = s.drain.get();
  if (s.storm_drain != 0 && d != nullptr && d->q_to_channel != nullptr &&
      d->inlet_type != nullptr) {
    const double v = take_channel_deliveries(
        d->q_to_channel, d->num_junctions,
        [&](int64_t j) { return static_cast<long>(d->inlet_type[0][j]); }, booked);
    d->drain_to_chan_event += v;
    d->drain_to_chan_total += v;
    s.drain_to_chan += v;
    s.event_drain_ov_in += v;
  }
}

// Water-level maxima of the erodible breakpoint links, kept per breakpoint link.
void keep_breakpoint_maxima(main_var_struct& s) {
  if (s.max_yp == nullptr || s.bplink == nullptr) return;
  for (long k = 1; k <= s.links; ++k) {
    if (!is_erodible_breakpoint(s.ltype[k])) continue;
    double* top = s.max_yp[s.bplink[k]];
    for (long i = 1; i <= s.nx[k]; ++i) top[i] = std::max(top[i], s.yp[i][k]);
  }
}

// Exchange volumes with the aquifer left in the cells by the stream-loss law: losses are
// negative. Every volume is booked once and cleared.
void book_groundwater_exchange(main_var_struct& s) {
  if (s.gw_simulation != 0) return;
  if (s.stream_loss != 0 && s.river_source != nullptr) {
    for (int64_t c = 1; c <= s.cell_count; ++c) {
      const double v = s.river_source[c];
      if (v < 0.0) {
        s.event_chan_to_gw_volume -= v;
        s.river_to_gw_volume -= v;
      } else {
        s.event_gw_to_chan_volume += v;
        s.gw_to_river_volume += v;
      }
      s.river_source[c] = 0.0;
    }
  }
  if (s.chan_lakes != 0 && s.m_lake != 0 && s.lake_source != nullptr) {
    for (int64_t c = 1; c <= s.cell_count; ++c) {
      const double v = s.lake_source[c];
      if (s.lake_mask != nullptr && s.lake_mask[c] > 0) {
        if (v < 0.0) {
          s.event_lake_to_gw_volume -= v;
          s.lake_to_gw_volume -= v;
        } else {
          s.event_gw_to_lake_volume += v;
          s.gw_to_lake_volume += v;
        }
      }
      s.lake_source[c] = 0.0;
    }
  }
}

// The groundwater interval halved until it is at most five model steps; without a groundwater
// interval the model step (a zero interval would never come round again).
double halved_groundwater_interval(const main_var_struct& s, double interval) {
  if (interval <= 0.0) return s.time_step;
  while (interval > 5.0 * s.time_step && s.time_step > 0.0) interval /= 2.0;
  return s.chan_con_trans != 0 ? s.time_step : interval;
}

// The point water that entered each node over the step brings its constituents into the
// node's point-source accumulator, which the transport step empties.
void add_point_input_mass(main_var_struct& s) {
  if (s.chan_con_trans == 0 || s.vol_chan_point == nullptr) return;
  double** conc = chan_point_conc_rows(s);
  const long constituents = static_cast<long>(s.num_constituents);
  const long maxnodes = static_cast<long>(s.maxnodes);
  for (long k = 1; k <= s.links; ++k) {
    for (long i = 1; i <= s.nx[k]; ++i) {
      const long a = chan_node_slot(k, i, maxnodes);
      for (long c = 1; c <= constituents && conc != nullptr; ++c) {
        double* flux = s.chan_point_mass_flux[c];
        if (flux != nullptr) flux[a] += conc[c][a] * s.vol_chan_point[a];
      }
      s.vol_chan_point[a] = 0.0;
    }
  }
}

}  // namespace

void book_lake_exchange(main_var_struct& s, bool seen) {
  const std::size_t lakes = std::min({static_cast<std::size_t>(std::max<int64_t>(s.num_lakes, 0)),
                                      s.lake_in_dv.size() > 0 ? s.lake_in_dv.size() - 1 : 0,
                                      s.lake_out_dv.size() > 0 ? s.lake_out_dv.size() - 1 : 0});
  for (std::size_t k = 1; k <= lakes; ++k) {
    if (seen && (s.lake_in_dv[k] > 1e-16 || s.lake_out_dv[k] > 1e-16)) s.lake_exchange_seen = 1;
    s.lake_in_total += s.lake_in_dv[k];
    s.event_lake_in += s.lake_in_dv[k];
    s.lake_out_total += s.lake_out_dv[k];
    s.event_lake_out += s.lake_out_dv[k];
    s.lake_in_dv[k] = 0.0;
    s.lake_out_dv[k] = 0.0;
  }
}

// The step's interval: the clock difference, or the scheduled interval when the clock has not
// moved since the last step (the first one after start-up among them).
double channel_step_interval(const main_var_struct& s) {
  const double elapsed = s.current_time - s.chan_last_time;
  return elapsed > 1e-6 ? elapsed * 86400.0 : s.chan_interval;
}

void write_stream_head_bound(main_var_struct& s, const timeseries* series) {
  if (s.links < 1 || s.nx == nullptr || s.chan_node_depth == nullptr) return;  // no network
  if (s.bound_ts == 1 && series != nullptr) {
    s.bound_depth = series->tsValFromTime(s.current_time, s.bound_ts_series);
  }
  const long link = static_cast<long>(s.links);
  const long node = s.nx[link];
  s.yp[node][link] = s.bound_depth + s.bel[node][link];
  s.chan_node_depth[node][link] = s.bound_depth;
}

void long_term_channel_schedule(main_var_struct& s) {
  if (s.long_term == 0 || s.ov_active != 0 || s.ov_flowing != 0 || s.raining != 0 ||
      s.sewer_to_surface != 0) {
    return;
  }
  if (s.chan_lakes == 1) {
    s.lake_holds_water = 0;
    for (std::size_t k = 1; k < s.lake_volume.size(); ++k) {
      if (s.lake_volume[k] > 1e-16) s.lake_holds_water = 1;
    }
  }
  s.chan_volume = 0.0;
  bool flowing = false;
  for (long k = 1; k <= s.links; ++k) {
    if (is_structure_lake_or_flooded(s.ltype[k])) continue;
    for (long i = 1; i <= s.nx[k]; ++i) {
      if (s.chan_lakes != 0 && s.og_nx1 != nullptr && i > s.og_nx1[k]) continue;
      s.chan_volume += s.chan_dx[k] * s.area[i][k];
      if (std::fabs(s.qp[i][k]) > 1e-16) flowing = true;
    }
  }
  const bool quiet = s.chan_volume < 0.01 * s.rain_volume || s.rain_volume < 1e-16 || !flowing;
  if (!quiet) return;
  if (s.lake_above_min != 0) {
    s.chan_interval = s.time_step;
  } else if (s.lake_exchange_seen != 0) {
    s.chan_interval = 5.0 * s.time_step;
  } else if ((s.m_lake != 0 && s.lake_holds_water != 0) || s.lake_gw_active == 1) {
    s.chan_interval =
        halved_groundwater_interval(s, s.gw_simulation != 0 ? s.gw_interval : 5.0 * s.time_step);
  } else if (s.gw_chan_mode == 1) {
    s.chan_interval = halved_groundwater_interval(s, s.gw_interval);
  } else if (s.lake_holds_water != 0 && s.long_term != 0) {
    s.chan_interval = 3600.0;
  } else {
    if (s.outlet_discharge < 1e-8) {
      s.chan_interval_days = s.ov_interval_days;
      s.chan_next_time = s.ov_next_time;
      s.chan_continuous = 0;
    }
    return;
  }
  s.chan_interval_days = s.chan_interval / 86400.0;
  s.chan_next_time = s.current_time + s.chan_interval_days;
}

void mainloop_channel_routing(main_var_struct& s, err_struct& err, chan_route_work& work,
                              const timeseries* series, const elevseries* elev_series) {
  if (!update_reached(s.chan_next_time, s.current_time, s.time_step_days, s.update_tolerance)) {
    return;
  }
  if (s.snow_calibrate == 1) return;
  const bool routing = s.chan_explicit == 1;
  if (!routing && s.chan_mesh_routing != 1) return;
  const double dt = channel_step_interval(s);
  for (long k = 1; k <= s.links; ++k) {
    for (long i = 1; i <= s.nx[k]; ++i) s.area_old[i][k] = s.area[i][k];
  }
  const chan_network net = channel_network_of(s);
  chan_node_state node_state = channel_node_state_of(s);
  const chan_grid_stream streams = channel_grid_stream_of(s);
  const chan_overland_cells cells = chan_overland_cells_of(s);
  long& exceeded = s.xsec_table_exceeded;
  long overbank_links = 0;
  for (long k = 1; k <= s.links; ++k) {
    if (is_overbank(s.ltype[k])) overbank_links = 1;
  }

  // The lumped base flow reaches the channels also while the surface is dry.
  const bool baseflow = s.sacramento != 0 || s.conceptual_gw != 0;
  if (s.ov_wet != 0 || s.overbank_flow != 0 || overbank_links != 0 || baseflow) {
    const lateral_inflow_options lat = lateral_inflow_options_of(s, dt);
    const lateral_inflow_totals moved =
        lateral_inflow(net, node_state, streams, cells, lat, &exceeded, &err);
    // What the stores released and the channels have not yet received is held in transit by
    // the balances.
    s.sac_baseflow_to_chan += moved.sac_volume;
    s.cgw_outflow_to_chan += moved.cgw_volume;
    s.ov_bdy_head_in += moved.bnd_from_cells;
    s.ov_bdy_head_out += moved.bnd_to_cells;
    s.chan_continuous = 1;
  }

  if (s.chan_lakes == 1) {
    s.chan_continuous = 1;
    book_lake_exchange(s, true);
    lake_calcs(s, err);
    if (s.lakes_first_step != 0 && s.new_flooded_grid != nullptr) {
      for (int64_t c = 1; c <= s.cell_count; ++c) {
        if (s.lake_mask[c] > 0) s.new_flooded_grid[c] = 1;
      }
      s.lakes_first_step = 0;
    }
    book_lake_exchange(s, true);
  }
  chan_lake_state lake_state = chan_lake_state_of(s);

  double outlet_volume = 0.0;
  double point_source_volume = 0.0;
  double point_sink_volume = 0.0;
  if (routing && s.chan_continuous == 1) {
    chan_step_inputs in = chan_step_inputs_of(s, err, dt, series, elev_series);
    if (s.head_bound != 0) {
      // Resetting the outlet level takes water out of the node (or puts it in): that volume
      // leaves through the outlet over the step, so the channel books close.
      const long out = static_cast<long>(s.links);
      const long n = s.nx[out];
      const double a0 = s.area[n][out];
      write_stream_head_bound(s, series);
      ex_section(net, node_state, kSectionFromDepth, &exceeded, &err);
      if (err.stop != 0) return;
      in.head_boundary_q = (a0 - s.area[n][out]) * s.chan_dx[out] / dt;
      s.qp[n][out] = in.head_boundary_q;
    }
    const chan_route_options opt = chan_route_options_of(s, dt, overbank_links, &lake_state);
    chan_route_totals totals;
    s.gw_chan_mode =
        ex_flow_route(net, node_state, in, opt, streams, cells, &exceeded, work, totals, &err);
    ++s.chan_route_count;
    s.chan_lateral_volume += totals.lat_in_vol + totals.lat_out_vol;
    s.chan_lat_in_volume += totals.lat_in_vol;
    s.chan_lat_out_volume -= totals.lat_out_vol;
    s.ov_bdy_head_in += totals.bnd_total_a;
    s.ov_bdy_head_out += totals.bnd_total_b;
    outlet_volume = totals.outlet_vol;
    point_source_volume = totals.point_source_vol + totals.release_inflow_vol;
    point_sink_volume = totals.point_sink_vol;
    s.chan_exit_volume += outlet_volume;  // the channel constituents' outlet term takes it
    s.outlet_discharge = s.qp[s.nx[s.links]][s.links];
    book_pipe_deliveries(s);
  }
  keep_breakpoint_maxima(s);
  if (s.chan_point_on != 0) {
    const long maxnodes = static_cast<long>(s.maxnodes);
    for (long k = 1; k <= s.links; ++k) {
      for (long i = 1; i <= s.nx[k]; ++i) {
        s.chan_point_volume += s.chan_point_Q[chan_node_slot(k, i, maxnodes)] * dt;
      }
    }
    add_point_input_mass(s);
  }
  // The water of the point-source series and of the releases at the network's head enters
  // from outside, as point-input water does; what a series withdraws leaves the model.
  s.chan_point_volume += point_source_volume;
  s.chan_src_out_total += point_sink_volume;
  s.lake_above_min = 0;
  if (s.chan_lakes != 0) {
    for (std::size_t k = 1; k < s.lake_in_dv.size() && k < s.lake_out_dv.size(); ++k) {
      const double volume = k < s.lake_volume.size() ? s.lake_volume[k] : 0.0;
      if (s.lake_in_dv[k] > 1e-16 || (s.lake_out_dv[k] > 1e-16 && volume > 1e-8)) {
        s.lake_above_min = 1;
      }
    }
    book_lake_exchange(s);
  }
  book_groundwater_exchange(s);
  if (s.flood_stream != 0 && s.yp_max_flood != nullptr) {
    FindMaxStreamDepth(s.yp, s.yp_max_flood, s.nx1, s.links);
  }
  if (!routing) outlet_volume = s.outlet_discharge * dt;
  s.event_ov_outflow += outlet_volume;
  s.total_discharge_volume += outlet_volume;
  if (s.channel_sediment != 0 && s.sed_transport_mode == 1) mainloop_channel_sediment(s, err, dt);

  for (long k = 1; k <= s.links; ++k) {
    for (long i = 1; i <= s.nx[k]; ++i) s.qlat[i][k] = 0.0;
  }
  s.chan_last_time = s.current_time;
  s.chan_next_time = s.current_time + s.chan_interval_days;
  ++s.channel_step_count;
  long_term_channel_schedule(s);
}

void mainloop_channel_point_inputs(main_var_struct& s, err_struct& err) {
  if (s.chan_point_on == 0) return;
  // Every record the clock has reached is taken in order, the last one's values standing: a
  // step that does not divide the records' dates would otherwise leave a passed record
  // pending for ever. The count ends the walk, as the next date after the last record is 0.
  while (s.chan_point_count < s.num_records &&
         record_reached(s.chan_point_next_time, s.current_time, s.update_tolerance)) {
    ++s.chan_point_count;
    const long read = update_chan_point_input(s.chan_point_input_fp, chan_point_arrays_of(s),
                                              chan_point_schedule_of(s), s.chan_point_count, &err);
    if (read == 1) {
      s.chan_point_next_time = greg_2_jul(s.chan_point_year, s.chan_point_month, s.chan_point_day,
                                          s.chan_point_hour, s.chan_point_minute, 0);
    } else if (read == 0) {
      s.chan_point_next_time = 0.0;
    } else {
      err.message << "Unexpected end of file in chan point input data file.\n"
                  << "Check the format of the data file.\n";
      throw 400;
    }
  }
}
