#pragma once

// Fixture K: fixture C's plane with its template plane.tpl and the calibration control file
// case.kld, whose observations O1-O3 come from a true run at 36 mm/h.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "c_format.h"
#include "fixture_c.h"
#include "scratch_folder.h"

namespace fixture_k {

inline const std::string kTemplate = "ktf $\n$ri      $\n";

// case.kld with the three observed values; `edit` replaces one piece of text when given.
inline std::string control_file(const double (&observed)[3], const std::string& from = "",
                                const std::string& to = "") {
  std::string text =
      "kcf\n"
      "* control data\n"
      "norestart estimation\n"
      "1 3 1 0 1\n"
      "1 1 single point 1 0 0\n"
      "10.0 2.0 0.3 0.01 10\n"
      "5.0 5.0 0.001 0\n"
      "0.1 noaui\n"
      "10 0.005 3 3 0.005 3\n"
      "1 1 1\n"
      "0 0 0.0 0 0.0\n"
      "plane.prj\n"
      "* parameter groups\n"
      "rain relative 0.01 0.0 always_2 2.0 parabolic\n"
      "* parameter data\n"
      "ri none relative 20.0 10.0 100.0 rain 1.0 0.0 1\n"
      "* observation groups\n"
      "flow\n"
      "* observation data\n" +
      c_format("q50 %.10E 1.0 flow\nq55 %.10E 1.0 flow\nq59 %.10E 1.0 flow\n", observed[0],
               observed[1], observed[2]) +
      "* model command line\n"
      "none ./post.sh\n"
      "* model input/output\n"
      "plane.tpl plane.in\n"
      "plane.ins plane.hyd\n"
      "* prior information\n";
  if (!from.empty()) text = fixture_c::replaced(text, from, to);
  return text;
}

// Writes the plane files and the template into `dir` and returns the true run's three values.
inline void write_files(const std::filesystem::path& dir, double (&observed)[3]) {
  fixture_c::write_files(dir);
  program_runner::write_file(dir / "plane.tpl", kTemplate);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    fixture_c::calibration_case truth;
    ::testing::internal::CaptureStdout();
    truth.observe(36.0);
    ::testing::internal::GetCapturedStdout();
    for (int i = 0; i < 3; ++i) observed[i] = truth.kcf.obs[i + 1].obsval;
  }
  std::filesystem::current_path(previous);
}

}  // namespace fixture_k
