#pragma once

// The 2 x 2 long-term watershed of 10 m cells: its maps (flat at 100 m, albedo 0.2, the
// redistribution soil) and an empty gage file, written into a test folder.

#include <filesystem>
#include <string>

#include "program_runner.h"

inline void write_long_term_maps(const std::filesystem::path& dir) {
  const std::string header = "north: 1020\nsouth: 1000\neast: 520\nwest: 500\nrows: 2\ncols: 2\n";
  const auto map = [&](const std::string& name, const std::string& v) {
    program_runner::write_file(dir / name, header + v + " " + v + "\n" + v + " " + v + "\n");
  };
  map("mask.asc", "1");
  map("elev.asc", "100.0");
  map("alb.asc", "0.2");
  map("ks.asc", "1.0");
  map("hc.asc", "10");
  map("phi.asc", "0.45");
  map("thi.asc", "0.25");
  map("lam.asc", "0.3");
  map("thr.asc", "0.05");
  program_runner::write_file(dir / "rain.gag", "");
}
