#include "veska_sim.h"

// The run-time analyzers are not built yet: the analyzer list stays empty, and running an
// empty list does nothing.

void veska_sim::add_analyzers(const char*) {}

void veska_sim::do_analyzers(int64_t) {}
