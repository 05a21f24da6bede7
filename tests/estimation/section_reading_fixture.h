// A fresh working folder for the readers of the control-file sections after the control data:
// the reference control file R (and R2, its variant with a second observation group), a control
// file opened through the line layer, and `kalddata`, the unit table and the build variant at
// their program-start state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "estimation_fixture.h"

namespace kald::testing {

// R2: two observation groups ("obsgp" and `second`), o3 in the second; 27 lines.
inline Lines reference2_lines(const std::string& second = "predict") {
  Lines lines = reference_lines();
  lines[3] = "2 3 1 0 2";
  lines.insert(lines.begin() + 17, second);
  lines[21] = "o3 3.0 1.0 " + second;
  return lines;
}

// `inserted` placed after file line n.
inline Lines with_lines_after(Lines lines, int n, const Lines& inserted) {
  lines.insert(lines.begin() + n, inserted.begin(), inserted.end());
  return lines;
}

class SectionReadingTest : public ControlFileTest {
 protected:
  // As open_case, with file line n (lower case) in `kalddata.cline` and the line counter at n.
  void open_case_at_line(const Lines& lines, int n) {
    open_case(lines);
    for (int i = 1; i <= n; ++i) ASSERT_EQ(file_.read_line(kalddata.cline.span()), ReadStatus::ok);
    kalddata.cline.to_lower();
  }
};

}  // namespace kald::testing
