#pragma once

#include <cstdint>

#include "model_function.h"

// One model run of an SCE or Monte Carlo series with the trial values, on a simulation object of
// its own; returns the run's cost.
double main_calib(const char* parameter_list_file, const char* project_file, const double* values,
                  observed_data* observed, int64_t count, const char* mode, int64_t run);

// The model the run modes hand to the optimisers: each trial a fresh simulation object.
const calibration_model& veska_calibration_model();
