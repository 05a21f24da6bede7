#pragma once

// Fixture S: fixture C's plane without its replacement cards, so that the SCE and Monte Carlo
// trials hand the rain intensity to the run in memory, with the parameter list ri.par, and the
// true run at 36 mm/h whose event volume is the observation.

#include <cstdio>
#include <filesystem>
#include <string>

#include "fixture_c.h"
#include "program_runner.h"

namespace fixture_s {

inline std::string project() {
  std::string text = fixture_c::project();
  text = fixture_c::replaced(text, "REPLACE_PARAMS \"veska.in\"\n", "");
  return fixture_c::replaced(text, "REPLACE_VALS \"values.in\"\n", "");
}

inline const std::string kParameterList = "1\n[ri] \"%16.8lf\"\n";

// sce.prj, ri.par and true.prj with the maps.
inline void write_files(const std::filesystem::path& dir) {
  plane_project::write_maps(dir);
  program_runner::write_file(dir / "sce.prj", project());
  program_runner::write_file(dir / "ri.par", kParameterList);
  program_runner::write_file(
      dir / "true.prj", fixture_c::replaced(project(), "RAIN_INTENSITY [ri]", "RAIN_INTENSITY 36") +
                            "OPTIMIZE \"veska_optim.out\"\n");
}

// The event volume of the optimisation line `1 %9.3lf %16.4lf`, or -1 when there is none.
inline double event_volume(const std::filesystem::path& dir) {
  const std::string text = program_runner::read_file(dir / "veska_optim.out");
  int event = 0;
  double peak = 0.0;
  double volume = -1.0;
  if (std::sscanf(text.c_str(), "%d %lf %lf", &event, &peak, &volume) != 3) return -1.0;
  return volume;
}

// obs.txt: the volume V counts, the peak does not.
inline void write_observations(const std::filesystem::path& dir, double volume) {
  char text[128];
  std::snprintf(text, sizeof text, "1\n0.036 0 %.4f 1\n", volume);
  program_runner::write_file(dir / "obs.txt", text);
}

}  // namespace fixture_s
