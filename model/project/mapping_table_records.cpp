/*
 * Builds a frame that points into the model state's map header but copies its mask pointer, grid
 * size and quiet switch, so the state must outlive it.
 */
#include "mapping_table_records.h"

#include "model_state.h"

index_map_frame index_map_frame_of(main_var_struct& s) {
  index_map_frame r;
  r.north = &s.map_north;
  r.south = &s.map_south;
  r.east = &s.map_east;
  r.west = &s.map_west;
  r.rows = &s.map_rows;
  r.cols = &s.map_cols;
  r.mask = s.mask;
  r.grid_rows = s.grid_rows;
  r.grid_cols = s.grid_cols;
  r.quiet = s.calibration_quiet;
  return r;
}
