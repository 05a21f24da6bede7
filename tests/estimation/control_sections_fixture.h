// A fresh working folder for the tests of the control-file sections after the control data: the
// reference control file with the edits of a test, read whole through `read_kald_data_` or
// opened through the line layer at a section header, and `kalddata` at its program-start state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "estimation_fixture.h"

namespace kald::testing {

// The reference case with NPRIOR 1 and a prior information section of the given lines.
inline Edit with_prior(const Lines& section) {
  return [section](Lines& l) {
    l[3] = "2 3 1 1 1";
    l.push_back("* prior information");
    l.insert(l.end(), section.begin(), section.end());
  };
}

struct CaseRead {
  std::int32_t restart = 0;
  std::int32_t fswitch = 0;
  bool slave = false;
};

class ControlSectionsTest : public ControlFileTest {
 protected:
  // Writes the reference case changed by `edit` as `name` and reads it whole; the flag.
  static std::int32_t read_case(const Edit& edit = {}, const CaseRead& how = {},
                                const std::string& name = "case.kld") {
    Lines lines = reference_lines();
    if (edit) edit(lines);
    if (how.slave) qorkald.qorslave = 1;
    return write_and_read_case(lines, name, how.restart, how.fswitch);
  }
};

// One edit of the reference case and the message it must give.
struct RefusalCase {
  const char* what;
  Edit edit;
  const char* message;
};

inline std::string refusal_name(const ::testing::TestParamInfo<RefusalCase>& info) {
  return info.param.what;
}

}  // namespace kald::testing
