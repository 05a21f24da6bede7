// The ground elevation of the cells, the outlet cell, the meteorological elevation bands and
// the permafrost mask.
#include <cmath>

#include "allocators.h"
#include "c_format.h"
#include "model_state.h"
#include "startup_readers.h"
#include "veska_sim.h"

using startup_readers::announce;

// The watershed mask must be loaded first, since the outlet cell is looked up in it after the
// elevations have been read.
void veska_sim::Read_Elevation_Map() {
  main_var_struct& s = *state;
  s.map_mode = 1;
  announce(s, c_format("reading elevation map from file: %s\n", s.elevation_file));
  startup_readers::require_input(err, s.elevation_fp, s.elevation_file, "elevation data");
  startup_readers::read_map(s, s.elevation_fp, s.elevation_file, 1, s.elev);
  s.elevation_fp.close();

  // Zero stands for no outlet cell. The row and column must lie within both the map and the grid
  // before they index the mask; on a grid of 50 rows, outlet row 51 leaves the zero in place.
  s.outlet_cell = 0;
  if (s.outlet_row >= 1 && s.outlet_row <= s.map_rows && s.outlet_row <= s.grid_rows &&
      s.outlet_col >= 1 && s.outlet_col <= s.map_cols && s.outlet_col <= s.grid_cols) {
    s.outlet_cell = s.mask[s.outlet_row][s.outlet_col];
  }
  // A run with an explicit channel goes on without an outlet cell; an overland run stops.
  if (s.outlet_cell == 0 && s.chan_explicit == 0) {
    err.message << "\nThe outlet row and column you specified in the project file are not\n"
                << "inside the watershed mask.  Check the outlet row and column again, and\n"
                << "make sure they are correctly specified in the project file using the\n"
                << "OUTROW and OUTCOL project file cards.\n\n";
    throw 400;
  }
  announce(s, c_format("outlet is in grid cell: %ld\n", s.outlet_cell));
}

// The cell elevations must be read before this. long_term_arrays sizes El_T_P_e_es_LR with the
// band count, so the count must be set before that allocation.
void veska_sim::Determine_HMET_Elevation_Bands_Information() {
  main_var_struct& s = *state;
  s.hmet_station_elev = s.options.hmet_elev_gage_value;
  // The limits start far outside real elevations, so the first cell replaces both.
  s.hmet_elev_max = -999999999999.9;
  s.hmet_elev_min = 999999999999.9;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.elev[i] > s.hmet_elev_max) s.hmet_elev_max = s.elev[i];
    if (s.elev[i] < s.hmet_elev_min) s.hmet_elev_min = s.elev[i];
  }
  // A gage elevation of zero or below counts as not given, and the lowest cell stands in.
  if (s.hmet_station_elev < 1e-16) s.hmet_station_elev = s.hmet_elev_min;
  // The range is widened to take in a gage above or below the watershed.
  if (s.hmet_station_elev > s.hmet_elev_max) s.hmet_elev_max = s.hmet_station_elev;
  if (s.hmet_station_elev < s.hmet_elev_min) s.hmet_elev_min = s.hmet_station_elev;
  s.hmet_band_width = 100.0;
  // A range too wide for a band count (non-finite elevations) leaves the bands at their floor.
  const double bands = std::trunc((s.hmet_elev_max - s.hmet_elev_min) / s.hmet_band_width);
  // Elevations from 230 to 1480 give 1250 / 100 = 12.5, cut to 12, plus 4 = 16 bands; a flat
  // watershed has 4.
  s.hmet_band_count = (std::isfinite(bands) && bands < 1e15 ? static_cast<int64_t>(bands) : 0) + 4;
}

void veska_sim::Read_Permafrost_Mask() {
  main_var_struct& s = *state;
  if (s.options.permafrost_gipl == 0 && s.options.multi_layer_infil_gipl == 0) return;
  const char* name = s.options.gipl_file;
  gFILE file(s.rio);
  if (!file.open(name, "r")) throw_file_open_error("input permafrost mask", name);
  // Freeing first keeps a repeated call from losing the earlier array.
  l_free(&s.permaf_mask);
  l_alloc(&s.permaf_mask, s.cell_count, "permaf_mask");
  announce(s, c_format("reading permafrost mask from file: %s\n", name),
           startup_readers::quiet_rule::super_quiet_only);
  startup_readers::read_map(s, file, name, 4, nullptr, nullptr, s.permaf_mask);
  file.close();
}
