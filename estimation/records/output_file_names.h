// The case name and the names of the run's output files, the removal of files an earlier run
// of the case left behind, the run-mode announcement and the record files with their headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver_state.h"

namespace kald {

// Removes "###error.par.n" for n = 1, 2, ... up to the first missing number (at most 1000).
void remove_error_parameter_files();

// Removes "<stem>n" for n = first, first+1, ...; the search ends after `gap` successive
// missing numbers. Returns the number of files removed.
int remove_numbered_files(std::string_view stem, int first, int gap);

// The case name, the fixed names and the stale files of a fresh start (or of a restart): 0, or
// a failure flag with the message.
std::int32_t name_and_clean_output_files(DriverState& state);

// The run-mode announcement on the screen, with the mode flags it sets and LASTRUN normalised.
void announce_run_mode(DriverState& state);

// The resolution data file removal, then the run record, the run results file and the
// sensitivity file, each with its header: 0, or a failure flag.
std::int32_t open_record_files(DriverState& state, std::string_view version);

// The solver record file (".svd", ".lsq" or ".cnd") with its header: 0, or a failure flag.
std::int32_t open_solver_record_file(DriverState& state);

// A line of the record file on `unit`; `message` is the numbered message of a failed write.
std::int32_t put_line(int unit, std::string_view text, int message = 26);

}  // namespace kald
