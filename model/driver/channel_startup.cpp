// Start-up of the channel network: the channel input and grid-stream files, the node work
// arrays of the routing step and every node's initial water level.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "allocators.h"
#include "c_format.h"
#include "chan_point_input.h"
#include "channel_input.h"
#include "channel_lake_input.h"
#include "channel_network_checks.h"
#include "channel_records.h"
#include "channel_state_views.h"
#include "constituent_registry.h"
#include "dates.h"
#include "elevation_series.h"
#include "err_struct.h"
#include "error_catalogue.h"
#include "ex_section.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "nutrient_states.h"
#include "pipe_network_startup.h"
#include "replace_io.h"
#include "sediment_inputs.h"
#include "startup_readers.h"
#include "time_series.h"
#include "token_readers.h"
#include "veska_sim.h"

namespace {

// The mass a node starts with, from its start concentration, in the channel's and the run's
// initial totals; a dry node starts empty.
void book_initial_node_mass(main_var_struct& s, long link, long node) {
  // Nodes are numbered flat as node plus link times (maxnodes + 1): with maxnodes 10, node 3 of
  // link 2 is 3 + 11 * 2 = 25. A number beyond num_flat_nodes has no entry in the constituent
  // arrays and is skipped.
  const long f = node + static_cast<long>(s.maxnodes + 1) * link;
  if (f > s.num_flat_nodes) return;
  for (long c = 1; c <= static_cast<long>(s.num_constituents); ++c) {
    double* conc = s.chan_node_conc[c];
    double* mass = s.chan_node_mass[c];
    if (conc == nullptr || mass == nullptr) continue;
    // A dry node also loses its start concentration, so that no concentration stands without a
    // mass behind it.
    if (s.area[node][link] <= 1e-16) {
      conc[f] = 0.0;
      mass[f] = 0.0;
      continue;
    }
    // Volume is area times node spacing: area 2, spacing 50 and concentration 4 give a mass of
    // 400, and the totals below grow by 400 / 1000 = 0.4.
    mass[f] = s.area[node][link] * s.chan_dx[link] * conc[f];
    // Both totals are checked against their own length; a constituent beyond it keeps its node
    // mass but is not summed.
    if (c <= s.CHAN_MASS_INIT.get_num_cells()) s.CHAN_MASS_INIT[c] += mass[f] / 1000.0;
    if (c <= s.GLOBAL_MASS_INIT.get_num_cells()) s.GLOBAL_MASS_INIT[c] += mass[f] / 1000.0;
  }
}

}  // namespace

// The order of the steps matters: the input reader sets the network sizes, the node tables are
// sized from them, and the hotstart and transport set-up then write into those tables.
// main_channel_init later reads the area table that is made sure of here. Without an explicit
// channel nothing is read or allocated.
void veska_sim::Read_New_Streams() {
  main_var_struct& s = *state;
  if (s.chan_explicit == 0) return;
  startup_readers::announce(
      s, c_format<const char*>("reading channel input data from file %s\n", s.channel_input_file));
  chan_input_options options = run_chan_input_options(s);
  // The grid-stream file is handed over only for new_streams; the option otherwise keeps its
  // default.
  if (s.new_streams != 0) options.grid_stream = &s.stream_cell_fp;
  chan_input_result result;
  try {
    read_chan_input(s.channel_input_fp, s, options, result, elev_series.get(), time_series.get(),
                    s.rio);
  } catch (const std::bad_alloc& failure) {
    // The sizes come from the channel files: name them, and the array whose size overflowed.
    err.message << "Error: a count read from the channel input file " << s.channel_input_fp.name();
    if (s.new_streams != 0) err.message << " or the grid-stream file " << s.stream_cell_fp.name();
    err.message << " is too large to hold.\n";
    // A plain bad_alloc says nothing about which array failed, so extra text is added only for the
    // overflow type.
    if (const auto* overflow = dynamic_cast<const array_size_overflow*>(&failure)) {
      err.message << overflow->what();
    }
    throw 400;
  }
  // The reader can fail in two ways: by the exception handled above, or by leaving an error
  // pending, which is caught here before the arrays are touched.
  if (error_pending(err)) {
    // The driver's check after this reader only looks at the stop request: issue the code so
    // that the run stops instead of going on with the channel arrays missing.
    if (err.stop == 0) err.main_err();
    return;
  }
  if (s.options.xyinput.do_st()) {
    s.options.xyinput.set_st_linknodes(s.links, s.nx1, s.ltype, s.lnx, s.lny);
  }

  // Nodes, links and cells are numbered from 1, so each extent is one larger than its count: 4
  // nodes and 3 links need a table of 5 by 4, indexed [node][link].
  const long nd = static_cast<long>(s.maxnodes + 1);
  const long ld = static_cast<long>(s.links + 1);
  const long cells = static_cast<long>(s.cell_count + 1);
  d2_alloc(nd, ld, &s.yp_max_flood, "yp_max_flood");
  // This must come before the sediment and contaminant set-up and the qriv allocation below,
  // because it switches chan_con_trans on for them.
  if (s.channel_sediment == 1 && s.sed_transport_mode == 2) s.chan_con_trans = 1;
  Setup_Channel_Sediment();
  if (s.chan_lakes != 0) {
    // The loop stops at the shorter of the lake count and the volume list, and slot 0 is unused.
    for (int64_t k = 1; k <= s.num_lakes && static_cast<std::size_t>(k) < s.lake_volume.size();
         ++k) {
      s.init_lake_volume += s.lake_volume[k];
    }
    if (s.gw_simulation == 1 && s.gwbound != nullptr) {
      // The copy holds the boundary codes as they stand now; later changes to gwbound do not reach
      // it.
      l_alloc(&s.og_gwbound_type, cells, "og_gwbound_type");
      for (int64_t c = 1; c <= s.cell_count; ++c) s.og_gwbound_type[c] = s.gwbound[c];
    }
  }
  for (double*** table :
       {&s.chan_node_depth, &s.area, &s.area_old, &s.conv, &s.dconv, &s.stdummy, &s.topw}) {
    // A table that exists already keeps its contents. The rest must exist before
    // Read_Channel_Hotstart, which writes area and chan_node_depth.
    if (*table == nullptr) d2_alloc(nd, ld, table, "channel node table");
  }
  Read_Channel_Hotstart();
  if (s.chan_lakes != 0) flood_links_below_lakes(s);
  // The nutrient arrays come first because Setup_Channel_Contaminants is given a view of them; the
  // binding follows once both sets have been prepared.
  nutrient_channel_malloc(s);
  Setup_Channel_Contaminants();
  nutrient_channel_bind(s);
  if (s.nutrients != 0 && s.nutrient_main != nullptr) {
    ntraq_ReadAqEnv_st();
    ntr_ReadSTNtrInit();
    check_stop();
  }
  if (s.stream_loss != 0 || s.chan_con_trans != 0) {
    if (s.qriv == nullptr) d2_alloc(nd, ld, &s.qriv, "qriv");
    if (s.av_qriv == nullptr) d2_alloc(nd, ld, &s.av_qriv, "av_qriv");
  }
  if (s.chan_lakes != 0 && s.m_lake != 0 && s.lake_source == nullptr) {
    d_alloc(&s.lake_source, cells, "lake_source");
  }
  if (s.chan_lakes != 0 && s.m_lake != 0 && s.gst_qlake == nullptr) {
    d_alloc(&s.gst_qlake, cells, "gst_qlake");
  }
  // Water-level maxima of the erodible breakpoint links, one row per breakpoint link.
  long bp_rows = 0;
  // The highest breakpoint index sizes the table: links with bplink 2 and 5 give bp_rows 5 and six
  // rows, row 0 unused. Without such links, or without bplink, the maximum stays 0 and no table is
  // made.
  for (long k = 1; k <= s.links; ++k) {
    if (is_erodible_breakpoint(s.ltype[k]) && s.bplink != nullptr) {
      bp_rows = std::max(bp_rows, s.bplink[k]);
    }
  }
  if (bp_rows > 0 && s.max_yp == nullptr) d2_alloc(bp_rows + 1, nd, &s.max_yp, "max_yp");

  Read_Hydrograph_Locations();
  Read_gwflux_Locations();
  Read_celldepdis_Locations();
  Read_Sedograph_Locations();
  // Output lists only: the pipe network itself is read later by its own start-up.
  Read_Superlink_Junc_Locations();
  Read_Superlink_Node_Locations();

  s.head_links = 0;
  // A link with ndep 0 counts as a head link; the count starts from zero so that it does not add
  // to an older one.
  for (long k = 1; k <= s.links; ++k) {
    if (s.ndep[k] == 0) ++s.head_links;
  }
  if (s.con_vect == nullptr) l2_alloc(nd, ld, &s.con_vect, "con_vect");
  if (s.qlat == nullptr) d2_alloc(nd, ld, &s.qlat, "qlat");
  // The pipe networks find the cell of a channel node here.
  connect_channel_cells(s);

  if (s.calibration_quiet != 1) std::puts("Setting up the grid-stream data... ");
  Setup_GST_Info();
  if (s.super_quiet == 0 && s.calibration_quiet != 1) std::puts("done.");
  Setup_Sacramento_Links();
  Setup_conceptual_gw_Links();

  check_short_links(static_cast<long>(s.links), s.nx, s.rio);
  // This check compares the stream nodes with the cell elevations, so Read_Elevation_Map must have
  // filled s.elev beforehand.
  if (s.new_streams != 0 && s.gst_ncellsingrid != nullptr) {
    check_bad_thalweg(static_cast<long>(s.n_stream_cells), s.gst_ncellsingrid, s.gst_gnum,
                      s.gst_link, s.gst_node, s.elev, s.bel, static_cast<long>(s.links),
                      static_cast<long>(s.maxnodes), static_cast<long>(s.cell_count), s.rio);
  }
}

// Initial water level of every stream node: from the depth hotstart, else a dry bed.
void veska_sim::Setup_Channel_Sediment() { setup_channel_sediment(*state, err); }

// Hotstart lines are taken in link order and, within a link, in node order. Lakes and structures
// take no line, so the file must leave them out as well.
void veska_sim::Read_Channel_Hotstart() {
  main_var_struct& s = *state;
  for (long k = 1; k <= s.links; ++k) {
    if (is_lake_or_structure(s.ltype[k])) continue;
    if (s.read_chan_hotstart == 0) {
      // A dry start puts the water level on the bed, which makes the depth zero, and sets the flow
      // to zero.
      for (long i = 1; i <= s.nx1[k]; ++i) {
        s.yp[i][k] = s.bel[i][k];
        s.qp[i][k] = 0.0;
      }
      continue;
    }
    for (long i = 1; i <= s.nx[k]; ++i) {
      std::string line(kLineLength, '\0');
      double level = 0.0;
      double area = 0.0;
      int64_t ignored = 0;
      // The daRead calls take successive values from the same buffer, so their order is the column
      // order: two integers, the level, then an optional area. The integers are passed over and
      // not compared with k and i. A line whose level cannot be read is reported like a file that
      // ends early.
      if (!s.rio->GetLine(line.data(), s.chan_hotstart_depth_in_fp) ||
          !daReadLong(line.data(), ignored) || !daReadLong(line.data(), ignored) ||
          !daReadDouble(line.data(), level)) {
        throw_file_premature_EOF_error("channel depth hotstart",
                                       s.chan_hotstart_depth_in_fp.name());
      }
      s.yp[i][k] = level;
      // A line without an area is accepted; main_channel_init works out the section from the depth
      // afterwards.
      if (daReadDouble(line.data(), area)) s.area[i][k] = area;
      double depth = s.yp[i][k] - s.bel[i][k];
      // A level below the bed is lifted onto it: level 9.8 over bed 10.0 becomes level 10.0 with
      // depth 0, so a depth stored here is not negative.
      if (depth < 0.0) {
        s.yp[i][k] = s.bel[i][k];
        depth = 0.0;
      }
      s.chan_node_depth[i][k] = depth;
      // One wet node is enough to set chan_continuous; a fully dry hotstart leaves the flag as it
      // was.
      if (depth > 1e-16) s.chan_continuous = 1;
    }
  }
}

// The leading :: in the body picks the free function; without it the name would find this member
// again. The count argument is not used.
void veska_sim::add_chan_arrays(int64_t kind, flex_array_2d<double>& array, int64_t /*count*/,
                                int64_t extra_rows, int64_t width) {
  ::add_chan_arrays(*state, err, nutrient_arrays_of(state->nutrient_main.get()), kind, array,
                    extra_rows, width);
}

void veska_sim::Setup_Channel_Contaminants() {
  setup_channel_contaminants(*state, err, nutrient_arrays_of(state->nutrient_main.get()));
}

// Grid-stream runs get their per-cell exchange tables here, after the node spacing has been
// checked. The null tests keep tables that already exist.
void veska_sim::Setup_GST_Info() {
  main_var_struct& s = *state;
  if (s.new_streams == 0) return;
  for (long k = 1; k <= s.links; ++k) {
    if (is_lake_or_structure(s.ltype[k])) continue;
    // The spacing is a factor in node volumes and masses, so a value near zero stops the run with
    // code 400. Lakes and structures are exempt.
    if (s.chan_dx[k] < 0.0001) {
      err.message << "\nYour channel node spacing is " << s.chan_dx[k] << " in link " << k << "\n"
                  << "You must specify a realistic value.\n";
      throw 400;
    }
  }
  // Rows are stream cells and columns the nodes within a cell, both counted from 1: 200 stream
  // cells with at most 4 nodes give 201 by 5.
  const long rows = static_cast<long>(s.n_stream_cells + 1);
  const long cols = static_cast<long>(s.max_nodes_in_cell + 1);
  if (s.gst_qlat == nullptr) d2_alloc(rows, cols, &s.gst_qlat, "gst_qlat");
  if (s.gw_simulation != 0 || s.stream_loss != 0 || s.chan_con_trans == 1) {
    if (s.gst_qriv == nullptr) d2_alloc(rows, cols, &s.gst_qriv, "gst_qriv");
    if (s.gst_qriv_vol == nullptr) d2_alloc(rows, cols, &s.gst_qriv_vol, "gst_qriv_vol");
    // Unlike its neighbours, gst_Vp is indexed by channel node and link.
    if (s.gst_Vp == nullptr) {
      d2_alloc(static_cast<long>(s.maxnodes + 1), static_cast<long>(s.links + 1), &s.gst_Vp,
               "gst_Vp");
    }
  }
  if (s.chan_lakes != 0 && s.m_lake != 0 && s.gst_qlake == nullptr) {
    d_alloc(&s.gst_qlake, static_cast<long>(s.cell_count + 1), "gst_qlake");
  }
}

// Section state of every node from its start level, and the channel volume the run starts with.
void veska_sim::main_channel_init() {
  main_var_struct& s = *state;
  if (s.head_bound != 0) {
    if (s.bound_ts != 0) {
      // The series is looked up by name, so the time series must be loaded by now. An unknown name
      // leaves code 127 in err and returns, and the caller has to check it.
      s.bound_ts_series = time_series->tsPointerFromName(s.bound_ts_file);
      if (s.bound_ts_series == nullptr) {
        err.code = 127;
        err.set_file_kind(s.bound_ts_file);
        return;
      }
    }
    // The boundary is written before ex_section runs, so the section state is computed with it in
    // place.
    main_update_stream_head_bound();
    s.chan_continuous = 1;
  }
  // Only the routed network has sections; the point inputs are opened and checked either way.
  if (s.chan_explicit != 0) {
    chan_network net = channel_network_of(s);
    chan_node_state node_state = channel_node_state_of(s);
    long exceeded = 0;
    // This call must precede the loop below, because volume and mass both use the node areas it
    // derives from the depths.
    ex_section(net, node_state, kSectionFromDepth, &exceeded, &err);
    if (error_pending(err)) return;
    for (long k = 1; k <= s.links; ++k) {
      if (is_structure_lake_or_flooded(s.ltype[k])) continue;
      for (long i = 1; i <= s.nx[k]; ++i) {
        // Volume is spacing times area, so spacing 50 and area 2 add 100. The sum is not reset
        // here.
        s.init_chan_volume += s.chan_dx[k] * s.area[i][k];
        if (s.chan_con_trans != 0) book_initial_node_mass(s, k, i);
      }
    }
  }
  if (s.new_streams != 0 && s.soil_erosion != 0 && s.gst_ncellsingrid != nullptr) {
    if (s.channel_cells == nullptr) {
      l_alloc(&s.channel_cells, static_cast<long>(s.cell_count + 1), "channel_cells");
    }
    // A cell reached by several nodes is simply marked again, and cell numbers outside 1 to
    // cell_count are passed over.
    for (long c = 1; c <= s.n_stream_cells; ++c) {
      for (long k = 1; k <= s.gst_ncellsingrid[c]; ++k) {
        const long g = s.gst_gnum[c][k];
        if (g >= 1 && g <= s.cell_count) s.channel_cells[g] = 1;
      }
    }
  }
  // An empty file name means that the project has no channel point inputs.
  if (s.chan_point_input_file[0] == '\0') return;
  const char* name = s.chan_point_input_file;
  if (!s.chan_point_input_fp.open(name, "r")) {
    err.message << "Can't open " << name << " to read channel point source input file \n"
                << "There will be no point inputs to the channel file \n";
    err.code = 301;
    err.main_err();
    return;
  }
  s.chan_point_on = 1;
  // Point inputs set chan_continuous just as a wet hotstart or a head boundary does.
  s.chan_continuous = 1;
  // The size follows the flat numbering of book_initial_node_mass: 3 links and maxnodes 10 give 4
  // * 11 = 44, above the highest flat number 10 + 11 * 3 = 43.
  const long flat_nodes = static_cast<long>((s.links + 1) * (s.maxnodes + 1));
  d_alloc(&s.chan_point_Q, flat_nodes + 1, "chan_point_Q");
  l_alloc(&s.chan_point_address, flat_nodes + 1, "chan_point_address");
  if (s.chan_con_trans != 0) d_alloc(&s.vol_chan_point, flat_nodes + 1, "vol_chan_point");
  const long read = read_chan_point_input_data(s.chan_point_input_fp, chan_point_arrays_of(s),
                                               chan_point_schedule_of(s), &err);
  // A result of 1 means that a first record was read, and its date becomes the next input time; -1
  // means that the file ended too soon.
  if (read == 1) {
    s.chan_point_next_time = greg_2_jul(s.chan_point_year, s.chan_point_month, s.chan_point_day,
                                        s.chan_point_hour, s.chan_point_minute, 0);
  } else if (read == -1) {
    throw_file_premature_EOF_error("channel point data", name);
  }
}

void veska_sim::main_update_stream_head_bound() {
  write_stream_head_bound(*state, time_series.get());
}
