// The two files of Pareto mode: after the initial run and every iteration the objective function
// of each group (the Pareto group at its control-file weights), chosen model outputs and the
// parameter values go to <case>.pod (text) and <case>.ppd (binary); a restart carries the record
// sets of the earlier run over.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kald {

struct DriverState;

// The lines of <case>.pod, without their end of line.
std::string pod_header_line(std::span<const std::string> groups,
                            std::span<const std::string> reported);
std::string pod_data_line(std::span<const double> group_phi, std::span<const double> reported);

// The counts of a .ppd header that must agree between a run and the one it continues.
struct PpdCounts {
  std::int32_t parameters = 0;  // H1
  std::int32_t groups = 0;      // H5
  std::int32_t reported = 0;    // H7
};

// Copies the complete record sets of the old parameter data file `ppd` into the scratch file
// `scratch` (created anew; an existing one is removed only when it is a regular file), one
// sequential record per block. `sets` is the number copied; the scratch file is removed when
// it is 0. 0, or 1 when the file cannot be read, its counts differ from `current`, or the
// scratch file cannot be created or written.
// When the file ends, after exactly `pending_after` complete sets, with the blocks of one more
// set up to its parameter values (an SVD-assisted set whose base values the next definition was
// to append), those blocks are copied too and `pending` is set.
std::int32_t copy_pareto_sets(const std::string& ppd, const std::string& scratch,
                              const PpdCounts& current, std::int32_t& sets,
                              std::int32_t pending_after = -1, bool* pending = nullptr);

// Start-up, after the mode's group checks: the two files opened with their headers, and on a
// restart the record sets of the earlier run carried over. 0, or 1 with the message.
std::int32_t open_pareto_files(DriverState& state);

// The record set of the initial run, and that of the iteration just ended. 0 or a failure flag.
std::int32_t write_pareto_initial_set(DriverState& state);
std::int32_t write_pareto_iteration_set(DriverState& state);

}  // namespace kald
