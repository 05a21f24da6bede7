// The soil-moisture step: the accounting kernel of the run's infiltration method evaporates,
// drains and recharges the soil zone of every cell, and the surface water content is refreshed.
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "permafrost_profile.h"
#include "simulation_clock.h"
#include "soil_moisture.h"

namespace {

// Gathers the run's arrays and switches into the one record that both accounting kernels take. The
// recharge array is bottomfav, the same drainage that soil_column_step moves its mass with.
soil_moisture_cells accounting_cells(main_var_struct& s, double dt) {
  soil_moisture_cells c;
  c.n = s.cell_count;
  c.dt = dt;
  c.open_water_et = s.pot_et;
  c.soil_et = s.pot_aet;
  c.recharge = s.bottomfav;
  c.h = s.h;
  c.soil_water = s.Ws1;
  c.A = s.Ws1_L1;
  c.B = s.Ws1_L2;
  c.zone_depth = s.soil_depth;
  c.infiltrated = s.sm_inf_depth;
  c.surface_evaporation = s.DIRECT_EVAP;
  c.upper_drainage = s.L1L2_Flux;
  c.lower_drainage = s.bottomfav2;
  c.map_recharge = s.gwrechage;
  c.gw_saturated = s.yes_exfil;
  c.rainfall = s.ri;
  c.deardorff = s.et_calc_deardorff;
  c.long_term = s.long_term;
  c.snow_present = s.snow_fell;
  c.swe = s.snowdepth;
  c.olake_flag = s.overland_lake_map;
  c.olake_marker = s.oland_lake_new;
  c.channel_flag = s.chan_lakes;
  c.channel_marker = s.lake_mask;
  c.boundary_flag = s.ov_boundary;
  c.boundary_type = s.boundary_type;
  c.flow_block = s.ovr_flow_block;
  c.flow_block_fraction = s.ovr_flow_block_area_frac;
  // Either GIPL option counts as coupling, and coupling rules out the plain frozen-soil switch:
  // with gtfsm and permafrost_gipl both on, frozen_soil is 0 and permafrost_coupling is 1.
  const bool coupled = s.options.permafrost_gipl != 0 || s.options.multi_layer_infil_gipl != 0;
  c.frozen_soil = s.gtfsm != 0 && !coupled ? 1 : 0;
  c.liquid_fraction = s.SE;
  c.infiltration_total = &s.sm_infiltration_sum;
  c.gw_et_total = &s.gw_et_depth_sum;
  c.porosity = s.phi_map;
  c.theta_r = s.thr_map;
  c.K = s.ks_map;
  c.lambda = s.lam_map;
  c.field_capacity = s.field_capacity;
  c.wilting_point = s.Wp;
  c.upper_depth = s.top_layer_depth;
  c.total_depth = s.soil_moist_depth;
  c.soils = &s.layered_soils;
  c.soiltype = s.soiltype;
  c.permafrost_coupling = coupled ? 1 : 0;
  if (coupled) c.permafrost = permafrost_links_of(s);
  return c;
}

}  // namespace

void mainloop_soil_moisture(main_var_struct& s, err_struct& err) {
  // Returns before the schedule is touched, so the step's times stand still in such runs.
  if (s.inf_moisture_state == 0 || s.snow_calibrate == 1) return;
  if (!update_reached(s.sm_next_time, s.current_time, s.time_step_days, s.update_tolerance)) return;
  const double dt = (s.current_time - s.sm_last_time) * 86400.0;
  const soil_moisture_cells cells = accounting_cells(s, dt);
  if (s.inf_redistribution != 0) s.soil_et_depth = soil_moisture(cells);
  if (s.inf_multi_layer != 0) s.soil_et_depth = soil_moisture_gna_multi(cells, err);
  // The depth times the cell area: 0.002 on a 10 by 10 cell adds 0.2.
  s.total_et_volume += s.grid_size * s.soil_et_depth * s.grid_size;
  s.sm_last_time = s.current_time;
  // soil_column_step copies this time for its own next update when soil-moisture accounting is on.
  s.sm_next_time = s.current_time + s.sm_interval_days;

  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const bool multi = s.inf_redistribution == 0;
    // The soil types were checked against the table when it was read.
    const layered* soil = multi ? &s.layered_soils[s.soiltype[i]] : nullptr;
    // A cell with no soil depth gets its porosity, as if saturated, and its stored water is not
    // read.
    if (s.soil_depth[i] < 1e-16) {
      s.theta_all[i] = multi ? soil->porosity[0] : s.phi_map[i];
    } else if (!multi) {
      // While redistribution is in progress the content comes from teta_n. Otherwise it is the
      // upper layer's water over its depth: 1.5 in a layer of 10 gives 0.15.
      s.theta_all[i] = s.redist_in_progress == 1 ? s.teta_n[i] : s.Ws1_L1[i] / s.top_layer_depth;
    } else {
      // Here the depth is that of the cell's own first horizon, not the run-wide top layer.
      s.theta_all[i] = s.Ws1_L1[i] / soil->depth[0];
    }
  }
}
