/*
 * Resets the event totals in main_var_struct and derives some of them from run totals, by walking
 * constant tables of member pointers. Plain and per-constituent totals are cleared at the event
 * start and then added to directly, as the groundwater step does. Snapshotted totals are not added
 * to during the event: the start stores the run total, and the close takes the difference.
 * close_event_totals must therefore run before the next start_event_totals, which overwrites the
 * snapshots. A new total of one of these kinds needs only a table entry.
 */
#include "event_totals.h"

#include "model_state.h"

namespace {

using volume = double main_var_struct::*;

// Cleared at every event start.
constexpr volume kEventTotals[] = {
    &main_var_struct::peak_q,
    &main_var_struct::rain_volume,
    &main_var_struct::event_lake_rain_volume,
    &main_var_struct::event_lake_in,
    &main_var_struct::event_lake_out,
    &main_var_struct::ov_volume_start,
    &main_var_struct::event_ov_outflow,
    &main_var_struct::event_discharge_volume,
    &main_var_struct::event_peak_q,
    &main_var_struct::event_et_removed_volume,
    &main_var_struct::event_net_infil_volume,
    &main_var_struct::event_gw_to_lake_volume,
    &main_var_struct::event_lake_to_gw_volume,
    &main_var_struct::event_infil_volume,
    &main_var_struct::first_rain_minutes,
    &main_var_struct::rain_step_total,
    &main_var_struct::event_gw_to_chan_volume,
    &main_var_struct::event_chan_to_gw_volume,
    &main_var_struct::event_gw_to_unsat_volume,
    &main_var_struct::event_bottom_flux_volume,
    &main_var_struct::event_point_source_volume,
    &main_var_struct::event_sac_et_volume,
    &main_var_struct::sl_to_chan_event,
    &main_var_struct::sl_to_ov_event,
    &main_var_struct::ov_to_sl_event,
    &main_var_struct::gw_to_sl_tile_event,
    &main_var_struct::event_drain_ov_in,
    &main_var_struct::event_drain_tile_in,
    &main_var_struct::event_drain_out,
    &main_var_struct::event_bmp_in,
    &main_var_struct::event_bmp_out_1,
    &main_var_struct::event_bmp_out_2,
    &main_var_struct::event_xy_gw_gain,
    &main_var_struct::event_xy_gw_loss,
};

using option_test = bool (*)(const main_var_struct&);

// Ties an event value to its run total and to the field that keeps the total's level at the event
// start. A run total of 120 at the start and 150 at the close gives an event value of 30. The test
// is asked only at the close; where it fails, the event value keeps the 0 set at the start.
struct snapshot_total {
  volume event_value;
  volume run_total;
  volume start;
  option_test applies;
};

// For totals that depend on no option, so that the close can call a test for each entry without
// checking for null.
bool always(const main_var_struct&) { return true; }
bool interception(const main_var_struct& s) { return interception_on(s); }
bool canopy_snow(const main_var_struct& s) { return s.snow_canopy_intercept != 0; }
// Wider than the plain boundary test below: depth or stage input from an outer model moves water
// through head boundaries even when ov_boundary is 0.
bool head_boundaries(const main_var_struct& s) {
  return s.ov_boundary != 0 || s.xy_ov_depth_input != 0 || s.xy_ov_stage_input != 0;
}
bool boundaries(const main_var_struct& s) { return s.ov_boundary != 0; }
// The option has no flag of its own here; an allocated source array stands for it.
bool stream_sources(const main_var_struct& s) { return s.stream_pointsource != nullptr; }
bool channel_lakes(const main_var_struct& s) { return s.chan_lakes != 0; }

using S = main_var_struct;
// Each row is in the order event value, run total, snapshot, test. The first three have the same
// type, so the compiler accepts them swapped, and a mix-up would overwrite a run total.
constexpr snapshot_total kSnapshotTotals[] = {
    {&S::event_leakage_volume, &S::total_leakage_volume, &S::event_start_leakage_volume, always},
    {&S::event_ov_wetland, &S::ov_wetland_total, &S::ov_wetland_start, always},
    {&S::event_interception_volume, &S::interception_volume, &S::interception_start, interception},
    {&S::event_snow_intercept_volume, &S::snow_intercept_volume, &S::snow_intercept_start,
     canopy_snow},
    {&S::event_ov_bdy_head_out, &S::ov_bdy_head_out, &S::ov_bdy_head_out_start, head_boundaries},
    {&S::event_ov_bdy_head_in, &S::ov_bdy_head_in, &S::ov_bdy_head_in_start, head_boundaries},
    {&S::event_ov_bdy_slope_out, &S::ov_bdy_slope_out, &S::ov_bdy_slope_out_start, boundaries},
    {&S::event_ov_bdy_q_in, &S::ov_bdy_q_in, &S::ov_bdy_q_in_start, boundaries},
    {&S::event_ov_bdy_q_out, &S::ov_bdy_q_out, &S::ov_bdy_q_out_start, boundaries},
    {&S::event_ov_bdy_q_unmet, &S::ov_bdy_q_unmet, &S::ov_bdy_q_unmet_start, boundaries},
    {&S::event_chan_src_in, &S::chan_src_in_total, &S::chan_src_in_start, stream_sources},
    {&S::event_chan_src_out, &S::chan_src_out_total, &S::chan_src_out_start, stream_sources},
    {&S::event_chan_src_loss, &S::chan_src_loss_total, &S::chan_src_loss_start, stream_sources},
    // Point-source series and releases at the channel network's head add to it as well.
    {&S::event_chan_point_volume, &S::chan_point_volume, &S::chan_point_start, always},
    {&S::event_lake_evap, &S::lake_evap_total, &S::lake_evap_start, channel_lakes},
    {&S::event_exfiltration_volume, &S::exfiltration_volume, &S::exfiltration_start, always},
    {&S::event_chan_lateral_volume, &S::chan_lateral_volume, &S::chan_lateral_start, always},
    {&S::event_chan_lat_in, &S::chan_lat_in_volume, &S::chan_lat_in_start, always},
    {&S::event_chan_lat_out, &S::chan_lat_out_volume, &S::chan_lat_out_start, always},
    {&S::event_ov_cleanup_volume, &S::ov_cleanup_volume, &S::ov_cleanup_start, always},
};

using constituent_total = flex_array_1d<double> main_var_struct::*;

// The per-constituent event totals of the soil-column, sediment-bound, channel and lake
// balances, cleared at every event start. The masses held at the start are taken afresh by the
// event start itself.
constexpr constituent_total kConstituentEventTotals[] = {
    &S::event_soil_infil_mass,
    &S::event_soil_gw_down_mass,
    &S::event_soil_gw_up_mass,
    &S::event_soil_exchange_in,
    &S::event_soil_exchange_out,
    &S::event_soil_decay_mass,
    &S::event_sed_soil_erode_mass,
    &S::event_sed_source_mass,
    &S::event_sed_out_mass,
    &S::event_chan_decay_mass,
    &S::event_chan_lat_mass,
    &S::event_chan_gw_mass,
    &S::event_chan_point_mass,
    &S::event_chan_mass_out,
    &S::event_chan_dlv_gain_mass,
    &S::event_chan_dlv_loss_mass,
    &S::event_lake_mass_final,
    &S::event_lake_mass_balance,
    &S::event_lake_decay_mass,
    &S::event_lake_precip_mass,
    &S::event_lake_gw_mass,
    &S::event_lake_point_mass,
    &S::event_lake_chan_inflow_mass,
    &S::event_lake_chan_outflow_mass,
    &S::event_lake_ov_inflow_mass,
    &S::event_lake_chan_exchange_mass,
    &S::event_chan_qlat_sed_mass,
    &S::event_chan_outlet_sed_mass,
    &S::event_chan_sed_source_mass,
    &S::event_ov_lake_sed_contam_mass,
    &S::event_chan_lake_sed_contam_mass,
    &S::event_lake_sed_contam_source_mass,
};

}  // namespace

void start_event_totals(main_var_struct& s) {
  // Some of these fields, such as peak_q and rain_volume, are event values although their names do
  // not say so; a figure for the whole run cannot be kept in them.
  for (const volume total : kEventTotals) s.*total = 0.0;
  for (const constituent_total total : kConstituentEventTotals) {
    flex_array_1d<double>& masses = s.*total;
    // Constituents count from 1 up to and including the number of cells; an array without cells is
    // passed over.
    for (long c = 1; c <= masses.get_num_cells(); ++c) masses[c] = 0.0;
  }
  // Drain and BMP totals sit in structures of their own, which the member-pointer tables cannot
  // reach, and exist only where the pointer is set.
  if (s.drain != nullptr) {
    drain_var_struct& d = *s.drain;
    d.ov_to_drain_event = d.drain_to_ov_event = d.gw_to_tile_event = 0.0;
    d.drain_to_chan_event = d.drain_to_sl_event = 0.0;
  }
  if (s.bmp != nullptr) {
    BMP_struct& b = *s.bmp;
    b.event_in = b.event_out = b.event_to_gw = b.event_infil = b.event_rain_captured = 0.0;
  }
  // Snapshots are taken whatever the options say, so no start value is left over from an earlier
  // event. The run totals themselves are not changed.
  for (const snapshot_total& t : kSnapshotTotals) {
    s.*t.event_value = 0.0;
    s.*t.start = s.*t.run_total;
  }
}

// The difference is assigned, not added, so a repeated call during the same event just brings the
// values up to date.
void close_event_totals(main_var_struct& s) {
  for (const snapshot_total& t : kSnapshotTotals) {
    if (t.applies(s)) s.*t.event_value = s.*t.run_total - s.*t.start;
  }
}

void book_soil_drainage(main_var_struct& s) {
  // Other infiltration methods leave bottomfav untouched here.
  if (s.inf_moisture_state == 0 && s.inf_richards == 0) return;
  // The groundwater step books the same two totals from bottomfav and clears it; taking the water
  // here first would keep it from the aquifer.
  if (s.gw_simulation != 0 || s.bottomfav == nullptr) return;
  const double area = s.grid_size * s.grid_size;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // This sum stays in cm added up over the cells, whereas the run's recharge is a volume: 2 cm
    // on a 10 m cell adds 2 to the sum and 2 / 100 * 100 = 2 m3 to the volume.
    s.event_recharge_depth_sum += s.bottomfav[i];
    s.total_recharge_volume += s.bottomfav[i] / 100.0 * area;
    // Cleared once booked, or the next call would count the same water again.
    s.bottomfav[i] = 0.0;
  }
}

// Either setting is enough. The snapshot table uses this same test, so the event's interception
// value follows any change made here.
bool interception_on(const main_var_struct& s) {
  return s.interception_coeff != 0 || s.options.storage_capacity != 0;
}
