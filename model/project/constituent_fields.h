// The per-constituent field lists of the model-state record. Each list serves the declaration
// and the constructor's naming, so a field added to a list is declared and named at once.
// Every array here is empty until the constituent registry grows it; 1-D arrays hold one cell
// per constituent, 2-D tables one row per constituent unless the list says otherwise.
#pragma once

// Soil-column totals, grown for every constituent when soil transport is on.
#define VESKA_SOIL_CONSTITUENT_TOTALS(X) \
  X(SOIL_INFIL_MASS)                     \
  X(SOIL_GW_UP_MASS)                     \
  X(SOIL_GW_DOWN_MASS)                   \
  X(SOIL_EXFIL_MASS)                     \
  X(SOIL_DECAY_MASS)                     \
  X(SOIL_DLV_UPTAKE_MASS)                \
  X(SOIL_MASS_FINAL)                     \
  X(SOIL_MASS_ERROR)                     \
  X(event_soil_mass_init)                \
  X(event_soil_infil_mass)               \
  X(event_soil_gw_down_mass)             \
  X(event_soil_gw_up_mass)               \
  X(event_soil_exchange_in)              \
  X(event_soil_exchange_out)             \
  X(event_soil_decay_mass)               \
  X(soil_gw_down_dmt)                    \
  X(soil_gw_up_dmt)                      \
  X(soil_decay_dmt)

// Sediment-bound overland totals, grown when sediment-bound transport is on.
#define VESKA_SED_CONSTITUENT_TOTALS(X) \
  X(SED_SOIL_ERODE_MASS)                \
  X(event_sed_soil_erode_mass)          \
  X(SED_SOURCE_MASS)                    \
  X(event_sed_source_mass)              \
  X(sed_source_dmt)                     \
  X(SED_ATTACHED_MASS)                  \
  X(SED_TOTAL_MASS)                     \
  X(SED_OUT_MASS)                       \
  X(event_sed_out_mass)                 \
  X(sed_routing_mass)

// Channel totals per constituent.
#define VESKA_CHAN_CONSTITUENT_TOTALS(X) \
  X(chan_exit_mass)                      \
  X(CHAN_MASS_DECAY)                     \
  X(CHAN_MASS_INIT)                      \
  X(CHAN_MASS_FINAL)                     \
  X(CHAN_POINT_MASS)                     \
  X(CHAN_GW_MASS)                        \
  X(CHAN_LAT_MASS)                       \
  X(CHAN_MASS_OUT)                       \
  X(CHAN_MASS_BALANCE)                   \
  X(CHAN_DLV_MASS_IN)                    \
  X(CHAN_DLV_MASS_OUT)                   \
  X(event_chan_decay_mass)               \
  X(event_chan_mass_init)                \
  X(event_chan_lat_mass)                 \
  X(event_chan_gw_mass)                  \
  X(event_chan_point_mass)               \
  X(event_chan_mass_out)                 \
  X(event_chan_dlv_gain_mass)            \
  X(event_chan_dlv_loss_mass)            \
  X(chan_gw_dmt)                         \
  X(chan_qout_dmt)                       \
  X(chan_point_dmt)                      \
  X(chan_decay_dmt)                      \
  X(chan_qlat_dmt)

// Channel-lake totals per constituent.
#define VESKA_LAKE_CONSTITUENT_TOTALS(X) \
  X(lake_dlv_dmt)                        \
  X(LAKE_MASS_INIT)                      \
  X(LAKE_MASS_FINAL)                     \
  X(LAKE_MASS_BALANCE)                   \
  X(LAKE_DECAY_MASS)                     \
  X(LAKE_POINT_MASS)                     \
  X(LAKE_GW_MASS)                        \
  X(LAKE_PRECIP_MASS)                    \
  X(LAKE_CHAN_OUTFLOW_MASS)              \
  X(LAKE_CHAN_INFLOW_MASS)               \
  X(LAKE_OV_INFLOW_MASS)                 \
  X(LAKE_CHAN_EXCHANGE_MASS)             \
  X(LAKE_DLV_MASS_IN)                    \
  X(LAKE_DLV_MASS_OUT)                   \
  X(event_lake_mass_init)                \
  X(event_lake_mass_final)               \
  X(event_lake_mass_balance)             \
  X(event_lake_decay_mass)               \
  X(event_lake_precip_mass)              \
  X(event_lake_gw_mass)                  \
  X(event_lake_point_mass)               \
  X(event_lake_chan_inflow_mass)         \
  X(event_lake_chan_outflow_mass)        \
  X(event_lake_ov_inflow_mass)           \
  X(event_lake_chan_exchange_mass)       \
  X(lake_gw_dmt)                         \
  X(lake_chan_inflow_dmt)                \
  X(lake_chan_outflow_dmt)               \
  X(lake_point_dmt)                      \
  X(lake_decay_dmt)                      \
  X(lake_precip_dmt)                     \
  X(lake_ov_inflow_dmt)                  \
  X(lake_chan_exchange_dmt)

// Sediment-bound channel totals per constituent, and their lake part.
#define VESKA_CHAN_SED_CONSTITUENT_TOTALS(X) \
  X(event_chan_qlat_sed_mass)                \
  X(CHAN_QLAT_SED_MASS)                      \
  X(event_chan_outlet_sed_mass)              \
  X(CHAN_OUTLET_SED_MASS)                    \
  X(event_chan_sed_source_mass)              \
  X(CHAN_SED_SOURCE_MASS)                    \
  X(chan_sed_dmt)                            \
  X(CHAN_TOT_NODE_MASS)                      \
  X(CHAN_SED_TOT_MASS)                       \
  X(chan_soil_water_partition)
#define VESKA_LAKE_SED_CONSTITUENT_TOTALS(X) \
  X(lake_sed_contam_dmt)                     \
  X(event_ov_lake_sed_contam_mass)           \
  X(event_chan_lake_sed_contam_mass)         \
  X(event_lake_sed_contam_source_mass)       \
  X(OV_LAKE_SED_CONTAM_MASS)                 \
  X(CHAN_LAKE_SED_CONTAM_MASS)               \
  X(LAKE_SED_CONTAM_SOURCE_MASS)

// Every 1-D per-constituent list above, for the constructor's naming.
#define VESKA_CONSTITUENT_TOTAL_LISTS(X) \
  VESKA_SOIL_CONSTITUENT_TOTALS(X)       \
  VESKA_SED_CONSTITUENT_TOTALS(X)        \
  VESKA_CHAN_CONSTITUENT_TOTALS(X)       \
  VESKA_LAKE_CONSTITUENT_TOTALS(X)       \
  VESKA_CHAN_SED_CONSTITUENT_TOTALS(X)   \
  VESKA_LAKE_SED_CONSTITUENT_TOTALS(X)

// Overland tables, one column per grid cell. Which call grows which is the registry's.
#define VESKA_OV_CONSTITUENT_TABLES(X) \
  X(ov_contam_conc)                    \
  X(ov_contam_max_conc)                \
  X(ov_contam_mass)                    \
  X(land_mass)                         \
  X(gw_conc)                           \
  X(ov_dlv_source)                     \
  X(ov_precip_source)                  \
  X(ov_exfil_source)                   \
  X(ov_qlat_source)                    \
  X(ov_infil_source)                   \
  X(ov_decay_source)                   \
  X(ov_uptake_source)                  \
  X(ov_disp_coef_grid)                 \
  X(ov_decay_coef_grid)                \
  X(ov_uptake_coef_grid)               \
  X(soil_conc_input)                   \
  X(soil_infil_mass)

// Soil and sediment-bound tables per constituent and grid cell.
#define VESKA_SOIL_CONSTITUENT_TABLES(X) \
  X(soil_surface_exchange)               \
  X(soil_exfil_source)                   \
  X(soil_decay_source)                   \
  X(soil_decay_rate)
#define VESKA_SED_CONSTITUENT_TABLES(X) \
  X(sed_attached_mass)                  \
  X(sed_deposited_mass)                 \
  X(sed_source)                         \
  X(sed_contam_work1)                   \
  X(sed_contam_work2)                   \
  X(sed_contam_work3)

// Per-cell work arrays of the overland transport steps (d_alloc, cells 1..N), made once.
#define VESKA_CONSTITUENT_CELL_ARRAYS(X) \
  X(q_cell_point)                        \
  X(ov_precip_vol)                       \
  X(ov_exfil_vol)                        \
  X(ov_qlat_vol)                         \
  X(ov_infil_vol)                        \
  X(disp_coef_ov_cell)                   \
  X(source_ov_cell)

// Channel tables per constituent and flat node, grown one row per constituent at once.
#define VESKA_CHAN_CONSTITUENT_TABLES(X) \
  X(chan_dlv_source)                     \
  X(q_node_mass)                         \
  X(chan_point_mass_flux)                \
  X(conc_qlat)                           \
  X(chan_qlat_mass)                      \
  X(chan_point_conc)                     \
  X(chan_decay_coef)                     \
  X(chan_disp)                           \
  X(chan_mass)                           \
  X(chan_gw_mass)                        \
  X(dissolved_chan_flux)

// Channel work arrays per flat node (slot 0 spare).
#define VESKA_CHAN_NODE_WORK(X) \
  X(conc_chan_node)             \
  X(mass_chan_node)             \
  X(disp_coef_chan_node)        \
  X(source_chan_node)           \
  X(disp_flux)                  \
  X(advect_flux)                \
  X(cstar)                      \
  X(mstar)                      \
  X(temp_disp_flux)             \
  X(temp_advect_flux)           \
  X(chan_dlv_dmt)               \
  X(chan_dlv_dmt_in)            \
  X(chan_dlv_dmt_out)

// Channel-lake tables per constituent and lake, and work arrays per lake.
#define VESKA_LAKE_CONSTITUENT_TABLES(X) \
  X(lake_conc)                           \
  X(lake_mass)                           \
  X(lake_dlv_source)                     \
  X(lake_decay_coef)                     \
  X(lake_chan_inflow_mass)               \
  X(lake_ov_inflow_mass)                 \
  X(lake_point_mass)                     \
  X(lake_decay_mass)                     \
  X(lake_precip_mass)                    \
  X(lake_gw_mass)                        \
  X(lake_chan_outflow_mass)              \
  X(lake_chan_exchange_mass)
#define VESKA_LAKE_WORK(X) \
  X(lake_precip_vol)       \
  X(conc_lake)             \
  X(mass_lake)             \
  X(source_lake)

// Sediment-bound channel tables: per constituent and flat node; per constituent a table of
// flat nodes x sediment classes; and the lake parts of both.
#define VESKA_CHAN_SED_CONSTITUENT_TABLES(X) \
  X(chan_tot_node_mass)                      \
  X(chan_node_fraction_dissolved)            \
  X(chan_node_sed_source_mass)               \
  X(attached_chan_flux)
#define VESKA_CHAN_SED_CONSTITUENT_CUBES(X) \
  X(chan_qlat_sed_mass)                     \
  X(chan_sed_contam_node_conc)              \
  X(chan_sed_fract_attached)
#define VESKA_LAKE_SED_CONSTITUENT_TABLES(X) \
  X(ov_lake_sed_source)                      \
  X(chan_lake_sed_source)                    \
  X(lake_tot_mass)                           \
  X(lake_settled_sed_mass)                   \
  X(lake_sed_contam_source)                  \
  X(lake_fraction_dissolved)
#define VESKA_LAKE_SED_CONSTITUENT_CUBES(X) \
  X(lake_sed_contam_conc)                   \
  X(lake_sed_fract_attached)
