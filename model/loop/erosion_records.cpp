/*
 * Copies switches, sizes and array references out of the model state into the small records that
 * the overland erosion, channel sand and wash load kernels take as arguments. No sediment is
 * computed here; each function starts a new record, fills it and returns it by value. Several
 * records refer to the same state, such as the lateral sediment inflow and the lake
 * concentrations, so what one kernel changes there the next can see. Addresses taken from
 * containers hold only while those containers keep their size, so a record belongs to one step.
 * The functions that read the overland sediment data need s.ov_sed to be set beforehand.
 */
#include "erosion_records.h"

#include "event_totals.h"
#include "model_state.h"

namespace {

bool lakes_on(const main_var_struct& s) { return s.chan_lakes != 0; }

// Sediment-bound contaminants need the switch and both flux arrays. The same test decides on the
// flag and on the outlet volume pointer, so the two cannot disagree.
bool sediment_books_on(const main_var_struct& s) {
  return s.sediment_contam != 0 && s.ov_sed_vol_qsx != nullptr && s.ov_sed_vol_qsy != nullptr;
}

// A lake count left in the state has no effect while the lakes are switched off: num_lakes of 3
// with chan_lakes at 0 gives 0.
long wash_lake_count(const main_var_struct& s) {
  return s.chan_lakes != 0 ? static_cast<long>(s.num_lakes) : 0;
}

}  // namespace

erosion_grid erosion_grid_of(const main_var_struct& s, double dt) {
  erosion_grid r;
  r.qx = s.qx;
  r.qy = s.qy;
  r.dt = dt;
  r.dx = s.grid_size;
  r.belowcon = s.belowcon;
  r.rightcon = s.rightcon;
  r.h = s.h;
  r.cells = s.cell_count;
  // With interception on, the erosion sees the rain that is left after it, not the rain that fell.
  r.rain = interception_on(s) ? s.ri_eff : s.ri;
  r.channel_cells = s.channel_cells;
  r.elev = s.elev;
  r.outlet_cell = s.outlet_cell;
  r.outlet_slope = s.outlet_slope;
  r.outlet_discharge = s.outlet_discharge;
  r.channel_routing = s.chan_explicit != 0;
  r.abovecon = s.abovecon;
  r.leftcon = s.leftcon;
  r.ovr_flow_block = s.ovr_flow_block != 0;
  r.ovr_flow_block_area_frac = s.ovr_flow_block_area_frac;
  r.ovr_flow_block_frac = s.ovr_flow_block_frac;
  return r;
}

erosion_sediment erosion_sediment_of(main_var_struct& s) {
  erosion_sediment r;
  r.sed_K = s.ov_sed->sed_K;
  r.sed_fract = s.ov_sed->sed_fract;
  r.diameter = s.ov_sed->part_diam;
  r.spec_grav = s.ov_sed->spec_grav;
  r.vol_sed = s.ov_sed->vol_sed;
  r.qsx = s.ov_sed->qsx;
  r.qsy = s.ov_sed->qsy;
  r.ov_qsmax = s.ov_sed->ov_qsmax;
  r.ov_qsconc = s.ov_sed->ov_qsconc;
  r.classes = s.sed_flags.num_classes;
  r.splash_K = s.ov_sed->splash_K;
  r.detach_coef = s.ov_sed->detach_coef;
  r.detach_crit = s.ov_sed->detach_crit;
  r.detach_exp = s.ov_sed->detach_exp;
  r.formula = s.sed_flags.tc_method;
  r.sed_fall = s.sed_fall;
  r.fine_classes = s.num_fine_classes;
  r.sed_class = s.ov_sed->sed_class;
  r.sand = s.sand;
  // The address is handed over, not the value, so whatever is written through the record lands
  // directly in the state's outlet volume.
  r.outlet_export = &s.ov_sed->outlet_volume;
  return r;
}

erosion_lakes erosion_lakes_of(main_var_struct& s) {
  erosion_lakes r;
  r.lake_release = s.erosion_step_count;
  r.chan_lakes_present = lakes_on(s);
  r.ov_lake_number = s.lake_mask;
  // The lake levels are passed only with the lakes on; otherwise the pointer is null and
  // chan_lakes_present is false.
  r.lake_surface = lakes_on(s) ? s.lake_elev.data() : nullptr;
  r.SS_conc_vol_lake = s.SS_conc_vol_lake;
  r.SS_vol_lake_to_overland = s.SS_vol_lake_to_overland;
  r.sed_vol_overland_to_lake = s.sed_vol_overland_to_lake;
  return r;
}

erosion_books erosion_books_of(main_var_struct& s) {
  erosion_books r;
  r.max_sed_flux = s.sed_flags.max_sed_flux != 0;
  r.vol_sed_susp = s.sed_flags.vol_sed_susp != 0;
  r.sediment_contam = sediment_books_on(s);
  r.ov_sed_vol_deposited = s.ov_sed_vol_deposited;
  r.ov_sed_vol_eroded = s.ov_sed_vol_eroded;
  r.ov_sed_vol_qsx = s.ov_sed_vol_qsx;
  r.ov_sed_vol_qsy = s.ov_sed_vol_qsy;
  // The pointer is null whenever the sediment books are off, so a reader has to check the flag
  // before using it.
  r.ov_sed_outlet_volume = sediment_books_on(s) ? s.ov_sed_outlet_volume.data() : nullptr;
  return r;
}

chan_sand_state chan_sand_state_of(main_var_struct& s) {
  chan_sand_state r;
  r.qlat_sed = s.qlat_sed;
  r.ch_sand_vol = s.ch_sand_vol;
  r.qs_out_chan_sand = s.qs_out_chan_sand;
  r.qsmax = s.qsmax;
  r.totalsand = s.totalsand;
  r.lake_depo_vol = s.lake_depo_vol;
  r.new_bel = s.new_bel;
  r.org_bel = s.org_bel;
  r.max_eros = s.max_eros;
  return r;
}

chan_sand_options chan_sand_options_of(const main_var_struct& s, double dt) {
  chan_sand_options r;
  r.dt = dt;
  r.sand_size = s.sand_size;
  r.viscosity = s.sed_flags.viscosity;
  r.sed_porosity = s.ch_sed_porosity;
  r.n_fine = static_cast<long>(s.num_fine_classes);
  r.n_sand = static_cast<long>(s.num_sand_classes);
  // The class table belongs to the overland sediment data, so even this channel record needs
  // s.ov_sed.
  r.sed_class = s.ov_sed->sed_class;
  r.xp = s.xp;
  return r;
}

chan_wash_state chan_wash_state_of(main_var_struct& s) {
  chan_wash_state r;
  r.ch_wash_vol = s.ch_wash_vol;
  r.SS_node_conc_vol = s.SS_node_conc_vol;
  r.qp_vol_sed = s.qp_vol_sed;
  r.qlat_sed = s.qlat_sed;
  r.qsmax = s.qsmax;
  r.qs_out_chan_wash = s.qs_out_chan_wash;
  r.chan_sed_conc = s.chan_sed_conc;
  return r;
}

chan_wash_lakes chan_wash_lakes_of(main_var_struct& s) {
  chan_wash_lakes r;
  r.count = wash_lake_count(s);
  r.SS_vol_lake = s.SS_vol_lake;
  r.SS_conc_vol_lake = s.SS_conc_vol_lake;
  r.SS_conc_lake = s.SS_conc_lake;
  r.SS_vol_lake_settled = s.SS_vol_lake_settled;
  r.SS_vol_chan_to_lake = s.SS_vol_chan_to_lake;
  r.SS_vol_lake_to_chan = s.SS_vol_lake_to_chan;
  r.sed_vol_overland_to_lake = s.sed_vol_overland_to_lake;
  r.vol_sed = s.ov_sed->vol_sed;
  r.lake_mask = s.lake_mask;
  r.lake_search = s.lake_search;
  // An empty container is passed as an explicit null, because data() of an empty vector need not
  // be null.
  r.numpts = s.numpts.empty() ? nullptr : s.numpts.data();
  r.elev = s.elev;
  r.mask = s.mask;
  r.cell_count = static_cast<long>(s.cell_count);
  r.grid_size = s.grid_size;
  return r;
}

chan_wash_options chan_wash_options_of(const main_var_struct& s, double dt) {
  chan_wash_options r;
  r.dt = dt;
  r.n_fine = static_cast<long>(s.num_fine_classes);
  r.n_classes = static_cast<long>(s.sed_flags.num_classes);
  r.sed_class = s.ov_sed->sed_class;
  r.spec_grav = s.ov_sed->spec_grav;
  r.sed_fall = s.sed_fall;
  r.sed_density = s.sed_density;
  // Presence follows the count, not the switch alone: lakes switched on with num_lakes at 0 still
  // give 0 here.
  r.lakes_present = wash_lake_count(s) > 0 ? 1 : 0;
  return r;
}
