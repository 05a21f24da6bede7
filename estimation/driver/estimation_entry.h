// The entry of the estimation program: banner, command line, control file, the master's
// questions, then the slave loop or the estimation driver, and the end of every run.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string_view>

namespace kald {

// Program version text, also held by the run manager for its check between master and slaves.
inline constexpr std::string_view program_version = "17.0";

// Runs the program on the process arguments (without the program name), answering the master's
// questions from `in`. Returns the exit status: 0 after a run that ended without a failure
// (also when the user declined to go on), 1 after any failure.
int qorkald_entry(std::span<const char* const> arguments, std::istream& in);

// Completes the control-file name with ".kld" unless it ends in ".kld" (any letter case).
void complete_control_file_name(std::span<char> name);

// Keeps the values of the /f run suite for the driver; the MPI build adds the one-letter form
// of its run results file ("a"), which the serial build leaves blank.
void put_rrf_details_(std::string_view parfile_base, std::int32_t first, std::int32_t last,
                      std::int32_t packet_size, std::string_view run_results_file,
                      std::string_view run_results_form = "");

}  // namespace kald
