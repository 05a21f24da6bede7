/*
 * Saves the state at the end of a run so that a later run can start from it. The channel state
 * goes as node lines into two files that are already open, one for yp and one for qp; groundwater,
 * overland depth and soil moisture go as GRASS rasters through write_map. The channel writer may
 * change the state it saves, since dry_node resets nodes before they are written. Only the
 * groundwater map reports a failed open as an error to its caller.
 */
#include "hotstart_files.h"

#include <unistd.h>

#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "grid_map_writers.h"
#include "link_type.h"
#include "model_state.h"

namespace {

// Writes one line to each file in the same call, so the two files list the same nodes in the same
// order.
void write_node(main_var_struct& s, long node, long link) {
  c_fprintf(s.chan_hotstart_depth_out_fp, "%ld %ld %lf \n", node, link, s.yp[node][link]);
  c_fprintf(s.chan_hotstart_flow_out_fp, "%ld %ld %lf\n", node, link, s.qp[node][link]);
}

// Sets the water level to the bed level, which is zero depth, and does so in the model state
// itself, not just in the output.
void dry_node(main_var_struct& s, long node, long link) {
  s.qp[node][link] = 0.0;
  s.yp[node][link] = s.bel[node][link];
}

// Writes `values` as a map of the run's grid into a file opened for writing; false when it
// cannot be opened.
bool write_map(main_var_struct& s, const char* name, const double* values) {
  gFILE file(s.rio);
  if (!file.open(name, "w")) return false;
  write_float_grass_map(file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west,
                        s.grid_rows, s.grid_cols, values);
  file.close();
  return true;
}

// The pair is opened at start-up without emptying it, so that a run that starts from the same
// files reads them whole; what they held goes only now, as the run's state is written.
void empty_for_writing(gFILE& file) {
  // Pending output is flushed before the file is cut, or it could reach the file afterwards.
  // Cutting does not move the write position, so the rewind is needed for the new lines to start
  // at byte 0.
  std::fflush(file);
  if (ftruncate(fileno(file), 0) == 0) std::rewind(file);
}

}  // namespace

void write_channel_hotstart(main_var_struct& s) {
  if (s.write_chan_hotstart == 0 || s.nx == nullptr || s.ltype == nullptr) return;
  if (s.chan_hotstart_depth_out_fp == nullptr || s.chan_hotstart_flow_out_fp == nullptr) return;
  empty_for_writing(s.chan_hotstart_depth_out_fp);
  empty_for_writing(s.chan_hotstart_flow_out_fp);
  if (s.chan_lakes != 0) {
    for (long k = 1; k <= s.links; ++k) {
      if (is_lake_or_structure(s.ltype[k])) continue;
      const bool flooded = is_flooded_stream(s.ltype[k]);
      // og_nx1, when present, sets how many nodes are written. With og_nx1 of 10 and nx of 7,
      // nodes 1 to 7 keep their state and 8 to 10 are written dry; a flooded stream is written dry
      // throughout.
      const long written = s.og_nx1 != nullptr ? s.og_nx1[k] : s.nx[k];
      for (long i = 1; i <= written; ++i) {
        if (flooded || i > s.nx[k]) dry_node(s, i, k);
        write_node(s, i, k);
      }
    }
    return;
  }
  // Without lakes only structures are left out, and the nodes are written as they stand.
  for (long k = 1; k <= s.links; ++k) {
    if (is_structure(s.ltype[k])) continue;
    for (long i = 1; i <= s.nx[k]; ++i) write_node(s, i, k);
  }
}

bool write_groundwater_hotstart(main_var_struct& s, err_struct& err) {
  if (s.gw_simulation == 0) return true;
  const char* name = "hotstart_file";
  if (write_map(s, name, s.elevgw)) return true;
  c_printf("Can't open gw hot start map for writing out hotstart info: %s\n", name);
  err.code = 4000;
  err.main_err();
  return false;
}

void write_overland_hotstart(main_var_struct& s) {
  // The input is closed even when no hotstart is to be written, and before the output is opened,
  // which may carry the same name.
  s.read_ov_hotstart_fp.close();
  if (s.options.write_ov_hotstart == 0) return;
  const char* name = s.options.write_ov_hotstart_file;
  // A failed open only prints a message here; the caller is not told and the run goes on.
  if (!write_map(s, name, s.h)) {
    c_printf("Can't open overland hotstart file for writing: %s\n", name);
  }
}

void write_soil_moisture_hotstart(main_var_struct& s) {
  s.read_sm_hotstart_fp.close();
  if (s.options.write_sm_hotstart == 0) return;
  const char* name = s.options.write_sm_hotstart_file;
  // theta_all is written as one packed value per active cell, like the depths above, and a failed
  // open is again only printed.
  if (!write_map(s, name, s.theta_all)) {
    c_printf("Can't open soil moisture hotstart file for writing: %s\n", name);
  }
}
