#include <cstdio>

#include "model_state.h"
#include "veska_sim.h"

// Of the run's output files only the summary is opened so far; the error record logs there
// from now on.
void veska_sim::main_openfiles() {
  main_var_struct& s = *state;
  if (!s.summary.open(s.summary_file, "w")) {
    err.code = 4;
    err.stop = 1;
    err.set_file_kind("output summary");
    err.set_file_name(s.summary_file);
    return;
  }
  err.log_file = &s.summary;
  std::fputs("veska: main_openfiles opens only the summary file so far.\n", stderr);
}
