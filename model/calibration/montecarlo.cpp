/*
 * Draws random parameter sets, runs the model on them and remembers the best set. The constructor
 * reads the input file, seeds the generator and loads the observations; go then repeats draw, run,
 * log and compare, and find_best reports afterwards. setmodel must come before go, because the
 * loop stops at once without a model. The value arrays use elements 1 to n_ and go to main_calib
 * in that form.
 */
#include "montecarlo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_format.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// The first token of a line, cut to the name field.
void take_name(char* line, char* name) {
  // Names longer than 199 characters are cut, which leaves room for the closing zero.
  char token[kTokenLength] = {};
  daReadString(line, token);
  const std::size_t length =
      std::min(std::strlen(token), static_cast<std::size_t>(montecarlo::kNameSize - 1));
  std::memcpy(name, token, length);
  name[length] = '\0';
}

}  // namespace

// A failed read leaves ready_ at 0 and observed_ null, and go refuses to start in that state. The
// virtual read_input called here is this class's own, since an override in a derived class is not
// active during construction.
montecarlo::montecarlo(int64_t runs, const char* input_file, mpi_setup* layout)
    : layout_(layout), runs_(runs) {
  if (!read_input(input_file)) return;
  partition_ = kCalibrationPartition;
  // The seed is fixed at 37 for process 0, so the same C library repeats the same draws from one
  // start to the next.
  std::srand(static_cast<unsigned>(kCalibrationProcess + 37));
  partition_leader_ = 1;
  best_.assign(static_cast<std::size_t>(n_ + 1), 0.0);
  observed_ = std::make_unique<observed_data>();
  // Without observations every run scores -1; the runs are still made.
  observed_->read_observed_weighted_peakvol(obs_file_);
}

montecarlo::~montecarlo() { run_log_.close(); }

// Expects three lines with the project, parameter and observation file names, a line with the
// parameter count, then one line of bounds per parameter. ready_ becomes 1 only after the last of
// them, so a short file leaves the object unusable.
bool montecarlo::read_input(const char* input_file) {
  ready_ = 0;
  gFILE in;  // no layer: the name is used as it stands
  if (!in.open(input_file, "r")) return false;
  std::string line(static_cast<std::size_t>(kLineLength), '\0');
  char* names[3] = {project_file_, param_file_, obs_file_};
  int64_t line_number = 0;
  auto next_line = [&]() {
    // Counted before reading, so that the message names the line that could not be read.
    ++line_number;
    if (daGetLine_noreplace(line.data(), in)) return true;
    c_printf("Error: the monte carlo input file %s ends before line %ld.\n", input_file,
             line_number);
    return false;
  };
  for (char* name : names) {
    if (!next_line()) return false;
    take_name(line.data(), name);
  }
  if (!next_line()) return false;
  int64_t count = 0;
  daReadInt(line.data(), count);
  if (count < 0) {
    c_printf("Error: the number of parameters %ld on line %ld of %s is negative.\n", count,
             line_number, input_file);
    return false;
  }
  n_ = count;
  const auto size = static_cast<std::size_t>(n_ + 1);
  lower_.assign(size, 0.0);
  upper_.assign(size, 0.0);
  current_.assign(size, 0.0);
  for (int64_t i = 1; i <= n_; ++i) {
    if (!next_line()) return false;
    const auto k = static_cast<std::size_t>(i);
    char* text = line.data();
    // A line holding only 2.5 gives both bounds 2.5, and gen_new_data_set then draws exactly 2.5
    // in each run.
    daReadDouble(text, lower_[k]);
    // A comment after the first number, or no second number, fixes the parameter.
    if (text[0] == '#' || !daReadDouble(text, upper_[k])) upper_[k] = lower_[k];
  }
  in.close();
  ready_ = 1;
  return true;
}

void montecarlo::gen_new_data_set() {
  if (partition_leader_ == 1) {
    for (int64_t j = 1; j <= n_; ++j) {
      const auto k = static_cast<std::size_t>(j);
      // Dividing by 2 to the power 31 keeps r below 1 where rand is at most 2147483647. With
      // bounds 2 and 6, a draw of 1073741824 gives r = 0.5 and the value 4.
      const double r = static_cast<double>(std::rand()) / 2147483648.0;
      current_[k] = lower_[k] + (upper_[k] - lower_[k]) * r;
    }
  } else {
    current_.assign(current_.size(), 0.0);
  }
  // Sharing the set among the processes of a partition is nothing to do with one process.
}

// The file is opened at the first logged run, because the heading needs the tags of a layer that
// main_calib has set up. An existing file is continued without a second heading. If opening fails
// the run goes unlogged and the next one tries again.
void montecarlo::log(double cost, replace_io& layer) {
  if (partition_leader_ != 1) return;
  if (run_log_ == nullptr) {
    const std::string name = c_format("log_file_p%ld.log", partition_);
    // The existence test reads the very name that is written, and creates nothing.
    bool exists = false;
    if (FILE* probe = std::fopen(name.c_str(), "r")) {
      std::fclose(probe);
      exists = true;
    }
    if (!run_log_.open(name.c_str(), exists ? "a" : "w")) return;
    if (!exists) {
      c_fprintf(run_log_, "Cost  \t");
      layer.WriteFileHeader(run_log_);
      c_fprintf(run_log_, "\n");
    }
  }
  c_fprintf(run_log_, "%lf\t", cost);
  for (int64_t j = 1; j <= n_; ++j) {
    c_fprintf(run_log_, "%le\t", current_[static_cast<std::size_t>(j)]);
  }
  c_fprintf(run_log_, "\n");
  // Flushed per run, so the lines written so far survive if a later run ends the process.
  std::fflush(run_log_);
}

bool montecarlo::go() {
  if (ready_ == 0) {
    c_printf("Error: unable to read the input monte carlo file.");
    return false;
  }
  for (int64_t i = 0; i < runs_; ++i) {
    gen_new_data_set();
    if (model_ == nullptr) break;
    // A fresh simulation per draw; it must outlive the log call, which uses its replacement layer.
    std::unique_ptr<calibration_trial> sim = model_->make_simulation();
    const double cost = sim->main_calib(param_file_, project_file_, current_.data(),
                                        observed_.get(), n_, "temp", kCalibrationProcess);
    log(cost, sim->replacement_layer());
    // Ties keep the earlier run.
    if (i == 0 || std::fabs(cost) < std::fabs(best_value_)) {
      best_value_ = cost;
      for (int64_t j = 1; j <= n_; ++j) {
        best_[static_cast<std::size_t>(j)] = current_[static_cast<std::size_t>(j)];
      }
    }
    ++made_;
    // Prints and then empties the run records, so they do not pile up over the runs.
    observed_->print_results(kCalibrationProcess, partition_, 0, 0, kCalibrationPartitionCount,
                             runs_, runs_ / kCalibrationPartitionCount);
  }
  return true;
}

void montecarlo::find_best() {
  // No run, no best run to report.
  if (made_ == 0) return;
  std::fflush(stdout);
  c_printf("\n\nBest objective function value: %lf\nParameters:\n ", best_value_);
  for (int64_t j = 1; j <= n_; ++j) c_printf("%lf ", best_[static_cast<std::size_t>(j)]);
  c_printf("\n");
  gFILE out;  // no layer: the name is used as it stands
  if (!out.open("best.out", "w")) {
    c_printf("Warning: Unable to open the best.out file. Only printing results to stdout.");
    return;
  }
  c_fprintf(out, "%lf:  ", best_value_);
  for (int64_t j = 1; j <= n_; ++j) c_fprintf(out, "%le ", best_[static_cast<std::size_t>(j)]);
  c_fprintf(out, "\n");
  out.close();
}
