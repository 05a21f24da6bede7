#include <cstdio>

#include "veska_sim.h"

// Opening the run's input and output files is not built yet.
void veska_sim::main_openfiles() {
  std::fputs("veska: main_openfiles is not built yet.\n", stderr);
}
