/*
 * Gathers fields of the model state into small records, so that the routing, lake and boundary
 * routines take grouped arguments instead of the whole state. overland_scheme_of bundles the seven
 * records both routing schemes share; the ade and snow builders and the explicit inputs add what
 * one scheme alone needs. Flags and counts are copied as they stand at the call, so a record is
 * built afresh for each step.
 */
#include "overland_scheme_records.h"

#include "model_state.h"

overland_grid overland_grid_of(main_var_struct& s) {
  overland_grid r;
  r.n = s.cell_count;
  r.rightcon = s.rightcon;
  r.belowcon = s.belowcon;
  r.abovecon = s.abovecon;
  r.leftcon = s.leftcon;
  r.W = s.grid_size;
  r.elev = s.elev;
  r.mask = s.mask;
  return r;
}

overland_depths overland_depths_of(main_var_struct& s) {
  overland_depths r;
  r.h = s.h;
  r.dh = s.dh;
  r.retent_dep = s.retent_dep;
  r.dist_rough = s.dist_rough;
  r.qx = s.qx;
  r.qy = s.qy;
  return r;
}

overland_outlet overland_outlet_of(main_var_struct& s) {
  overland_outlet r;
  r.outlet = s.outlet_cell;
  r.outlet_slope = s.outlet_slope;
  // The routing step books the outlet volume only while this flag is zero.
  r.chan_outlet = s.chan_explicit;
  return r;
}

overland_dikes overland_dikes_of(main_var_struct& s) {
  overland_dikes r;
  r.dike_flag = s.dike_map;
  r.dike_mask = s.dike_mask;
  // Low spots are openings in the dikes: without a dike map they have nothing to cross.
  r.lowspot_flag = s.dike_map != 0 && s.lowspot_file_flag != 0 ? 1 : 0;
  r.lowspot_count = s.lowspot_count;
  r.lowspots = s.lowspots;
  r.low_spot_flow_cell = s.low_spot_flow_cell;
  return r;
}

// Carries both kinds of lake: the overland lakes, whose extent follows their volumes, and the
// channel lakes, which have their own mask.
overland_lakes overland_lakes_of(main_var_struct& s) {
  overland_lakes r;
  r.olake_flag = s.overland_lake_map;
  r.olake_count = s.olake_count;
  r.oland_lake_mask = s.oland_lake_mask;
  r.oland_lake_new = s.oland_lake_new;
  r.olakes = s.olakes;
  r.clake_flag = s.chan_lakes;
  r.clake_count = s.num_lakes;
  r.lake_mask = s.lake_mask;
  // These four point into the state's own storage, so the record must not outlive a resize of
  // those arrays.
  r.lake_elev = s.lake_elev.data();
  r.lake_volume = s.lake_volume.data();
  r.lake_in_dv = s.lake_in_dv.data();
  r.lake_out_dv = s.lake_out_dv.data();
  return r;
}

overland_wetlands overland_wetlands_of(main_var_struct& s) {
  overland_wetlands r;
  r.wetland_flag = s.wetlands_table_on;
  r.wetland_mask = s.wetland_mask;
  r.wetlands = s.wetlands;
  return r;
}

overland_boundaries overland_boundaries_of(main_var_struct& s) {
  overland_boundaries r;
  r.boundary_flag = s.ov_boundary;
  r.boundary_type = s.boundary_type;
  // Passed by address so that what is written through them lands in the state's totals.
  r.head_gain = &s.ov_bdy_head_in;
  r.head_loss = &s.ov_bdy_head_out;
  return r;
}

overland_scheme overland_scheme_of(main_var_struct& s) {
  overland_scheme r;
  r.grid = overland_grid_of(s);
  r.depths = overland_depths_of(s);
  r.outlet = overland_outlet_of(s);
  r.dikes = overland_dikes_of(s);
  r.lakes = overland_lakes_of(s);
  r.wetlands = overland_wetlands_of(s);
  r.boundaries = overland_boundaries_of(s);
  return r;
}

ade_state ade_state_of(main_var_struct& s) {
  ade_state r;
  r.hdummy = s.hdummy;
  r.qdummy = s.qdummy;
  // For overtype 2 without lakes, the routing step divides volx and voly by the step length to get
  // qx and qy: 6 over 30 s gives 0.2.
  r.volx = s.volx;
  r.voly = s.voly;
  r.roughness_exp = s.roughness_exp;
  r.ov_mann_exp = s.ov_mann_exp;
  r.hold_ov = s.hold_ov;
  return r;
}

overland_snow overland_snow_of(main_var_struct& s) {
  overland_snow r;
  r.snow_darcy = s.snow_darcy;
  r.snowdepth = s.snowdepth;
  r.snap_veska_params = s.snap_veska_params;
  r.lateral_snow = s.route_lat_snow;
  return r;
}

overland_flow_blocks overland_flow_blocks_of(main_var_struct& s) {
  overland_flow_blocks r;
  r.block_flag = s.ovr_flow_block;
  r.ovr_flow_block_area_frac = s.ovr_flow_block_area_frac;
  r.ovr_flow_block_frac = s.ovr_flow_block_frac;
  return r;
}

ade_options ade_options_of(const main_var_struct& s) {
  ade_options r;
  // Never 1 on the routing path, since route sends that value to the explicit scheme.
  r.scheme = s.overtype;
  // The routing step flips this between 1 and 2 after each routed call, so successive calls sweep
  // in alternate order.
  r.sweep_order = s.ade_sweep_order;
  // Raised only after the scheme returns, so it does not yet include the current call.
  r.call_count = s.ov_route_count;
  r.momentum = s.overland_momentum;
  r.strict_dt = s.overland_strict_dt;
  return r;
}

explicit_inputs explicit_inputs_of(main_var_struct& s) {
  explicit_inputs r;
  r.sox = s.sox;
  r.soy = s.soy;
  r.quiet = s.quiet;
  return r;
}
