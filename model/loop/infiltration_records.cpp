/*
 * Fills the argument records of the Green-Ampt and redistribution kernels field by field from the
 * model state, without computing anything. The boundary volume goes in by address, so a kernel
 * writing through it changes the state itself, and the state has to outlive the record. The state,
 * soil and options records are used together in one Green-Ampt call.
 */
#include "infiltration_records.h"

#include "model_state.h"

green_ampt_state green_ampt_state_of(main_var_struct& s) {
  green_ampt_state r;
  r.h = s.h;
  r.F = s.infdep;
  r.rate = s.fav;
  r.boundary_volume = &s.ov_bdy_head_in;
  return r;
}

green_ampt_soil green_ampt_soil_of(const main_var_struct& s) {
  green_ampt_soil r;
  r.theta_i = s.thi;
  r.K = s.ks_map;
  r.psi = s.hc_map;
  r.area_factor = s.area_redux;
  r.porosity = s.phi_map;
  r.channel_marker = s.lake_mask;
  r.boundary_type = s.boundary_type;
  return r;
}

green_ampt_options green_ampt_options_of(const main_var_struct& s) {
  green_ampt_options r;
  r.area_reduction = s.area_reduction;
  r.channel_flag = s.chan_lakes;
  r.boundary_flag = s.ov_boundary;
  r.cell_size = s.grid_size;
  return r;
}

redistribution_layers redistribution_layers_of(main_var_struct& s) {
  redistribution_layers r;
  r.A = s.Ws1_L1;
  r.B = s.Ws1_L2;
  r.D1 = s.top_layer_depth;
  r.phi = s.phi_map;
  r.D2 = s.soil_moist_depth;
  r.D0 = s.mixing_layer_depth;
  r.wt_elev = s.elevgw;
  r.ground = s.elev;
  r.thickness = s.soil_layer_thickness;
  r.water_table = s.water_table;
  return r;
}
