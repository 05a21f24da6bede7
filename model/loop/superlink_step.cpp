// The SUPERLINK network step: channel levels at its channel outlets, the tile inflow from the
// groundwater, one call of the solver and the books of what passed between the pipes, the
// grid, the channels and the plain drains.
#include "superlink_step.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "channel_records.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "pipe_wakeups.h"
#include "simulation_clock.h"
#include "superlink_network.h"
#include "superlink_setup.h"

namespace {

// Codes read from inlet_type[0][j]: a 999 junction is given the level at its channel node before
// the solver runs, an 888 junction has its delivery booked to the surface.
constexpr long kChannelOutlet = 999;
constexpr long kOverlandOutlet = 888;
constexpr double kTiny = 1e-16;

// Q_tile_grid holds rates and dt is in seconds, so a rate of 0.002 over 30 s books 0.06. Each rate
// is zeroed once booked, so it cannot count twice. Without a water table or the tile arrays the
// status stays 0 and nothing is booked.
void take_tile_inflow(main_var_struct& s, err_struct& err, double dt) {
  s.sewer_tile_status = 0;
  if (s.water_table == 0 || s.superlink_tile_flow == nullptr || s.Q_tile_grid == nullptr) return;
  s.sewer_tile_status = gw_tile_exchange(tile_pipe_cells_of(s), tile_pipes_of(s),
                                         tile_grid_cells_of(s), tile_exchange_options_of(s), &err);
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double v = s.Q_tile_grid[i] * dt;
    if (s.vol_tile_grid != nullptr) s.vol_tile_grid[i] += v;
    s.gw_to_sl_tile_event += v;
    s.sewer_tile_in += v;
    s.Q_tile_grid[i] = 0.0;
  }
}

}  // namespace

void book_superlink_deliveries(main_var_struct& s) {
  const bool every_junction = s.high_head_release == 1;
  drain_var_struct* d = s.drain.get();
  for (long j = 1; j <= s.num_superjunctions; ++j) {
    if (every_junction && s.superlink_q_to_channel != nullptr) {
      s.sl_to_chan_event += s.superlink_q_to_channel[j];
      s.sl_to_chan_total += s.superlink_q_to_channel[j];
      s.sewer_to_chan += s.superlink_q_to_channel[j];
    }
    if (every_junction || s.inlet_type[0][j] == kOverlandOutlet) {
      s.sl_to_ov_event += s.superlink_q_to_cell[j];
      s.sewer_to_ov += s.superlink_q_to_cell[j];
    }
    s.superlink_q_to_cell[j] = 0.0;
    if (s.storm_drain != 0 && d != nullptr && d->q_to_superlink != nullptr) {
      d->drain_to_sl_event += d->q_to_superlink[j];
      d->drain_to_sl_total += d->q_to_superlink[j];
      s.drain_to_sewer += d->q_to_superlink[j];
      d->q_to_superlink[j] = 0.0;
    }
  }
}

void carry_sediment_into_pipes(main_var_struct& s, const std::vector<double>& h_old) {
  const double area = s.grid_size * s.grid_size;
  ov_sed_var_struct* sed = s.ov_sed.get();
  const long classes = sed != nullptr ? static_cast<long>(s.sed_flags.num_classes) : 0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double v = s.sewer_cell_exchange[i];
    if (v > kTiny) {
      s.sed_water_to_sl_event += v;
      s.sed_water_to_sl_total += v;
      s.sed_water_sl_exchange_event += v;
      s.sed_water_sl_exchange_total += v;
      // A cell that was dry before the step and still fed the pipes gives all it holds.
      const double held = area * h_old[static_cast<std::size_t>(i)];
      // With cells 10 wide and an old depth of 0.02, held is 2. An inflow of 0.5 gives f = 0.25,
      // so a class with 0.008 in suspension hands over 0.002 and keeps 0.006.
      const double f = held > 0.0 ? std::min(v / held, 1.0) : 1.0;
      for (long c = 1; c <= classes && sed->vol_sed != nullptr; ++c) {
        double& suspended = sed->vol_sed[i][c][2];
        const double m = f * suspended;
        if (s.ov_superlink_sed != nullptr) s.ov_superlink_sed[c][i] += m;
        if (static_cast<long>(s.event_ov_to_superlink_sed.size()) > c) {
          s.event_ov_to_superlink_sed[c] += m;
          s.GLOBAL_OV_TO_SUPERLINK_SED[c] += m;
        }
        suspended = std::max(suspended - m, 0.0);
      }
    } else if (v < -kTiny) {
      s.sed_water_from_sl_event += -v;
      s.sed_water_from_sl_total += -v;
      // The exchange totals add magnitudes: 2 into the pipes and 3 out of them count as 5, not as
      // a net 1.
      s.sed_water_sl_exchange_event += -v;
      s.sed_water_sl_exchange_total += -v;
    }
    s.sewer_cell_exchange[i] = 0.0;
  }
}

void raise_dry_superlink_nodes(main_var_struct& s) {
  for (long k = 1; k <= s.num_superlinks; ++k) {
    for (long i = 1; i <= s.superlink_cnodes[k] + 1; ++i) {
      if (s.slink_node_depth[i][k] < 0.0001) s.slink_node_depth[i][k] = 0.0001;
    }
  }
}

// With 500 of rain the network suspends below 0.5 remaining. The second rain test covers a run
// without rain, where the limit would be 0 and an empty network would not fall below it.
bool superlink_network_suspends(const main_var_struct& s) {
  return s.long_term != 0 && s.ov_active == 0 && s.ov_flowing == 0 && s.raining == 0 &&
         s.tile_drains == 0 &&
         (s.sl_remaining_vol < 0.001 * s.rain_volume || s.rain_volume < 1e-08);
}

void mainloop_superlink_routing(main_var_struct& s, err_struct& err, superlinks& network) {
  // Pulls a due time that has been reached onto the clock itself. This comes before the activity
  // test, so the due time of a suspended network moves along too.
  if (s.sewer_step_count > 1 &&
      update_reached(s.sewer_next_time, s.current_time, s.time_step_days, s.update_tolerance)) {
    s.sewer_next_time = s.current_time;
  }
  if (s.storm_sewer == 0 || s.sewer_active != 1 || s.us_sjunc == nullptr) return;
  if (!update_reached(s.sewer_next_time, s.current_time, s.time_step_days, s.update_tolerance))
    return;
  // The step runs from the last solver call, not over the nominal interval: 0.01 day gives 864 s.
  const double dt = (s.current_time - s.sewer_last_time) * 86400.0;
  if (s.chan_explicit != 0 && s.chan_heads_to_superlink != nullptr) {
    for (long j = 1; j <= s.num_superjunctions; ++j) {
      if (s.inlet_type[0][j] != kChannelOutlet) continue;
      const long n = s.superlink_chan_con_node[j];
      const long l = s.superlink_chan_con_link[j];
      s.chan_heads_to_superlink[j] = s.bel[n][l] + s.chan_node_depth[n][l];
    }
  }
  if (s.superlink_leaky != 0) take_tile_inflow(s, err, dt);
  if (err.stop != 0) return;
  raise_dry_superlink_nodes(s);

  std::vector<double> h_old;
  // Copied before the solver call because the sediment share is taken from the water a cell held
  // beforehand. Entry 0 is included so that cell numbers index the copy directly.
  if (s.soil_erosion != 0) h_old.assign(s.h, s.h + s.cell_count + 1);
  // Both flags are read after the solver call; a 1 left from an earlier step would wake overland
  // or channel routing without a new delivery.
  s.sewer_to_surface = 0;
  s.sewer_to_channel = 0;
  double intake = 0.0;
  network.superlink(superlink_call_of(s, dt, &intake), &err);
  s.sewer_step_count += 1;
  s.ov_to_sl_event += intake;
  s.sewer_ov_in += intake;
  s.sewer_volume_final = s.sl_remaining_vol;
  book_superlink_deliveries(s);

  s.sewer_last_time = s.current_time;
  s.sewer_next_time = s.current_time + s.sewer_interval_days;
  if (s.sewer_to_surface == 1 && s.ov_active == 0) {
    wake_overland_members(s);
    if (s.ov_BMP != 0) {
      // Copied after the wake-up call, so the BMP clock takes the overland times as that call
      // leaves them.
      s.bmp_next_time = s.ov_next_time;
      s.bmp_last_time = s.ov_last_time;
    }
  }
  if (s.sewer_to_channel == 1 && s.chan_continuous == 0) wake_channel_routing(s);
  // Must follow the setting of sewer_next_time, which it overrides with the overland time. Once
  // sewer_active is 0, later calls return before the solver until something sets it to 1 again.
  if (superlink_network_suspends(s)) {
    s.sewer_interval_days = s.ov_interval_days;
    s.sewer_next_time = s.ov_next_time;
    s.sewer_active = 0;
  }
  if (s.soil_erosion != 0) carry_sediment_into_pipes(s, h_old);
  // The exchange is a per-step volume: it starts from zero at the next call.
  for (int64_t i = 1; i <= s.cell_count; ++i) s.sewer_cell_exchange[i] = 0.0;
}
