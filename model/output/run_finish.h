#pragma once

struct main_var_struct;
struct err_struct;

class lumo_write_data;

// The end-of-run summary, mass balances, hotstart and final maps; `lumo` is the run's LUMO
// exchange writer, whose inflow file ends here (null: none).
void main_finish_output(main_var_struct& state, err_struct& err, lumo_write_data* lumo = nullptr);

// The snow stores of the run's balance (m3), measured over every active cell at the run's start
// and at its end alike: the snow water equivalent while snow is present, the melt water held
// while melt is present, and the snow the canopies hold.
double run_snow_volume(const main_var_struct& state);
double run_melt_volume(const main_var_struct& state);
double run_canopy_snow_volume(const main_var_struct& state);

// Closes the run's files.
void main_close_all_files(main_var_struct& state);

void main_endmpi(main_var_struct& state);

// Leaves the run's screen output complete.
void main_endgraphics(main_var_struct& state);
