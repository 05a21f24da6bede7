#pragma once

// The strip S: 1 x 6 cells of 10 m falling 0.1 m per column towards the outlet at row 1,
// column 6; 36 mm/h of uniform rain for 120 minutes in 10-second steps, hydrograph strip.hyd
// every minute, summary strip.sum. With the dike map, no overland face joins cells 4 and 5, so
// that cells 1 to 4 reach the outlet only through a pipe network.

#include <cstdio>
#include <filesystem>
#include <string>

#include "program_runner.h"

namespace strip_project {

inline const std::string kHeader =
    "north: 1010\nsouth: 1000\neast: 560\nwest: 500\nrows: 1\ncols: 6\n";
inline const std::string kProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"strip.sum\"\n"
    "OUTLET_HYDRO \"strip.hyd\"\nGRIDSIZE 10\nROWS 1\nCOLS 6\nTIMESTEP 10\nTOT_TIME 120\n"
    "HYD_FREQ 1\nMAP_FREQ 120\nOUTROW 1\nOUTCOL 6\nOUTSLOPE 0.01\nMANNING_N 0.05\n"
    "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 120\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n";
inline const std::string kDikeCard = "DIKE_MAP \"dike.asc\"\n";
// Equilibrium flows: what cells 1 to 4 send into their network, what the outlet passes.
constexpr double kNetworkFlow = 0.004;
constexpr double kOutletFlow = 0.006;

// Writes mask.asc, elev.asc and dike.asc into `dir`.
inline void write_maps(const std::filesystem::path& dir) {
  std::string elev = kHeader;
  for (int c = 1; c <= 6; ++c) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s", 100.0 - 0.1 * (c - 1), c == 6 ? "\n" : " ");
    elev += text;
  }
  program_runner::write_file(dir / "mask.asc", kHeader + "1 1 1 1 1 1\n");
  program_runner::write_file(dir / "elev.asc", elev);
  program_runner::write_file(dir / "dike.asc", kHeader + "0 0 0 2 8 0\n");
}

}  // namespace strip_project
