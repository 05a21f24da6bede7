#include <cstdio>

#include "model_state.h"
#include "veska_sim.h"

// The end-of-run summary, mass balances, hotstart and final maps are not built yet; with no
// project read there is nothing to write.
void veska_sim::main_finish_output() {}

void veska_sim::main_close_all_files() { state->summary.close(); }

void veska_sim::main_endmpi() {}

void veska_sim::main_endgraphics() {
  std::fflush(stdout);
  std::fflush(stderr);
}
