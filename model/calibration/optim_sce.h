#pragma once

#include <cstdint>
#include <string>

#include "model_function.h"

// Stand-in for the SCE optimiser: it reads nothing, makes no run and says so on standard
// error, so the SCE mode ends without a calibration.
constexpr bool kSceEngineBuilt = false;

class optim_sce {
 public:
  optim_sce() = default;
  optim_sce(const optim_sce&) = delete;
  optim_sce& operator=(const optim_sce&) = delete;

  void init_sce(const char* input_file, const char* output_file, int64_t write_output,
                int64_t second_setting);
  // -1 when the observed data cannot be read.
  int64_t read_obs();
  void set_veska_model(veska_model_function model) { model_ = model; }
  void Set_log(int64_t on) { log_on_ = on; }
  // The number of model runs made.
  int64_t run_sceua();
  int64_t get_num_params() const { return 0; }
  // Copies the best parameter values to best[1..get_num_params()].
  void get_best(double* best) const;
  const char* get_obs_file_name() const { return obs_file_name_.c_str(); }

 private:
  veska_model_function model_ = nullptr;
  int64_t log_on_ = 0;
  std::string obs_file_name_;
};
