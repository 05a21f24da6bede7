#pragma once

#include <cstdint>

struct main_var_struct;
struct err_struct;

// Reads the run-time analyzers the ANALYZERS file names.
void add_analyzers(main_var_struct& state, err_struct& err, const char* analyzer_file);

// Runs the analyzers registered for `phase`.
void do_analyzers(main_var_struct& state, err_struct& err, int64_t phase);
