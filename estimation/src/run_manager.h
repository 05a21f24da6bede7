// The master/slave run manager as the entry sees it: starting the transport, the slave's run
// loop and the shutdown.
//
// Stand-ins until the TCP transport is built: `qorinit_` only decides the role (it neither
// listens nor connects), `runslave_` reports that the slave loop is missing, and `qorfin_` has
// nothing to end.
#pragma once

#include <cstdint>
#include <string_view>

namespace kald {

// `word` is the argument of /h (host:port) or /m (directory stem). A node limit of 1 or more
// selects TCP: an empty host makes this process the master, any host a slave. A limit below 1
// selects MPI, which this build lacks: the process ends with "STOP Compiled without MPI".
void qorinit_(std::string_view word, std::int32_t node_limit);

// The slave loop; fails with its message in `kalddata.errmsg`.
void runslave_(std::int32_t& ifail);

void qorfin_();

}  // namespace kald
