/*
 * Frees the two arrays the radar record owns, leaving model_rain alone.
 */
#include "date_radar_records.h"

#include "allocators.h"
#include "replace_io.h"

radar_container::~radar_container() {
  l_free(&cell_map);
  d_free(&grid);
}

daily_data::daily_data(replace_io* rio) : daily_output_fp(rio) {}
