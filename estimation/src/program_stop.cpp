/*
 * Both routines flush standard output, then exit with status 1; `stop_program` also writes a STOP
 * line to stderr.
 */
#include "program_stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kald {

void stop_program(std::string_view text) {
  std::fflush(stdout);
  const std::string line = "STOP " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::exit(1);
}

void end_program() {
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace kald
