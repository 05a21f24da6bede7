#pragma once

#include <cstdint>
#include <vector>

#include "run_records.h"

// The simulated peaks and volumes of one run: elements 0..size-1 of each array exist (element
// 0 unused). A row of the observed file beyond them has no simulated counterpart.
struct simulated_events {
  const double* peaks = nullptr;
  const double* volumes = nullptr;
  int64_t size = 0;

  bool missing() const { return peaks == nullptr || volumes == nullptr; }
  // A row without a counterpart reads as an unreached event, a negative value.
  double peak(int64_t row) const {
    return peaks != nullptr && row >= 0 && row < size ? peaks[row] : -1.0;
  }
  double volume(int64_t row) const {
    return volumes != nullptr && row >= 0 && row < size ? volumes[row] : -1.0;
  }
};

// The observed peak discharge and volume of every calibration event with their weights, and the
// scores of the runs of an optimisation against them.
class observed_data {
 public:
  static constexpr double kFailure = 999999.99;
  static constexpr double kNoLargest = -99999.999;

  observed_data() = default;
  observed_data(const observed_data&) = delete;
  observed_data& operator=(const observed_data&) = delete;

  // 1 when every row was read, -1 otherwise (count then holds the rows read); throws the
  // integer 135 on a row of fewer than four numbers.
  int64_t read_observed_weighted_peakvol(const char* file_name);

  // Scores one run, appends its run record and writes the cost and comparison logs of the run
  // number; returns the cost.
  double compute_results(const simulated_events& simulated, int64_t run, int64_t n,
                         const double* values);
  // Prints the records scored since the previous call to "results_all.out" and discards them.
  void print_results(int64_t process, int64_t partition, int64_t partition_rank, int64_t passed_on,
                     int64_t partition_count, int64_t runs, int64_t runs_per_partition);
  void reset_log() { records.restart_logs(); }

  double compute_weighted_hmle(const simulated_events& simulated);
  double compute_weighted_rmse(const simulated_events& simulated);
  double compute_weighted_logerr(const simulated_events& simulated);
  double get_max_peak(const simulated_events& simulated) const;
  double get_max_vol(const simulated_events& simulated) const;
  double compute_cost(const simulated_events& simulated, int64_t run);

  int64_t get_count() const { return count; }
  const results_wrapper& run_records() const { return records; }

  double HMLE = 0.0;
  double RMSE = 0.0;
  double log_error = 0.0;
  double max_peak = 0.0;
  double max_vol = 0.0;
  double cost = 0.0;
  // Rows 1..count, element 0 unused.
  std::vector<double> obs_peak;
  std::vector<double> obs_vol;
  std::vector<double> peak_weight;
  std::vector<double> vol_weight;
  int64_t count = 0;
  double ratio = 0.0;

 private:
  void compute_ratio();
  bool peak_counts(int64_t row) const;
  bool vol_counts(int64_t row) const;
  void write_comparison_log(const simulated_events& simulated, int64_t run) const;

  results_wrapper records;
};
