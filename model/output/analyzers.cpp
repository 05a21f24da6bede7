#include "analyzers.h"

#include <cstdio>

// The run-time analyzers are not built yet: the analyzer list stays empty, and running an
// empty list does nothing.

void add_analyzers(main_var_struct&, err_struct&, const char*) {
  std::fputs("veska: add_analyzers is not built yet; the ANALYZERS file is not read.\n", stderr);
}

void do_analyzers(main_var_struct&, err_struct&, int64_t) {}
