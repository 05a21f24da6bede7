#include "run_mode.h"

#include <omp.h>

#include <cstdio>

mpi_setup mpidata;

namespace {

int64_t not_available(const char* mode) {
  std::fputs("veska: the ", stderr);
  std::fputs(mode, stderr);
  std::fputs(" mode is not available yet.\n", stderr);
  return kRunModeNotBuilt;
}

}  // namespace

mpi_setup::mpi_setup() : thread_count(omp_get_max_threads()) { omp_set_num_threads(thread_count); }

int64_t mpi_setup::SetupPartitions(int64_t) {
  partition_index = 0;
  partition_count = 1;
  return 1;
}

int64_t mpi_setup::main_batch(int64_t, const char*, const char*) {
  return not_available("batch (-b)");
}

int64_t mpi_setup::main_montecarlo(int64_t, const char*) {
  return not_available("Monte Carlo (-m)");
}

int64_t mpi_setup::main_sensitivity(const char*) { return not_available("sensitivity (-s)"); }

int64_t mpi_setup::main_sce(const char*) { return not_available("SCE calibration (-c)"); }
