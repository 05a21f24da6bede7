#pragma once

#include <cstdint>

#include "model_function.h"

class mpi_setup;

// Stand-in for the Monte Carlo driver: it makes no run, says so on standard error and reports a
// failed set-up, so the Monte Carlo and sensitivity modes end without a calibration.
constexpr bool kMonteCarloEngineBuilt = false;

class montecarlo {
 public:
  montecarlo(int64_t runs, const char* input_file, mpi_setup* layout);
  montecarlo(const montecarlo&) = delete;
  montecarlo& operator=(const montecarlo&) = delete;

  void setmodel(veska_model_function model) { model_ = model; }
  // True when the runs were made.
  bool go();
  void find_best();

 private:
  veska_model_function model_ = nullptr;
};
