#pragma once

// The valley V: 6 rows by 3 columns of 10 m cells draining into one trapezoid channel of
// seven nodes under the middle column; 36 mm/h of uniform rain for 120 minutes, hydrograph
// valley.hyd every minute, summary valley.sum.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_runner.h"

namespace valley_project {

inline const std::string kHeader =
    "north: 1060\nsouth: 1000\neast: 530\nwest: 500\nrows: 6\ncols: 3\n";
inline const std::string kProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"valley.sum\"\n"
    "OUTLET_HYDRO \"valley.hyd\"\nGRIDSIZE 10\nROWS 6\nCOLS 3\nTIMESTEP 10\nTOT_TIME 120\n"
    "HYD_FREQ 1\nMAP_FREQ 120\nOUTROW 6\nOUTCOL 2\nOUTSLOPE 0.01\nMANNING_N 0.05\n"
    "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 120\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n"
    "CHAN_EXPLIC\nCHANNEL_INPUT \"chan.chn\"\nSTREAM_CELL \"chan.gst\"\n";

inline std::string channel_file() {
  std::string text =
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 7\nCONNECT 1 0 0\nLINK 1\nDX 10\n"
      "NODES 7\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV 99.05\nXSEC\nBOTTOM_WIDTH 1\n"
      "SIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  for (int j = 2; j <= 7; ++j) {
    char line[64];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.2f\n", j, 99.05 - 0.1 * (j - 1));
    text += line;
  }
  return text;
}

inline std::string grid_stream_file() {
  std::string text = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int r = 1; r <= 6; ++r) {
    text += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE 1 " + std::to_string(r) +
            " 1.0\n";
  }
  return text;
}

// Writes the maps, the channel input and the grid-stream file into `dir`.
inline void write_inputs(const std::filesystem::path& dir) {
  std::string mask = kHeader;
  std::string elev = kHeader;
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 3; ++c) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", 100.0 - 0.1 * (r - 1) + 0.2 * std::abs(c - 2));
      mask += std::string("1") + (c == 3 ? "\n" : " ");
      elev += std::string(text) + (c == 3 ? "\n" : " ");
    }
  }
  program_runner::write_file(dir / "mask.asc", mask);
  program_runner::write_file(dir / "elev.asc", elev);
  program_runner::write_file(dir / "chan.chn", channel_file());
  program_runner::write_file(dir / "chan.gst", grid_stream_file());
}

}  // namespace valley_project
