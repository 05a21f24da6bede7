#pragma once

// The tilted plane P: 6 x 6 cells of 10 m falling 0.1 m per row and column towards the outlet
// at row 6, column 6; 36 mm/h of uniform rain for 120 minutes in 10-second steps, hydrograph
// plane.hyd every minute, summary plane.sum.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "veska_messages.h"

namespace plane_project {

inline const std::string kHeader =
    "north: 1060\nsouth: 1000\neast: 560\nwest: 500\nrows: 6\ncols: 6\n";
inline const std::string kProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"plane.sum\"\n"
    "OUTLET_HYDRO \"plane.hyd\"\nGRIDSIZE 10\nROWS 6\nCOLS 6\nTIMESTEP 10\nTOT_TIME 120\n"
    "HYD_FREQ 1\nMAP_FREQ 120\nOUTROW 6\nOUTCOL 6\nOUTSLOPE 0.01\n";
inline const std::string kRoughness = "MANNING_N 0.05\n";
inline const std::string kUniformRain =
    "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 120\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n";
using veska_messages::kPremature;

// A map of the plane from its 36 cell texts, row by row.
inline std::string map_of(const std::vector<std::string>& cells) {
  std::string text = kHeader;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) text += cells[r * 6 + c] + (c == 5 ? "\n" : " ");
  }
  return text;
}

// Writes mask.asc and elev.asc into `dir`.
inline void write_maps(const std::filesystem::path& dir) {
  std::vector<std::string> elev;
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", 100.0 - 0.1 * (r - 1) - 0.1 * (c - 1));
      elev.push_back(text);
    }
  }
  program_runner::write_file(dir / "mask.asc", map_of(std::vector<std::string>(36, "1")));
  program_runner::write_file(dir / "elev.asc", map_of(elev));
}

}  // namespace plane_project
