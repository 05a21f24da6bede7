/*
 * Fills the heat model's records with pointers, switches and counters from the model state, so
 * writes through those pointers land in the state's own arrays.
 */
#include "permafrost_records.h"

#include "model_state.h"

permafrost_cells permafrost_cells_of(main_var_struct& s) {
  permafrost_cells r;
  r.cell_count = static_cast<long>(s.cell_count);
  r.permaf_mask = s.permaf_mask;
  r.soil_class = s.GIPL_soiltype;
  r.soil = &s.permafrost_soil;
  r.ov_lake_flag = static_cast<long>(s.overland_lake_map);
  r.ov_lake = s.oland_lake_new;
  r.chan_lake_flag = static_cast<long>(s.chan_lakes);
  r.chan_lake = s.lake_mask;
  return r;
}

gipl_state gipl_state_of(main_var_struct& s) {
  gipl_state r;
  r.perma_tem = s.perma_tem;
  r.cell_snowdepth = s.gipl_snowdepth;
  r.U1 = s.U1;
  r.cell_snowdensity = s.snowdensity;
  r.upper_temp = s.gipl_temperature;
  r.THETA_GIPL = s.THETA_GIPL;
  return r;
}

gipl_options gipl_options_of(const main_var_struct& s) {
  gipl_options r;
  r.run_snowdepth = gipl_options::kRunSnowDepth;
  r.run_snowdensity = gipl_options::kRunSnowDensity;
  r.air_temp = s.hmet_temperature;
  // The step adds one before it builds this record and zeroes the count after the heat model has
  // run, so it is the number of passes since the last heat step.
  r.call_count = s.gipl_call_count;
  return r;
}
