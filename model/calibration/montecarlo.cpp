#include "montecarlo.h"

#include <cstdio>

montecarlo::montecarlo(int64_t, const char*, mpi_setup*) {}

bool montecarlo::go() {
  std::fputs("veska: Monte Carlo runs are not built yet.\n", stderr);
  return false;
}

void montecarlo::find_best() {}
