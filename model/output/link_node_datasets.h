#pragma once

struct main_var_struct;
struct err_struct;

// Writes the headers of the requested channel, flood and superlink link/node datasets into their
// files (opened with the run's output files). A requested dataset whose output interval is below
// one minute stops the start-up (400): its step count would be undefined.
void main_write_openlinknodedatasets(main_var_struct& state, err_struct& err);
