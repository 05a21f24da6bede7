#include "stop_file.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "build_variant.h"
#include "dates_and_waiting.h"
#include "model_interface_state.h"
#include "number_io.h"
#include "run_manager_state.h"
#include "unit_table.h"

namespace kald {

namespace {

// The first item of the file, read as an integer in free format.
int read_stop_value() {
  std::ifstream in("kald.stp");
  if (!in.is_open()) return 0;
  std::string word;
  char c = 0;
  while (in.get(c)) {
    const bool separator = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
    if (separator) {
      if (!word.empty()) break;
      continue;
    }
    word.push_back(c);
  }
  if (word.empty()) return 0;
  int ifail = 0;
  std::int32_t value = 0;
  intread_(ifail, word, value);
  return ifail == 0 ? value : 0;
}

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

void stop_requested(int unit, int value, bool slave_message) {
  sstop = value;
  say("");
  say(slave_message ? " Slave execution has been terminated by user."
                    : " KALD execution has been STOPPED: tidying up.....");
  if (unit != 0) (void)kald_units().close(unit);
}

}  // namespace

void stopress_(int unit) {
  const bool mpi = is_mpi_build();
  const bool slave = qorkald.qorslave == 1;
  bool paused = false;
  while (true) {
    int value = read_stop_value();
    if (value == 10 && !mpi && slave) value = 1;
    wstop = value;

    if (value == 1 || value == 2) {
      if (mpi && value == 2) {
        sstop = 2;
        if (unit != 0) (void)kald_units().close(unit);
      } else {
        stop_requested(unit, value, slave && !mpi);
      }
      return;
    }
    if (value == 3) {
      if (!paused) say(" KALD execution has been PAUSED...");
      paused = true;
      kaldwait_(100);
      continue;
    }
    if (value < 0) {
      if (!mpi) sstop = value;
      return;
    }
    if (paused) {
      say(" KALD execution has been UNPAUSED.");
      say("");
    }
    return;
  }
}

}  // namespace kald
