#pragma once

#include <cstdint>

#include "model_function.h"

// One model run of an SCE or Monte Carlo series with the trial values: the run modes hand it to
// the optimisers as their model function.
double main_calib(const char* parameter_list_file, const char* project_file, double* values,
                  observed_data* observed, int64_t count, const char* mode, int64_t run);
