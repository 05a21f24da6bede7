#include <cstdio>

#include "veska_sim.h"

// The run-time analyzers are not built yet: the analyzer list stays empty, and running an
// empty list does nothing.

void veska_sim::add_analyzers(const char*) {
  std::fputs("veska: add_analyzers is not built yet; the ANALYZERS file is not read.\n", stderr);
}

void veska_sim::do_analyzers(int64_t) {}
