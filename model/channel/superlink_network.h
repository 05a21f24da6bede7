#pragma once

#include <memory>

#include "g_file.h"

struct err_struct;
class replace_io;
struct superlink_solver_state;

// Where the network file reader puts one pipe network: the superlink labels of the model-state
// record or the drain labels of the drain record. Every pointer addresses the record's field;
// the refinement fields (cnodes, num_nodes, dxc, otc_node, otc_pipe) are null for the drains.
struct pipe_network_fields {
  const char* file_name = "";  // as the project names it, for refusals
  const char* grid_pipe_file_name = "";  // likewise the grid-pipe file, also when it did not open
  long rows = 0;               // bounds of the cell-number map
  long cols = 0;
  long** cell_map = nullptr;  // [row][column], 0 outside the active grid

  long* nsjunc = nullptr;
  long* nslinks = nullptr;
  long* maxpipes = nullptr;
  long* slink_dim = nullptr;
  long* leaky_pipes = nullptr;
  long* npipecells = nullptr;
  long* maxnumpipes = nullptr;

  long** us_sjunc = nullptr;
  long** ds_sjunc = nullptr;
  long** nnodes = nullptr;
  long** bound = nullptr;
  long** superjunct_i = nullptr;
  long** superjunct_j = nullptr;
  double** As_sjunc = nullptr;
  double** ground_elev = nullptr;
  double** junc_bottom = nullptr;
  double** sjunc_head = nullptr;
  double** Q_junc = nullptr;
  double** us_Zinv = nullptr;
  double** ds_Zinv = nullptr;
  double** grate_sidelength_sjunc = nullptr;
  double** grate_dia_sjunc = nullptr;

  long*** inlet_type = nullptr;
  long*** sec_type = nullptr;
  long*** node_i = nullptr;
  long*** node_j = nullptr;
  double*** As = nullptr;
  double*** node_ground_elev = nullptr;
  double*** slink_node_Zinv = nullptr;
  double*** slink_node_depth = nullptr;
  double*** Q_node = nullptr;
  double*** grate_sidelength_node = nullptr;
  double*** grate_dia_node = nullptr;
  double*** dx = nullptr;
  double*** M_n = nullptr;
  double*** S0 = nullptr;
  double*** diameter = nullptr;
  double*** width = nullptr;
  double*** conductivity = nullptr;
  double*** spacing = nullptr;
  double*** multiplier = nullptr;

  long** cnodes = nullptr;
  long** num_nodes = nullptr;
  double*** dxc = nullptr;
  long*** otc_node = nullptr;
  long*** otc_pipe = nullptr;

  long** gpi_ncellsingrid = nullptr;
  long*** gpi_link = nullptr;
  long*** gpi_node = nullptr;
  long*** gpi_gnum = nullptr;
  double*** gpi_pct = nullptr;
};

// One call of the SUPERLINK solver: the step, the network arrays of the model-state record
// and the books the call adds to. Counts and arrays are those the network reader filled.
struct superlink_call {
  long call_number = 0;  // 0 at the first call of a run, 1 at the first call of an event
  double grid_size = 0.0;
  double dt = 0.0;  // s
  double* h = nullptr;
  double** tile_flow = nullptr;  // [pipe][superlink], m3/s
  long slink_dim = 0;
  long nsjunc = 0;
  long nslinks = 0;
  long* us_sjunc = nullptr;
  long* ds_sjunc = nullptr;
  long* nnodes = nullptr;
  long* cnodes = nullptr;
  long* bound = nullptr;
  double** node_ground_elev = nullptr;
  double* ground_elev = nullptr;
  long** sec_type = nullptr;
  long** inlet_type = nullptr;
  double* As_sjunc = nullptr;
  double** As = nullptr;
  double** diameter = nullptr;
  double** width = nullptr;
  double** slink_node_Zinv = nullptr;
  double* us_Zinv = nullptr;
  double* ds_Zinv = nullptr;
  double* junc_bottom = nullptr;
  double* sjunc_head = nullptr;
  double** slink_node_depth = nullptr;
  double** M_n = nullptr;
  double** S0 = nullptr;
  double* Q_junc = nullptr;
  double** Q_node = nullptr;
  double** dxc = nullptr;
  double* grate_sidelength_sjunc = nullptr;
  double** grate_sidelength_node = nullptr;
  double* grate_dia_sjunc = nullptr;
  double** grate_dia_node = nullptr;
  long* junc_gnum = nullptr;
  long** node_gnum = nullptr;
  long leaky_pipes = 0;
  long c_opt = 0;
  long high_head_release = 0;
  long tile_flag = 0;
  long storm_drain = 0;
  double* drain_q_to_superlink = nullptr;  // m3 per superjunction of this step
  long* chan_con_link = nullptr;
  long* chan_con_node = nullptr;
  long chan_node_stride = 0;

  // Books (+=) and results.
  double* q_to_channel = nullptr;        // m3 per superjunction
  double* q_to_cell = nullptr;           // m3 per superjunction
  double* ov_superlink_vol = nullptr;    // m3 per cell
  double* chan_superlink_vol = nullptr;  // m3 per flat channel node slot
  double* surface_intake_vol = nullptr;
  double* storage_event_start = nullptr;
  double* vol_to_network = nullptr;
  double* vol_from_network = nullptr;
  double* network_storage = nullptr;
  long* to_channel_flag = nullptr;
  long* to_overland_flag = nullptr;
};

// The sub-step of a call: the Courant limit tau when it is below the step, but never below
// ddt_min; and the length of the sub-step that starts at `elapsed`.
double superlink_substep(double dt, double tau, double ddt_min);
double superlink_next_substep(double dt, double elapsed, double dtau);

// The pipe-network object of a run: it reads both network files, runs the SUPERLINK solver
// and gives the inlet law of both networks. The network arrays live in the model-state record
// and the drain record; the object holds the solver's output file and the solver's work
// arrays, which belong to this run and are released with it.
class superlinks {
 public:
  superlinks();
  ~superlinks();
  superlinks(const superlinks&) = delete;
  superlinks& operator=(const superlinks&) = delete;

  // 0 "pipecells", 1 "cellij", 2 "numpipes", 3 "spipe", 4 anything else; the word and the
  // white space before it are removed from the line.
  static int caGetGridPipeCard(char* line);

  // 0 on success, -9 after a format error of the grid-pipe file. An invalid pipe prints its
  // line and throws 400; a card number outside its range throws 400; a missing grid-pipe
  // file under leaky pipes throws 4.
  long read_superlink(gFILE& network, gFILE& grid_pipe, const pipe_network_fields& f, long c_opt,
                      err_struct* err, replace_io* rio);
  long read_drains(gFILE& network, gFILE& grid_pipe, const pipe_network_fields& f, err_struct* err,
                   replace_io* rio);

  // The grate inlet law of both networks: flow into the pipes (m3/s, negative out onto the
  // cell); the cell depth is changed and the moved volume written to *vol.
  static double inlet_flow(long n, long surcharge, double head, double ground, double area,
                           double dt, double* h, long cell, double cell_area, double b, double D,
                           double* vol);

  // One SUPERLINK step; 0, or -9 when "superlink_flows.out" cannot be created at call 0.
  long superlink(const superlink_call& c, err_struct* err);

  // One-based dense LU with partial pivoting and implicit row scaling (rows and columns
  // 1..n); -1 for a row of zeros.
  static long ludcmp_tmq(double** a, long n, long* indx, double* d);
  static long lubksb_tmq(double** a, long n, long* indx, double* b);
  static int sl_nrerror(const char* text);

  // Opened without a replacement layer, so the name is used as written.
  gFILE flows_file;

 private:
  std::unique_ptr<superlink_solver_state> work_;
};
