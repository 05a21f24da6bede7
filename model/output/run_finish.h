#pragma once

struct main_var_struct;
struct err_struct;

class lumo_write_data;

// The end-of-run summary, mass balances, hotstart and final maps; `lumo` is the run's LUMO
// exchange writer, whose inflow file ends here (null: none).
void main_finish_output(main_var_struct& state, err_struct& err, lumo_write_data* lumo = nullptr);

// Closes the run's files.
void main_close_all_files(main_var_struct& state);

void main_endmpi(main_var_struct& state);

// Leaves the run's screen output complete.
void main_endgraphics(main_var_struct& state);
