#pragma once

// Whole-program tests on the plane P of plane_project.h: they add cards to its project, run the
// program in a scratch folder and read the summary's totals and the screen lines.

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plane_project.h"
#include "program_folder_test.h"
#include "program_runner.h"

namespace plane_fixture {

using program_runner::program_result;

using plane_project::kHeader;
using plane_project::kPremature;
using plane_project::kRoughness;
using plane_project::kUniformRain;
using plane_project::map_of;
inline const std::string& kPlane = plane_project::kProject;
// One horizon of the layered soil table's loam (the columns after the soil name and before the
// depth), shared by the layered-soil and frozen-soil runs.
inline const std::string kLayeredHorizon = "2.0 0.3 10 0.45 0.3 0.1 0.05 0.2";

class plane_program_test : public program_folder_test {
 protected:
  void SetUp() override { plane_project::write_maps(dir_); }
  program_result run(const std::string& cards, const std::string& threads = "1") {
    write("plane.prj", kPlane + cards);
    return run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=" + threads);
  }
  std::string summary() { return read("plane.sum"); }
  static double total(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
  }
  static bool zero_error(const std::string& text, const std::string& label) {
    return std::regex_search(text, std::regex(label + " +-?0\\.000000 percent"));
  }
  // Screen lines as (elapsed minutes, Qout).
  static std::vector<std::pair<double, double>> screen(const std::string& out) {
    std::vector<std::pair<double, double>> lines;
    const std::regex line("event  1 elapsed time +([0-9.]+) .* Qout= +([0-9.]+) cms");
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
      std::smatch m;
      if (std::regex_search(text, m, line)) lines.emplace_back(std::stod(m[1]), std::stod(m[2]));
    }
    return lines;
  }
  static std::string event_lines(const std::string& out) {
    std::string kept;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
      if (text.rfind("event ", 0) == 0) kept += text + "\n";
    }
    return kept;
  }
};

}  // namespace plane_fixture
