// The straight-line case y = a x + b over x = 1..5 (run_record/case.kld, 28 lines) that the run
// record and final results tests share, a case of nine parameters, and line lookups for the
// files they write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "estimation_fixture.h"
#include "kalddata.h"

namespace kald::testing {

// The straight-line control file; file line n is element n - 1.
inline Lines straight_line_case() {
  std::ifstream in(std::string(SUITE_TEST_DIR) + "/run_record/case.kld");
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Nine parameters p1..p9 (value 1) and twelve observations y1..y12 (value 1, weight 1).
inline Lines nine_parameter_case() {
  Lines lines = {"kcf",
                 "* control data",
                 "norestart estimation",
                 "9 12 1 0 1",
                 "1 1 double point",
                 "0.0 2.0 0.3 0.03 1",
                 "5.0 5.0 0.001",
                 "0.1",
                 "2 0.01 3 3 0.01 3",
                 "1 1 1",
                 "* parameter groups",
                 "g1 relative 0.01 0.0 always_2 2.0 parabolic",
                 "* parameter data"};
  for (int j = 1; j <= 9; ++j) {
    lines.push_back("p" + std::to_string(j) + " none relative 1.0 -10.0 10.0 g1 1.0 0.0");
  }
  lines.insert(lines.end(), {"* observation groups", "obsgp", "* observation data"});
  for (int r = 1; r <= 12; ++r) lines.push_back("y" + std::to_string(r) + " 1.0 1.0 obsgp");
  lines.insert(lines.end(), {"* model command line", "sh model.sh", "* model input/output",
                             "in.tpl in.dat", "out.ins out.dat"});
  return lines;
}

// The matrix row of p1 holding `first` (its first value) has the name and eight values, and the
// next line the ninth.
inline void expect_row_wrapped_after_eight(const Lines& lines, const std::string& first) {
  const auto count = [](const std::string& l) {
    std::istringstream in(l);
    int n = 0;
    for (std::string word; in >> word;) ++n;
    return n;
  };
  const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with(" p1 ") && l.find(first) != std::string::npos;
  });
  ASSERT_NE(row, lines.end());
  ASSERT_NE(row + 1, lines.end());
  EXPECT_EQ(count(*row), 9);
  EXPECT_EQ(count(*(row + 1)), 1);
}

inline bool has_line(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One covariance matrix of the given order, every element `fill`, for observation group 1.
inline bool assign_covariance_matrix(int order, double fill) {
  KaldData& d = kalddata;
  d.numcov = 1;
  d.covgp.deallocate();
  d.nobscov.deallocate();
  d.covar.deallocate();
  return d.covgp.allocate(1, 1, 1) && d.nobscov.allocate(1, 1, order) && d.covar.allocate(1, 1) &&
         d.covar(1).values.allocate(order, order, fill);
}

}  // namespace kald::testing
