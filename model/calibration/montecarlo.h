#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "g_file.h"
#include "model_function.h"
#include "observed_data.h"

class mpi_setup;
class replace_io;

// Monte Carlo runs of a project: each run takes parameter values drawn uniformly within the
// ranges of the input file, is scored against the observed events and logged, and the run with
// the smallest absolute cost is reported.
class montecarlo {
 public:
  static constexpr int64_t kNameSize = 200;

  montecarlo(int64_t runs, const char* input_file, mpi_setup* layout);
  virtual ~montecarlo();
  montecarlo(const montecarlo&) = delete;
  montecarlo& operator=(const montecarlo&) = delete;

  void setmodel(const calibration_model* model) { model_ = model; }
  // True after all runs, false when the input file was not read.
  bool go();
  void find_best();

  virtual bool read_input(const char* input_file);
  virtual void gen_new_data_set();

  bool ready() const { return ready_ != 0; }
  int64_t parameter_count() const { return n_; }
  double lower(int64_t i) const { return lower_[static_cast<std::size_t>(i)]; }
  double upper(int64_t i) const { return upper_[static_cast<std::size_t>(i)]; }
  const std::vector<double>& current_set() const { return current_; }
  double best_value() const { return best_value_; }
  const std::vector<double>& best_set() const { return best_; }

 protected:
  // Logs one run: its cost and trial values, under the heading of the layer's tag names.
  void log(double cost, replace_io& layer);

 private:
  int64_t partition_leader_ = 1;
  int64_t partition_ = kCalibrationPartition;
  mpi_setup* layout_ = nullptr;
  std::unique_ptr<observed_data> observed_;
  gFILE run_log_;
  char project_file_[kNameSize] = {};
  char param_file_[kNameSize] = {};
  char obs_file_[kNameSize] = {};
  int64_t runs_ = 0;
  int64_t n_ = 0;
  std::vector<double> lower_;  // 1..n
  std::vector<double> upper_;
  int64_t ready_ = 0;
  std::vector<double> current_;  // 0..n, element 0 is 0
  std::vector<double> best_;     // 1..n
  double best_value_ = 0.0;
  int64_t made_ = 0;
  const calibration_model* model_ = nullptr;
};
