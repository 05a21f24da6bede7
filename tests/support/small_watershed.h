#pragma once

// The small watershed every whole-program run needs: a grid of 3 rows by 4 columns of 10 m cells
// with four active cells, its elevation map, and the cards that name them with an outlet
// hydrograph and the start of the run. The outlet is the cell at row 2, column 4.

#include <filesystem>
#include <string>

#include "program_runner.h"

namespace small_watershed {

inline const std::string kHeader =
    "north: 1000\nsouth: 970\neast: 540\nwest: 500\nrows: 3\ncols: 4\n";
inline const std::string kMask = kHeader + "0 1 0 0\n1 0 0 7\n0 0 1 0\n";
inline const std::string kElevation = kHeader + "0 12.5 0 0\n11 0 0 10.5\n0 0 10 0\n";

inline const std::string kCards =
    "WATERSHED_MASK m.asc\nELEVATION e.asc\nOUTLET_HYDRO q.out\nGRIDSIZE 10\nROWS 3\nCOLS 4\n"
    "OUTROW 2\nOUTCOL 4\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n";
// The smallest project on the watershed that passes start-up and runs.
inline const std::string kRunnableProject =
    "VESKAPROJECT\n" + kCards +
    "SUMMARY s.out\nTIMESTEP 10\nHYD_FREQ 15\nMAP_FREQ 60\nOUTSLOPE 0.001\nMANNING_N 0.05\n"
    "RAIN_DURATION 30\nRAIN_INTENSITY 10\n";

// What start-up prints, and writes to the summary file, while it reads the grid.
inline const std::string kReadingLines =
    "reading watershed mask from file: m.asc\nnumber of grid cells in watershed: 4\n"
    "reading elevation map from file: e.asc\noutlet is in grid cell: 3\n";

// The line of the connectivity start-up, on standard output only, after the other readers.
inline const std::string kConnectivityLine = "building cell to cell connectivity information\n";

// Writes m.asc and e.asc into `dir`.
inline void write_maps(const std::filesystem::path& dir) {
  program_runner::write_file(dir / "m.asc", kMask);
  program_runner::write_file(dir / "e.asc", kElevation);
}

}  // namespace small_watershed
