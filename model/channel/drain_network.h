// The plain drain network: a tree of junctions and links that passes the water its grate
// inlets and tile drains take down to its outlets in one step, without pipe hydraulics, and
// delivers it to a channel node, an overland cell or a superlink junction.
#pragma once

struct drain_var_struct;
struct err_struct;
struct main_var_struct;

// Outlet codes of a junction (row 0 of inlet_type).
constexpr long kDrainChannelOutlet = 999;
constexpr long kDrainOverlandOutlet = 888;
constexpr long kDrainSuperlinkOutlet = 666;

struct drain_step_args {
  double dt = 0.0;         // s
  double* h = nullptr;     // overland depth per cell, m; updated
  double cell_size = 0.0;  // m
  long node_stride = 0;    // channel node number in messages: node + stride * link
  long surcharge = 0;      // HIGH_HEAD_RELEASE
  long tile_flag = 0;      // the last tile exchange reported inflow
};

// One step of the network: junction and node inlets, tile inflows, the pass down the tree and
// the delivery at the outlets. The record's q_to_cell, q_to_channel, q_to_superlink and
// ov_superlink_vol (per cell) are added to; drain_to_surface and drain_to_channel are set to 1
// when water was exchanged with the surface or delivered to a channel. Returns 0, or -1 after
// a non-real delivery (code 300 issued through the run's record).
long drain_network_step(drain_var_struct& d, const drain_step_args& a, err_struct& err);

// Ties the drain network to the channels, the superlink network and the grid (outlet
// channel nodes, superlink junctions of 666 outlets, the exchange arrays) and checks its
// topology: every link's upstream junction is interior and starts no other link, links are
// numbered down the tree, and every junction that receives flow passes it on or is an
// outlet. A refusal throws 400.
void setup_drain_info(main_var_struct& s, err_struct& err);
