// From the project options to the run variables of a model run, and the summary's start-up
// section.
#pragma once

#include <cstdint>

#include "trof_input.h"

struct err_struct;
struct main_var_struct;
class GISMTable;

// Sets the run variables of `state` from its option records (after the project file was read
// and the LUMO inflow writer started). A map type of 4 stores code 5 with the stop request in
// `err` and returns false before the mapping tables are examined; true otherwise. The closing
// line is printed unless the run is super-quiet or calibration-quiet or `process_id` is not 0.
bool copy_project_options(main_var_struct& state, err_struct& err, GISMTable& mtable,
                          const trof_input& trof, int64_t process_id);

// Writes the start-up header of the summary file, which must be open, and the replacement
// values when the replacement layer is active.
void write_summary_start(main_var_struct& state, const char* project_file);
