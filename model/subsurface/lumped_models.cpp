/*
 * Loads the inputs of the two lumped models into the run's record, each reader returning at once
 * when its model is switched off. The parameter readers are passed in as functions, and the ones
 * defined here only unpack the record into the longer overloads. Arrays a reader fills are
 * allocated before it is called. read_conceptual_gw and read_old_streams supply the upslope_area
 * and con_link that the conceptual link weights are built from, so both belong before that setup.
 */
#include "lumped_models.h"

#include "allocators.h"
#include "conceptual_groundwater.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "replace_io.h"
#include "sacramento.h"
#include "startup_readers.h"

void read_sacramento_params(gFILE& file, main_var_struct& s, err_struct& err) {
  // The argument list selects the overload that takes the separate fields, so this is no
  // recursion.
  read_sacramento_params(file, s.num_basins, s.sac_params, s.topo_index, s.topo_dex, s.mask,
                         s.elev, static_cast<long>(s.grid_rows), static_cast<long>(s.grid_cols),
                         s.grid_size, *s.rio, err);
}

void read_conceptual_gw_params(gFILE& file, main_var_struct& s, err_struct& err) {
  read_conceptual_gw_params(file, s.num_basins, s.congw, s.topo_index_cgs, s.upslope_area,
                            s.mask, s.elev, static_cast<long>(s.grid_rows),
                            static_cast<long>(s.grid_cols), s.grid_size, *s.rio, err);
}

void read_sacramento(main_var_struct& s, err_struct& err, const lumped_param_reader& read_params) {
  if (s.sacramento == 0) return;
  if (!s.sacramento_fp.open(s.sacramento_file, "r")) {
    startup_readers::throw_file_open_error(err, "Sacramento input parameter", s.sacramento_file);
  }
  // The grid allocation makes topo_dex only with an infiltration method, while the reader
  // fills it whenever the topographic index is asked for.
  if (s.topo_index != 0 && s.topo_dex == nullptr) {
    d_alloc(&s.topo_dex, static_cast<long>(s.cell_count), "topo_dex");
  }
  read_params(s.sacramento_fp, s, err);
  s.sacramento_fp.close();
  // The stores hold their starting contents only once read_params has run, so the copies are taken
  // here, after it and before any model step.
  fland_params& p = s.sac_params;
  p.residual_balance = 0.0;
  s.uztwc_init = p.uztwc;
  s.uzfwc_init = p.uzfwc;
  s.lztwc_init = p.lztwc;
  s.lzfpc_init = p.lzfpc;
  s.lzfsc_init = p.lzfsc;
}

void read_conceptual_gw(main_var_struct& s, err_struct& err,
                        const lumped_param_reader& read_params) {
  if (s.conceptual_gw == 0) return;
  if (!s.conceptual_gw_fp.open(s.conceptual_gw_file, "r")) {
    startup_readers::throw_file_open_error(err, "Conceptual GW input parameter",
                                           s.conceptual_gw_file);
  }
  // Allocated without a test for an existing array, unlike topo_dex above, so this is meant to run
  // once per run.
  d_alloc(&s.upslope_area, static_cast<long>(s.cell_count), "upslope_area");
  read_params(s.conceptual_gw_fp, s, err);
  s.conceptual_gw_fp.close();
}

void read_old_streams(main_var_struct& s, err_struct& err) {
  if (s.chan_explicit == 0 || s.conceptual_gw == 0) return;
  const long cells = static_cast<long>(s.cell_count);
  l_alloc(&s.con_node, cells, "con_node");
  l_alloc(&s.con_link, cells, "con_link");
  if (!s.links_fp.open(s.links_file, "r")) {
    startup_readers::throw_file_open_error(err, "link", s.links_file);
  }
  c_printf("reading link map from file: %s\n", s.links_file);
  startup_readers::read_grid(s, s.links_fp, s.links_file, s.data);
  s.links_fp.close();
  // con_link is indexed by cell number, counted row by row over the nonzero mask positions; the
  // mask must be in place by now. A link of 0 or less marks a cell without a channel for the
  // weight setup.
  int64_t cell = 0;
  for (int64_t r = 1; r <= s.job.rows; ++r) {
    for (int64_t c = 1; c <= s.job.cols; ++c) {
      if (s.mask[r][c] == 0 || cell >= cells) continue;
      const long link = s.data[r][c];
      s.con_link[++cell] = link;
      if (link > 0) c_printf("%ld  conlink  %ld \n", cell, link);
    }
  }
}
