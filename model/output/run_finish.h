#pragma once

struct main_var_struct;
struct err_struct;

// The end-of-run summary, mass balances, hotstart and final maps.
void main_finish_output(main_var_struct& state, err_struct& err);

// Closes the run's files.
void main_close_all_files(main_var_struct& state);

void main_endmpi(main_var_struct& state);

// Leaves the run's screen output complete.
void main_endgraphics(main_var_struct& state);
