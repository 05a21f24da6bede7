/*
 * Releases the arrays of the drain and BMP records when those records are destroyed. Each
 * destructor loops over lists of member addresses, one list per element type and number of
 * dimensions, because each combination has its own free function.
 */
#include "drain_bmp_records.h"

#include <initializer_list>

#include "allocators.h"

drain_var_struct::~drain_var_struct() {
  // The list holds addresses of the members, so the free function works on the member itself and
  // not on a copy of its pointer.
  for (int64_t** array :
       {&us_junc, &ds_junc, &nnodes, &bound, &drain_junc_gnum, &chan_con_node, &chan_con_link,
        &junct_i, &junct_j, &gpi_ncellsingrid, &superlink_junc, &superlink_drain_junc}) {
    l_free(array);
  }
  for (int64_t*** table : {&sec_type, &inlet_type, &superlink_node_gnum, &node_i, &node_j,
                           &gpi_link, &gpi_node, &gpi_gnum}) {
    l2_free(table);
  }
  for (double** array :
       {&As_sjunc, &grate_sidelength_junc, &grate_dia_sjunc, &us_Zinv, &ds_Zinv, &ground_elev,
        &junc_bottom, &junc_head, &Q_junc, &q_to_channel, &drain_Q_tile_grid, &drain_vol_tile_grid,
        &chan_heads_to_drain, &ov_superlink_vol, &q_to_cell, &q_to_superlink}) {
    d_free(array);
  }
  // An array added to the record must also be entered in the list of its type, or it leaks.
  for (double*** table :
       {&grate_sidelength_node, &grate_dia_node, &As, &slink_node_Zinv, &slink_node_depth, &dx,
        &M_n, &S0, &diameter, &width, &node_ground_elev, &Q_node, &drain_tile_flow,
        &pipe_conductivity, &spacing, &multiplier, &gpi_pct}) {
    d2_free(table);
  }
}

BMP_struct::~BMP_struct() {
  for (int64_t** array : {&bmp_type, &GNUM, &inflow_type, &outflow_type, &GNUM_num}) {
    l_free(array);
  }
  for (double** array : {&area, &vol, &Ksat, &det, &TSS, &TSS_TE, &step_con_mass, &Con_out,
                         &global_Con_mass_in, &global_Con_mass_out, &event_Con_mass_int,
                         &event_con_work, &inflow_var, &outflow_var, &soil_vol, &soil_depth}) {
    d_free(array);
  }
  // Tables go to d2_free, not d_free, because they have two levels.
  for (double*** table : {&Con_conc, &MASS, &Con_TE}) d2_free(table);
}
