/*
 * Sizes the exchange arrays of the superlink network, reads the lists of junctions and nodes
 * wanted for output, and gathers the record's arrays into the argument of one solver call. The two
 * readers store their numbers unchecked and Setup_Superlink_Info tests them later, so it has to
 * run after the readers and once the network counts are in the record. Lists and arrays are
 * indexed from 1, which is why each is allocated with an extra element. Numbers out of range throw
 * an int after a message is written to err.
 */
#include "superlink_setup.h"

#include <cstdio>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "model_state.h"
#include "startup_readers.h"
#include "superlink_network.h"

namespace {

// Has to equal the solver's constant of the same name, since both test the same inlet_type
// entries.
constexpr long kChannelOutlet = 999;

// Both ends of the range are allowed: with limit 5, 1 and 5 pass while 0 and 6 throw 400. A limit
// of 0 refuses every number.
void check_range(err_struct& err, const char* what, const char* file, long number, long limit) {
  if (number >= 1 && number <= limit) return;
  err.message << c_format<const char*, long, const char*, long>(
      "Error: card %s number %ld in the pipe network file %s lies outside 1 to %ld.\n", what,
      number, file, limit);
  throw 400;
}

// The output lists are read before the network; they are checked once it is known.
void check_output_locations(const main_var_struct& s, err_struct& err) {
  const long junctions = static_cast<long>(s.num_superjunctions);
  for (int64_t i = 1; i <= s.n_sl_junc_locations; ++i) {
    check_range(err, "superlink junction location", s.superlink_junc_location_file, s.sjunc[i],
                junctions);
  }
  for (int64_t i = 1; i <= s.n_sl_node_locations; ++i) {
    const long link = s.sl_link[i];
    // The superlink number is tested first because the next check uses it as an index into
    // superlink_cnodes.
    check_range(err, "superlink node location", s.superlink_node_location_file, link,
                static_cast<long>(s.num_superlinks));
    // A superlink of N pipes has N + 1 nodes, so with 4 pipes node 5 is still accepted.
    check_range(err, "superlink node location", s.superlink_node_location_file, s.sl_node[i],
                s.superlink_cnodes[link] + 1);
  }
}

}  // namespace

void Setup_Superlink_Info(main_var_struct& s, err_struct& err) {
  if (s.storm_sewer == 0) return;
  const long n = static_cast<long>(s.num_superjunctions);
  // A second set-up keeps the arrays of the first.
  if (s.superlink_q_to_cell == nullptr) {
    d_alloc(&s.superlink_q_to_cell, n + 1, "superlink_q_to_cell");
    d_alloc(&s.sewer_cell_exchange, static_cast<long>(s.cell_count) + 1, "ov_superlink_vol");
  }
  check_output_locations(s, err);
  // Without explicit channels the channel maps are neither allocated nor filled here.
  if (s.chan_explicit == 0) return;
  if (s.superlink_chan_con_node == nullptr) {
    l_alloc(&s.superlink_chan_con_node, n + 1, "superlink_chan_con_node");
    l_alloc(&s.superlink_chan_con_link, n + 1, "superlink_chan_con_link");
    d_alloc(&s.chan_heads_to_superlink, n + 1, "chan_heads_to_superlink");
    d_alloc(&s.superlink_q_to_channel, n + 1, "superlink_q_to_channel");
    // The largest slot used is links * (maxnodes + 1) + maxnodes. With 2 links and 3 nodes that is
    // 11, and 13 elements are allocated.
    const long slots = static_cast<long>((s.links + 1) * (s.maxnodes + 1)) + 1;
    d_alloc(&s.chan_superlink_vol, slots, "chan_superlink_vol");
  }
  for (long j = 1; j <= n; ++j) {
    if (s.inlet_type[0][j] != kChannelOutlet) continue;
    const long node = s.superjunct_j[j];
    const long link = s.superjunct_i[j];
    s.superlink_chan_con_node[j] = node;
    s.superlink_chan_con_link[j] = link;
    // Zero in either number means that no stream arc was found; both messages can appear before
    // the one throw.
    if (node == 0 || link == 0) {
      if (node == 0) {
        err.message << "Superlink outlet channel node not found, at superjunction " << j << ".\n";
      }
      if (link == 0) {
        err.message << "Superlink outlet channel link not found, at superjunction " << j << ".\n";
      }
      err.message << "Check your superlink input file to insure that superlink outlets\n"
                  << "terminate on stream arcs.\n";
      throw 400;
    }
    // The pair indexes the channel tables and the flat node slot.
    check_range(err, "SJUNC channel link", s.storm_sewer_file, link, static_cast<long>(s.links));
    check_range(err, "SJUNC channel node", s.storm_sewer_file, node, static_cast<long>(s.maxnodes));
  }
}

void Read_Superlink_Junc_Locations(main_var_struct& s, err_struct& err) {
  if (s.superlink_junc_location == 0) return;
  FILE* fp = s.superlink_junc_location_fp;
  const char* name = s.superlink_junc_location_file;
  long count = 0;
  // The null test comes first so that fscanf is not given a null file. A count of 0 is accepted
  // and leaves an empty list.
  if (fp == nullptr || std::fscanf(fp, "%ld", &count) != 1 || count < 0) {
    startup_readers::throw_file_premature_EOF_error(err, "superlink junction location", name);
  }
  s.n_sl_junc_locations = count;
  // Releases the list of an earlier read before the pointer is overwritten.
  l_free(&s.sjunc);
  l_alloc(&s.sjunc, count + 1, "sjunc");
  for (long i = 1; i <= count; ++i) {
    if (std::fscanf(fp, "%ld \n", &s.sjunc[i]) != 1) {
      startup_readers::throw_file_premature_EOF_error(err, "superlink junction location", name);
    }
  }
}

void Read_Superlink_Node_Locations(main_var_struct& s, err_struct& err) {
  if (s.superlink_node_location == 0) return;
  FILE* fp = s.superlink_node_location_fp;
  const char* name = s.superlink_node_location_file;
  long count = 0;
  if (fp == nullptr || std::fscanf(fp, "%ld", &count) != 1 || count < 0) {
    startup_readers::throw_file_premature_EOF_error(err, "superlink node location", name);
  }
  s.n_sl_node_locations = count;
  l_free(&s.sl_link);
  l_free(&s.sl_node);
  l_alloc(&s.sl_link, count + 1, "sl_link");
  l_alloc(&s.sl_node, count + 1, "sl_node");
  for (long i = 1; i <= count; ++i) {
    // Each entry is a pair, superlink first and node second, and half a pair counts as a premature
    // end.
    if (std::fscanf(fp, "%ld %ld \n", &s.sl_link[i], &s.sl_node[i]) != 2) {
      startup_readers::throw_file_premature_EOF_error(err, "superlink node location", name);
    }
  }
}

// Mostly copies pointers, so the solver writes heads, depths, flows and volumes straight into the
// record. The result is good for one step: call_number and dt are fixed here, and the pointers
// hold only while s and its arrays stay allocated.
superlink_call superlink_call_of(main_var_struct& s, double dt, double* intake) {
  superlink_call c;
  c.call_number = static_cast<long>(s.sewer_step_count);
  c.grid_size = s.grid_size;
  c.dt = dt;
  c.h = s.h;
  c.tile_flow = s.superlink_tile_flow;
  c.slink_dim = static_cast<long>(s.slink_dim);
  c.nsjunc = static_cast<long>(s.num_superjunctions);
  c.nslinks = static_cast<long>(s.num_superlinks);
  c.us_sjunc = s.us_sjunc;
  c.ds_sjunc = s.ds_sjunc;
  c.nnodes = s.nnodes;
  c.cnodes = s.superlink_cnodes;
  c.bound = s.bound;
  c.node_ground_elev = s.node_ground_elev;
  c.ground_elev = s.ground_elev;
  c.sec_type = s.sec_type;
  c.inlet_type = s.inlet_type;
  c.As_sjunc = s.As_sjunc;
  c.As = s.As;
  c.diameter = s.diameter;
  c.width = s.width;
  c.slink_node_Zinv = s.slink_node_Zinv;
  c.us_Zinv = s.us_Zinv;
  c.ds_Zinv = s.ds_Zinv;
  c.junc_bottom = s.junc_bottom;
  c.sjunc_head = s.sjunc_head;
  c.slink_node_depth = s.slink_node_depth;
  c.M_n = s.M_n;
  c.S0 = s.S0;
  c.Q_junc = s.Q_junc;
  c.Q_node = s.Q_node;
  c.dxc = s.dxc;
  c.grate_sidelength_sjunc = s.grate_sidelength_sjunc;
  c.grate_sidelength_node = s.grate_sidelength_node;
  c.grate_dia_sjunc = s.grate_dia_sjunc;
  c.grate_dia_node = s.grate_dia_node;
  c.junc_gnum = s.superlink_junc_gnum;
  c.node_gnum = s.superlink_node_gnum;
  c.leaky_pipes = static_cast<long>(s.superlink_leaky);
  c.c_opt = s.superlink_c_opt != 0 ? 1 : 0;
  c.high_head_release = s.high_head_release != 0 ? 1 : 0;
  c.tile_flag = static_cast<long>(s.sewer_tile_status);
  drain_var_struct* d = s.drain.get();
  // The drain inflow is switched on only if the drain record exists as well as the flag.
  c.storm_drain = s.storm_drain != 0 && d != nullptr ? 1 : 0;
  c.drain_q_to_superlink = d != nullptr ? d->q_to_superlink : nullptr;
  c.chan_con_link = s.superlink_chan_con_link;
  c.chan_con_node = s.superlink_chan_con_node;
  // The solver finds a channel slot as link * stride + node, the layout that Setup_Superlink_Info
  // sized.
  c.chan_node_stride = static_cast<long>(s.maxnodes) + 1;
  c.q_to_channel = s.superlink_q_to_channel;
  c.q_to_cell = s.superlink_q_to_cell;
  c.ov_superlink_vol = s.sewer_cell_exchange;
  c.chan_superlink_vol = s.chan_superlink_vol;
  c.surface_intake_vol = intake;
  c.storage_event_start = &s.sewer_report_volume;
  c.vol_to_network = &s.sl_vol_to_network;
  c.vol_from_network = &s.sl_vol_from_network;
  c.network_storage = &s.sl_remaining_vol;
  c.to_channel_flag = &s.sewer_to_channel;
  c.to_overland_flag = &s.sewer_to_surface;
  return c;
}
