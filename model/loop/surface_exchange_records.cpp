/*
 * Gathers pointers, settings and clock values from the model state into small argument records for
 * the surface exchange kernels. Almost nothing is computed here; a few flags are reduced to 0 or
 * 1, or to a bool. Running totals are passed by address, so what a kernel adds lands directly in
 * the state, which must therefore outlive the record. Plain values such as the clock or the month
 * are copies and go stale when the state moves on.
 */
#include "surface_exchange_records.h"

#include "model_state.h"

// Either kind of input sets xybdy_ov_input, while xybdy_ov_stage tells them apart: depth input
// alone gives 1 and 0. The series pointer is passed on as it came and stays the caller's.
overland_xy_input overland_xy_input_of(main_var_struct& s, const timeseries* series) {
  overland_xy_input r;
  // Set by any of the overland XY cards.
  r.xybdy_ov_input = s.xy_ov_depth_input != 0 || s.xy_ov_stage_input != 0 ? 1 : 0;
  r.input = &s.options.xyinput;
  r.clock = s.current_time;
  r.xybdy_ov_stage = s.xy_ov_stage_input;
  r.series = series;
  return r;
}

overland_boundary_cells overland_boundary_cells_of(main_var_struct& s) {
  overland_boundary_cells r;
  r.boundary_type = s.boundary_type;
  r.boundary_temp = s.boundary_temp;
  r.structures = s.ov_hydr_elements;
  r.face_dir = s.face_dir;
  r.face_head = s.face_head;
  return r;
}

// Each member is the address of a run total, so a kernel has to add to it; assigning would wipe
// the sum of the earlier steps.
overland_boundary_totals overland_boundary_totals_of(main_var_struct& s) {
  overland_boundary_totals r;
  r.slope_loss = &s.ov_bdy_slope_out;
  r.head_gain = &s.ov_bdy_head_in;
  r.head_loss = &s.ov_bdy_head_out;
  r.q_gain = &s.ov_bdy_q_in;
  r.q_loss = &s.ov_bdy_q_out;
  r.q_unmet = &s.ov_bdy_q_unmet;
  return r;
}

overland_depth_roughness overland_depth_roughness_of(main_var_struct& s) {
  overland_depth_roughness r;
  r.roughness_exp = s.roughness_exp;
  r.ov_mann_exp = s.ov_mann_exp;
  return r;
}

olake_totals olake_totals_of(main_var_struct& s) {
  olake_totals r;
  r.total_in = &s.total_olake_rain_volume;
  r.total_out = &s.total_olake_out_volume;
  return r;
}

bmp_cells bmp_cells_of(main_var_struct& s) {
  bmp_cells r;
  r.h = s.h;
  // The full cell size: the kernel moves depth times w squared, so a rounded width would lose
  // the water of the cut strip.
  r.w = s.grid_size;
  r.dist_rough = s.dist_rough;
  r.sox = s.sox;
  r.soy = s.soy;
  return r;
}

bmp_store bmp_store_of(main_var_struct& s) {
  bmp_store r;
  r.area = s.bmp->area;
  r.det = s.bmp->det;
  r.Ksat = s.bmp->Ksat;
  r.inflow_var = s.bmp->inflow_var;
  r.outflow_var = s.bmp->outflow_var;
  r.vol = s.bmp->vol;
  r.inflow_type = s.bmp->inflow_type;
  r.outflow_type = s.bmp->outflow_type;
  // Passed by address, so a change made through the record is a change to the flag in the BMP
  // record itself.
  r.outflow_active = &s.bmp->bmp_active;
  r.soil_depth = s.bmp->soil_depth;
  r.soil_vol = s.bmp->soil_vol;
  return r;
}

interception_cells interception_cells_of(main_var_struct& s) {
  interception_cells r;
  r.cell_count = s.cell_count;
  r.icep_stor = s.icep_stor;
  r.icep_coef = s.icep_coef;
  r.icep_dep = s.icep_dep;
  r.cell_size = s.grid_size;
  r.chan_lakes = s.chan_lakes;
  r.lake_mask = s.lake_mask;
  return r;
}

interception_rates interception_rates_of(main_var_struct& s) {
  interception_rates r;
  r.ri = s.ri;
  r.ri_eff = s.ri_eff;
  return r;
}

interception_season interception_season_of(const main_var_struct& s) {
  interception_season r;
  r.seasonal = s.seasonal_rs != 0;
  r.spring = s.seasonal_rs_spring;
  r.fall = s.seasonal_rs_fall;
  r.summer_start = s.seasonal_rs_summer_start;
  r.summer_end = s.seasonal_rs_summer_end;
  // A copy of the present month: a record kept across a change of month would still carry the old
  // one.
  r.month = s.current_month;
  r.latitude = s.basin_latitude;
  return r;
}

interception_snow interception_snow_of(const main_var_struct& s) {
  interception_snow r;
  r.snow_canopy_intercept = s.snow_canopy_intercept;
  r.temper_gridded = s.temper_gridded;
  r.pxtemp = s.snow_pxtemp_value;
  return r;
}
