// The close of an event: its water balance and final storages, the event report, the line of
// the optimisation file and the capture of its peaks and volumes for calibration.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "balance_error.h"
#include "c_format.h"
#include "channel_constituent_steps.h"
#include "channel_lakes.h"
#include "constituent_summaries.h"
#include "event_report.h"
#include "event_totals.h"
#include "loop_steps.h"
#include "model_state.h"
#include "richards_column.h"
#include "sediment_summaries.h"
#include "water_storage.h"

namespace {

constexpr double kTiny = 1e-16;
// ft3 per m3 as the optimisation file has always written it.
constexpr double kOptimFactor = 35.32;

// Tells whether the infiltration depths hold anything to add up for the event.
bool infiltrates(const main_var_struct& s) {
  return s.inf_green_ampt != 0 || s.inf_redistribution != 0 || s.inf_multi_layer != 0 ||
         s.inf_richards != 0;
}

// Head, discharge and outflow boundary cells hold no soil moisture of their own.
bool moisture_boundary_cell(const main_var_struct& s, int64_t i) {
  if (s.ov_boundary == 0 || s.boundary_type == nullptr) return false;
  switch (s.boundary_type[i]) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
      return true;
    default:
      return false;
  }
}

bool outside_lakes_and_boundaries(const main_var_struct& s, int64_t i) {
  if (s.oland_lake_mask != nullptr && s.oland_lake_mask[i] > 0) return false;
  if (s.lake_mask != nullptr && s.lake_mask[i] > 0) return false;
  return !moisture_boundary_cell(s, i);
}

// The lakes are brought up to date and their overland inflow closed before the volumes are read.
// Each volume then goes to the run total and the event total and is cleared, so it is counted
// once.
void channel_lake_exchange(main_var_struct& s, err_struct& err) {
  if (s.chan_lakes != 1) return;
  lake_calcs(s, err);
  close_lake_overland_inflow(s);
  // Entry 0 is unused, and the shorter array sets the limit: sizes of 4 and 3 allow lakes 1 and 2,
  // even if num_lakes is larger.
  const std::size_t lakes = std::min(s.lake_in_dv.size(), s.lake_out_dv.size());
  for (std::size_t j = 1; j < lakes && static_cast<int64_t>(j) <= s.num_lakes; ++j) {
    if (s.lake_in_dv[j] > kTiny || s.lake_out_dv[j] > kTiny) s.lake_exchange_seen = 1;
    s.lake_in_total += s.lake_in_dv[j];
    s.event_lake_in += s.lake_in_dv[j];
    s.lake_in_dv[j] = 0.0;
    s.lake_out_total += s.lake_out_dv[j];
    s.event_lake_out += s.lake_out_dv[j];
    s.lake_out_dv[j] = 0.0;
  }
}

// Gives the thickness of the two upper horizons together, or the current soil-moisture depth when
// the run has no layered soils or the cell's type has no record.
double soil_layer_depth(const main_var_struct& s, int64_t i) {
  if (s.inf_multi_layer == 0 || s.soiltype == nullptr) return s.soil_moist_depth;
  if (!s.layered_soils.contains(s.soiltype[i])) return s.soil_moist_depth;
  const layered& soil = s.layered_soils[s.soiltype[i]];
  return soil.depth[0] + soil.depth[1];
}

// Works out the soil's part of the event: drainage, evapotranspiration, net infiltration and the
// water held at the end. Depths are in centimetres, so 1.5 cm on a cell of 100 m2 is 1.5 m3. It
// does nothing unless moisture accounting or Richards is on.
void soil_column(main_var_struct& s, double area) {
  if (s.inf_moisture_state == 0 && s.inf_richards == 0) return;
  // The drainage is booked first because the recharge sum is read on the next line.
  book_soil_drainage(s);
  s.event_bottom_flux_volume = s.event_recharge_depth_sum / 100.0 * area;
  s.event_et_removed_volume = 0.0;
  s.event_net_infil_volume = 0.0;
  s.soil_volume_end = 0.0;
  s.soil_cell_count_end = 0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.long_term != 0 && s.DIRECT_EVAP != nullptr) {
      s.event_et_removed_volume += s.DIRECT_EVAP[i] / 100.0 * area;
      // Cleared once taken, so that the next event collects its own evaporation from zero.
      s.DIRECT_EVAP[i] = 0.0;
    }
    if (s.inf_richards != 0) {
      s.event_net_infil_volume += cell_value(s.inf_rich, i) * area;
      // One entry of numcells is not counted as soil: 11 adds 10 to the count, and a column with 1
      // holds no unsaturated water.
      if (s.THETA != nullptr && s.numcells[i] > 1) {
        s.soil_volume_end += richards_column_water(s, i) / 100.0 * area;
        s.soil_cell_count_end += s.numcells[i] - 1;
      }
      continue;
    }
    s.soil_volume_end += cell_value(s.Ws1, i) / 100.0 * area;
    if (s.water_table == 0) continue;
    // The multi-layer soil's two horizons are the soil-moisture depth from here on.
    if (s.inf_multi_layer != 0) s.soil_moist_depth = soil_layer_depth(s, i);
    // Adds the water between the soil-moisture depth and the water table. With the ground at 100
    // m, the table at 97 m, a depth of 50 cm, a moisture of 0.2 and 100 m2, this is 0.2 * (3 -
    // 0.5) * 100 = 50 m3. A table inside the soil-moisture depth adds nothing.
    const double below = cell_value(s.elev, i) - cell_value(s.elevgw, i);
    if (below >= s.soil_moist_depth / 100.0) {
      s.soil_volume_end +=
          cell_value(s.gw_inf_redist_theta, i) * (below - s.soil_moist_depth / 100.0) * area;
    }
  }
  s.direct_evap_volume += s.event_et_removed_volume;
  if (s.inf_richards == 0) return;
  // The error is a percentage of the starting water. From 1000 to 1040 with 50 infiltrated, 8 lost
  // at the bottom and nothing from the groundwater it is (40 - 50 + 8) / 1000 * 100 = -0.2.
  // Without starting water the division is avoided and the error set to 0.
  if (s.soil_volume_start > 0.0) {
    s.richards_balance_error = (s.soil_volume_end - s.soil_volume_start - s.event_net_infil_volume +
                                s.event_bottom_flux_volume - s.event_gw_to_unsat_volume) /
                               s.soil_volume_start * 100.0;
  } else {
    s.richards_balance_error = 0.0;
    c_fprintf(s.summary, "\n No Unsaturated Cells in Grid, No infiltration \n");
  }
}

// The "in" side holds the storages at the start plus all inflows, the "out" side the storages at
// the end plus all outflows, so the two agree when no water is lost. A new store or flux has to be
// entered on the matching side, and a store on both.
void water_balance(main_var_struct& s) {
  s.event_water_in = s.rain_volume + s.event_lake_rain_volume + s.event_leakage_volume +
                     s.chan_volume_start + s.ov_volume_start + s.event_gw_to_chan_volume +
                     s.event_gw_to_lake_volume + s.lake_volume_start + s.snow_volume_start +
                     s.melt_volume_start + s.event_point_source_volume + s.event_ov_bdy_head_in +
                     s.event_chan_src_in + s.event_chan_point_volume + s.event_ov_bdy_q_in +
                     s.sl_to_chan_event + s.sl_to_ov_event + s.event_drain_ov_in +
                     s.event_drain_tile_in + s.sac_storage_start;
  if (s.ov_BMP != 0) s.event_water_in += s.event_bmp_in;
  s.event_water_out = s.ov_volume + s.chan_volume + s.event_discharge_volume +
                      s.event_et_removed_volume + s.snow_volume_end + s.melt_volume_end +
                      s.lake_volume_end + s.event_chan_to_gw_volume + s.event_lake_to_gw_volume +
                      s.event_ov_bdy_head_out + s.event_ov_bdy_slope_out + s.event_chan_src_out +
                      s.event_chan_src_loss + s.event_lake_evap + s.event_ov_bdy_q_out +
                      s.ov_to_sl_event + s.event_drain_out + s.sac_storage_volume;
  if (s.ov_BMP != 0) s.event_water_out += s.event_bmp_out_1 + s.event_bmp_out_2;
  if (s.sacramento != 0) {
    // The infiltrated water stays in the model: it is found again in the Sacramento stores, or
    // in transit to or from them, and leaves them only as evapotranspiration or deep recharge.
    s.event_water_in += s.sac_transit_start;
    s.event_water_out += s.sac_transit_volume + s.event_sac_deep_volume;
  } else if (s.conceptual_gw != 0) {
    // Likewise the conceptual stores keep the infiltrated water until the channels receive it.
    s.event_water_in += s.cgw_storage_start + s.cgw_transit_start;
    s.event_water_out += s.cgw_storage_volume + s.cgw_transit_volume;
  } else {
    // Without such stores, infiltrated water leaves this balance for good and counts as an
    // outflow.
    s.event_water_out += s.event_infil_volume;
  }
  s.event_balance_fraction = balance_fraction(s.event_water_in, s.event_water_out);
}

// Averages relative saturation, moisture over porosity, using whichever variables the infiltration
// method keeps: 0.2 in a soil of porosity 0.4 counts as 0.5. A grid without cells gives 0.
void final_soil_moisture(main_var_struct& s) {
  double sum = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.inf_redistribution != 0) {
      if (!outside_lakes_and_boundaries(s, i)) continue;
      sum += cell_value(s.teta_n, i) / cell_value(s.phi_map, i);
      // The test looks at the running sum, which stays not-a-number once it has become so. The
      // first cell reported is therefore the cause, and the later messages only follow from it.
      if (std::isnan(sum) && s.calibration_quiet != 1) {
        c_printf("problem with final soil moisture in cell: %ld\n", i);
      }
    } else if (s.inf_multi_layer != 0) {
      if (!outside_lakes_and_boundaries(s, i) || s.soiltype == nullptr) continue;
      if (!s.layered_soils.contains(s.soiltype[i])) continue;
      const layered& soil = s.layered_soils[s.soiltype[i]];
      const double depth = cell_value(s.soil_depth, i);
      // The water is spread over the layer or over the soil, whichever is thinner. A depth of 6 at
      // porosity 0.4 gives 6 / 20 / 0.4 = 0.75 in a layer of 20, but 6 / 15 / 0.4 = 1 where the
      // soil is only 15 deep.
      if (depth > soil.depth[0]) {
        sum += cell_value(s.Ws1_L1, i) / soil.depth[0] / soil.porosity[0];
      } else if (depth > kTiny) {
        sum += cell_value(s.Ws1_L1, i) / depth / soil.porosity[0];
      } else {
        sum += soil.porosity[0];
      }
    } else if (s.inf_richards != 0 && s.long_term != 0 && s.THETA != nullptr) {
      sum += richards_relative_saturation(s, i);
    }
  }
  s.soil_water_end_avg = s.cell_count > 0 ? sum / static_cast<double>(s.cell_count) : 0.0;
}

// Masses in kg: every gram term is divided by 1000, the water of the channel-lake runs too.
void overland_constituents(main_var_struct& s, double area) {
  if (s.ov_con_trans == 0 || s.ov_contam_mass == nullptr || s.ov_contam_conc == nullptr ||
      s.land_mass == nullptr) {
    return;
  }
  // The sums are rebuilt at each event's end, so they have to start from zero.
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    s.OV_MASS_FINAL[k] = s.GLOBAL_MASS_FINAL[k] = s.OV_LAND_MASS_FINAL[k] = 0.0;
  }
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const bool lake_cell = s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] != 0;
    for (int64_t k = 1; k <= s.num_constituents; ++k) {
      const double land = s.land_mass[k][i] / 1000.0;
      s.GLOBAL_MASS_FINAL[k] += land;
      s.OV_LAND_MASS_FINAL[k] += land;
      // A channel lake's cell contributes the mass on its land but no overland water.
      if (lake_cell) continue;
      const double water = s.ov_contam_mass[k][i] / 1000.0;
      s.OV_MASS_FINAL[k] += water;
      // In channel-lake runs the global mass is taken from depth and concentration: 0.1 m at 5
      // g/m3 on 100 m2 is 50 g, or 0.05 kg. In other runs it is the stored mass itself.
      s.GLOBAL_MASS_FINAL[k] +=
          s.chan_lakes != 0 ? cell_value(s.h, i) * s.ov_contam_conc[k][i] * area / 1000.0 : water;
    }
  }
}

// Gathers each final storage and event flux, and only then strikes the balance. Anything
// water_balance reads has to be settled before that call, or it would use the figures of the
// previous event.
void close_balance(main_var_struct& s, err_struct& err) {
  const double area = s.grid_size * s.grid_size;
  s.event_infil_volume = 0.0;
  if (infiltrates(s)) {
    for (int64_t i = 1; i <= s.cell_count; ++i)
      s.event_infil_volume += cell_value(s.infdep, i) * area;
  }
  channel_lake_exchange(s, err);
  // The overland lakes' water is part of the surface storage, as at the event start.
  const double lake_water = overland_lake_storage(s);
  s.ov_volume = surface_storage(s, true) + lake_water;
  s.ov_lake_volume += lake_water;
  soil_column(s, area);
  close_event_totals(s);
  if (s.chan_lakes != 0) {
    s.lake_volume_end = 0.0;
    for (std::size_t j = 1; j < s.lake_volume.size(); ++j) s.lake_volume_end += s.lake_volume[j];
  }
  s.snow_volume_end = snow_storage(s);
  s.melt_volume_end = melt_storage(s);
  s.event_discharge_volume = s.event_ov_outflow;
  s.event_peak_q = s.peak_q;
  s.chan_volume = s.chan_explicit != 0 || s.chan_mesh_routing != 0 ? channel_storage(s) : 0.0;
  // water_balance adds this store whether or not Sacramento is on, so it has to be 0 in other
  // runs.
  s.sac_storage_volume = 0.0;
  if (s.sacramento != 0) {
    s.sac_storage_volume = sacramento_storage(s);
    s.sac_transit_volume = sacramento_transit(s);
    // Replaces the evapotranspiration that soil_column may have set, and so must come after it.
    s.event_et_removed_volume = s.event_sac_et_volume;
  }
  if (s.conceptual_gw != 0) {
    s.cgw_storage_volume = conceptual_storage(s);
    s.cgw_transit_volume = conceptual_transit(s);
  }
  water_balance(s);
  overland_constituents(s, area);
  gather_event_end_constituent_masses(s);
  final_soil_moisture(s);
}

// Hands one peak and volume to the calibration results. A refused entry ends the run: the message
// is put in err and 400 is thrown. The caller must have checked that calib_capture exists.
void capture(main_var_struct& s, err_struct& err, int64_t event, int64_t location, double peak,
             double volume) {
  if (s.calib_capture->add_event(event, location, peak, volume)) return;
  err.message << c_format(
      "Error: event %ld at output location %ld lies outside the calibration results of this "
      "run.\n",
      event, location);
  throw 400;
}

// Writes one line per event, either for flow or for sediment, and passes the same event to the
// calibration capture if there is one. Without a capture the work ends with the file line.
void optimisation_output(main_var_struct& s, err_struct& err) {
  if (s.optimize == 0) return;
  // Results are counted from the first event of the run: event 7 with first_event 5 is entry 3.
  const int64_t event = s.event_number - s.first_event + 1;
  const bool cfs = s.q_in_cfs != 0;
  const double factor = cfs ? kOptimFactor : 1.0;
  if (s.optimize_sed == 0) {
    const bool locations = s.in_hyd_location == 1;
    // Entry 0 of the location arrays is unused, so a size of 4 allows three locations. An empty
    // array gives -1, and the loops do not run.
    const int64_t count =
        locations ? std::min<int64_t>(s.n_hyd_locations, static_cast<int64_t>(s.qp_loc.size()) - 1)
                  : 0;
    if (cfs) {
      c_fprintf(s.optimize_fp, "%ld %8.2lf %16.5lf", s.event_number, s.event_peak_q * factor,
                s.event_discharge_volume * factor);
    } else {
      c_fprintf(s.optimize_fp, "%ld %9.3lf %16.4lf", s.event_number, s.event_peak_q,
                s.event_discharge_volume);
    }
    for (int64_t k = 1; k <= count; ++k) {
      if (s.calib_capture != nullptr) s.calib_capture->set_location(k, s.qp_loc[k], s.vol_loc[k]);
      if (cfs) {
        c_fprintf(s.optimize_fp, "%8.2lf %16.5lf", s.qp_loc[k] * factor, s.vol_loc[k] * factor);
      } else {
        c_fprintf(s.optimize_fp, "%9.3lf %16.4lf", s.qp_loc[k], s.vol_loc[k]);
      }
    }
    c_fprintf(s.optimize_fp, "\n");
    // The null test matters, since fflush on a null pointer flushes every open output stream.
    if (s.optimize_fp != nullptr) std::fflush(s.optimize_fp);
    if (s.calib_capture == nullptr) return;
    // Location 0 stands for the event's own peak and volume; the measured locations follow from 1.
    capture(s, err, event, 0, s.event_peak_q * factor, s.event_discharge_volume * factor);
    for (int64_t k = 1; k <= count; ++k) {
      s.calib_capture->set_location(k, s.qp_loc[k], s.vol_loc[k]);
      // The capture stores the location values unconverted and the factor is applied on reading
      // them back, so they are converted once: a peak of 2 m3/s becomes 70.64 ft3/s.
      capture(s, err, event, k, s.calib_capture->location_peak(k) * factor,
              s.calib_capture->location_volume(k) * factor);
    }
    return;
  }
  // The sediment form has its own location switch and count but reads the same two location
  // arrays, and it applies no unit factor.
  const int64_t count =
      s.sed_locations == 1
          ? std::min<int64_t>(s.n_sed_locations, static_cast<int64_t>(s.qp_loc.size()) - 1)
          : 0;
  c_fprintf(s.optimize_fp, "%ld %9.6lf %16.6lf", s.event_number, s.wash_out_peak, s.wash_out_event);
  for (int64_t k = 1; k <= count; ++k) {
    if (s.calib_capture != nullptr) s.calib_capture->set_location(k, s.qp_loc[k], s.vol_loc[k]);
    c_fprintf(s.optimize_fp, "%9.6lf %16.6lf", s.qp_loc[k], s.vol_loc[k]);
  }
  c_fprintf(s.optimize_fp, "\n");
  if (s.optimize_fp != nullptr) std::fflush(s.optimize_fp);
  if (s.calib_capture == nullptr) return;
  capture(s, err, event, 0, s.wash_out_peak, s.wash_out_event);
  for (int64_t k = 1; k <= count; ++k) {
    capture(s, err, event, k, s.calib_capture->location_peak(k),
            s.calib_capture->location_volume(k));
  }
}

}  // namespace

// Balance and report have separate flags, since an event's close may ask for the first without the
// second. Each flag is cleared as its work starts, so the work is done once per request. The
// balance goes first because the optimisation line uses the peak and discharge it sets.
void mainloop_EoEv_Mass_Balance(main_var_struct& s, err_struct& err) {
  if (s.event_balance_due != 0) {
    s.event_balance_due = 0;
    close_balance(s, err);
  }
  if (s.event_report_due == 0) return;
  s.event_report_due = 0;
  // The sediment totals are summed before the report is written.
  sum_overland_sediment_totals(s);
  run_report(s);
  if (s.summary != nullptr) std::fflush(s.summary);
  ++s.events_closed;
  optimisation_output(s, err);
}
