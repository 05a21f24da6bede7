// The constituent kernels with their documented argument lists, in order. Each fills the
// kernel's record and calls the record form; the counts that the records add for bounds are
// derived from the arguments, as noted beside each definition.
#pragma once

#include "channel_constituent_sources.h"
#include "overland_constituent_sources.h"
#include "overland_constituent_transport.h"

// cells must fit every per-cell array in the list, since no other size is given for them. The
// three rain-related double* arguments stand side by side, so check their order at the call.
void precip_source(long k, long cells, double width, double** ov_precip_source, double* ri,
                   double* ri_eff, double* precip_conc, long interception, double dt,
                   double** ov_constituent_mass, double** ov_constituent_conc, double* h_old,
                   long lakes_present, long* ov_lake_number, long* ov_lake_cell_state);

// constituents serves twice: as the constituent count and as the number of rows of
// soil_infil_mass. That table needs a row for each constituent even in a run with nutrients off.
void inf_source(long k, long cells, double** ov_infil_source, double* infil_volume,
                double** ov_constituent_conc, long constituents, double* h,
                double** ov_constituent_mass, long lakes_present, long* ov_lake_number,
                double** soil_infil_mass, long nutrients, long nutrient_species,
                long first_nutrient, double* ov_infil_unpooled_mass, long* ov_lake_cell_state,
                double* ov_infil_dmt);

// h and h_old are adjacent and of one type. Exchanged, they still compile, and the kernel receives
// each in the other's place.
void ov_first_order_decay_source(long k, long cells, double width, double** ov_decay_source,
                                 double** ov_decay_coef, double** ov_constituent_conc, double* h,
                                 double* h_old, double dt, long lakes_present,
                                 long* ov_lake_number);

// soiltype has no length in this list and is described to the kernel as having
// main_var_struct::kSoilTypeEntries entries. Pass the table of that size, not a shorter copy.
void ov_first_order_uptake_source(long k, long cells, double width, double** ov_uptake_source,
                                  double** ov_uptake_coef, double** ov_constituent_conc, double* h,
                                  double** ov_static_soil_conc, double*** soil_mass, double dt,
                                  long lakes_present, long* ov_lake_number,
                                  double** ov_land_surface_mass, long soil_transport,
                                  double*** soil_dissolved_fraction, long redistribution,
                                  double* soil_layer_depth, double* theta_all, double** THETA,
                                  double mixing_layer_depth, double** ov_constituent_mass,
                                  long layered_soil, layered* layered_soils, long* soiltype);

// The list has no node count, so a node index that is too large is not caught by an upper bound.
// chan_qlat_mass and chan_node_conc must reach every node that gst_link and gst_node lead to with
// this node_stride.
void ov_chan_lat_source(long k, long node_stride, long** gst_link, long** gst_node,
                        long stream_cells, long* gst_ncellsingrid, long** gst_gnum,
                        double** exchanged_volume, double** ov_qlat_source, double** chan_qlat_mass,
                        double** ov_constituent_conc, double** chan_node_conc, long* link_type,
                        long lakes_present, long* ov_lake_number);

// soil_infil_mass must have a row k, because infiltrated mass is booked to that row whichever
// constituent is being solved. The five *_interval values from rain to outlet are consecutive
// doubles, in the order rain, infiltration, uptake, decay, outlet, and an exchange compiles
// silently.
double ov_source_dmdt(long k, long i, double dt, double clock, long contaminant, double* ov_out_dmt,
                      double* ov_decay_dmt, double* ov_infil_dmt, double* ov_qlat_dmt,
                      double* ov_uptake_dmt, double* ov_precip_dmt, double rain_interval,
                      double infil_interval, double uptake_interval, double decay_interval,
                      double outlet_interval, double** ov_precip_source, double** ov_infil_source,
                      double** ov_uptake_source, double** ov_decay_source, double* ov_exit_mass,
                      long outlet_cell, long channel_routing, long contaminant_table,
                      double** ov_qlat_source, double chan_lat_interval, long lakes_present,
                      long* ov_lake_number, double** ov_dlv_source, double* ov_dlv_dmt_in,
                      double* ov_dlv_dmt_out, long nutrients, long aquatic_nutrient,
                      double nutrient_kinetics_interval, long soil_and_nutrients,
                      double nutrient_soil_interval, long water_table, long* exfiltrating,
                      double** ov_exfil_source, double* ov_exfil_dmt, double soil_last_time,
                      double ov_last_time, long soil_transport, long sediment_contam,
                      double** ov_sed_contam_source, double* ov_sed_contam_dmt,
                      double* mass_ov_cell, double** soil_infil_mass, double** soil_uptake_mass);

// Mind the order of the neighbour tables: right, below, above, left, and not the two pairs of
// opposites. The six arrays from Adummy to Hdummy are supplied by the caller, as the adapter
// allocates nothing.
void generic_overland_transporter(double dt, long cells, long* rightcon, long* belowcon,
                                  long* abovecon, long* leftcon, double width, double* h,
                                  double* qx, double* qy, double* conc_ov_cell,
                                  double* mass_ov_cell, double* disp_coef_ov_cell, long sweep_order,
                                  double* source_ov_cell, double* Adummy, double* Bdummy,
                                  double* Ddummy, double* Edummy, double* Fdummy, double* Hdummy,
                                  long lakes_present, long* ov_lake_number, double** lake_conc,
                                  double** lake_ov_inflow_mass, long k, long* ov_lake_cell_state,
                                  double* event_ov_neg_mass);

// lake2link may be null, in which case the lake count given to the kernel is 0. Otherwise ltype
// and lake2link are both indexed from 1 to nlinks, and the largest lake number on a lake link sets
// how many lakes the lake tables must hold.
void chan_first_order_decay_source(double dt, long c, long* ltype, double** area, double** area_old,
                                   double* chan_dx, double** chan_node_conc, double** chan_mass,
                                   double** chan_decay_coef, long stride, long nlinks, long* nx,
                                   long* lake2link, double** lake_decay_mass, double** lake_conc,
                                   double* lake_volume, double** lake_decay_coef);

// Grid cell numbers in gst_gnum are accepted without a real upper limit, so gwbound and gw_conc
// have to cover each cell named there.
void chan_gw_contam_exchange(double dt, long c, long stream_cells, long* gst_ncellsingrid,
                             double** gst_pct, long** gst_link, long** gst_node, long** gst_gnum,
                             double** qriv, double** gst_qriv_vol, long nlinks, long* ltype,
                             long* nx, long stride, double* chan_dx, long* gwbound,
                             long gw_simulation, long water_table, double** chan_node_conc,
                             double** chan_gw_mass, double** gw_conc);

// calc_loss and numpts are indexed by lake from 1 and need lake_count + 1 entries: 4 lakes take 5.
// The cells that lake_search leads to must lie inside mask, gwbound and gw_conc, as no grid size
// is passed to hold them to.
void lake_gw_source(long c, long lake_count, double* lake_gw_vol, double** gw_conc,
                    double** lake_gw_mass, double** lake_conc, long constituents, long* calc_loss,
                    long* lake_cells, long*** lake_search, long** mask, long gw_simulation,
                    long* gwbound, long* numpts);

// constituents comes first here, but after the tables in lake_gw_source, where c leads. The first
// three arguments are all long, so a call in the other order compiles.
void lake_precip_source(long constituents, long c, long lake_count, double* lake_precip_vol,
                        double* precip_conc, double** lake_precip_mass);

// The switches are plain long values, and anything but 0 counts as on. outlet_node is one of them:
// pass whether this node is the outlet, not the number of the outlet node. The return value is the
// kernel's own.
double chan_source_dmdt(long c, long node, double h, double eps, double clock, long contaminant,
                        double* chan_qout_dmt, double* chan_point_dmt, double* chan_decay_dmt,
                        double* chan_qlat_dmt, double* chan_gw_dmt, double decay_interval,
                        double outlet_interval, double** chan_mass, double* chan_exit_mass,
                        long decay_on, double** chan_qlat_mass, double lateral_interval,
                        long outlet_node, long stream_loss, double gw_interval,
                        double** chan_gw_mass, double** chan_node_mass, long nutrient,
                        double** chan_dlv_source, double* chan_dlv_dmt, double* chan_dlv_dmt_in,
                        double* chan_dlv_dmt_out, double kinetics_interval,
                        double** chan_node_sed_source_mass, long sediment_contam,
                        double* chan_sed_dmt, double** chan_point_mass_flux, long point_sources);

// decay_on, contaminant, mlake, nutrient and sediment_contam are switches with 0 as off; lake is a
// number and is passed on as such. The four *_last times from channel transport to decay stand
// together, and kinetics_last follows later, after the nutrient arguments.
double lake_source_dmdt(long c, double h, double eps, double clock, long lake, long decay_on,
                        long contaminant, double** lake_mass, double* lake_point_dmt,
                        double* lake_decay_dmt, double* lake_ov_inflow_dmt, double* lake_gw_dmt,
                        double* lake_precip_dmt, double** lake_point_mass, double** lake_decay_mass,
                        double** lake_ov_inflow_mass, double** lake_gw_mass,
                        double** lake_precip_mass, double** lake_chan_exchange_mass,
                        double* lake_chan_exchange_dmt, double chan_trans_last, double gw_last,
                        double ov_trans_last, double decay_last, long mlake, long nutrient,
                        double** lake_dlv_source, double* lake_dlv_dmt, double kinetics_last,
                        long sediment_contam, double** lake_sed_contam_source,
                        double* lake_sed_contam_dmt);
