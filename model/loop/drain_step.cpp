// The plain drain network step: channel levels at its channel outlets, the tile inflow from
// the groundwater, one pass of the network and the books of what it moved.
#include <cmath>

#include "channel_records.h"
#include "drain_network.h"
#include "err_struct.h"
#include "event_end.h"
#include "loop_steps.h"
#include "model_state.h"
#include "pipe_wakeups.h"
#include "simulation_clock.h"

namespace {

constexpr double kTiny = 1e-16;

// The status is cleared first, so a run without a water table leaves 0 behind, which
// mainloop_drains later reads as "no tile flow" when it decides whether the drains may slow down.
void take_tile_inflow(main_var_struct& s, err_struct& err, drain_var_struct& d, double dt) {
  d.tile_status = 0;
  if (s.water_table == 0) return;
  d.tile_status = gw_tile_exchange(tile_pipe_cells_of(d), tile_pipes_of(d),
                                   tile_grid_cells_of(s, d), tile_exchange_options_of(s), &err);
  // Cells are numbered from 1. A rate of 0.002 over a step of 30 s books 0.06, and the rate is
  // cleared afterwards so that a later step cannot book it again.
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double v = d.drain_Q_tile_grid[i] * dt;
    if (s.vol_tile_grid != nullptr) s.vol_tile_grid[i] += v;
    d.gw_to_tile_event += v;
    d.gw_to_tile_total += v;
    s.drain_tile_in += v;
    d.drain_Q_tile_grid[i] = 0.0;
  }
}

// The drain record keeps the network's own totals; the run's copies feed the event balance,
// where the drain network stands outside the surface as the superlink network does: what it
// delivers to the surface is an inflow, what it takes an outflow.
void book_surface_exchange(main_var_struct& s, drain_var_struct& d) {
  // With the release switch at 1 every junction can deliver to the surface; otherwise only
  // overland outlets are booked. The exchange is cleared at all junctions either way.
  const bool every_junction = s.high_head_release == 1;
  for (long j = 1; j <= d.num_junctions; ++j) {
    if (every_junction || d.inlet_type[0][j] == kDrainOverlandOutlet) {
      d.drain_to_ov_event += d.q_to_cell[j];
      d.drain_to_ov_total += d.q_to_cell[j];
      s.drain_to_ov += d.q_to_cell[j];
      s.event_drain_ov_in += d.q_to_cell[j];
    }
    d.q_to_cell[j] = 0.0;
  }
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double v = d.ov_superlink_vol[i];
    // The test uses the magnitude, so a negative exchange is booked with its sign and lowers the
    // totals.
    if (std::fabs(v) > kTiny) {
      d.ov_to_drain_event += v;
      d.ov_to_drain_total += v;
      s.drain_ov_in += v;
      s.event_drain_out += v;
    }
    d.ov_superlink_vol[i] = 0.0;
  }
}

}  // namespace

// Setting the last time to now keeps the idle period out of the next overland step. The
// constituent clocks are copied from the overland ones and so must be set after them.
void wake_overland_members(main_var_struct& s) {
  s.ov_active = 1;
  s.ov_next_time = s.current_time + s.ov_interval_days;
  s.ov_last_time = s.current_time;
  if (s.inf_redistribution != 0 && s.redist_in_progress == 0) s.redist_in_progress = 1;
  if (s.ov_con_trans == 0) return;
  s.ov_trans_last = s.ov_last_time;
  s.ov_infil_src_last = s.ov_last_time;
  s.ov_trans_next = s.ov_next_time;
  s.ov_infil_src_next = s.ov_next_time;
  follow_constituent_source_clocks(s);
}

void wake_channel_routing(main_var_struct& s) {
  s.chan_continuous = 1;
  s.chan_last_time = s.current_time;
  s.chan_next_time = s.current_time + s.chan_interval_days;
  s.chan_interval_days = s.ov_interval_days;
}

void mainloop_drains(main_var_struct& s, err_struct& err) {
  if (s.storm_drain == 0 || s.drain == nullptr) return;
  if (!update_reached(s.drain_next_time, s.current_time, s.time_step_days, s.update_tolerance))
    return;
  drain_var_struct& d = *s.drain;
  // The clocks run in days and the network in seconds: 0.0005 day gives 43.2 s. The step spans the
  // time since the last completed drain step, not the nominal interval.
  const double dt = (s.current_time - s.drain_last_time) * 86400.0;
  if (s.chan_explicit != 0 && d.chan_heads_to_drain != nullptr) {
    for (long j = 1; j <= d.num_junctions; ++j) {
      if (d.inlet_type[0][j] != kDrainChannelOutlet) continue;
      const long n = d.chan_con_node[j];
      const long l = d.chan_con_link[j];
      // The head is the channel bed elevation plus the water depth, with arrays indexed by node
      // first and link second.
      d.chan_heads_to_drain[j] = s.bel[n][l] + s.chan_node_depth[n][l];
    }
  }
  if (d.leaky_pipes != 0) take_tile_inflow(s, err, d, dt);
  if (err.stop != 0) return;

  // Both marks are tested after the pass to wake the surface and the channels, so a value left
  // from the previous step must not survive into this one.
  d.drain_to_surface = 0.0;
  d.drain_to_channel = 0.0;
  drain_step_args a;
  a.dt = dt;
  a.h = s.h;
  a.cell_size = s.grid_size;
  a.node_stride = static_cast<long>(s.maxnodes);
  a.surcharge = s.high_head_release;
  a.tile_flag = d.tile_status;
  // A failed pass returns before the books and the clock, so drain_last_time keeps its old value.
  if (drain_network_step(d, a, err) != 0) return;
  book_surface_exchange(s, d);

  s.drain_last_time = s.current_time;
  s.drain_next_time = s.current_time + s.drain_interval_days;
  if (d.drain_to_surface == 1.0 && s.ov_active == 0) wake_overland_members(s);
  if (d.drain_to_channel == 1.0 && s.chan_continuous == 0) wake_channel_routing(s);

  // In a long-term run with nothing raining or flowing, the drains fall back to the overland
  // clock. One junction above 1e-08 is enough to keep the present interval.
  if (s.long_term != 0 && s.ov_active == 0 && s.ov_flowing == 0 && s.raining == 0 &&
      d.tile_status == 0) {
    for (long j = 1; j <= d.num_junctions; ++j) {
      if (d.Q_junc[j] > 1e-08) return;
    }
    s.drain_interval_days = s.ov_interval_days;
    s.drain_next_time = s.ov_next_time;
  }
}
