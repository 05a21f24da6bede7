#pragma once

#include <cstdint>

// The public state of the master/slave run manager that the entry and the control-file reader
// read. The run manager itself sets these when it starts its transport.

namespace kald {

struct QorKaldState {
  std::int32_t qormaster = 0;   // 1 in the master process
  std::int32_t qorslave = 0;    // 1 in a slave process
  std::int32_t qorlastloc = 0;  // 1 when the master makes the final model run itself (/l)
};

struct QorRunData {
  std::int32_t ialloc_qorrun_data = 0;  // allocation flag of the run scheduler's tables
};

extern QorKaldState qorkald;
extern QorRunData qorrun_data;

}  // namespace kald
