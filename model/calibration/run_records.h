#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// The form of a printed ranking; veska prints only the all-criteria table.
enum R_TYPE {
  R_COST = 0,
  R_HMLE = 1,
  R_RMSE = 2,
  R_MAX_PEAK = 3,
  R_MAX_VOL = 4,
  R_LOG_ERROR = 5,
  R_ALL = 6,
};

// One scored model run: its six criteria and a copy of its trial values. The records of a
// wrapper form a chain that the head record owns.
class results_log {
 public:
  // Copies values[1..n] and appends the record to the chain that starts at *head.
  results_log(double cost, double hmle, double rmse, double log_error, double max_peak,
              double max_vol, const double* values, int64_t n, results_log** head);
  ~results_log();
  results_log(const results_log&) = delete;
  results_log& operator=(const results_log&) = delete;

  // Deletes the records after this one, each of them only itself.
  void delete_chain();
  void print_results(FILE* file, R_TYPE form) const;

  double cost = 0.0;
  double HMLE = 0.0;
  double RMSE = 0.0;
  double max_peak = 0.0;
  double max_vol = 0.0;
  std::vector<double> params;  // 1..n, element 0 unused
  double log_error = 0.0;
  int64_t n = 0;
  results_log* next = nullptr;
  int64_t chain_owner = 1;
};

// One node of a ranking list, ordered by ascending criterion value; a node of equal value goes
// after those already there, so equal runs keep the order in which they were scored.
class results_ctr {
 public:
  results_ctr(double value, results_log* record, std::unique_ptr<results_ctr>* head);
  ~results_ctr();
  results_ctr(const results_ctr&) = delete;
  results_ctr& operator=(const results_ctr&) = delete;

  // Prints this node's record and those of every following node.
  void print(FILE* file, R_TYPE form) const;

  double value = 0.0;
  results_log* record = nullptr;  // not owned
  std::unique_ptr<results_ctr> next;
};

// The records of the runs scored since the last restart and their six rankings.
class results_wrapper {
 public:
  results_wrapper() = default;
  ~results_wrapper();
  results_wrapper(const results_wrapper&) = delete;
  results_wrapper& operator=(const results_wrapper&) = delete;

  void add_log(double cost, double hmle, double rmse, double log_error, double max_peak,
               double max_vol, const double* values, int64_t n);
  // Appends the ranking to `file_name`, writing the heading only when it creates the file;
  // 0, or -1 when the file cannot be opened.
  int64_t print(R_TYPE form, const char* file_name) const;
  void restart_logs();
  // With the one partition of veska the records stay as they are.
  void aggregate_across_partitions(int64_t partition, int64_t partition_rank, int64_t passed_on,
                                   int64_t partition_count, int64_t runs,
                                   int64_t runs_per_partition);

  const results_log* head() const { return log_head_; }
  const results_ctr* ranking(R_TYPE criterion) const;

 private:
  results_log* log_head_ = nullptr;
  std::unique_ptr<results_ctr> cost_head_;
  std::unique_ptr<results_ctr> hmle_head_;
  std::unique_ptr<results_ctr> rmse_head_;
  std::unique_ptr<results_ctr> max_peak_head_;
  std::unique_ptr<results_ctr> max_vol_head_;
  std::unique_ptr<results_ctr> log_error_head_;
};
