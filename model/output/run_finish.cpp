/*
 * Settles a finished run: it measures the water still held in each part of the model, compares it
 * with what was there at the start plus what came in and went out, and writes the result to the
 * summary. All steps work on one shared main_var_struct, so a step passes its results on through
 * fields that later steps read. The groundwater storage is found first, then the other storages,
 * then the balances; a Sacramento run afterwards replaces some of these totals, and the text is
 * written from whatever the fields hold by then. Final maps, datasets and restart files follow the
 * text. Closing the files is a separate entry point, to be called when nothing more will be
 * written.
 */
#include "run_finish.h"

#include <cstdio>
#include <initializer_list>

#include "balance_error.h"
#include "c_format.h"
#include "constituent_datasets.h"
#include "constituent_summaries.h"
#include "err_struct.h"
#include "final_maps.h"
#include "hotstart_files.h"
#include "map_datasets.h"
#include "model_state.h"
#include "nutrient_outputs.h"
#include "richards_column.h"
#include "sediment_summaries.h"
#include "tile_withdrawal.h"
#include "water_storage.h"

namespace {

// True when infiltration runs with redistribution or with several layers. The storage sum over
// Ws1, the simple soil balance and its summary lines all hang on this one test, so they switch on
// and off together. Richards runs are not covered here and are tested for separately by the
// callers.
bool soil_layer_kept(const main_var_struct& s) {
  return s.inf_redistribution != 0 || s.inf_multi_layer != 0;
}

// Shared by the step that sums the boundary flows and the step that prints them, so the printed
// lines appear in the same runs in which the sums are made.
bool head_boundaries(const main_var_struct& s) {
  return s.ov_boundary != 0 || s.xy_ov_depth_input != 0 || s.xy_ov_stage_input != 0;
}

// Fills the final storage fields that global_balances and write_totals read later. Most are set
// afresh, but direct_evap_volume is added to, so this may run only once per run.
void final_storages(main_var_struct& s) {
  // Plan area of one cell. Depths in cm are divided by 100 before they are multiplied by it: 2.5
  // cm on a 30 m cell is 0.025 * 900 = 22.5 m3.
  const double area = s.grid_size * s.grid_size;
  s.final_lake_volume = 0.0;
  if (s.chan_lakes != 0) {
    // Lakes are numbered from 1, so entry 0 is left out; with an empty vector the loop does not
    // run and the volume stays 0.
    for (std::size_t j = 1; j < s.lake_volume.size(); ++j) s.final_lake_volume += s.lake_volume[j];
  }
  if (s.overland_lake_map != 0) {
    // Summed again from the lakes themselves. Without a lake map the field keeps its old value,
    // which is why global_balances tests the map flag before it uses the volume.
    s.ov_lake_volume = 0.0;
    for (int64_t k = 1; k <= s.olake_count; ++k) s.ov_lake_volume += s.olakes[k].volume;
    s.ov_lake_in_total = s.total_olake_rain_volume;
    s.ov_lake_out_total = s.total_olake_out_volume;
  }
  // What evaporated directly since the last event reaches the run total here, whether the
  // soil-moisture step or the Richards columns booked it.
  if (s.long_term != 0 && (soil_layer_kept(s) || s.inf_richards != 0)) {
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      // DIRECT_EVAP is not cleared here, so running this loop again would count the same
      // evaporation twice.
      s.direct_evap_volume += cell_value(s.DIRECT_EVAP, i) / 100.0 * area;
    }
  }

  s.final_surface_volume = surface_storage(s, false);
  s.final_soil_volume = 0.0;
  s.final_simple_soil_volume = 0.0;
  // The mode flags stand in the loop condition, so in a Richards run, or one without a kept soil
  // layer, no cell is visited and both soil totals stay 0 at this point.
  for (int64_t i = 1; i <= s.cell_count && s.inf_richards == 0 && soil_layer_kept(s); ++i) {
    const double water = cell_value(s.Ws1, i) / 100.0 * area;
    // The layer's water goes into both totals. The simple total stops there, as the simple soil
    // balance covers the layer alone, while final_soil_volume may also gain the water between the
    // layer and the water table.
    s.final_simple_soil_volume += water;
    s.final_soil_volume += water;
    if (s.water_table == 0) continue;
    // The layer depth depends on the soil type of the cell here. Membership is checked first, so
    // the subscript is reached only for a soil type that is listed.
    if (s.inf_multi_layer != 0 && s.soiltype != nullptr &&
        s.layered_soils.contains(s.soiltype[i])) {
      s.soil_moist_depth = 2.0 * s.layered_soils[s.soiltype[i]].depth[0];
    }
    // Depth of the water table below the ground, in metres, while soil_moist_depth is in
    // centimetres. With ground at 100 m, water table at 97 m, a 50 cm layer and a moisture of 0.2,
    // a 900 m2 cell adds (3 - 0.5) * 0.2 * 900 = 450 m3. A water table inside the layer adds
    // nothing.
    const double below = cell_value(s.elev, i) - cell_value(s.elevgw, i);
    if (below > s.soil_moist_depth / 100.0) {
      s.final_soil_volume +=
          (below - s.soil_moist_depth / 100.0) * cell_value(s.gw_inf_redist_theta, i) * area;
    }
  }
  // The Richards counterpart of the loop above: the two conditions on inf_richards exclude each
  // other, so a cell's soil water is never summed by both. THETA is tested because the columns can
  // be read only once they exist.
  for (int64_t i = 1; i <= s.cell_count && s.inf_richards != 0 && s.THETA != nullptr; ++i) {
    s.final_soil_volume += richards_column_water(s, i) / 100.0 * area;
  }
  s.final_chan_volume = s.chan_explicit != 0 ? channel_storage(s) : 0.0;

  s.final_snow_volume = run_snow_volume(s);
  s.final_melt_volume = run_melt_volume(s);
  s.final_canopy_snow_volume = run_canopy_snow_volume(s);
  // Without these boundaries the two totals are left as they were, yet global_balances adds them
  // in every run, so they have to be zero from the start.
  if (head_boundaries(s)) {
    s.ov_bdy_in_total = s.ov_bdy_q_in + s.ov_bdy_head_in;
    s.ov_bdy_out_total = s.ov_bdy_head_out + s.ov_bdy_slope_out + s.ov_bdy_q_out;
  }
}

// Depth (cm) summed over the cells, as a volume (m3).
double summed_volume(const main_var_struct& s, const double* depth_cm) {
  // Depths are added first and converted once, which works because all cells have the same area.
  // Depths of 1, 2 and 3 cm on 10 m cells give 6 / 100 * 100 = 6 m3.
  double depth = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) depth += cell_value(depth_cm, i);
  return depth / 100.0 * s.grid_size * s.grid_size;
}

// Water that left the soil since the last groundwater update: the aquifer takes it in at the
// next one, and the recharge total books it only then.
double pending_recharge(const main_var_struct& s) { return summed_volume(s, s.bottomfav); }

// Water that the unsaturated zone gave up to the aquifer (or took from it) since the last
// groundwater update; the aquifer takes it in at the next one.
double pending_release(const main_var_struct& s) {
  // The exchange array has a meaning only beside a simulated aquifer; other runs get 0 without
  // reading it.
  return s.gw_simulation != 0 ? summed_volume(s, s.gw_unsat_exchange) : 0.0;
}

// Without groundwater the water drained from the soil reaches the run total when an event
// starts or ends; what drained after the last of them is booked here, once.
void book_drained_soil_water(main_var_struct& s) {
  // With groundwater the pending water must stay in bottomfav, because global_balances counts it
  // as storage on its way to the aquifer. Booking it here as well would count it twice.
  if (s.gw_simulation != 0 || s.bottomfav == nullptr) return;
  s.total_recharge_volume += pending_recharge(s);
  // The simple soil balance subtracts both total_recharge_volume and pending_recharge. Clearing
  // the array keeps the water in just one of them: 40 m3 pending raises the total by 40, and
  // pending_recharge then returns 0.
  for (int64_t i = 1; i <= s.cell_count; ++i) s.bottomfav[i] = 0.0;
}

// Works out three errors in percent, each for a different body of water: the whole model, the
// surface with channels and lakes, and the simple soil layer. A flow between two parts is internal
// to the first but an input or output of the others, so a new flux has to be placed in each
// balance separately. Needs the results of final_storages and book_drained_soil_water.
void global_balances(main_var_struct& s) {
  const bool bmp = s.ov_BMP != 0;
  // The overland lakes hold water of the surface as well.
  const double olake0 = s.overland_lake_map != 0 ? s.ov_lake_volume_init : 0.0;
  const double olake1 = s.overland_lake_map != 0 ? s.ov_lake_volume : 0.0;
  const double snow0 = s.init_snow_volume + s.init_melt_volume + s.init_canopy_snow_volume;
  const double canopy1 = s.final_canopy_snow_volume;
  // The conceptual stores hold the infiltrated water until they hand it to the channels.
  const bool stores = s.conceptual_gw != 0;
  // Water in transit between the stores and the channels is counted at the end along with the
  // stored water, since it has left one without reaching the other.
  const double stores0 = stores ? s.cgw_initial_storage : 0.0;
  const double stores1 = stores ? conceptual_storage(s) + conceptual_transit(s) : 0.0;
  const double s0 = s.init_chan_volume + s.init_surface_volume + s.init_soil_volume +
                    s.init_gw_volume + s.init_lake_volume + olake0 + snow0 + stores0;
  double s1 = s.final_chan_volume + s.final_surface_volume + s.final_soil_volume +
              s.final_gw_volume + s.final_snow_volume + s.final_melt_volume + s.final_lake_volume +
              s.sewer_volume_final + olake1 + stores1 + canopy1;
  double in = s.gw_bound_flux_volume + s.total_precip_volume + s.ov_point_source_volume +
              s.gw_to_lake_volume + s.chan_point_volume + s.ov_bdy_in_total;
  if (bmp) in += s.bmp_to_ov_volume;
  double out = s.total_discharge_volume + s.total_et_volume + s.ov_bdy_out_total +
               s.lake_to_gw_volume + s.lake_evap_total + s.canopy_sublimation_volume +
               s.chan_src_out_total;
  if (bmp) out += s.bmp_precip_volume + s.bmp_ov_in_volume - s.bmp_to_gw_volume;
  if (s.gw_simulation == 0) {
    // Infiltration without any soil accounting: no moisture store follows the water once it is in
    // the ground.
    const bool plain_green_ampt = s.inf_green_ampt != 0 && s.inf_redistribution == 0 &&
                                  s.inf_multi_layer == 0 && s.inf_richards == 0;
    // Where soil moisture is followed, infiltrated water is still in storage and only the part
    // drained out of the soil leaves the model. In a plain Green-Ampt run nothing holds it, so the
    // whole infiltration counts as output, unless the conceptual stores hold it: then it is
    // already in stores1, and adding it here would count it twice.
    if (!plain_green_ampt) {
      out += s.total_recharge_volume;
    } else if (!stores) {
      out += s.total_infil_volume;
    }
    // With no simulated aquifer, channel losses to the ground leave the model and gains from it
    // come from outside. In the groundwater branch the same exchange is internal and has no term.
    out += s.river_to_gw_volume;
    in += s.gw_to_river_volume;
  } else {
    // The aquifer and the soil are both in the storage, so the water passed between them is no
    // output; only recharge on held-head cells, which the solver does not take in, leaves.
    out += s.total_recharge_volume - s.gw_recharge_volume;
    if (bmp) out -= s.bmp_to_gw_volume;
    // Both take water out of the aquifer and out of the model, so the drop in final_gw_volume
    // needs a matching output.
    out += s.gw_deep_leakage_volume + s.gw_pumping_volume;
    // The aquifer's storage takes in what its XY boundaries gave and gave up what they took.
    in += s.xy_gw_gain;
    out += s.xy_gw_loss;
  }
  if (s.gw_simulation != 0) {
    // Water between the soil and the aquifer is still in the model.
    s1 += pending_recharge(s) + pending_release(s);
  }
  s.global_storage_start = s0;
  s.global_storage_end = s1;
  // Supplied water is the first argument and water accounted for the second. The Sacramento
  // section negates the same call, so the sign of overall_balance_error reads the opposite way
  // there.
  s.overall_balance_error = 100.0 * balance_fraction(s0 + in, s1 + out);

  // Inputs of the surface, channels and lakes taken together. Exfiltration and groundwater
  // entering channels or lakes are new water here, though they only change place in the overall
  // balance. With is 100, ss0 20, os 90 and ss1 29, the residual of 1 over 129 gives about 0.78
  // percent.
  double is = s.gw_to_river_volume + s.total_precip_volume + s.gw_to_lake_volume +
              s.exfiltration_volume + s.ov_point_source_volume + s.chan_point_volume +
              s.sewer_to_chan + s.sewer_to_ov + s.ov_bdy_in_total;
  if (bmp) is += s.bmp_to_ov_volume;
  if (stores) is += s.cgw_outflow_to_chan;
  const double ss0 = s.init_chan_volume + s.init_surface_volume + s.init_lake_volume +
                     s.drain_to_chan + s.drain_to_ov + olake0 + snow0;
  // Infiltration is a loss to this balance. Only direct evaporation is taken, not total_et_volume,
  // because the remaining evapotranspiration draws on water that was already counted as
  // infiltrated.
  const double os = s.lake_to_gw_volume + s.river_to_gw_volume + s.direct_evap_volume +
                    s.total_discharge_volume + s.total_infil_volume + s.ov_bdy_out_total +
                    s.lake_evap_total + s.sewer_ov_in + s.drain_ov_in +
                    s.canopy_sublimation_volume + s.chan_src_out_total;
  double ss1 = s.final_snow_volume + s.final_chan_volume + s.final_melt_volume +
               s.final_surface_volume + s.final_lake_volume + olake1 + canopy1;
  // Water handed to the BMPs is counted in full as held, and what they gave back to the surface
  // stands among the inputs.
  if (bmp) ss1 += s.bmp_precip_volume + s.bmp_ov_in_volume;
  // Without inputs the error is a share of the initial storage; water found without either was
  // created.
  s.surface_balance_error = is > 0.0 ? ((is + ss0) - (os + ss1)) * 100.0 / (is + ss1)
                                     : 100.0 * balance_fraction(is + ss0, os + ss1);

  // Set first, so that a run without a kept soil layer reports no error instead of an older value.
  s.simple_soil_balance = 0.0;
  if (soil_layer_kept(s)) {
    // The groundwater share of evapotranspiration is kept as a sum of depths over the cells.
    const double from_groundwater = s.gw_et_depth_sum * s.grid_size * s.grid_size;
    // What the layer received less what it still holds and what left it. Evaporation from the
    // surface and from groundwater is removed from the total, as neither came out of the layer.
    // With infiltration 50, storage going from 100 to 110, evapotranspiration 30 of which 5 direct
    // and 5 from groundwater, and 20 drained, it is 50 + 100 - 110 - 20 - 20 = 0.
    double r = s.total_infil_volume + s.init_simple_soil_volume - s.final_simple_soil_volume -
               (s.total_et_volume - s.direct_evap_volume - from_groundwater) -
               s.total_recharge_volume - pending_recharge(s);
    // The water the soil had to account for. The dry-start case passes soil_in - r as the
    // accounted part, so that the difference between the two arguments is r again.
    double soil_in = s.total_infil_volume + s.init_simple_soil_volume;
    if (bmp) {
      r += s.bmp_to_gw_volume;
      soil_in += s.bmp_to_gw_volume;
    }
    // A soil that started dry is measured against what infiltrated, as any balance without
    // initial storage.
    s.simple_soil_balance = s.init_soil_volume > 0.0
                                ? 100.0 * r / (s.total_infil_volume + s.init_soil_volume)
                                : 100.0 * balance_fraction(soil_in, soil_in - r);
  }
}

// Prints the totals as they stand and computes little itself, so whatever changes a total must run
// earlier. The one field it sets, drain_balance_residual, is printed later by write_error_lines.
void write_totals(main_var_struct& s) {
  FILE* out = s.summary;
  // Chooses the label only: both branches print the same soil volume fields.
  const bool soil_line = soil_layer_kept(s) && s.gw_simulation == 0;
  const bool lakes = s.chan_lakes != 0;
  const bool sac = s.sacramento != 0;
  c_fprintf(out, "\n \n");
  c_fprintf(out, "SIMULATION TOTALS");
  c_fprintf(out, "\n");
  c_fprintf(out, "GLOBAL MASS BALANCE CALCULATIONS \n");
  c_fprintf(out, "All volumes are in cubic meters \n \n");
  c_fprintf(out, "Initial volume on surface=                      %14.2lf \n",
            s.init_surface_volume);
  c_fprintf(out, "Initial volume in channels=                     %14.2lf \n", s.init_chan_volume);
  if (soil_line) {
    c_fprintf(out, "Initial volume in soil over simple soil depth   %14.2lf \n",
              s.init_soil_volume);
  } else {
    c_fprintf(out, "Initial volume in soils=                        %14.2lf \n",
              s.init_soil_volume);
  }
  c_fprintf(out, "Initial volume in groundwater=                  %14.2lf \n", s.init_gw_volume);
  if (lakes) {
    c_fprintf(out, "Initial volume in perennial lakes               %14.2lf \n",
              s.init_lake_volume);
  }
  c_fprintf(out, "\n");
  c_fprintf(out, "Final volume on surface=                        %14.2lf\n",
            s.final_surface_volume);
  if (s.overland_lake_map != 0) {
    c_fprintf(out, "Final volume in overland lakes=                 %14.2lf\n", s.ov_lake_volume);
  }
  c_fprintf(out, "Final volume in channels=                       %14.2lf\n", s.final_chan_volume);
  if (s.storm_sewer != 0) {
    c_fprintf(out, "Final volume in drains=                         %14.2lf\n",
              s.sewer_volume_final);
  }
  if (soil_line) {
    c_fprintf(out, "Final volume in soil over simple soil depth     %14.2lf\n",
              s.final_soil_volume);
  } else {
    c_fprintf(out, "Final volume in soils=                          %14.2lf\n",
              s.final_soil_volume);
  }
  c_fprintf(out, "Final volume in groundwater=                    %14.2lf\n", s.final_gw_volume);
  c_fprintf(out, "Final volume of snow=                           %14.2lf\n", s.final_snow_volume);
  c_fprintf(out, "Final volume of melt water =                    %14.2lf\n", s.final_melt_volume);
  if (lakes) {
    c_fprintf(out, "Final volume in perennial lakes                 %14.2lf\n",
              s.final_lake_volume);
  }
  c_fprintf(out, "\n");
  c_fprintf(out, "Total amount of precip=                         %14.2lf\n",
            s.total_precip_volume);
  c_fprintf(out, "Total amount of interception=                   %14.2lf\n",
            s.interception_volume);
  c_fprintf(out, "Total amount of canopy sublimation=             %14.2lf\n",
            s.canopy_sublimation_volume);
  c_fprintf(out, "Total amount of infiltration=                   %14.2lf\n", s.total_infil_volume);
  c_fprintf(out, "Total amount of evaporation=                    %14.2lf\n", s.total_et_volume);
  c_fprintf(out, "Total direct evaporation=                       %14.2lf\n", s.direct_evap_volume);
  if (!sac) {
    c_fprintf(out, "Total amount of exfiltration=                   %14.2lf\n",
              s.exfiltration_volume);
  }
  c_fprintf(out, "\n");
  if (!sac && s.gw_simulation != 0) {
    c_fprintf(out, "Total recharge inputs to groundwater=           %14.2lf\n",
              s.gw_recharge_input_volume);
    c_fprintf(out, "Total pumping from groundwater=                 %14.2lf\n",
              s.gw_pumping_volume);
  }
  // In a Sacramento run the deep recharge takes the place of the two groundwater fluxes; its value
  // was set by write_sacramento_section just before.
  if (!sac) {
    c_fprintf(out, "Total downward flux from unsaturated zone=      %14.2lf\n",
              s.total_recharge_volume);
    c_fprintf(out, "Total flux of gw across bounds=                 %14.2lf\n",
              s.gw_bound_flux_volume);
  } else {
    c_fprintf(out, "Total recharge to deep g.w.=                    %14.2lf\n",
              s.sac_deep_recharge);
  }
  c_fprintf(out, "Total overland point sources=                   %14.2lf\n",
            s.ov_point_source_volume);
  c_fprintf(out, "Total channel point sources=                    %14.2lf\n\n",
            s.chan_point_volume);
  if (head_boundaries(s)) {
    c_fprintf(out, "Volume overland lost to specified head boundary:         %14.2lf\n",
              s.ov_bdy_head_out);
    c_fprintf(out, "Volume overland gained from specified head boundary:     %14.2lf\n",
              s.ov_bdy_head_in);
    c_fprintf(out, "Volume overland lost to specified slope boundary:        %14.2lf\n",
              s.ov_bdy_slope_out);
    c_fprintf(out, "Volume overland gained from specified discharge boundary:%14.2lf\n",
              s.ov_bdy_q_in);
    c_fprintf(out, "Volume overland lost from specified discharge boundary:  %14.2lf\n",
              s.ov_bdy_q_out);
    // The unmet discharge is for information and enters none of the balances, since that water
    // never moved.
    c_fprintf(out, "Volume of overland specified discharge boundary unmet:   %14.2lf\n",
              s.ov_bdy_q_unmet);
  }
  if (s.ov_BMP != 0) {
    c_fprintf(out, "Volume of precipitation to BMPs:                %14.2lf\n",
              s.bmp_precip_volume);
    c_fprintf(out, "Volume from overland to BMPs:                   %14.2lf\n", s.bmp_ov_in_volume);
    c_fprintf(out, "Volume from BMPS to overland:                   %14.2lf\n", s.bmp_to_ov_volume);
    c_fprintf(out, "Volume from BMPS to groundwater:                %14.2lf\n", s.bmp_to_gw_volume);
  }
  c_fprintf(out, "\n");
  c_fprintf(out, "Total lateral inflow into channels=             %14.2lf\n",
            s.chan_lateral_volume);
  c_fprintf(out, "Total amount of discharge=                      %14.2lf\n",
            s.total_discharge_volume);
  // Channels can lose water without a simulated aquifer, but the return flow below is printed only
  // when there is also a water table for it to come from.
  const bool river_exchange = s.stream_loss != 0 || s.gw_simulation != 0;
  if (river_exchange) {
    c_fprintf(out, "Total flux from river to gw=                    %14.2lf\n",
              s.river_to_gw_volume);
  }
  if (river_exchange && s.water_table != 0) {
    c_fprintf(out, "Total flux from gw to river=                    %14.2lf\n",
              s.gw_to_river_volume);
  }
  if (lakes) {
    c_fprintf(out, "\n");
    c_fprintf(out, "Volume precip to lakes=                         %14.2lf\n",
              s.total_lake_rain_volume);
    // The lakes' inflow total holds the rain on them and the aquifer's water as well, each
    // written on a line of its own.
    c_fprintf(out, "Volume of overland flow into lakes=             %14.2lf\n",
              s.lake_in_total - s.gw_to_lake_volume - s.total_lake_rain_volume);
    // The outflow total includes seepage to the aquifer, which is taken off here because it has
    // its own line. Lake evaporation is not part of that total and is not subtracted: the lake
    // balance in write_error_lines takes it as a separate term.
    c_fprintf(out, "Volume of overland flow from lakes=             %14.2lf\n",
              s.lake_out_total - s.lake_to_gw_volume);
    c_fprintf(out, "Volume of lake evap=                            %14.2lf\n", s.lake_evap_total);
    if (s.m_lake != 0) {
      c_fprintf(out, "Total flux from lakes to gw=                    %14.2lf\n",
                s.lake_to_gw_volume);
      c_fprintf(out, "Total flux from gw to lakes=                    %14.2lf\n",
                s.gw_to_lake_volume);
    }
  }
  const bool drains = s.storm_sewer != 0 || s.storm_drain != 0;
  if (drains) {
    c_fprintf(out, "\n");
    c_fprintf(out, "Volume of overland to subsurface drains         %14.2lf\n",
              s.sewer_ov_in + s.drain_ov_in);
    c_fprintf(out, "Volume of subsurface drains to overland         %14.2lf\n",
              s.sewer_to_ov + s.drain_to_ov);
    c_fprintf(out, "Volume of subsurface drains to channels         %14.2lf\n",
              s.sewer_to_chan + s.drain_to_chan);
    c_fprintf(out, "Volume of groundwater to tile drains            %14.2lf\n",
              s.sewer_tile_in + s.drain_tile_in);
    c_fprintf(out, "Volume of non superlink drain to superlink      %14.2lf\n", s.drain_to_sewer);
    // Inflow less outflow less the water still in the drains, in m3. With 100 in, 80 out and 15
    // left the residual is 5. Water passed from drain to superlink stays within the system and has
    // no term.
    s.drain_balance_residual = (s.sewer_tile_in + s.sewer_ov_in + s.drain_ov_in + s.drain_tile_in) -
                               s.sewer_to_ov - s.sewer_to_chan - s.drain_to_ov - s.drain_to_chan -
                               s.sewer_volume_final;
  }
  if (s.xy_gw_input != 0) {
    c_fprintf(out, "\n");
    c_fprintf(out, "Volume groundwater gained from XY boundaries                %14.2lf\n",
              s.xy_gw_gain);
    c_fprintf(out, "Volume groundwater lost to XY boundaries                    %14.2lf\n",
              s.xy_gw_loss);
  }
  c_fprintf(out, "\n");
  c_fprintf(out, "Mass balance error of surface components =              %10.6lf percent\n\n",
            s.surface_balance_error);
  if (!sac) {
    c_fprintf(out, "Overall mass balance error =                        %14.6lf percent\n \n",
              s.overall_balance_error);
  } else {
    c_fprintf(out, "Overall mass balance error =                    %10.6lf percent\n \n",
              s.overall_balance_error);
    c_fprintf(out,
              "*overall mass balance error will not be zero when using the Sacramento\n"
              "model because of errors associated with interpolating hourly outflows to\n"
              "the channel routing time step, which is generally much less than one\n"
              "hour.  However, this error should be less than one percent, except for\n"
              "simulations of very short events (only a few hours long).\n \n");
  }
}

// Must follow write_totals, which leaves the drain residual printed at the end. The lake and drain
// residuals are volumes in m3, unlike the percentages above them.
void write_error_lines(main_var_struct& s) {
  FILE* out = s.summary;
  if (s.overall_balance_error > 1.0) {
    c_fprintf(out,
              "WARNING:  Overall Mass balance ERROR is greater than 1 percent, CHECK YOUR MODEL! "
              "\n \n");
    c_printf("WARNING: Overall Mass Balance ERROR is high! %10.6lf percent \n",
             s.overall_balance_error);
    c_printf("Check the Summary File (*.sum) for more detail. \n ");
    c_printf("\n");
  }
  if (soil_layer_kept(s)) {
    c_fprintf(out, "Simple soil moisture mass balance =             %19.6lf percent \n\n",
              s.simple_soil_balance);
  }
  if (s.overland_lake_map != 0) {
    c_fprintf(out, "Volume of flow into overland lakes:             %14.2lf\n", s.ov_lake_in_total);
    c_fprintf(out, "Volume of flow from overland lakes:             %14.2lf\n",
              s.ov_lake_out_total);
    c_fprintf(out, "Volume of evaporation from lakes:               %14.2lf\n", s.lake_evap_total);
    // Water the lakes should hold less what they do hold: 200 in, 1000 at the start, 1050 at the
    // end and 140 out leave 10 m3 unexplained.
    s.ov_lake_balance_residual =
        s.ov_lake_in_total + s.ov_lake_volume_init - s.ov_lake_volume - s.ov_lake_out_total;
    c_fprintf(out, "Overland lake mass bal error m^3:               %14.2lf\n\n",
              s.ov_lake_balance_residual);
  }
  if (s.chan_lakes != 0) {
    // The inflow and outflow totals already include rain and the exchange with the aquifer, so
    // only evaporation needs a term of its own. With 500 in, 300 out, storage from 1000 to 1150
    // and 50 evaporated, the residual is 0.
    s.lake_balance_residual = s.lake_in_total - s.lake_out_total - s.final_lake_volume +
                              s.init_lake_volume - s.lake_evap_total;
    c_fprintf(out, "Perennial lake mass bal error m^3=              %14.2lf\n\n",
              s.lake_balance_residual);
  }
  if (s.storm_sewer != 0) {
    c_fprintf(out, "Subsurface drain mass bal error m^3=            %14.2lf\n\n",
              s.drain_balance_residual);
  }
}

// The groundwater section, written before the rest of the end-of-run text.
void write_groundwater_section(main_var_struct& s) {
  // The tiles' water since the last groundwater update leaves the aquifer before it is summed.
  take_tile_water(s);
  // global_balances reads this field later, so in a groundwater run this section has to come
  // before it.
  s.final_gw_volume = groundwater_storage(s);
  // Storage change not explained by the fluxes, as a percentage of the initial storage. Water
  // taken by tiles is added back because it has already lowered the final storage. Going from 1000
  // to 1040 with 60 of recharge input, 15 to tiles and no boundary flow gives 1040 - 1000 - 60 +
  // 15 = -5, or -0.5 percent; a negative value means water is missing.
  s.gw_balance_error = (s.final_gw_volume - s.init_gw_volume - s.gw_recharge_input_volume -
                        s.gw_bound_flux_volume - s.xy_gw_gain + s.xy_gw_loss +
                        s.gw_tile_taken_volume) /
                       s.init_gw_volume * 100.0;
  FILE* out = s.summary;
  c_fprintf(out, "\n \n");
  c_fprintf(out, "GROUNDWATER CALCULATIONS \n\n");
  c_fprintf(out, "GW volume start =                %14.2lf \n", s.init_gw_volume);
  c_fprintf(out, "GW volume end =                  %14.2lf \n", s.final_gw_volume);
  c_fprintf(out, "Sat/unsat. volume (into gw) =    %14.2lf \n", s.sat_unsat_volume);
  c_fprintf(out, "Exfiltration back on overland =  %14.2lf \n", s.exfiltration_volume);
  c_fprintf(out, "Recharge to groundwater =        %14.2lf \n", s.gw_recharge_volume);
  c_fprintf(out, "Flux across head boundaries=     %14.2lf \n", s.gw_bound_flux_volume);
  c_fprintf(out, "Leakage to deep aquifer+         %14.2lf \n", s.gw_deep_leakage_volume);
  c_fprintf(out, "Pumping                          %14.2lf \n", s.gw_pumping_volume);
  c_fprintf(out, "To tile drains                   %14.2lf \n", s.sewer_tile_in + s.drain_tile_in);
  c_fprintf(out, "Gain from XY boundaries          %14.2lf \n", s.xy_gw_gain);
  c_fprintf(out, "Loss to XY boundaries            %14.2lf \n", s.xy_gw_loss);
  c_fprintf(out, "Total flux from river to gw=     %14.2lf\n", s.river_to_gw_volume);
  c_fprintf(out, "Total flux from gw to river=     %14.2lf\n", s.gw_to_river_volume);
  c_fprintf(out, "Total inputs to groundwater=     %14.2lf \n", s.gw_recharge_input_volume);
  c_fprintf(out, "Mass Balance error =             %14.2lf %%  \n", s.gw_balance_error);
  c_fprintf(out, "\n");
  c_fprintf(out, "If you have any head boundaries \n");
  c_fprintf(out,
            "Mass balance errors are likely due to the estimation of fluxes across these "
            "boundaries, \n");
  c_fprintf(out, "Which cannot be calculated exactly \n \n");
  c_fprintf(out,
            "Sat/unsaturated volume is the amount of water passed from the unsaturated zone to "
            "the saturated zone \n");
  c_fprintf(out,
            "to maintain mass balance between the two domains and account for any changes to the "
            "soil moisture in the unsaturated zone \n");
}

// Sacramento section: the basin's store contents and balance, then the run totals it replaces
// with the basin's values and both global errors recomputed from them.
void write_sacramento_section(main_var_struct& s) {
  // Has to run after global_balances, whose two global errors it replaces, and before
  // write_totals, which prints the replaced values. Store contents are depths in mm over the basin
  // until they are converted further down.
  FILE* out = s.summary;
  fland_params& p = s.sac_params;
  const double final_storage = p.uztwc + p.uzfwc + p.lztwc + p.lzfsc + p.lzfpc;
  s.sac_vol_final = final_storage;
  s.sac_final_storage = final_storage;
  c_fprintf(out, "\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n");
  c_fprintf(out, "as incorporated in the VESKA\n");
  c_fprintf(out, "Model.  Internal SAC-SMA mass conservation check.\n\n");
  struct store_line {
    double content;
    double capacity;
  };
  // Prints five stores by position, so each list must keep the order uztwc, uzfwc, lztwc, lzfpc,
  // lzfsc or values appear under the wrong name. The percentage is the filled share of the
  // capacity: 45 mm in a 60 mm store prints 75.00%.
  auto stores = [out](const store_line (&v)[5], bool last_blank) {
    c_fprintf(out, "uztwc:  %10.3lf mm, %8.2lf%%\n", v[0].content, v[0].content / v[0].capacity * 100.0);
    c_fprintf(out, "uzfwc:  %10.3lf mm, %8.2lf%%\n", v[1].content, v[1].content / v[1].capacity * 100.0);
    c_fprintf(out, "lztwc:  %10.3lf mm, %8.2lf%%\n", v[2].content, v[2].content / v[2].capacity * 100.0);
    c_fprintf(out, "lzfpc:  %10.3lf mm, %8.2lf%%\n", v[3].content, v[3].content / v[3].capacity * 100.0);
    c_fprintf(out, "lzfsc:  %10.3lf mm, %8.2lf%%\n", v[4].content, v[4].content / v[4].capacity * 100.0);
    if (last_blank) c_fprintf(out, "\n");
  };
  c_fprintf(out, "Initial state variable values:\n");
  stores({{s.uztwc_init, p.uztwm}, {s.uzfwc_init, p.uzfwm}, {s.lztwc_init, p.lztwm},
          {s.lzfpc_init, p.lzfpm}, {s.lzfsc_init, p.lzfsm}},
         false);
  c_fprintf(out, "Final state variable values:\n");
  stores({{p.uztwc, p.uztwm}, {p.uzfwc, p.uzfwm}, {p.lztwc, p.lztwm}, {p.lzfpc, p.lzfpm},
          {p.lzfsc, p.lzfsm}},
         true);
  c_fprintf(out, "\nMass Balance Information:\n\n");
  c_fprintf(out, "Initial subsurface storage(mm):        %10.3lf\n", s.sac_initial_storage);
  c_fprintf(out, "Input rainfall (mm):                   %10.3lf\n", s.sac_input_total);
  c_fprintf(out, "PET calculated by VESKA (mm):          %10.3lf\n", s.sac_pet_total);
  c_fprintf(out, "AET calculated by Sacramento (mm):     %10.3lf\n", s.sac_aet_total);
  c_fprintf(out, "Subsurface runoff (mm):                %10.3lf\n", s.sac_runoff_total);
  c_fprintf(out, "Recharge to deep g.w. (mm):            %10.3lf\n", s.sac_deep_total);
  c_fprintf(out, "Final volume of subsurface water (mm): %10.3lf\n", s.sac_final_storage);
  // Rain plus initial storage less everything that left or remains, in mm: 800 + 200 - 500 - 250 -
  // 50 - 200 = 0 for a closed balance.
  c_fprintf(out, "Residual (neg. means mass created (mm):%10.3lf\n",
            s.sac_input_total + s.sac_initial_storage - s.sac_aet_total - s.sac_runoff_total -
                s.sac_deep_total - s.sac_final_storage);
  c_fprintf(out, "\n");
  c_fprintf(out, "Sacramento simulation total residual water balance: %18.16f mm\n",
            p.residual_balance);

  // Volume in m3 of 1 mm over all cells: 400 cells of 50 m cover 1,000,000 m2, so 1 mm is 1000 m3.
  // It serves the printed volumes of this section.
  const double f = static_cast<double>(s.cell_count) * s.grid_size * s.grid_size / 1000.0;
  s.sac_mm_to_m3 = f;
  c_fprintf(out, "\nSacramento storages and fluxes expressed as volumes (m^3):\n");
  c_fprintf(out, "Initial volume=   %10.1lf\n", s.sac_vol_initial * f);
  c_fprintf(out, "Volume of ET=     %10.1lf\n", s.sac_vol_et * f);
  c_fprintf(out, "Volume of precip= %10.1lf\n", s.sac_vol_precip * f);
  c_fprintf(out, "Volume of outflow=%10.1lf\n", s.sac_runoff_total * f);
  c_fprintf(out, "Final volume=     %10.1lf\n", s.sac_vol_final * f);
  c_fprintf(out, "Residual=         %10.1lf\n",
            (s.sac_vol_initial - s.sac_vol_et + s.sac_vol_precip - s.sac_runoff_total -
             s.sac_vol_final) *
                f);

  // The same conversion from mm to m3, but based on the stored watershed area; the run totals
  // below use this one.
  const double a = s.watershed_area / 1000.0;
  // The stores are divided between two existing totals: the tension water of both zones becomes
  // soil water, and the free water of both zones becomes groundwater.
  s.init_soil_volume = (s.lztwc_init + s.uztwc_init) * a;
  s.init_gw_volume = (s.lzfsc_init + s.uzfwc_init + s.lzfpc_init) * a;
  s.final_soil_volume = (p.lztwc + p.uztwc) * a;
  s.final_gw_volume = (p.lzfsc + p.uzfwc + p.lzfpc) * a;
  s.total_et_volume = s.sac_aet_total * a;
  // Saved before the field is overwritten with the base flow, because the surface balance below
  // still needs the channel loss itself.
  const double stream_loss = s.river_to_gw_volume;
  s.river_to_gw_volume = s.sac_baseflow_volume;
  s.sac_deep_recharge = s.sac_deep_total * a;

  const double snow0 = s.init_snow_volume + s.init_melt_volume + s.init_canopy_snow_volume;
  // The storm-drain volume stays out of the final storage here. Infiltration not yet taken in
  // by the stores and base flow not yet received by the channels are still in the model;
  // nothing is in transit before the first update.
  const double s1 = s.final_chan_volume + s.final_surface_volume + s.final_soil_volume +
                    s.final_gw_volume + s.final_snow_volume + s.final_melt_volume +
                    s.final_lake_volume + sacramento_transit(s) + s.final_canopy_snow_volume;
  const double s0 = s.init_chan_volume + s.init_surface_volume + s.init_soil_volume +
                    s.init_gw_volume + s.init_lake_volume + snow0;
  s.global_storage_start = s0;
  s.global_storage_end = s1;
  const double in = s.total_precip_volume + s.gw_bound_flux_volume + s.ov_point_source_volume +
                    s.chan_point_volume + s.xy_gw_gain;
  const double gone = s.total_et_volume + s.total_discharge_volume + s.sac_deep_recharge +
                      s.xy_gw_loss + s.canopy_sublimation_volume + s.chan_src_out_total;
  // Positive means water created; 0 - keeps a closed balance at +0.
  s.overall_balance_error = 0.0 - 100.0 * balance_fraction(s0 + in, s1 + gone);

  // The base flow enters the surface through the channels, as the rain does over the grid.
  const double surface_in = s.gw_to_river_volume + s.sac_baseflow_to_chan + s.total_precip_volume +
                            s.ov_point_source_volume + s.chan_point_volume;
  // Holds the final storages together with the outflows, so the residual needs only the inputs and
  // the initial storages against it.
  const double surface_out =
      stream_loss + s.total_discharge_volume + s.direct_evap_volume + s.total_infil_volume +
      s.final_chan_volume + s.final_snow_volume + s.final_melt_volume + s.final_surface_volume +
      s.canopy_sublimation_volume + s.final_canopy_snow_volume + s.chan_src_out_total;
  // Positive when water is missing, the opposite sense to overall_balance_error above. With inputs
  // of 100, initial storage of 10 and surface_out of 108 the residual of 2 is 2 percent, as the
  // divisor here is the inputs alone.
  const double surface_residual =
      surface_in + s.init_chan_volume + s.init_surface_volume + snow0 - surface_out;
  // Without inputs the surface only held water: its error is a share of that storage.
  s.surface_balance_error =
      surface_in > 0.0 ? surface_residual * 100.0 / surface_in
                       : 100.0 * balance_fraction(s.init_chan_volume + s.init_surface_volume + snow0,
                                                  surface_out);
}

}  // namespace

namespace {

// A depth per cell (m) over every active cell, as a volume.
double cell_depth_volume(const main_var_struct& s, const double* depth) {
  // These depths are in metres, so there is no division by 100 as in summed_volume: 0.1 m on a 30
  // m cell is 90 m3.
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) volume += cell_value(depth, i) * area;
  return volume;
}

}  // namespace

double run_snow_volume(const main_var_struct& s) {
  // A run in which no snow fell gets 0 without a look at the depth array; the two functions below
  // guard their arrays with flags in the same way.
  return s.snow_fell == 0 ? 0.0 : cell_depth_volume(s, s.snowdepth);
}

double run_melt_volume(const main_var_struct& s) {
  return s.melt_present == 0 ? 0.0 : cell_depth_volume(s, s.snow_melt_to_ov);
}

double run_canopy_snow_volume(const main_var_struct& s) {
  return s.snow_canopy_intercept == 0 ? 0.0 : cell_depth_volume(s, s.Intercepted_Snow);
}

// Runs the closing steps in an order that matters, as each reads fields set before it. A step that
// returns false ends the sequence at once, and the outputs after it are not written. No file is
// closed here, so main_close_all_files is still needed after an early return.
void main_finish_output(main_var_struct& s, err_struct& err, lumo_write_data* lumo) {
  if (s.gw_simulation != 0) write_groundwater_section(s);
  final_storages(s);
  gather_final_lake_constituent_masses(s);
  gather_final_channel_constituent_masses(s);
  // Comes before the balances so that total_recharge_volume already holds the last drained water
  // when they and the summary read it.
  book_drained_soil_water(s);
  global_balances(s);
  if (s.sacramento != 0) write_sacramento_section(s);
  write_totals(s);
  write_error_lines(s);
  write_dike_overtopping(s);
  reset_constituent_final_masses(s);
  sum_overland_sediment_totals(s);
  // The mass balance text is already in the summary at this point, so a failure here costs the
  // constituent summaries, final maps and restart files but not the water balance.
  if (!write_sediment_summaries(s, err)) return;
  write_constituent_summaries(s);
  write_optimization_line(s);
  write_max_depth_map(s);
  write_max_stream_depths(s);
  end_map_datasets(s);
  end_nutrient_datasets(s);
  end_constituent_datasets(s);
  write_channel_hotstart(s);
  if (!write_groundwater_hotstart(s, err)) return;
  if (!write_adjusted_elevation_map(s, err)) return;
  if (!write_sat_source_map(s, err)) return;
  write_vul_hydrograph_file(s);
  end_lumo_inflow(s, lumo);
  write_overland_hotstart(s);
  write_soil_moisture_hotstart(s);
  write_lateral_sediment_file(s);
  end_snow_datasets(s);
}

// Several handles appear in more than one group, and the sweep at the end visits handles again, so
// gFILE::close has to accept a handle that is already closed.
void main_close_all_files(main_var_struct& s) {
  // Takes addresses because an initializer list holds copies of its elements: the copies are
  // pointers, and the call reaches the run's own handles.
  auto close = [](std::initializer_list<gFILE*> handles) {
    for (gFILE* handle : handles) handle->close();
  };
  close({&s.gw_boundfile_fp, &s.out_well_location_fp, &s.gw_well_level_fp});
  close({&s.overland_depth_location_fp, &s.overland_depths_fp, &s.overland_wse_location_fp,
         &s.overland_wse_fp, &s.overland_Q_cum_location_fp, &s.cum_discharge_fp});
  close({&s.gw_hycond_map_fp, &s.gw_porosity_map_fp, &s.water_table_fp, &s.aquifer_bottom_fp,
         &s.soil_type_map_fp, &s.soil_layer_input_file_fp, &s.water_table_fp,
         &s.aquifer_bottom_fp});
  close({&s.evap_out_fp});
  close({&s.moisture_fp, &s.conductivity_fp, &s.contam_map_fp, &s.capillary_fp, &s.porosity_fp,
         &s.pore_index_fp, &s.residual_sat_fp});
  close({&s.hmet_fp, &s.hmet_orog_gages_fp, &s.albedo_fp, &s.vheight_fp, &s.tcoeff_fp, &s.canopy_fp,
         &s.wilting_point_fp});
  close({&s.precip_file_fp, &s.links_fp, &s.stream_cell_fp});
  close({&s.storage_capacity_fp, &s.interception_coeff_fp, &s.overland_lake_map_fp,
         &s.overland_lake_file_fp, &s.reten_depth_fp, &s.roughness_fp, &s.area_reduction_map_fp,
         &s.area_reduction_fp});
  close({&s.channel_input_fp, &s.chan_hotstart_depth_in_fp, &s.chan_hotstart_flow_in_fp,
         &s.chan_hotstart_flow_out_fp, &s.chan_hotstart_depth_out_fp, &s.read_ov_hotstart_fp,
         &s.chan_hotstart_in_fp, &s.chan_hotstart_out_fp, &s.read_sm_hotstart_fp,
         &s.write_sm_hotstart_fp});
  close({&s.in_hyd_location_fp, &s.in_gwflux_location_fp, &s.in_celldepdis_location_fp,
         &s.out_hyd_location_fp, &s.out_gwflux_location_fp, &s.out_celldepdis_location_fp,
         &s.sig_outlet_hydro_fp});
  close({&s.superlink_junc_location_fp, &s.superlink_node_location_fp, &s.superlink_junc_flow_fp,
         &s.superlink_node_flow_fp, &s.lake_output_fp, &s.out_dep_location_fp,
         &s.out_con_location_fp, &s.out_mass_location_fp, &s.in_theta_location_fp,
         &s.out_theta_location_fp});
  close({&s.chan_depth_fp, &s.chan_sed_flux_fp, &s.chan_stage_fp, &s.chan_discharge_fp,
         &s.chan_velocity_fp, &s.flood_stream_fp});
  close({&s.total_chan_n_fp, &s.total_chan_kn_fp, &s.total_chan_p_fp, &s.pipe_head_fp,
         &s.pipe_flow_fp});
  close({&s.flood_grid_fp, &s.flood_stream_fp});
  close_map_datasets(s);
  close({&s.sed_flags.outlet_sed_flux_fp, &s.sed_flags.out_tss_loc_fp,
         &s.sed_flags.outlet_sed_tss_fp, &s.in_sed_location_fp, &s.out_sed_location_fp,
         &s.contaminant_conc_map_fp});
  close({&s.groundwater_head_map_fp, &s.new_bed_elevations_fp});
  // The summary is also the log file of `err`, so everything meant for either has to be written
  // before this call.
  close({&s.summary, &s.outlet_hydro_fp, &s.out_hyd_location_fp, &s.out_gwflux_location_fp,
         &s.out_celldepdis_location_fp, &s.vul_hydro_fp, &s.out_hyd_location_reread_fp});
  close({&s.init_swe_depth_fp, &s.swe_map_fp});
  close({&s.nwsrfs_elev_snow_fp, &s.conceptual_gw_fp, &s.sacramento_fp, &s.drain_output_fp});
  close({&s.runoff_mmph_fp, &s.rainfall_mmph_fp});
  // Handles outside the list (exchange, optimisation, pipe tile and others) close here too, so
  // no run leaves a descriptor open behind it.
  s.for_each_handle([](gFILE& handle) { handle.close(); });
}

void main_endmpi(main_var_struct&) {}

void main_endgraphics(main_var_struct&) {
  // Pushes out console text still held in the stream buffers, so that the last messages appear at
  // this point and not at some later flush.
  std::fflush(stdout);
  std::fflush(stderr);
}
