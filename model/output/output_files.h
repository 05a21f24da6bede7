#pragma once

#include <cstdint>

class GISMTable;
struct main_var_struct;
struct err_struct;

// Opens, in their fixed order, the input maps and tables that the start-up readers take from
// an open handle and the run's fixed-name output files. The summary file becomes the log file
// of `err`. A file that cannot be opened is recorded in `err` with the stop request; the
// mapping table names the soil-type map when the project does not.
void open_output_files(main_var_struct& state, err_struct& err, GISMTable& mtable);

// The sediment output and location files of a run with erosion, each opened once (a handle
// already open stays as it is). A file that will not open ends start-up with the file-open
// error (code 400) naming the file.
void main_opensedfiles(main_var_struct& state, err_struct& err);

// The dataset type of the grid-dataset writers: 1 one ASCII grid per output step, 3 the binary
// dataset, 4 TROF output, 2 the ASCII dataset.
int64_t get_filetype(const main_var_struct* state);
