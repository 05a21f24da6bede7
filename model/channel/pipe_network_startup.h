// The storm-drain networks at start-up: the superlink network and the plain drain network are
// read through the pipe-network object and then tied to the grid cells and channel nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct err_struct;
struct main_var_struct;
struct drain_var_struct;
class superlinks;
struct pipe_network_fields;

// The channel nodes that a junction discharging to a channel is matched against: per link
// from 1, per node from 1, the node's grid row, column and cell number.
struct channel_node_table {
  int64_t links = 0;
  std::vector<std::vector<long>> row;
  std::vector<std::vector<long>> col;
  std::vector<std::vector<long>> cell;

  // Room for `count` links of the given node counts (index 0 of each level spare).
  void size_links(int64_t count, const std::vector<long>& nodes_per_link);
};

// Fills con_vect, the cell of each channel node: from the grid-stream pairs when that file gave
// them (a node in several cells takes the last), else from the cells' links and nodes
// (con_link, con_node) through c_connect. Pairs naming a node or cell outside the network are
// skipped.
void connect_channel_cells(main_var_struct& s);

// The channel network of the record as the table above: the cell of node k of link j is
// con_vect[k][j], its row and column those of that cell. Empty without channel routing.
channel_node_table channel_nodes_of(main_var_struct& s);

// One network's junction and node positions and the cell numbers the tie fills.
struct pipe_network_view {
  const char* kind = "";  // names the network in refusals
  bool superlink = true;  // the superlink texts of a channel outlet without channel routing
  int64_t junctions = 0;
  int64_t links = 0;
  int64_t node_rows = 0;  // rows of the node tables, so k runs at most to node_rows
  const long* junct_i = nullptr;
  const long* junct_j = nullptr;
  const long* outlet_code = nullptr;  // per junction: 999 channel, 888 overland, 666 junction
  const long* link_nodes = nullptr;   // per link
  long* const* node_i = nullptr;      // [node][link]
  long* const* node_j = nullptr;
  long* junc_gnum = nullptr;
  long** node_gnum = nullptr;
};

// Gives every junction and node of the network its grid cell: channel outlets the cell of the
// channel node at their position (the last match, 0 for none), the others the mask value at
// their position. Row or column 0 is the spare border and gives cell 0; a position outside
// 0 .. rows or 0 .. cols, or a link with more nodes than its tables hold, stops with 400. A
// channel outlet without channel routing throws 137.
void tie_pipe_network_to_grid(const pipe_network_view& network, long** mask, int64_t rows,
                              int64_t cols, bool channel_routing,
                              const channel_node_table& channel_nodes, err_struct& err);

// The two header lines of the drain output file.
std::string drain_output_header(const drain_var_struct& drain, bool cfs, bool long_term);

// What follows the superlink network reader: the leaky-pipe arrays, the announcement and the
// size warnings, the cell-number tables and the tie.
void setup_superlink_grid(main_var_struct& s, err_struct& err,
                          const channel_node_table& channel_nodes);
// The same for the plain drain network, with the drain output header when it is asked for.
void setup_drain_grid(main_var_struct& s, err_struct& err, const channel_node_table& channel_nodes);

// Where the network file reader puts the superlink network (model-state labels) and the
// plain drain network (drain-record labels).
pipe_network_fields superlink_fields(main_var_struct& s);
pipe_network_fields drain_fields(main_var_struct& s, drain_var_struct& d);

// The start-up readers of the two networks.
void read_superlink_network(main_var_struct& s, err_struct& err, superlinks& network);
void read_drain_pipe_network(main_var_struct& s, err_struct& err, superlinks& network);
