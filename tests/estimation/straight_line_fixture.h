// The straight-line case y = a x + b over x = 1..5 (run_record/case.kld, 28 lines) that the run
// record and final results tests share, and line lookups for the files they write.
#pragma once

#include <algorithm>
#include <fstream>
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
