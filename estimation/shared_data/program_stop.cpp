#include "program_stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mpi_channel.h"

namespace kald {

void stop_program(std::string_view text) {
  std::fflush(stdout);
  const std::string line = "STOP " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  end_process(1);
}

void end_program() {
  std::fflush(stdout);
  end_process(1);
}

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  mpi_channel* channel = installed_mpi_channel();
  if (channel != nullptr && channel->active()) channel->abort(status);
  std::exit(status);
}

}  // namespace kald
