// Run variables of the plain storm-drain and tile-drain network and of the best-management-
// practice structures. Both records are heap objects owned by the model-state record; arrays
// come from the 1-based allocators and each record releases the ones that were allocated.
#pragma once

#include <cstdint>

// Tables [node][link] and [node][junction]; arrays [junction] or [link] unless stated.
struct drain_var_struct {
  drain_var_struct() = default;
  ~drain_var_struct();
  drain_var_struct(const drain_var_struct&) = delete;
  drain_var_struct& operator=(const drain_var_struct&) = delete;

  int64_t leaky_pipes = 0;
  int64_t drain_step_state = 0;  // the network runs at every overland step
  int64_t tile_status = 0;       // the last tile exchange found groundwater to take
  int64_t max_nodes = 0;
  int64_t num_junctions = 0;
  int64_t num_links = 0;
  int64_t* us_junc = nullptr;
  int64_t* ds_junc = nullptr;
  int64_t* nnodes = nullptr;
  int64_t** sec_type = nullptr;
  int64_t** inlet_type = nullptr;  // row 0: the outlet code of each junction
  int64_t* bound = nullptr;
  double* As_sjunc = nullptr;
  double* grate_sidelength_junc = nullptr;
  double** grate_sidelength_node = nullptr;
  double* grate_dia_sjunc = nullptr;
  double** grate_dia_node = nullptr;
  double** As = nullptr;
  double* us_Zinv = nullptr;
  double* ds_Zinv = nullptr;
  double* ground_elev = nullptr;
  double* junc_bottom = nullptr;
  double* junc_head = nullptr;
  double** slink_node_Zinv = nullptr;
  double** slink_node_depth = nullptr;
  double** dx = nullptr;
  double** M_n = nullptr;
  double** S0 = nullptr;
  double** diameter = nullptr;
  double** width = nullptr;
  double** node_ground_elev = nullptr;
  int64_t array_dim = 0;
  double* Q_junc = nullptr;
  double** Q_node = nullptr;
  int64_t* drain_junc_gnum = nullptr;
  int64_t** superlink_node_gnum = nullptr;
  int64_t* chan_con_node = nullptr;
  int64_t* chan_con_link = nullptr;
  double* q_to_channel = nullptr;
  double* drain_Q_tile_grid = nullptr;    // per cell
  double* drain_vol_tile_grid = nullptr;  // per cell
  double** drain_tile_flow = nullptr;
  double* chan_heads_to_drain = nullptr;
  int64_t** node_i = nullptr;
  int64_t** node_j = nullptr;
  int64_t* junct_i = nullptr;
  int64_t* junct_j = nullptr;
  double** pipe_conductivity = nullptr;
  double** spacing = nullptr;
  double** multiplier = nullptr;
  // Set by the drain step when an outlet delivered water to the surface or to a channel.
  double drain_to_surface = 0.0;
  double drain_to_channel = 0.0;
  double* ov_superlink_vol = nullptr;  // per cell
  double event_setup_value_1 = 0.0;
  double event_setup_value_2 = 0.0;
  int64_t gpi_cell_count = 0;
  int64_t gpi_max_pipes = 0;
  int64_t* gpi_ncellsingrid = nullptr;
  int64_t** gpi_link = nullptr;
  int64_t** gpi_node = nullptr;
  int64_t** gpi_gnum = nullptr;
  double** gpi_pct = nullptr;
  // Event totals are reset at each event start; run totals are reported at the end of the run.
  double ov_to_drain_event = 0.0;
  double ov_to_drain_total = 0.0;
  double drain_to_ov_event = 0.0;
  double drain_to_ov_total = 0.0;
  double gw_to_tile_event = 0.0;
  double gw_to_tile_total = 0.0;
  double drain_to_chan_event = 0.0;
  double drain_to_chan_total = 0.0;
  double* q_to_cell = nullptr;
  double timestep_setup_value_1 = 0.0;
  double timestep_setup_value_2 = 0.0;
  int64_t* superlink_junc = nullptr;
  int64_t* superlink_drain_junc = nullptr;
  double* q_to_superlink = nullptr;  // [superlink junction]
  double drain_to_sl_event = 0.0;
  double drain_to_sl_total = 0.0;
};

// Arrays [BMP] from 1 unless stated; tables [BMP][constituent].
struct BMP_struct {
  BMP_struct() = default;
  ~BMP_struct();
  BMP_struct(const BMP_struct&) = delete;
  BMP_struct& operator=(const BMP_struct&) = delete;

  int64_t* bmp_type = nullptr;
  int64_t num_bmps = 0;
  int64_t* GNUM = nullptr;
  double* area = nullptr;
  double* vol = nullptr;
  double* Ksat = nullptr;
  double* det = nullptr;
  double* TSS = nullptr;
  double** Con_conc = nullptr;
  double** MASS = nullptr;
  double* TSS_TE = nullptr;
  double** Con_TE = nullptr;
  double step_in = 0.0;
  double step_out = 0.0;
  double step_infil = 0.0;
  double step_to_gw = 0.0;
  double* step_con_mass = nullptr;
  double* Con_out = nullptr;
  // Run totals; the first two are printed at the end of the run.
  double global_in = 0.0;
  double global_out = 0.0;
  double global_to_gw = 0.0;
  double global_infil = 0.0;
  double* global_Con_mass_in = nullptr;
  double* global_Con_mass_out = nullptr;
  // Event totals, reset at each event start; the first two enter the event mass balance.
  double event_in = 0.0;
  double event_out = 0.0;
  double event_to_gw = 0.0;
  double event_infil = 0.0;
  double* event_Con_mass_int = nullptr;
  double* event_con_work = nullptr;
  double* inflow_var = nullptr;
  double* outflow_var = nullptr;
  int64_t* inflow_type = nullptr;
  int64_t* outflow_type = nullptr;
  int64_t bmp_active = 0;
  int64_t* GNUM_num = nullptr;  // per cell
  // Rain that the rain-to-surface step puts on BMP cells.
  double event_rain_captured = 0.0;
  double global_rain_captured = 0.0;
  double step_value_1 = 0.0;  // reset at each event start
  double step_value_2 = 0.0;
  double* soil_vol = nullptr;
  double* soil_depth = nullptr;
  double event_soil_drain = 0.0;  // reported in the event report
  double global_soil_drain = 0.0;
};
