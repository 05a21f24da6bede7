#pragma once

#include <cstdint>

class observed_data;

// The in-process model run that the optimisers are handed: parameter list file, project file,
// trial values (elements 1..count), observed data, parameter count, mode argument and run
// number; returns the run's cost.
using veska_model_function = double (*)(const char* parameter_list_file, const char* project_file,
                                        double* values, observed_data* observed, int64_t count,
                                        const char* mode, int64_t run);
