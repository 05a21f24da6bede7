// A fresh working folder for reading the reference control file case.kld (26 lines) with the
// lines a test changes, and `kalddata` at its program-start state.
#pragma once

#include <cstdint>
#include <string>

#include "estimation_fixture.h"

namespace kald::testing {

class ControlReadingTest : public WorkingFolderTest {
 protected:
  // Writes the reference file changed by `edit` under `name` and reads it; returns the flag.
  int read_case(const Edit& edit = {}, const std::string& name = "case.kld", int fswitch = 0) {
    Lines lines = reference_lines();
    if (edit) edit(lines);
    return write_and_read_case(lines, name, 0, fswitch);
  }
};

}  // namespace kald::testing
