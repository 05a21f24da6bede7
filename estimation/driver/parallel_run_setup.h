// The driver's preparation of the parallel runs: the header broadcast, the run management file
// and record, the lambda batch setting, "jacob.runs", the batch capacity and its tables.
#pragma once

#include <cstdint>

#include "driver_state.h"

namespace kald {

// The two register files, opened (and locked) at the driver's entry: 0, or 1 with the message.
std::int32_t open_run_register(DriverState& state);

// Header broadcast, run management file, NUMLAM and PARLAM, the run management record with its
// header and "jacob.runs": 0, or a failure flag with the message.
std::int32_t start_parallel_runs(DriverState& state);

// The lambda batch setting and the settings lines of the run management record: 0, or 1 with
// the message.
std::int32_t write_parallel_settings(DriverState& state);

// The largest number of runs one batch may hold.
std::int32_t batch_capacity_of_case();

// The batch capacity and the run manager's per-run tables: 0, or a failure flag.
std::int32_t size_batch_tables(DriverState& state);

}  // namespace kald
