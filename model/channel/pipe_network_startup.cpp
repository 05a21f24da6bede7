/*
 * Reads the two storm-drain networks and ties their junctions and nodes to grid cells. For each
 * network a reader opens the files, gives the pipe-network object a record of addresses in the
 * model state, closes the files, and lets a setup step allocate the cell-number tables and call
 * the common tie. The tie sees both networks through one kind of view and matches channel outlets
 * against a table made from con_vect, which must be filled by then. The superlink network goes
 * before the drain network, because they share vol_tile_grid and the superlink_leaky switch.
 */
#include "pipe_network_startup.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "allocators.h"
#include "c_format.h"
#include "channel_network.h"
#include "err_struct.h"
#include "model_state.h"
#include "startup_readers.h"
#include "superlink_network.h"

namespace {

// These codes stand in row 0 of the inlet-type table, one for each junction. The tie treats an
// overland outlet like an ordinary junction and takes the mask value at its position; here its
// code matters only for the label in the drain output header.
constexpr long kChannelOutlet = 999;
constexpr long kOverlandOutlet = 888;
constexpr long kJunctionOutlet = 666;
constexpr int64_t kSlowNetworkSize = 10000;

// A grid-pipe file of the wrong layout has printed its lines; the run ends without more text.
void stop_after_format_error(long status) {
  if (status == -9) throw -1;
}

// The leaky switch is one of the values the reader fills through the fields record, so it can be
// tested only after the read. tile_drains is raised here but not cleared.
void read_superlink_files(superlinks& network, main_var_struct& s, err_struct& err) {
  stop_after_format_error(network.read_superlink(
      s.storm_sewer_fp, s.grid_pipe_fp, superlink_fields(s), s.superlink_c_opt != 0, &err, s.rio));
  // The run's tile-drain switch follows the network's leaky pipes.
  if (s.superlink_leaky != 0) s.tile_drains = 1;
}

void read_drain_files(superlinks& network, main_var_struct& s, err_struct& err) {
  stop_after_format_error(network.read_drains(s.storm_drain_fp, s.drain_grid_pipe_fp,
                                              drain_fields(s, *s.drain), &err, s.rio));
}

// Both ends count as inside: with 10 rows, rows 0 to 10 pass and -1 and 11 fail. The tie indexes
// mask with what passes, so mask needs a row 0 and a column 0.
bool inside_grid(long row, long col, int64_t rows, int64_t cols) {
  return row >= 0 && row <= rows && col >= 0 && col <= cols;
}

// The tie relies on this not returning: it reads mask at the position directly after the call.
[[noreturn]] void refuse_position(err_struct& err, const std::string& what, long row, long col,
                                  int64_t rows, int64_t cols) {
  err.message << c_format<const char*, long, long, int64_t, int64_t>(
      "Error: %s lies at row %ld column %ld, outside the grid of %ld rows and %ld columns.\n",
      what.c_str(), row, col, rows, cols);
  throw 400;
}

}  // namespace

// The file names, grid size and mask are copied as they stand, so they must be set beforehand. The
// other entries are addresses of members of s: what the reader stores through them, table pointers
// included, lands in the model state, and s must outlive the record.
pipe_network_fields superlink_fields(main_var_struct& s) {
  pipe_network_fields f;
  f.file_name = s.storm_sewer_file;
  f.grid_pipe_file_name = s.grid_pipe_file;
  f.rows = static_cast<long>(s.job.rows);
  f.cols = static_cast<long>(s.job.cols);
  f.cell_map = s.mask;
  f.nsjunc = &s.num_superjunctions;
  f.nslinks = &s.num_superlinks;
  f.maxpipes = &s.superlink_node_dim;
  f.slink_dim = &s.slink_dim;
  f.leaky_pipes = &s.superlink_leaky;
  f.npipecells = &s.npipecells;
  f.maxnumpipes = &s.maxnumpipes;
  f.us_sjunc = &s.us_sjunc;
  f.ds_sjunc = &s.ds_sjunc;
  f.nnodes = &s.nnodes;
  f.bound = &s.bound;
  f.superjunct_i = &s.superjunct_i;
  f.superjunct_j = &s.superjunct_j;
  f.As_sjunc = &s.As_sjunc;
  f.ground_elev = &s.ground_elev;
  f.junc_bottom = &s.junc_bottom;
  f.sjunc_head = &s.sjunc_head;
  f.Q_junc = &s.Q_junc;
  f.us_Zinv = &s.us_Zinv;
  f.ds_Zinv = &s.ds_Zinv;
  f.grate_sidelength_sjunc = &s.grate_sidelength_sjunc;
  f.grate_dia_sjunc = &s.grate_dia_sjunc;
  f.inlet_type = &s.inlet_type;
  f.sec_type = &s.sec_type;
  f.node_i = &s.superlink_node_i;
  f.node_j = &s.superlink_node_j;
  f.As = &s.As;
  f.node_ground_elev = &s.node_ground_elev;
  f.slink_node_Zinv = &s.slink_node_Zinv;
  f.slink_node_depth = &s.slink_node_depth;
  f.Q_node = &s.Q_node;
  f.grate_sidelength_node = &s.grate_sidelength_node;
  f.grate_dia_node = &s.grate_dia_node;
  f.dx = &s.dx;
  f.M_n = &s.M_n;
  f.S0 = &s.S0;
  f.diameter = &s.diameter;
  f.width = &s.width;
  f.conductivity = &s.superlink_pipe_conductivity;
  f.spacing = &s.drain_spacing;
  f.multiplier = &s.drain_multiplier;
  // The five entries from cnodes to otc_pipe are set for the superlink network only; the drain
  // network leaves them at their defaults and takes its node counts from nnodes.
  f.cnodes = &s.superlink_cnodes;
  f.num_nodes = &s.num_nodes;
  f.dxc = &s.dxc;
  f.otc_node = &s.otc_node;
  f.otc_pipe = &s.otc_pipe;
  f.gpi_ncellsingrid = &s.gpi_ncellsingrid;
  f.gpi_link = &s.gpi_link;
  f.gpi_node = &s.gpi_node;
  f.gpi_gnum = &s.gpi_gnum;
  f.gpi_pct = &s.gpi_pct;
  return f;
}

// Points the same reader fields at the drain record, while file names, grid size and mask still
// come from s. A table that both networks read needs a line in both functions.
pipe_network_fields drain_fields(main_var_struct& s, drain_var_struct& d) {
  pipe_network_fields f;
  f.file_name = s.storm_drain_file;
  f.grid_pipe_file_name = s.drain_grid_pipe_file;
  f.rows = static_cast<long>(s.job.rows);
  f.cols = static_cast<long>(s.job.cols);
  f.cell_map = s.mask;
  f.nsjunc = &d.num_junctions;
  f.nslinks = &d.num_links;
  f.maxpipes = &d.max_nodes;
  f.slink_dim = &d.array_dim;
  f.leaky_pipes = &d.leaky_pipes;
  f.npipecells = &d.gpi_cell_count;
  f.maxnumpipes = &d.gpi_max_pipes;
  f.us_sjunc = &d.us_junc;
  f.ds_sjunc = &d.ds_junc;
  f.nnodes = &d.nnodes;
  f.bound = &d.bound;
  f.superjunct_i = &d.junct_i;
  f.superjunct_j = &d.junct_j;
  f.As_sjunc = &d.As_sjunc;
  f.ground_elev = &d.ground_elev;
  f.junc_bottom = &d.junc_bottom;
  f.sjunc_head = &d.junc_head;
  f.Q_junc = &d.Q_junc;
  f.us_Zinv = &d.us_Zinv;
  f.ds_Zinv = &d.ds_Zinv;
  f.grate_sidelength_sjunc = &d.grate_sidelength_junc;
  f.grate_dia_sjunc = &d.grate_dia_sjunc;
  f.inlet_type = &d.inlet_type;
  f.sec_type = &d.sec_type;
  f.node_i = &d.node_i;
  f.node_j = &d.node_j;
  f.As = &d.As;
  f.node_ground_elev = &d.node_ground_elev;
  f.slink_node_Zinv = &d.slink_node_Zinv;
  f.slink_node_depth = &d.slink_node_depth;
  f.Q_node = &d.Q_node;
  f.grate_sidelength_node = &d.grate_sidelength_node;
  f.grate_dia_node = &d.grate_dia_node;
  f.dx = &d.dx;
  f.M_n = &d.M_n;
  f.S0 = &d.S0;
  f.diameter = &d.diameter;
  f.width = &d.width;
  f.conductivity = &d.pipe_conductivity;
  f.spacing = &d.spacing;
  f.multiplier = &d.multiplier;
  f.gpi_ncellsingrid = &d.gpi_ncellsingrid;
  f.gpi_link = &d.gpi_link;
  f.gpi_node = &d.gpi_node;
  f.gpi_gnum = &d.gpi_gnum;
  f.gpi_pct = &d.gpi_pct;
  return f;
}

// Links beyond the end of nodes_per_link and links with negative counts get no nodes: with count 2
// and node counts {0, 3, -1}, link 1 has 4 entries and link 2 only the spare one. Entries start at
// 0, the number for no cell, and a second call discards the earlier contents.
void channel_node_table::size_links(int64_t count, const std::vector<long>& nodes_per_link) {
  links = count;
  for (auto* level : {&row, &col, &cell}) {
    level->assign(static_cast<std::size_t>(count) + 1, {});
    for (int64_t j = 1; j <= count; ++j) {
      const long n = j < static_cast<int64_t>(nodes_per_link.size()) ? nodes_per_link[j] : 0;
      (*level)[j].assign(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, 0);
    }
  }
}

// Nothing happens without con_vect. When neither the grid-stream pairs nor the con_link, con_node
// and mask tables are there, con_vect stays as it was.
void connect_channel_cells(main_var_struct& s) {
  if (s.con_vect == nullptr) return;
  const long node_dim = static_cast<long>(s.maxnodes + 1);
  const long link_dim = static_cast<long>(s.links + 1);
  if (s.gst_ncellsingrid != nullptr) {
    for (int64_t c = 1; c <= s.n_stream_cells; ++c) {
      for (long k = 1; k <= s.gst_ncellsingrid[c]; ++k) {
        const long link = s.gst_link[c][k];
        const long node = s.gst_node[c][k];
        const long g = s.gst_gnum[c][k];
        // The dimensions are one past the last valid index: with 3 links link_dim is 4, so link 3
        // passes and link 4 is skipped. Without these tests a stray pair would write outside
        // con_vect.
        if (link < 1 || link >= link_dim || node < 1 || node >= node_dim) continue;
        if (g < 1 || g > s.cell_count) continue;
        s.con_vect[node][link] = g;
      }
    }
    return;
  }
  if (s.con_link == nullptr || s.con_node == nullptr || s.mask == nullptr) return;
  c_connect(static_cast<long>(s.cell_count), node_dim * link_dim, node_dim,
            static_cast<long>(s.job.rows), static_cast<long>(s.job.cols), s.mask, s.con_link,
            s.con_node, s.con_vect);
}

// Turns con_vect from [node][link] into lists by link and then node, the order in which the tie
// searches. Node counts are capped at maxnodes to stay within the rows of con_vect. A node whose
// cell number is outside 1..cell_count keeps that number but has row and column 0, so no junction
// at row 1 or beyond matches it.
channel_node_table channel_nodes_of(main_var_struct& s) {
  channel_node_table table;
  if (s.chan_explicit == 0 || s.links < 1 || s.nx == nullptr) return table;
  std::vector<long> nodes(static_cast<std::size_t>(s.links) + 1, 0);
  for (int64_t j = 1; j <= s.links; ++j) nodes[j] = std::min<long>(s.nx[j], s.maxnodes);
  table.size_links(s.links, nodes);
  for (int64_t j = 1; j <= s.links; ++j) {
    for (long k = 1; k <= nodes[j]; ++k) {
      const long g = s.con_vect != nullptr ? s.con_vect[k][j] : 0;
      table.cell[j][k] = g;
      if (g < 1 || g > s.cell_count) continue;
      table.row[j][k] = static_cast<long>(s.cell_row[g]);
      table.col[j][k] = static_cast<long>(s.cell_col[g]);
    }
  }
  return table;
}

// The order of the junction tests matters. Channel outlets are matched by position and leave the
// loop before the bounds test, and drain junctions that name a superlink junction leave before
// their location number could be taken for a row. A refusal throws at the first bad entry, with
// the entries before it already filled.
void tie_pipe_network_to_grid(const pipe_network_view& net, long** mask, int64_t rows, int64_t cols,
                              bool channel_routing, const channel_node_table& channel_nodes,
                              err_struct& err) {
  for (int64_t i = 1; i <= net.junctions; ++i) {
    const long row = net.junct_i[i];
    const long col = net.junct_j[i];
    if (net.outlet_code[i] == kChannelOutlet) {
      if (!channel_routing) {
        if (net.superlink) {
          err.message << c_format<int64_t>(
              "You have specified subsurface network discharge to streams in Superlink Outlet "
              "%ld\nwithout specifying channel routing.\n",
              i);
        } else {
          err.set_file_kind(c_format<int64_t>("%ld", i).c_str());
        }
        throw 137;
      }
      // The 0 remains when no channel node lies at the position. The search does not stop at a
      // hit, so each channel outlet costs a pass over all channel nodes.
      net.junc_gnum[i] = 0;
      for (int64_t j = 1; j <= channel_nodes.links; ++j) {
        const std::vector<long>& node_rows = channel_nodes.row[j];
        for (std::size_t k = 1; k < node_rows.size(); ++k) {
          if (node_rows[k] == row && channel_nodes.col[j][k] == col) {
            net.junc_gnum[i] = channel_nodes.cell[j][k];
          }
        }
      }
      continue;
    }
    // A drain junction that empties into the superlink network names that network's junction
    // in its first location number; its cell is the superlink junction's (Setup_Drain_Info).
    if (!net.superlink && net.outlet_code[i] == kJunctionOutlet) continue;
    if (!inside_grid(row, col, rows, cols)) {
      refuse_position(err, c_format<const char*, int64_t>("%s junction %ld", net.kind, i), row, col,
                      rows, cols);
    }
    net.junc_gnum[i] = mask[row][col];
  }
  for (int64_t j = 1; j <= net.links; ++j) {
    // One row past the count is filled too: a count of 4 gives cells to k = 1 to 5. The limit
    // applies to that last row, so with node_rows 50 a count of 49 passes and 50 is refused.
    const long last = net.link_nodes[j] + 1;
    if (last > net.node_rows) {
      err.message << c_format<const char*, int64_t, long, int64_t>(
          "Error: %s link %ld has %ld nodes, more than its node tables hold (%ld).\n", net.kind, j,
          net.link_nodes[j], net.node_rows - 1);
      throw 400;
    }
    for (long k = 1; k <= last; ++k) {
      const long row = net.node_i[k][j];
      const long col = net.node_j[k][j];
      if (!inside_grid(row, col, rows, cols)) {
        refuse_position(
            err, c_format<const char*, int64_t, long>("%s link %ld node %ld", net.kind, j, k), row,
            col, rows, cols);
      }
      net.node_gnum[k][j] = mask[row][col];
    }
  }
}

std::string drain_output_header(const drain_var_struct& drain, bool cfs, bool long_term) {
  std::string text =
      cfs ? "Outlet Junction Discharges in CFS for overland and channel discharges \n"
          : "Outlet Junction Discharges in CMS for overland and channel discharges \n";
  text += long_term ? "   Date            " : "Elasped Time(min)";
  for (int64_t i = 1; i <= drain.num_junctions; ++i) {
    const long code = drain.inlet_type[0][i];
    const char* tag = code == kOverlandOutlet   ? "Ov"
                      : code == kChannelOutlet  ? "Ch"
                      : code == kJunctionOutlet ? "SL"
                                                : nullptr;
    if (tag != nullptr) text += c_format<int64_t, const char*>("    Junc %ld %s ", i, tag);
    if (code > 10) {
      // Pads the columns of junctions below 1000 to one width.
      for (const int64_t limit : {999, 99, 9}) {
        // Junction 7 is within all three limits and gets three spaces, 42 gets two, 420 one and
        // 1000 none.
        if (i <= limit) text += ' ';
      }
    }
  }
  text += '\n';
  return text;
}

// The superlink file must have been read, as its counts size the arrays made here. The tie writes
// through the view into superlink_junc_gnum and superlink_node_gnum, so both are allocated before
// the view is filled.
void setup_superlink_grid(main_var_struct& s, err_struct& err,
                          const channel_node_table& channel_nodes) {
  const long junctions = static_cast<long>(s.num_superjunctions);
  const long links = static_cast<long>(s.num_superlinks);
  const long node_dim = static_cast<long>(s.superlink_node_dim);
  if (s.superlink_leaky != 0) {
    d2_alloc(node_dim + 2, links + 1, &s.superlink_tile_flow, "superlink_tile_flow");
    d_alloc(&s.Q_tile_grid, static_cast<long>(s.cell_count) + 1, "Q_tile_grid");
    d_alloc(&s.vol_tile_grid, static_cast<long>(s.cell_count) + 1, "vol_tile_grid");
    d_alloc(&s.tilerecharge_to_gw, static_cast<long>(s.cell_count) + 1, "tilerecharge_to_gw");
    for (int64_t g = 1; g <= s.cell_count; ++g) s.Q_tile_grid[g] = s.vol_tile_grid[g] = 0.0;
  }
  if (s.super_quiet == 0) {
    c_printf("read superlink pipe file, %ld junctions, %ld links\n", s.num_superjunctions,
             s.num_superlinks);
  }
  if (s.num_superjunctions > kSlowNetworkSize) {
    std::puts(
        "Your superlink network has more than 10,000 superjunctions, expect your model to "
        "be very slow ");
  }
  if (s.superlink_node_dim > kSlowNetworkSize) {
    std::puts(
        "Your superlink network has more than 10,000 nodes, expect your model to be very "
        "slow ");
  }
  if (s.num_superlinks > kSlowNetworkSize) {
    std::puts(
        "Your superlink network has more than 10,000 links, expect your model to be very "
        "slow ");
  }
  l_alloc(&s.superlink_junc_gnum, junctions, "superlink_junc_gnum");
  // The tie checks a link's length only against net.node_rows, which has to stay in step with the
  // row count given here: node_dim 6 asks for 61 rows and lets k run to 60.
  l2_alloc(10 * node_dim + 1, links + 1, &s.superlink_node_gnum, "superlink_node_gnum");

  pipe_network_view net;
  net.kind = "superlink";
  net.superlink = true;
  net.junctions = junctions;
  net.links = links;
  net.node_rows = 10 * node_dim;
  net.junct_i = s.superjunct_i;
  net.junct_j = s.superjunct_j;
  net.outlet_code = s.inlet_type != nullptr ? s.inlet_type[0] : nullptr;
  net.link_nodes = s.superlink_cnodes;
  net.node_i = s.superlink_node_i;
  net.node_j = s.superlink_node_j;
  net.junc_gnum = s.superlink_junc_gnum;
  net.node_gnum = s.superlink_node_gnum;
  tie_pipe_network_to_grid(net, s.mask, s.job.rows, s.job.cols, s.chan_explicit != 0, channel_nodes,
                           err);
}

// Has to follow setup_superlink_grid when both networks leak: that step allocates vol_tile_grid
// without looking for an earlier array, while this one makes it only when it is missing.
void setup_drain_grid(main_var_struct& s, err_struct& err,
                      const channel_node_table& channel_nodes) {
  drain_var_struct& d = *s.drain;
  const long junctions = static_cast<long>(d.num_junctions);
  const long links = static_cast<long>(d.num_links);
  const long node_dim = static_cast<long>(d.max_nodes);
  const long cells = static_cast<long>(s.cell_count);
  if (d.leaky_pipes != 0) {
    // A leaky superlink network made the shared exchange array already.
    if (s.superlink_leaky == 0 && s.vol_tile_grid == nullptr) {
      d_alloc(&s.vol_tile_grid, cells + 1, "vol_tile_grid");
    }
    // Raised only after the test above, which needs the superlink network's own value; set
    // earlier, it would keep vol_tile_grid from being made. From here on superlink_leaky is set
    // when either network leaks.
    s.superlink_leaky = 1;
    s.tile_drains = 1;
    d2_alloc(node_dim + 2, links + 1, &d.drain_tile_flow, "drain_tile_flow");
    d_alloc(&d.drain_Q_tile_grid, cells + 1, "drain_Q_tile_grid");
    d_alloc(&d.drain_vol_tile_grid, cells + 1, "drain_vol_tile_grid");
    for (long g = 1; g <= cells; ++g) d.drain_Q_tile_grid[g] = d.drain_vol_tile_grid[g] = 0.0;
  }
  if (s.super_quiet == 0) {
    c_printf("read drain pipe file, %ld junctions, %ld links\n", d.num_junctions, d.num_links);
  }
  l_alloc(&d.drain_junc_gnum, junctions + 1, "drain_junc_gnum");
  l2_alloc(node_dim + 1, links + 1, &d.superlink_node_gnum, "superlink_node_gnum");

  pipe_network_view net;
  net.kind = "drain";
  net.superlink = false;
  net.junctions = junctions;
  net.links = links;
  net.node_rows = node_dim + 1;
  net.junct_i = d.junct_i;
  net.junct_j = d.junct_j;
  net.outlet_code = d.inlet_type != nullptr ? d.inlet_type[0] : nullptr;
  net.link_nodes = d.nnodes;
  net.node_i = d.node_i;
  net.node_j = d.node_j;
  net.junc_gnum = d.drain_junc_gnum;
  net.node_gnum = d.superlink_node_gnum;
  tie_pipe_network_to_grid(net, s.mask, s.job.rows, s.job.cols, s.chan_explicit != 0, channel_nodes,
                           err);

  // The tie is finished before the output file is created, so a refused position leaves no new
  // file. The file stays open in s on return.
  if (s.drain_output == 0) return;
  if (!s.drain_output_fp.open(s.drain_output_file, "w")) {
    startup_readers::throw_file_open_error(err, "drain output", s.drain_output_file);
  }
  std::fputs(drain_output_header(d, s.q_in_cfs != 0, s.long_term != 0).c_str(),
             static_cast<FILE*>(s.drain_output_fp));
}

// The restart flag is cleared even when the network is off. A missing main file throws 4, but a
// missing grid-pipe file is only announced and reading goes on with its handle unopened.
void read_superlink_network(main_var_struct& s, err_struct& err, superlinks& network) {
  s.superlink_restart = 0;
  if (s.storm_sewer == 0) return;
  if (!s.storm_sewer_fp.open(s.storm_sewer_file, "r")) {
    err.set_file_kind("superlink input file");
    err.set_file_name(s.storm_sewer_file);
    throw 4;
  }
  if (!s.grid_pipe_fp.open(s.grid_pipe_file, "r")) std::printf("\n No grid pipe file found \n");
  read_superlink_files(network, s, err);
  s.storm_sewer_fp.close();
  s.grid_pipe_fp.close();
  setup_superlink_grid(s, err, channel_nodes_of(s));
}

// The drain record is created before the switch is tested, so s.drain is not null even when the
// network is off. A record from an earlier call is destroyed.
void read_drain_pipe_network(main_var_struct& s, err_struct& err, superlinks& network) {
  s.drain = std::make_unique<drain_var_struct>();
  if (s.storm_drain == 0) return;
  if (!s.storm_drain_fp.open(s.storm_drain_file, "r")) {
    err.set_file_kind("non superlink drain pipe input file");
    err.set_file_name(s.storm_drain_file);
    throw 4;
  }
  if (!s.drain_grid_pipe_fp.open(s.drain_grid_pipe_file, "r")) {
    std::printf("\n No non superlink grid pipe file found \n");
  }
  read_drain_files(network, s, err);
  s.storm_drain_fp.close();
  s.drain_grid_pipe_fp.close();
  setup_drain_grid(s, err, channel_nodes_of(s));
}
