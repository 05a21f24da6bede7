#pragma once

#include <cstddef>
#include <cstdint>

// The parsed command line.
struct command_struct {
  static constexpr std::size_t kInputFileSize = 2056;  // 2055 characters and the terminator

  int64_t run_mode = 0;  // 0 until a mode is chosen; see run_mode_kind
  char input_file[kInputFileSize] = {};
  // Set with the -1 result when the command line was refused (an unknown switch, a bad run count
  // or file name): the program then fails, where the usage text for no argument does not.
  bool refused = false;
};

enum run_mode_kind : int64_t {
  kSingleRun = 1,
  kSceCalibration = 2,
  kBatchRuns = 3,
  kVersion = 4,
  kHelp = 5,
  kMonteCarlo = 6,
  kSensitivity = 7,
  kCalibrationSlm = 8,
  kCalibrationMs = 9,
  kCalibrationTr = 10,
  kCalibrationMlsl = 11,
};

constexpr double kProgramVersion = 8.0;
// Printed with "%c" after the version in every banner: one raw byte, not a UTF-8 sequence.
constexpr unsigned char kVersionLetter = 0xE1;

// The largest form that web mode reads from standard input.
constexpr int64_t kMaxFormLength = 1024;

// Set once by the entry when the program runs in web mode.
extern bool is_web_version;

// Fills `command` and returns the run count (1 unless a count is written onto "-b" or "-m"),
// or -1 when no run is to be made. Stores 1 into `threads` once past the argument-count test.
int64_t main_parseflags(int argc, char** argv, command_struct& command, int64_t& threads, bool web);
void main_printhelp();
void main_version();
void main_help(const char* input_file);

// Decodes the URL-encoded text [start, end) into `out`, which needs (end - start) + 2 bytes, and
// adds a newline and a terminator; returns the number of bytes written before the terminator.
std::size_t unencode(const char* start, const char* end, char* out);

// The whole program: banner or web page, command line, run mode; returns the exit status.
int veska_entry(int argc, char** argv);
