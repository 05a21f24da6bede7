// The maps, files and tables that each chosen soil, groundwater and snow method reads at
// start-up. A method run without one of them would read arrays that were never made, so the
// project is refused before the first map is read, naming the card that is missing.
#pragma once

struct err_struct;
struct main_var_struct;

// Appends the refusal of the first missing input to the record's message stream and throws
// 400; returns when every chosen method has its inputs.
void check_method_inputs(const main_var_struct& s, err_struct& err);
