/*
 * Picks the process role from where the first colon stands in the argument, and fails the slave
 * loop with a message.
 */
#include "run_manager.h"

#include <cstdio>

#include "kalddata.h"
#include "program_stop.h"
#include "run_manager_state.h"

namespace kald {

void qorinit_(std::string_view word, std::int32_t node_limit) {
  if (node_limit < 1) stop_program("Compiled without MPI");
  const std::string_view trimmed = trim_right(word);
  const std::size_t colon = trimmed.find(':');
  // ":4004" has its colon at 0 and gives the master; "host:4004" gives a slave, as does a word
  // without a colon.
  const bool master = colon == 0;
  qorkald.qormaster = master ? 1 : 0;
  qorkald.qorslave = master ? 0 : 1;
  std::fputs(master ? " (the TCP transport is not yet available: this master will not listen)\n"
                    : " (the TCP transport is not yet available: this slave will not connect)\n",
             stderr);
}

void runslave_(std::int32_t& ifail) {
  kalddata.errmsg = "The slave run loop is not yet available in this build.";
  ifail = 1;
}

void qorfin_() {}

}  // namespace kald
