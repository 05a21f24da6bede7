/*
 * Stands in for the TROF output with operations that do nothing and return 0, while keeping the
 * steps that open the file and create datasets. Those steps treat a negative id as failure and
 * throw an err_struct; the ids of 0 returned here pass their checks.
 */
#include "trof_entry.h"

#include "err_struct.h"
#include "model_state.h"

int32_t trof_CreateDatasetGroup(int32_t, const char*, const char*, double) { return 0; }

int32_t trof_CreateDataset(int32_t, const char*, const char*, double) { return 0; }

void trof_WriteDatasetTimeStep(int32_t, double, const float*, long**, int64_t, int64_t,
                               const char*) {}

void trof_WriteStreamDataset(int32_t, double, long**, double**, int64_t, const long*, int64_t,
                             const char*) {}

void trof_read_chan_data(int32_t, const char*, int64_t*) {}

void trof_destroy_chan_data() {}

double trof_get_node_elev(int64_t) { return 0.0; }

namespace {

[[noreturn]] void throw_trof_error(int64_t code, const char* file_name, const char* file_kind) {
  err_struct err;
  err.code = code;
  err.set_file_name(file_name);
  err.set_file_kind(file_kind);
  throw err;
}

// Needs explicit channels and at least one of the four channel outputs; depth output without
// explicit channels gives false.
bool stream_output(const main_var_struct& s) {
  return s.chan_explicit != 0 && (s.chan_depth != 0 || s.chan_discharge != 0 ||
                                  s.chan_stage != 0 || s.chan_velocity != 0);
}

}  // namespace

void main_trof_firstopen(main_var_struct& s) {
  const char* file = s.options.trof_file_file;
  s.trof_grid_group_id = trof_CreateDatasetGroup(s.trof_file_id, s.options.trof_base_grid_file,
                                                 file, s.current_time);
  if (s.trof_grid_group_id < 0) throw_trof_error(61, s.options.trof_base_grid_file, file);
  if (stream_output(s)) {
    s.trof_stream_group_id = trof_CreateDatasetGroup(
        s.trof_file_id, s.options.trof_base_stream_file, file, s.current_time);
    if (s.trof_stream_group_id < 0) throw_trof_error(63, s.options.trof_base_stream_file, file);
  }
  // Set last, so a throw for either group leaves the flag as it was.
  s.trof_file_open = 1;
}

void Mapwrite_OpenTROFGrid(int32_t& dataset_id, const char* dataset_path, const char* dataset_name,
                           main_var_struct& s) {
  // Uses the grid group id that main_trof_firstopen stores, so that must have run first. The
  // caller's dataset_id is overwritten before the check and holds the negative id when this
  // throws.
  dataset_id = trof_CreateDataset(s.trof_grid_group_id, dataset_path, "m", s.trof_reference_value);
  if (dataset_id < 0) throw_trof_error(62, dataset_name, "");
}
