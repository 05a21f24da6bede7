// The event start in the loop: the schedules of the event's members restart from it, every
// event total is cleared or snapshotted, and the event's initial volumes are taken.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "c_format.h"
#include "channel_state_views.h"
#include "constituent_summaries.h"
#include "event_end.h"
#include "event_totals.h"
#include "ex_section.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "richards_column.h"
#include "simulation_clock.h"
#include "water_storage.h"

namespace {

// Soil depths at or below this count as no soil, which keeps the divisions by depth in the
// moisture functions away from zero.
constexpr double kTiny = 1e-16;
constexpr double kNoCapture = -999.99;

bool progress_shown(const main_var_struct& s) {
  return s.super_quiet == 0 && s.calibration_quiet != 1;
}

// A null table is skipped, so callers can clear a field without first testing whether it was
// allocated.
void zero(double* values, int64_t i) {
  if (values != nullptr) values[i] = 0.0;
}
void zero(long* values, int64_t i) {
  if (values != nullptr) values[i] = 0;
}

// The infiltrated depth starts again from 0; so does the depth the infiltration step booked
// last, or the next booking would take the previous event's depth back out of the run total.
void zero_infiltrated(main_var_struct& s, int64_t i) {
  zero(s.infdep, i);
  zero(s.infdep2, i);
  if (static_cast<int64_t>(s.infdep_b.size()) > i) s.infdep_b[static_cast<size_t>(i)] = 0.0;
}

// Moves the cell's bottom flux into the run's recharge volume and empties it, so a second call at
// the same event start adds nothing. A flux of 2 on a cell area of 900 adds 2 / 100 * 900 = 18.
// With the groundwater simulation on, the flux is left where it is.
void collect_bottom_flux(main_var_struct& s, int64_t i, double area) {
  if (s.gw_simulation != 0 || s.bottomfav == nullptr) return;
  s.total_recharge_volume += s.bottomfav[i] / 100.0 * area;
  s.bottomfav[i] = 0.0;
}

// The column water at the event start and, in long-term runs, its relative content over the
// soil-moisture depth.
void richards_soil_start(main_var_struct& s, int64_t i, double area) {
  // A column of fewer than two cells adds neither water nor cells; the others count one cell less
  // than numcells holds.
  if (s.THETA == nullptr || s.numcells[i] < 2) return;
  s.soil_volume_start += richards_column_water(s, i) / 100.0 * area;
  s.soil_cell_count_start += s.numcells[i] - 1;
  // Only the sum is built here; mainloop_event_init divides it by the cell count once
  // clear_cell_state has gone through the grid.
  if (s.long_term != 0) s.soil_water_start_avg += richards_relative_saturation(s, i);
}

// Booked and emptied in one step like the bottom flux, so the evaporation of a cell enters the run
// volume once.
void collect_direct_evaporation(main_var_struct& s, int64_t i, double area) {
  if (s.long_term == 0 || s.DIRECT_EVAP == nullptr) return;
  s.direct_evap_volume += s.DIRECT_EVAP[i] / 100.0 * area;
  s.DIRECT_EVAP[i] = 0.0;
}

// The test is on the running sum, not on the cell's own value. A NaN stays in the sum once it is
// there, so the first cell printed is the one that brought it in.
void report_bad_moisture(const main_var_struct& s, int64_t i) {
  if (std::isnan(s.soil_water_start_avg) && s.calibration_quiet != 1) {
    c_printf("bad initial value of soil moisture cell %ld\n", i);
  }
}

// Restarts the overland clock at `now` and derives the other clocks from it. The order matters:
// the infiltration clock is settled before the constituent and soil-moisture clocks copy it.
void restart_schedules(main_var_struct& s, double now) {
  s.ov_last_time = now;
  s.ov_next_time = now + s.ov_interval_days;
  s.infil_interval = s.ov_interval;
  s.infil_interval_days = s.ov_interval_days;
  const double after_next = s.ov_next_time + s.ov_interval_days;
  // The infiltration clock is only ever pulled earlier here. With now = 10.00 and an interval of
  // 0.01 the limit is 10.02: a next time of 10.50 becomes 10.02, while one of 10.015 stays.
  if (after_next < s.infil_next_time) s.infil_next_time = after_next;
  if (s.ov_con_trans != 0) {
    s.ov_trans_interval = s.ov_interval;
    s.ov_trans_interval_days = s.ov_interval_days;
    for (auto [next, last] : {std::pair{&s.ov_trans_next, &s.ov_trans_last},
                              std::pair{&s.ov_precip_src_next, &s.ov_precip_src_last},
                              std::pair{&s.ov_outlet_src_next, &s.ov_outlet_src_last}}) {
      *next = s.ov_next_time;
      *last = s.ov_last_time;
    }
    s.ov_infil_src_next = s.infil_next_time;
    s.ov_infil_src_last = s.infil_last_time;
    if (s.first_order_reactions != 0) {
      s.ov_decay_src_next = s.ov_uptake_src_next = s.ov_next_time;
      s.ov_decay_src_last = s.ov_uptake_src_last = s.ov_last_time;
    }
    if (s.nutrients != 0) {
      s.ov_nutr_src_next = s.soil_nutr_src_next = s.nutr_ov_next = s.ov_next_time;
      s.ov_nutr_src_last = s.soil_nutr_src_last = s.nutr_ov_last = s.ov_last_time;
    }
  }
  if (s.gw_simulation != 0) {
    s.gw_interval = s.ov_interval;
    s.gw_interval_days = s.ov_interval_days;
    // Same rule as for infiltration: a groundwater update already due sooner than two overland
    // steps from now keeps its time.
    if (after_next < s.gw_next_time) s.gw_next_time = after_next;
    // The groundwater-flux location file reports the exchange of this event only.
    for (long l = 1; s.av_qriv != nullptr && s.nx != nullptr && l <= s.links; ++l) {
      for (long n = 1; n <= s.nx[l]; ++n) s.av_qriv[n][l] = 0.0;
    }
  }
  if (s.inf_moisture_state != 0) {
    s.sm_interval = s.infil_interval;
    s.sm_interval_days = s.infil_interval_days;
    s.sm_next_time = s.infil_next_time;
    if (s.soil_con_trans != 0) s.soil_trans_next = s.sm_next_time;
  }
}

// The overland constituent event totals restart, and the event's initial masses (kg) are
// taken from the water outside channel lakes and from the land surface.
void overland_constituent_start(main_var_struct& s) {
  if (s.ov_con_trans == 0) return;
  // The totals are cleared in a pass of their own, before the null test below, so they restart
  // from 0 even when there are no mass tables to take initial masses from.
  for (int64_t c = 1; c <= s.num_constituents; ++c) {
    for (flex_array_1d<double>* total :
         {&s.event_ov_precip_mass, &s.event_ov_decay_mass, &s.event_ov_uptake_mass,
          &s.event_ov_qlat_mass, &s.event_ov_mass_out, &s.event_ov_exfil_mass,
          &s.event_ov_infil_mass, &s.event_ov_point_mass, &s.event_ov_mass_init,
          &s.event_ov_land_mass, &s.event_ov_neg_mass, &s.event_ov_dlv_gain_mass,
          &s.event_ov_dlv_loss_mass}) {
      (*total)[c] = 0.0;
    }
  }
  if (s.ov_contam_mass == nullptr || s.land_mass == nullptr) return;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const bool lake_cell = s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] != 0;
    for (int64_t c = 1; c <= s.num_constituents; ++c) {
      // Water in a lake cell is left out of the overland mass, but the land-surface mass on the
      // next line is taken for lake cells too. The division by 1000 gives kg.
      if (!lake_cell) s.event_ov_mass_init[c] += s.ov_contam_mass[c][i] / 1000.0;
      s.event_ov_land_mass[c] += s.land_mass[c][i] / 1000.0;
    }
  }
}

bool initial_water_given(const main_var_struct& s) {
  return s.options.ov_init_depth != 0 || s.options.init_elev_head != 0;
}

bool wetlands_on(const main_var_struct& s) {
  return s.wetlands_table_on != 0 && s.wetland_mask != nullptr && s.wetlands != nullptr &&
         s.h != nullptr;
}

// A wetland cell starts the event at its wetland depth; without an initial depth or head the
// other cells start dry. The wetland ground is lowered once per run: lowering it at every
// event start would sink it further with each event.
void reset_wetland_cell(main_var_struct& s, int64_t i, bool initial_water) {
  const long w = s.wetland_mask[i];
  // The mask value is the index into the wetland records, which count from 1; a value outside 1 to
  // wetland_count makes the cell an ordinary one. Its depth is kept only when the run was given an
  // initial depth or head.
  if (w <= 0 || w > s.wetland_count) {
    if (!initial_water) s.h[i] = 0.0;
    return;
  }
  const wland& record = s.wetlands[w];
  s.h[i] = record.wl_prop1;
  if (s.wetland_ground_lowered == 0 && s.elev != nullptr) s.elev[i] -= record.wl_prop8;
}

// Runs over the grid once and does for each cell what the active infiltration method needs. With
// Richards infiltration, groundwater, overland point sources or redistribution on, the surface
// state carries over from one event to the next, so the pending depth change is kept and wetland
// cells are not reset.
void clear_cell_state(main_var_struct& s, double area) {
  const bool continuous = s.inf_richards != 0 || s.gw_simulation != 0 || s.ov_point_source != 0 ||
                          s.inf_redistribution != 0;
  const bool wetlands = !continuous && wetlands_on(s);
  const bool initial_water = initial_water_given(s);
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (!continuous) zero(s.dh, i);
    if (wetlands) reset_wetland_cell(s, i, initial_water);
    if (s.inf_green_ampt != 0) {
      zero_infiltrated(s, i);
    }
    if (s.inf_multi_layer != 0) {
      zero(s.wetdep, i);
      zero(s.fav, i);
      zero_infiltrated(s, i);
    }
    if (s.inf_richards != 0) {
      zero(s.fav, i);
      zero_infiltrated(s, i);
      // Evaporation and bottom flux are moved to the run totals here, since clearing them without
      // booking would lose what built up since they were last collected.
      collect_direct_evaporation(s, i, area);
      zero(s.inf_rich, i);
      if (s.bound_type != nullptr) s.bound_type[i] = 1;
      // The column's own time step may have grown beyond the restarted infiltration interval, so
      // it is capped at that interval in hours: an interval of 36 s gives a cap of 0.01.
      if (s.dtr != nullptr && s.dtr[i] > s.infil_interval / 3600.0) {
        s.dtr[i] = s.infil_interval / 3600.0;
      }
      collect_bottom_flux(s, i, area);
      richards_soil_start(s, i, area);
    }
    if (interception_on(s)) zero(s.icep_dep, i);
  }
  // Raised after the loop, not inside it: setting it at the first wetland cell would leave the
  // ground of the later ones at its old height.
  if (wetlands) s.wetland_ground_lowered = 1;
}

// Prepares the peak and volume capture for calibration. The two cases exclude each other through
// optimize_sed, so one location count is enough; without either, the arrays stay as they are.
void reset_capture(main_var_struct& s) {
  const bool outlet_scores = s.in_hyd_location == 1 && s.optimize == 1 && s.optimize_sed == 0;
  const bool sediment_scores =
      s.optimize == 1 && s.optimize_sed == 1 && s.sed_locations == 1 && s.channel_sediment == 1;
  if (!outlet_scores && !sediment_scores) return;
  const int64_t count = outlet_scores ? s.n_hyd_locations : s.n_sed_locations;
  // Locations count from 1, hence the extra element; assign also sizes the vectors, so the earlier
  // length does not matter.
  s.qp_loc.assign(count + 1, 0.0);
  s.vol_loc.assign(count + 1, 0.0);
  if (s.calib_capture == nullptr) return;
  for (int64_t k = 1; k <= count; ++k) s.calib_capture->set_location(k, kNoCapture, kNoCapture);
}

bool initial_water_possible(const main_var_struct& s) {
  return s.inf_richards != 0 || s.gw_simulation != 0 || s.inf_moisture_state != 0 ||
         s.overland_lake_map != 0 || s.wetlands_table_on != 0 || initial_water_given(s);
}

// The Sacramento books of the event start from its storages at the event start.
void sacramento_start(main_var_struct& s) {
  if (s.sacramento == 0) return;
  s.event_sac_baseflow_volume = 0.0;
  s.event_sac_infil_volume = 0.0;
  s.event_sac_input_volume = 0.0;
  s.event_sac_deep_volume = 0.0;
  // The storages are snapshots for the event's balance, so they have to be taken before any step
  // of the new event changes them.
  s.sac_storage_start = sacramento_storage(s);
  s.sac_transit_start = sacramento_transit(s);
}

void conceptual_start(main_var_struct& s) {
  if (s.conceptual_gw == 0) return;
  s.cgw_storage_start = conceptual_storage(s);
  s.cgw_transit_start = conceptual_transit(s);
}

// The sorbed mass of one class's suspended sediment goes to the bed with the sediment.
void settle_sorbed_mass(main_var_struct& s, int64_t i, int64_t c, double suspended) {
  const long cell = static_cast<long>(i);
  const long cls = static_cast<long>(c);
  for (long k = 1; k <= s.num_constituents; ++k) {
    double** conc = s.sed_sorbed_conc[k];
    // A constituent without a concentration table, or beyond the rows of either mass table, is
    // skipped before its rows are indexed.
    if (conc == nullptr || k > s.sed_attached_mass.row_count ||
        k > s.sed_deposited_mass.row_count) {
      continue;
    }
    // The mass follows from the concentration and the suspended volume: 0.2 * 30 moves 6, so an
    // attached mass of 10 drops to 4 and the deposited mass gains 6. The attached mass is held at
    // 0 or above.
    const double mass = conc[cell][cls] * suspended;
    double& attached = s.sed_attached_mass[k][cell];
    attached = std::max(attached - mass, 0.0);
    s.sed_deposited_mass[k][cell] += mass;
    // Element 0 of the deposited row keeps the sum over the cells and must move with each cell's
    // value.
    s.sed_deposited_mass[k][0] += mass;
    conc[cell][cls] = 0.0;
    conc[cell][0] = 0.0;
  }
}

// Between events the suspended sediment of every cell settles on the bed.
void settle_suspended_sediment(main_var_struct& s) {
  if (s.soil_erosion == 0 || s.ov_sed == nullptr || s.ov_sed->vol_sed == nullptr) return;
  const int64_t classes = s.sed_flags.num_classes;
  const bool sorbed = s.sediment_contam != 0 && s.sed_sorbed_conc.plane_count >= 1;
  double*** vol = s.ov_sed->vol_sed;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    for (int64_t c = 1; c <= classes; ++c) {
      double& suspended = vol[i][c][2];
      // The sorbed mass has to go first, because it is computed from the suspended volume that is
      // set to 0 two lines below.
      if (sorbed) settle_sorbed_mass(s, i, c, suspended);
      vol[i][c][3] += suspended;
      suspended = 0.0;
    }
    vol[i][0][2] = 0.0;
  }
}

// The channels' bed sand of every sand slot and their wash load in suspension at the event
// start, over the links that are neither lake nor structure.
void channel_sediment_start(main_var_struct& s) {
  // Both sums are cleared ahead of the early return, so a run without channel sediment does not
  // keep old values.
  s.event_chan_sand_init = 0.0;
  s.event_chan_wash_init = 0.0;
  if (s.channel_sediment == 0 || s.nx == nullptr || s.ltype == nullptr) return;
  // The sand tables hold one slot after the last class: the bed's unsorted store.
  const int64_t slots = std::min(s.num_sand_classes + 1, s.sed_flags.num_classes + 1);
  for (int64_t link = 1; link <= s.links; ++link) {
    if (is_lake_or_structure(s.ltype[link])) continue;
    for (int64_t node = 1; node <= s.nx[link]; ++node) {
      if (s.ch_sand_vol != nullptr) {
        for (int64_t m = 1; m <= slots; ++m) s.event_chan_sand_init += s.ch_sand_vol[node][link][m];
      }
      if (s.ch_wash_vol != nullptr) s.event_chan_wash_init += s.ch_wash_vol[node][link][0];
    }
  }
}

// Each lake starts the event with the suspended load it holds; its exchange books restart.
void lake_sediment_start(main_var_struct& s) {
  if (s.channel_sediment == 0 || s.chan_lakes == 0 || s.num_lakes < 1) return;
  const int64_t lakes = s.num_lakes;
  const int64_t classes = s.sed_flags.num_classes;
  // Element 0 gathers the sum over the lakes, so it is set to 0 before the loop adds each lake's
  // total, which is read from its slot 0.
  if (s.init_sed_vol_lake != nullptr && s.SS_vol_lake != nullptr) {
    s.init_sed_vol_lake[0] = 0.0;
    for (int64_t l = 1; l <= lakes; ++l) {
      s.init_sed_vol_lake[l] = s.SS_vol_lake[l][0];
      s.init_sed_vol_lake[0] += s.SS_vol_lake[l][0];
    }
  }
  for (double** table : {s.SS_vol_lake_to_chan, s.SS_vol_chan_to_lake, s.SS_vol_lake_to_overland,
                         s.SS_vol_overland_to_lake, s.SS_vol_lake_settled}) {
    if (table == nullptr) continue;
    // Row 0 and column 0 are cleared along with the lakes and classes, so totals kept there
    // restart too.
    for (int64_t l = 0; l <= lakes; ++l) std::fill(table[l], table[l] + classes + 1, 0.0);
  }
}

// The sediment books of the event kept with the pipe network and the BMPs; their run totals
// carry on.
void network_sediment_start(main_var_struct& s) {
  if (s.storm_sewer != 0) {
    std::fill(s.event_ov_to_superlink_sed.begin(), s.event_ov_to_superlink_sed.end(), 0.0);
    s.sed_water_to_sl_event = s.sed_water_from_sl_event = s.sed_water_sl_exchange_event = 0.0;
  }
  if (s.ov_BMP != 0 && s.bmp != nullptr) {
    s.bmp->step_value_1 = 0.0;
    s.bmp->event_soil_drain = 0.0;
  }
}

// Sets each cell's starting moisture for infiltration with redistribution. In long-term runs it is
// derived from the water held in the soil; otherwise the value already in `thi` is used as it
// stands.
void redistribution_moisture(main_var_struct& s, double area) {
  s.redist_in_progress = 1;
  s.soil_water_start_avg = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    for (long* counter : {s.iter_pond_1, s.iter_n, s.no_wat_prof, s.iter_i_less_k}) {
      zero(counter, i);
    }
    zero(s.vinf_n, i);
    zero_infiltrated(s, i);
    const double phi = cell_value(s.phi_map, i);
    const double thr = cell_value(s.thr_map, i);
    if (s.long_term != 0 && s.thi != nullptr) {
      const double depth = cell_value(s.soil_depth, i);
      const double water = cell_value(s.Ws1_L1, i);
      double& thi = s.thi[i];
      // Water depth is turned into content over the part of the top layer that exists. With water
      // 3 and a top layer of 10, a soil 50 deep gives 3 / 10 = 0.3 and a soil 5 deep gives 3 / 5 =
      // 0.6. Without soil the cell counts as full.
      if (depth <= kTiny) {
        thi = phi;
      } else if (depth >= s.top_layer_depth) {
        thi = water / s.top_layer_depth;
      } else {
        thi = water / depth;
      }
      // A value outside the range from `thr` to `phi` is printed and put 0.01 inside the limit it
      // crossed: with phi = 0.45, 0.47 becomes 0.44. A NaN fails both comparisons, so it goes on
      // into the sum and is caught by the report below.
      if (thi < thr || thi > phi) {
        c_printf("cell: %ld  thi: %lf  thr: %lf   phi: %lf\n", i, thi, thr, phi);
        thi = thi < thr ? thr + 0.01 : phi - 0.01;
      }
      s.soil_water_start_avg += thi / phi;
      report_bad_moisture(s, i);
      collect_bottom_flux(s, i, area);
      collect_direct_evaporation(s, i, area);
    }
    // Read again from the table so that the clamped value is used; the redistribution and surface
    // contents both start from it.
    const double thi = cell_value(s.thi, i);
    if (s.teta_n != nullptr) s.teta_n[i] = thi;
    if (s.surf != nullptr) s.surf[i] = thi;
  }
  if (s.cell_count > 0) s.soil_water_start_avg /= static_cast<double>(s.cell_count);
}

void multi_layer_moisture(main_var_struct& s, double area) {
  // Each event's average is its own: carrying the last one would add it to this event's sum.
  s.soil_water_start_avg = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // Missing tables end the loop for the whole grid, while a cell whose soil has no layered
    // record is passed over alone.
    if (s.soiltype == nullptr || s.THETA_ML == nullptr) break;
    if (!s.layered_soils.contains(s.soiltype[i])) continue;
    const layered& soil = s.layered_soils[s.soiltype[i]];
    const double depth = cell_value(s.soil_depth, i);
    const double* d = soil.depth;
    // Porosity is the starting value, so a layer that the soil depth does not reach counts as
    // full.
    double theta[3] = {soil.porosity[0], soil.porosity[1], soil.porosity[2]};
    // The soil depth decides which layers get a content from their water. With layers 10 and 20
    // thick, a depth of 25 divides the first store by 10 and the second by 15; a depth of 6
    // divides the first by 6 and leaves the lower layers at porosity.
    if (depth > kTiny && depth >= d[0]) {
      theta[0] = cell_value(s.Ws1_L1, i) / d[0];
      if (depth >= d[0] + d[1]) {
        theta[1] = theta[2] = cell_value(s.Ws1_L2, i) / d[1];
      } else {
        // Only the part of layer 2 above the soil's bottom holds its water.
        theta[1] = cell_value(s.Ws1_L2, i) / (depth - d[0]);
      }
    } else if (depth > kTiny) {
      theta[0] = cell_value(s.Ws1_L1, i) / depth;
    }
    for (int layer = 0; layer < 3; ++layer) {
      // Contents are held between residual and porosity before they are stored, so the
      // infiltration step starts inside the soil's range. The table counts layers from 1, the
      // local array from 0.
      if (theta[layer] < soil.residual_sat[layer]) theta[layer] = soil.residual_sat[layer];
      if (theta[layer] > soil.porosity[layer]) theta[layer] = soil.porosity[layer];
      s.THETA_ML[i][layer + 1] = theta[layer];
    }
    s.soil_water_start_avg += theta[0] / soil.porosity[0];
    report_bad_moisture(s, i);
    collect_bottom_flux(s, i, area);
    collect_direct_evaporation(s, i, area);
  }
  if (s.cell_count > 0) s.soil_water_start_avg /= static_cast<double>(s.cell_count);
}

// Sets the channel schedule, the water levels and then the starting volumes, in that order, since
// each volume rests on the levels before it. It relies on the overland clock that
// restart_schedules has just set.
void channel_start(main_var_struct& s, err_struct& err) {
  s.chan_volume_start = 0.0;
  if (s.chan_explicit != 1) return;
  s.chan_interval = s.ov_interval;
  s.chan_interval_days = s.ov_interval_days;
  s.chan_next_time = s.ov_next_time;
  s.chan_last_time = s.ov_last_time;
  if (s.ov_con_trans != 0) {
    s.ov_chan_lat_src_next = s.chan_next_time;
    s.ov_chan_lat_src_last = s.chan_last_time;
  }
  // Called after the channel times are set, because it copies them.
  if (s.chan_con_trans != 0) follow_channel_clocks(s);
  // With one of these options on, the channels keep their water between events and are emptied
  // only at the first pass. A channel hotstart rules out the reset, which would wipe the levels it
  // supplied.
  const bool continuous = s.inf_richards != 0 || s.gw_simulation != 0 || s.inf_moisture_state != 0;
  const bool reset = (!continuous || s.pass_count == 1) && s.read_chan_hotstart == 0 &&
                     s.chan_hotstart_in_depth[0] == '\0';
  if (reset && s.nx != nullptr && s.qp != nullptr && s.yp != nullptr && s.bel != nullptr) {
    for (int64_t link = 1; link <= s.links; ++link) {
      for (int64_t node = 1; node <= s.nx[link]; ++node) {
        s.qp[node][link] = 0.0;
        // A water level equal to the bed level means zero depth.
        s.yp[node][link] = s.bel[node][link];
        if (s.qlat != nullptr) s.qlat[node][link] = 0.0;
      }
    }
    // The fixed depth at the last node of the last link is set after the loop, which would
    // otherwise put that node back to its bed: a bed of 100 and a depth of 1.5 give a level of
    // 101.5.
    if (s.head_bound != 0 && s.links >= 1 && s.chan_node_depth != nullptr) {
      const int64_t node = s.nx[s.links];
      s.yp[node][s.links] = s.bel[node][s.links] + s.bound_depth;
      s.chan_node_depth[node][s.links] = s.bound_depth;
    }
  }
  // The volume below is taken from the node areas, so they must follow the levels just set.
  if (s.nx != nullptr && s.yp != nullptr && s.area != nullptr) {
    const chan_network net = channel_network_of(s);
    chan_node_state nodes = channel_node_state_of(s);
    ex_section(net, nodes, kSectionFromDepth, &s.xsec_table_exceeded, &err);
    // After a failed section update the areas cannot be relied on, so no volume is taken and the
    // channel start volume stays 0.
    if (err.stop != 0) return;
  }
  s.lake_volume_start = 0.0;
  // Lakes count from 1, so element 0 is not part of the sum.
  for (std::size_t j = 1; j < s.lake_volume.size(); ++j) s.lake_volume_start += s.lake_volume[j];
  s.chan_volume_start = channel_storage(s);
  if (s.nx == nullptr || s.area == nullptr) return;
  for (int64_t link = 1; link <= s.links; ++link) {
    if (s.ltype != nullptr && is_structure_lake_or_flooded(s.ltype[link])) continue;
    for (int64_t node = 1; node <= s.nx[link]; ++node) {
      if (!std::isnan(s.area[node][link])) continue;
      c_printf("Negative Area Computed At Startup for [Node][Link]: [%ld][%ld] ltype: %ld\n", node,
               link, s.ltype != nullptr ? s.ltype[link] : 0L);
    }
  }
}

void network_and_boundary_schedules(main_var_struct& s, double now) {
  if (s.storm_sewer != 0) {
    // A counter still at 0 is left alone, so a network that has not stepped yet stays
    // distinguishable from one that has.
    if (s.sewer_step_count > 0) s.sewer_step_count = 1;
    s.sewer_interval_days = s.ov_interval_days;
    s.sewer_next_time = s.ov_next_time;
    // The last time only moves forward; a network that has already run past the overland clock is
    // not set back.
    if (s.sewer_last_time < s.ov_last_time) s.sewer_last_time = s.ov_last_time;
    s.sewer_active = 1;
  }
  if (s.storm_drain != 0) {
    s.drain_interval_days = s.ov_interval_days;
    s.drain_next_time = s.ov_next_time;
    if (s.drain_last_time < s.ov_last_time) s.drain_last_time = s.ov_last_time;
  }
  if (s.ov_BMP != 0) {
    s.bmp_next_time = s.ov_next_time;
    s.bmp_last_time = s.ov_last_time;
  }
  // With its own time step, the GIPL interval drives the infiltration clock; without one, the GIPL
  // clock follows infiltration. This has to come after restart_schedules, whose infiltration time
  // it replaces or copies.
  if (s.options.permafrost_gipl == 1 || s.options.multi_layer_infil_gipl == 1) {
    if (s.gipl_timestep_given == 1) {
      s.infil_last_time = now;
      s.infil_next_time = now + s.gipl_interval_days;
    } else {
      s.gipl_last_time = s.infil_last_time;
      s.gipl_next_time = s.infil_next_time;
    }
  }
}

// The event starts at the pass whose step reached its first record or, when its block was read
// only after the clock had passed that record, at the pass that read it.
bool event_start_reached(const main_var_struct& s) {
  if (update_reached(s.event_start_julian, s.current_time, s.time_step_days, s.update_tolerance)) {
    return true;
  }
  return s.event_read_time == s.current_time &&
         record_reached(s.event_start_julian, s.current_time, s.update_tolerance);
}

}  // namespace

// The sediment books of one event: each event report shows only what moved during its event.
void clear_event_sediment_totals(main_var_struct& s) {
  if (s.event_sed_to_chan != nullptr) {
    // Slot 0 and the slots of all classes are cleared, hence the count of classes plus one.
    std::fill(s.event_sed_to_chan, s.event_sed_to_chan + s.sed_flags.num_classes + 1, 0.0);
  }
  for (double* lakes : {s.event_lake_sand_in, s.event_lake_depo_in}) {
    if (lakes != nullptr) std::fill(lakes, lakes + s.num_lakes + 1, 0.0);
  }
  s.sand_out_event = 0.0;
  s.wash_out_event = 0.0;
  s.wash_out_peak = 0.0;
  s.sand_to_chan_event = 0.0;
  s.lake_wash_in_event = 0.0;
  s.lake_wash_settled_event = 0.0;
}

// Does nothing until the event's start is reached. The work then runs in a fixed order: close the
// books of the dry period, restart the clocks, clear the cells, and only then take the starting
// volumes, which must see the cleared state.
void mainloop_event_init(main_var_struct& s, err_struct& err) {
  if (!event_start_reached(s)) return;
  const double now = s.current_time;
  const double area = s.grid_size * s.grid_size;

  s.ov_active = 1;
  s.xsec_table_exceeded = 0;
  // Between events of a long-term run the Richards column is brought up to the present before
  // anything is reset. The elapsed days become seconds: 0.5 days gives 43200.
  if (s.long_term == 1 && s.pass_count != 1 && s.inf_richards != 0) {
    s.soil_et_depth = richards_solver(s, (now - s.infil_last_time) * 86400.0, err);
    s.total_et_volume += s.soil_et_depth * area;
    c_fprintf(s.summary, "Total evaporation at beginning of event %lf \n", s.total_et_volume);
    s.event_et_volume = 0.0;
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      // The infiltrated depth less `infdep2` is booked now, because clear_cell_state sets both to
      // 0.
      s.total_infil_volume += (cell_value(s.infdep, i) - cell_value(s.infdep2, i)) * area;
    }
    if (now + s.ov_interval_days < s.infil_next_time) {
      s.infil_last_time = now;
      s.infil_next_time = now + s.ov_interval_days;
      if (s.ov_con_trans != 0) s.ov_infil_src_next = s.infil_next_time;
    }
  }
  restart_schedules(s, now);
  overland_constituent_start(s);
  gather_event_start_constituent_masses(s);
  // clear_cell_state adds to these sums cell by cell, so they have to be 0 before it runs.
  if (s.inf_richards != 0) {
    s.soil_water_start_avg = 0.0;
    s.soil_volume_start = 0.0;
    s.soil_cell_count_start = 0;
  }
  sacramento_start(s);
  conceptual_start(s);
  clear_cell_state(s, area);
  if (s.inf_richards != 0 && s.long_term != 0 && s.cell_count > 0) {
    s.soil_water_start_avg /= static_cast<double>(s.cell_count);
  }

  s.event_recharge_depth_sum = 0.0;
  // At the first pass the erosion counter keeps the value it was set up with.
  if (s.pass_count != 1) s.erosion_step_count = 1;
  s.infil_step_count = 1;
  start_event_totals(s);
  clear_event_sediment_totals(s);
  s.first_rain_pending = 1;
  s.rain_rate_sum = 0.0;
  s.rain_step = 1;
  reset_capture(s);

  if (initial_water_possible(s)) {
    s.ov_volume_start = surface_storage(s, false) + overland_lake_storage(s);
    // Water already on the surface means the event need not wait for its first rain. The rain sum
    // then starts at that volume, so it is above 0 from the outset.
    if (s.ov_volume_start > 1e-06) {
      s.first_rain_pending = 0;
      s.rain_rate_sum = s.ov_volume_start;
    }
  }
  if (progress_shown(s)) c_printf("Initialized Arrays\n");

  if (s.long_term == 0 && s.yrm == 0) {
    if (s.calibration_quiet != 1) c_printf("simulation duration %ld minutes\n", s.run_total_time);
    // TOT_TIME has no default: without it the run ends where it starts.
    if (s.run_total_time == 0) {
      c_printf("Warning: TOT_TIME is not given or is 0 minutes: the run has no length.\n");
    }
    // Minutes are turned into days, the unit of the clock: 720 minutes end the run 0.5 days after
    // its start.
    s.single_event_end = s.run_start_time + static_cast<double>(s.run_total_time) / 1440.0;
  }
  // Settling changes only the overland sediment, and it comes before the event's first erosion
  // step so that no suspension is carried over from the last event.
  settle_suspended_sediment(s);
  if (s.soil_erosion != 0) {
    channel_sediment_start(s);
    lake_sediment_start(s);
    network_sediment_start(s);
  }
  // This and the multi-layer function set the average soil water to 0 themselves, replacing what
  // was gathered earlier in this start.
  if (s.inf_redistribution != 0) redistribution_moisture(s, area);
  if (s.inf_multi_layer != 0 && s.long_term != 0) multi_layer_moisture(s, area);
  channel_start(s, err);
  s.snow_volume_start = snow_storage(s);
  s.melt_volume_start = melt_storage(s);
  network_and_boundary_schedules(s, now);
}
