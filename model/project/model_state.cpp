/*
 * Sets up and tears down the record that holds the state of one run. The constructor stores the
 * file layer and gives the growable arrays the names they carry; the raw pointers start as null
 * and are filled elsewhere. The destructor hands over to release_owned, which frees the raw arrays
 * group by group and then the heap sub-records. Members that manage their own storage follow after
 * that, when the language destroys them.
 */
#include "model_state.h"

#include <cstring>

#include "allocators.h"

// The file handles are initialised from rio in the class body, and members are initialised in
// declaration order, so rio has to stay declared ahead of them.
main_var_struct::main_var_struct(replace_io* layer) : rio(layer) {
// The # operator turns the member's identifier into its text, so OV_MASS_INIT is named
// "OV_MASS_INIT" and renaming a list entry renames its array too.
#define VESKA_NAME_CONSTITUENT_ARRAY(name) name.set_name(#name);
  VESKA_CONSTITUENT_ARRAYS(VESKA_NAME_CONSTITUENT_ARRAY)
  VESKA_CONSTITUENT_TOTAL_LISTS(VESKA_NAME_CONSTITUENT_ARRAY)
#undef VESKA_NAME_CONSTITUENT_ARRAY
  soil_diss_fraction.set_name("soil_diss_fraction");
  // Arrays declared singly, outside the macro lists, get their names by hand; keep the text equal
  // to the member name when renaming one.
  sed_sorbed_conc.set_name("sed_sorbed_conc");
  sed_contam_work4.set_name("sed_contam_work4");
  soil_exfil_vol.set_name("soil_exfil_vol");
  constituent_type.set_name("constituent_type");
  soil_mass.set_name("soil_mass");
  soil_conc.set_name("soil_conc");
  // Needs 11 bytes of the buffer: ten characters and the terminator.
  std::strcpy(con_output_name, "con_output");
  cell_x.set_name("cell_x");
  cell_y.set_name("cell_y");
  cell_row.set_name("cell_row");
  cell_col.set_name("cell_col");
  soil_layer_thickness.set_name("soil_layer_thickness");
  soil_layer_bottom.set_name("soil_layer_bottom");
}

// The body runs before any member is destroyed, so release_owned can still use every member, the
// option record and smart pointers included.
main_var_struct::~main_var_struct() { release_owned(); }

// Each call has to match the way its array was allocated: the letter gives the element type, the
// digit the number of indices, and T_ serves other types. The calls are mostly unconditional, so
// arrays of options that were off arrive here as null pointers. Borrowed pointers such as
// lumo_options_ref, calib_capture and bound_ts_series must stay out of this list, because their
// owners release them.
void main_var_struct::release_owned() {
  // Arrays that start-up allocated.
  l2_free(&mask);
  l2_free(&data);
  d_free(&elev);
  d_free(&tmpv);
  d_free(&PHEADOLD);
// The grid lists pass a name and a label to each macro; the label is not needed for freeing. The
// same lists declare the members in the header, so an array added to a list is freed here without
// another edit.
#define VESKA_FREE_GRID_REAL(name, label) d_free(&name);
#define VESKA_FREE_GRID_INTEGER(name, label) l_free(&name);
#define VESKA_FREE_GRID_TABLE(name, label) d2_free(&name);
#define VESKA_FREE_GRID_CUBE(name, label) d3_free(&name);
  VESKA_GRID_REAL_ARRAYS(VESKA_FREE_GRID_REAL)
  VESKA_GRID_INTEGER_ARRAYS(VESKA_FREE_GRID_INTEGER)
  VESKA_GRID_REAL_TABLES(VESKA_FREE_GRID_TABLE)
  VESKA_GRID_REAL_CUBES(VESKA_FREE_GRID_CUBE)
#undef VESKA_FREE_GRID_REAL
#undef VESKA_FREE_GRID_INTEGER
#undef VESKA_FREE_GRID_TABLE
#undef VESKA_FREE_GRID_CUBE
  if (shaded_hours != nullptr) {
    // Rows go before the array that points to them. cell_count must still be the N the rows were
    // allocated for: with N = 3, rows 1, 2 and 3 are deleted, and row 0 is skipped because it
    // holds no block.
    for (int64_t i = 1; i <= cell_count; ++i) delete[] shaded_hours[i];
    delete[] shaded_hours;
    shaded_hours = nullptr;
  }
  // Held by value, so it is released by a call; its destructor still runs later with the other
  // members.
  permafrost_soil.release();
  // Output-location lists and the channel network of the event cycle.
  for (long** list : {&hlink, &hnode, &gwflink, &gwfnode, &celrowloc, &celcolloc, &gnumlocater,
                      &slink, &snode, &nx, &ltype, &lake_mask}) {
    // The loop runs over addresses of the members, so the free function works on the member
    // pointer itself and not on a copy of it.
    l_free(list);
  }
  d_free(&chan_dx);
  for (long** list : {&ldex, &dslink, &ndep, &nx1, &og_nx1, &bplink, &lake2link, &numpairs,
                      &numhts, &gst_ncellsingrid}) {
    l_free(list);
  }
  for (double** list : {&strick, &ht_spc, &chan_point_Q, &vol_chan_point}) d_free(list);
  l_free(&chan_point_address);
  // A table of two indices despite its three stars: each [node][link] slot holds a ts_struct
  // pointer.
  T_2_free(&stream_pointsource);
  for (double** list : {&superlink_q_to_channel, &lake_source, &gst_qlake}) d_free(list);
  for (long** list : {&og_gwbound_type, &channel_cells}) l_free(list);
  i3_free(&lake_search);
  for (double*** table : {&lake_rate_elev, &lake_rate_area, &lake_rate_volume, &pct_flooded}) {
    // Here double*** is the address of a two-index table. A cube member has that same type by
    // itself, so it must not be put in such a list; cubes such as xbp_lnn go to d3_free by their
    // own address.
    d2_free(table);
  }
  for (long** list : {&new_flooded_grid, &og_ndep, &og_dslink, &og_lytpe}) l_free(list);
  for (long*** table : {&status_node, &og_uslinks}) l2_free(table);
  for (double*** table : {&max_yp, &av_qriv, &gst_qriv, &gst_qriv_vol, &gst_Vp}) d2_free(table);
  d3_free(&xbp_lnn);
  d3_free(&ybp_lnn);
  d2_free(&new_bel);
  d2_free(&ch_sand_vol0);
  d3_free(&ch_sand_vol);
  for (long*** table : {&uslinks, &table_num, &con_vect, &gst_link, &gst_node, &gst_gnum,
                        &gst_row, &gst_col}) {
    l2_free(table);
  }
  for (double*** table :
       {&conv, &dconv, &topw, &chan_node_depth, &yp_max_flood, &area_old, &stdummy, &qlat, &qriv,
        &Fr, &qp_vol, &qp_vol_sed, &bottom,
        &bankfull_dep, &sslope, &sslope2, &max_eros, &lnx, &lny, &Krb, &Mrb, &xarea, &xtw, &xk,
        &xp, &xi1, &xdkda, &gst_pct, &gst_sac_weight, &gst_Vlat, &gst_qlat,
        &gst_cgw_weight}) {
    d2_free(table);
  }
  // The element records come from array new and so need delete[], which does nothing on null.
  // Clearing the pointers afterwards keeps a repeated call harmless.
  delete[] strels;
  strels = nullptr;
  delete[] hydr_elements;
  hydr_elements = nullptr;
  // The constituent registry's plain arrays; its growable tables free themselves.
#define VESKA_FREE_CONSTITUENT_CELLS(name) d_free(&name);
  VESKA_CONSTITUENT_CELL_ARRAYS(VESKA_FREE_CONSTITUENT_CELLS)
#undef VESKA_FREE_CONSTITUENT_CELLS
  d_free(&contam_load_map);
  T_2_free(&contam_descriptions);
  T_2_free(&contam_output_files);
  for (double*** table : {&ov_sed_vol_qsx, &ov_sed_vol_qsy, &ov_sed_vol_susp, &ov_vol_sed_susp}) {
    d2_free(table);
  }
  for (double*** table : {&qp, &yp, &bel, &area}) {
    d2_free(table);
  }
  // Inputs of the overland routing kernels.
  for (long** list : {&boundary_type, &dike_mask, &wetland_mask, &low_spot_flow_cell}) {
    l_free(list);
  }
  // These three record arrays come from T_alloc, unlike ov_hydr_elements below, which comes from
  // array new.
  T_1_free(&wetlands);
  T_1_free(&lowspots);
  T_1_free(&olakes);
  // Overland start-up inputs.
  for (double** list : {&boundary_temp, &boundary_val, &face_head}) d_free(list);
  l_free(&face_dir);
  delete[] ov_hydr_elements;
  ov_hydr_elements = nullptr;

  // Superlink network arrays.
  for (long** list : {&us_sjunc, &ds_sjunc, &nnodes, &num_nodes, &bound, &gpi_ncellsingrid,
                      &superlink_chan_con_node, &superlink_chan_con_link, &sjunc, &sl_link,
                      &sl_node}) {
    l_free(list);
  }
  for (double** list : {&As_sjunc, &ground_elev, &junc_bottom, &sjunc_head, &Q_junc, &us_Zinv,
                        &ds_Zinv, &grate_sidelength_sjunc, &grate_dia_sjunc,
                        &superlink_q_to_cell, &sewer_cell_exchange, &chan_heads_to_superlink,
                        &chan_superlink_vol}) {
    d_free(list);
  }
  for (long*** table : {&sec_type, &otc_node, &otc_pipe, &gpi_link, &gpi_node, &gpi_gnum}) {
    l2_free(table);
  }
  for (double*** table : {&As, &node_ground_elev, &slink_node_Zinv, &slink_node_depth, &Q_node,
                          &grate_sidelength_node, &grate_dia_node, &dx, &dxc, &M_n, &S0,
                          &diameter, &width, &superlink_pipe_conductivity, &drain_spacing,
                          &drain_multiplier, &gpi_pct, &ov_superlink_sed}) {
    d2_free(table);
  }
  // Pipe networks, lumped models, permafrost and constituent rate tables of start-up.
  for (long** list : {&superjunct_i, &superjunct_j, &superlink_cnodes, &superlink_junc_gnum,
                      &con_link, &con_node, &GIPL_soiltype}) {
    l_free(list);
  }
  for (long*** table : {&inlet_type, &superlink_node_i, &superlink_node_j, &superlink_node_gnum,
                        &node_toGIPL, &node_fromGIPL}) {
    l2_free(table);
  }
  for (double** list : {&Q_tile_grid, &vol_tile_grid, &tilerecharge_to_gw, &upslope_area, &sac_topo_weight, &gipl_snowdepth, &U1,
                        &snowdensity, &gipl_temperature, &extent_GIPLgw}) {
    d_free(list);
  }
  for (double*** table : {&superlink_tile_flow, &perma_tem, &fr_lq_wat, &hydro_conduc,
                          &THETA_GIPL, &K_init, &THETA}) {
    d2_free(table);
  }
  for (double*** table : {&PHEAD, &KHEAD, &WATCAP, &WATFLUX, &SOURCE, &DZ, &KS, &THETAS, &THETAR,
                          &THETAWP, &THETAFC, &LAM, &BP, &thehac, &BChc, &AHAV, &BHAV, &ALPHA,
                          &BETA}) {
    d2_free(table);
  }
  // Work rows of the solver hold one value per node and no cell index, hence the 1-D free beside
  // the [cell][node] tables above.
  for (double** list : {&KRINTER, &PHEADITER, &THETAOLD, &DZOLD}) d_free(list);
  // Sediment classes and the channel sediment state.
  l_free(&sand);
  for (double** list : {&sed_fall, &sed_density, &qs_out_chan_sand, &qs_out_chan_wash,
                        &tot_sed_to_chan, &event_sed_to_chan, &lake_into_vol, &totalsand,
                        &tot_lake_depo_in, &tot_lake_sand_in, &event_lake_sand_in,
                        &event_lake_depo_in, &init_sed_vol_lake}) {
    d_free(list);
  }
  for (double*** table :
       {&GLOBAL_MASS_SED, &GLOBAL_VOL_SED, &ov_sed_conc, &ov_sed_vol_deposited,
        &ov_sed_vol_eroded, &org_bel, &SS_node_conc_vol, &chan_sed_conc, &qsmax, &qsmax_total,
        &lake_depo_vol, &sed_vol_overland_to_lake, &SS_conc_lake, &SS_conc_vol_lake,
        &SS_vol_lake, &SS_vol_lake_to_overland, &SS_vol_overland_to_lake, &SS_vol_lake_settled,
        &SS_vol_chan_to_lake, &SS_vol_lake_to_chan, &GLOBAL_SS_vol_lake_to_chan,
        &GLOBAL_SS_vol_chan_to_lake, &GLOBAL_sed_vol_overland_to_lake,
        &GLOBAL_SS_vol_lake_to_overland, &GLOBAL_SS_vol_lake_settled,
        &GLOBAL_SS_vol_overland_to_lake, &SS_vol_lake_settled_copy}) {
    // SS_vol_lake_settled_copy is an allocation of its own, not a second pointer to
    // SS_vol_lake_settled, so both are freed.
    d2_free(table);
  }
  for (double**** cube : {&ch_wash_vol, &qlat_sed, &qlat_tot_sed}) d3_free(cube);

  // Heap sub-records, each when set. The drain record goes whenever it exists, also when it
  // was created without the storm-drain option.
  drain.reset();
  // Resetting an empty smart pointer does nothing, so options that never created their record need
  // no test here.
  ov_sed.reset();
  bmp.reset();
  // A raw pointer with its own release function; it takes the address of the member, and a plain
  // delete must not replace it.
  lumoFluxFree(&lumo_flux_data);
  // A nutrient object that the option copy never handed over is still the reader's.
  nutrient_main.reset();
  options.nutrient_object.reset();
}
