#pragma once

#include <cstdint>
#include <memory>

class observed_data;
class replace_io;

// One simulation object of the model, made for one trial of an optimiser and destroyed after
// it. model/driver implements it; the optimisers never see the driver's types.
class calibration_trial {
 public:
  virtual ~calibration_trial() = default;
  // One run with the trial values (elements 1..count): replaces the parameter list's tags by
  // them, runs the project and scores it against `observed`; returns the cost.
  virtual double main_calib(const char* parameter_list_file, const char* project_file,
                            const double* values, observed_data* observed, int64_t count,
                            const char* mode, int64_t run) = 0;
  // The run's replacement layer, set up by main_calib: its tags head the Monte Carlo log.
  virtual replace_io& replacement_layer() = 0;
};

// The in-process model that the run modes hand to the optimisers.
class calibration_model {
 public:
  virtual ~calibration_model() = default;
  virtual std::unique_ptr<calibration_trial> make_simulation() const = 0;
};

// veska runs in one process of one partition: the process and partition numbers that the
// optimisers log and seed with.
constexpr int64_t kCalibrationProcess = 0;
constexpr int64_t kCalibrationPartition = 0;
constexpr int64_t kCalibrationPartitionCount = 1;
