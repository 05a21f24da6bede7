/*
 * Reads the optional start-up inputs for dikes, wetlands and overland boundaries into the model
 * state, and returns at once from a reader whose switch is off. The boundary reader has the
 * longest path: table types and values first, then the rating-curve structures those types call
 * for, then the nested model's points. Most failures throw on the spot, but a missing boundary
 * table only stores its code.
 */
#include "dikes_and_boundaries.h"

#include <cmath>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "low_spots.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"

using startup_readers::quiet_rule;

namespace {

constexpr int64_t kWetlandTable = 12;
constexpr int64_t kBoundaryTable = 14;
constexpr int64_t kBoundaryTableMissing = 84;

// The integer part of a table value; one that no integer can hold stops start-up.
long boundary_type_of(const main_var_struct& s, err_struct& err, int64_t cell) {
  const double raw = s.boundary_temp[cell];
  // Written as a negation so that a NaN fails too. The test must precede the cast, which is
  // undefined for a value the integer cannot hold; a fraction is dropped, so 6.9 becomes 6.
  if (!(std::fabs(raw) < 1e15)) {
    err.message << "\nError: the OVERLAND_BOUNDARY table of " << s.mapping_table_file
                << " gives cell " << cell << " the boundary type " << raw
                << ", which is not a boundary type.\n";
    throw 400;
  }
  return static_cast<long>(raw);
}

}  // namespace

void Read_Dikes(main_var_struct& s, err_struct& err) {
  if (s.dike_map == 0) return;
  if (!s.dike_map_fp.open(s.dike_map_file, "r")) {
    startup_readers::throw_file_open_error(err, "input dike mask", s.dike_map_file);
  }
  // Freeing before allocating lets the reader run again without leaking the earlier mask.
  l_free(&s.dike_mask);
  l_alloc(&s.dike_mask, s.cell_count, "dike_mask");
  startup_readers::announce(
      s, c_format("reading overland flow dike map from file: %s\n", s.dike_map_file),
      quiet_rule::super_quiet_only);
  startup_readers::read_map(s, s.dike_map_fp, s.dike_map_file, 4, nullptr, nullptr, s.dike_mask);
  s.dike_map_fp.close();
  // Low spots are read only along with a dike map, as the function has already returned when there
  // is none.
  if (s.lowspot_file_flag == 0) return;
  if (!s.lowspot_file_fp.open(s.lowspot_file, "r")) {
    startup_readers::throw_file_open_error(err, "input low spot mask", s.lowspot_file);
  }
  read_lowspots(s.lowspot_file_fp, s.lowspot_file, &s.lowspot_count, &s.lowspots, s.rio);
  s.lowspot_file_fp.close();
}

void Read_Wetlands(main_var_struct& s, err_struct& err, GISMTable& table) {
  if (s.wetlands_table_on == 0) return;
  l_free(&s.wetland_mask);
  l_alloc(&s.wetland_mask, s.cell_count, "wetland_mask");
  // TROF input is never switched on in this program: its flag, id and path stay clear.
  const int64_t read = table.ReadWetlandsMasterTable(
      0, 0, "", s.mapping_table_file, kWetlandTable, s.wetland_count, s.wetlands, s.wetland_mask,
      s.map_north, s.map_south, s.map_east, s.map_west, s.map_rows, s.map_cols, s.mask, s.grid_rows,
      s.grid_cols, &s.summary, s.calibration_quiet);
  // The table reader has issued its code already.
  if (read == 0 && err.stop != 0) throw -1;
  startup_readers::announce_plain(s, "Simulating wetlands", quiet_rule::super_quiet_only);
}

void Read_OV_Boundary(main_var_struct& s, err_struct& err, GISMTable& table) {
  if (s.ov_boundary == 0) return;
  const int64_t n = s.cell_count;
  d_free(&s.boundary_temp);
  d_free(&s.boundary_val);
  l_free(&s.boundary_type);
  d_alloc(&s.boundary_temp, n, "boundary_temp");
  d_alloc(&s.boundary_val, n, "boundary_val");
  l_alloc(&s.boundary_type, n, "boundary_type");
  const bool from_table = startup_readers::table_present(s, s.mtable_flags.overland_boundary);
  // A nested model's depth or stage input can stand in for the table, so only the absence of both
  // is an error.
  const bool from_outer_model = s.xy_ov_depth_input != 0 || s.xy_ov_stage_input != 0;
  if (!from_table && !from_outer_model) {
    // Issued after the reading stage, so that the later readers still report their inputs.
    err.code = kBoundaryTableMissing;
    return;
  }
  if (from_table) {
    // boundary_temp merely carries the type column here; the loop below converts it into
    // boundary_type, while boundary_val keeps the values.
    startup_readers::read_table(s, table, err, kBoundaryTable, s.boundary_temp, s.boundary_val);
    int64_t structures = 0;
    for (int64_t i = 1; i <= n; ++i) {
      s.boundary_type[i] = boundary_type_of(s, err, i);
      if (s.boundary_type[i] == 6 || s.boundary_type[i] == 7) ++structures;
    }
    // Only types 6 and 7 need the face arrays and the structure table. One set of four faces,
    // indexed from 1, serves all structures because their cells are handled one at a time.
    if (structures > 0) {
      l_free(&s.face_dir);
      d_free(&s.face_head);
      l_alloc(&s.face_dir, 4, "face_dir");
      d_alloc(&s.face_head, 4, "face_head");
      table.ReadOvHydroStructMasterTable(s.mapping_table_file, s.ov_hydr_elements, s.boundary_type,
                                         s.boundary_val, n);
      // A rating curve that names no series is stored unissued; issue it here.
      if (err.stop != 0) throw static_cast<int>(err.code > 0 ? err.code : 400);
    }
  }
  xy_input& nested = s.options.xyinput;
  // Comes after the table so that the nested points are set on finished types; InitOvInterpBdy
  // then receives the types as this call left them.
  if (nested.do_ov()) nested.set_ov_point_types(s.boundary_type, n, err);
  nested.InitOvInterpBdy(s.boundary_type, n, s.cell_x, s.cell_y, err);
}
