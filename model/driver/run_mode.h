#pragma once

#include <cstdint>

// The global run-mode object: it fixes the worker-thread count at program start and answers
// the process and partition questions of messages and readers. The model runs in one process,
// so there is always one partition of one member and the process number is 0.
//
// The multi-run modes (batch, Monte Carlo, sensitivity, SCE) are not built yet: each prints
// one line on standard error naming its mode and returns kRunModeNotBuilt.
constexpr int64_t kRunModeNotBuilt = -1;

class mpi_setup {
 public:
  // Takes the parallel run time's maximum thread count and fixes the run time's thread count
  // at it.
  mpi_setup();
  mpi_setup(const mpi_setup&) = delete;
  mpi_setup& operator=(const mpi_setup&) = delete;

  int32_t GetMyId() const { return process_id; }
  int32_t GetNPes() const { return thread_count; }
  int32_t GetMyPartitionRank() const { return partition_rank; }
  int32_t GetNPartitions() const { return partition_count; }
  int32_t GetMyPartition() const { return partition_index; }

  // One partition whatever the thread count; returns 1.
  int64_t SetupPartitions(int64_t threads);

  int64_t main_batch(int64_t runs, const char* project_file, const char* mode);
  int64_t main_montecarlo(int64_t runs, const char* input_file);
  int64_t main_sensitivity(const char* input_file);
  int64_t main_sce(const char* input_file);

  int32_t process_id = 0;
  int32_t thread_count = 1;
  int32_t partition_rank = 0;
  int32_t partition_size = 1;
  int32_t partition_count = 1;
  int32_t partition_index = 0;
};

extern mpi_setup mpidata;
