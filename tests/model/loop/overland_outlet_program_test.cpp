// Whole-program runs of a 25 x 3 plane of 10 m cells under 90 minutes of rain: in every overland
// scheme the outlet hydrograph settles on rain x area and holds the volume the summary books.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_folder_test.h"

namespace {

// 20 mm/h on 75 cells of 100 m2.
constexpr double kRainTimesArea = 20.0 / 1000.0 / 3600.0 * 75.0 * 100.0;

class OverlandOutletProgramTest : public program_folder_test {
 protected:
  // The rows fall 0.2 m towards row 25; the outlet is the middle cell of the last row.
  void write_plane(const std::string& scheme) {
    const std::string header =
        "north: 1250\nsouth: 1000\neast: 530\nwest: 500\nrows: 25\ncols: 3\n";
    std::string mask = header;
    std::string elev = header;
    for (int r = 1; r <= 25; ++r) {
      mask += "1 1 1\n";
      char row[64];
      const double z = (25 - r + 0.5) * 10.0 * 0.02;
      std::snprintf(row, sizeof row, "%.4f %.4f %.4f\n", z, z, z);
      elev += row;
    }
    write("mask.asc", mask);
    write("elev.asc", elev);
    write("plane.prj",
          "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\n"
          "SUMMARY \"plane.sum\"\nOUTLET_HYDRO \"plane.hyd\"\nGRIDSIZE 10\nROWS 25\nCOLS 3\n"
          "TIMESTEP 5\nTOT_TIME 120\nHYD_FREQ 1\nMAP_FREQ 120\nOUTROW 25\nOUTCOL 2\n"
          "OUTSLOPE 0.02\nMANNING_N 0.03\nOVERTYPE " +
              scheme +
              "\nPRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 90\nSTART_DATE 2005 6 1\n"
              "START_TIME 0 0\n");
  }
  // (minute, discharge) lines of the hydrograph.
  std::vector<std::pair<double, double>> hydrograph() const {
    std::istringstream in(read("plane.hyd"));
    std::vector<std::pair<double, double>> lines;
    double t = 0.0;
    double q = 0.0;
    while (in >> t >> q) lines.emplace_back(t, q);
    return lines;
  }
  double summary_discharge() const {
    const std::string text = read("plane.sum");
    const std::string key = "Total amount of discharge=";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size()));
  }
};

TEST_F(OverlandOutletProgramTest, HydrographSettlesOnRainTimesAreaAndHoldsTheBookedVolume) {
  for (const std::string scheme : {"EXPLICIT", "ADE", "ADE-PC"}) {
    SCOPED_TRACE(scheme);
    write_plane(scheme);
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "plane.prj");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::pair<double, double>> lines = hydrograph();
    ASSERT_EQ(lines.size(), 121u);
    // Steady after 85 minutes of rain; the alternating sweeps of the "ade" schemes swing the
    // outflow of single steps by up to 1.7 % about it.
    EXPECT_NEAR(lines[85].first, 85.0, 1e-9);
    EXPECT_NEAR(lines[85].second / kRainTimesArea, 1.0, 1e-3);
    // Trapezoidal integral of the one-minute lines against the summary's outflow.
    double volume = 0.0;
    for (size_t k = 1; k < lines.size(); ++k) {
      volume += 0.5 * (lines[k - 1].second + lines[k].second) *
                (lines[k].first - lines[k - 1].first) * 60.0;
    }
    const double booked = summary_discharge();
    ASSERT_GT(booked, 200.0);
    EXPECT_NEAR(volume / booked, 1.0, 5e-3) << volume << " vs " << booked;
  }
}

// A 40 x 1 strip of 20 m cells falling 0.05 towards its last cell under 10.8 mm/h for 90
// minutes: 3e-6 m/s on 16000 m2 is 0.048 m3/s at the outlet once the strip is steady.
TEST_F(OverlandOutletProgramTest, EventPeakIsTheLargestHydrographDischargeNotAboveRainTimesArea) {
  const std::string header = "north: 20\nsouth: 0\neast: 800\nwest: 0\nrows: 1\ncols: 40\n";
  std::string mask = header;
  std::string elev = header;
  for (int c = 1; c <= 40; ++c) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%.4f%s", (40 - c + 0.5) * 20.0 * 0.05, c == 40 ? "\n" : " ");
    mask += c == 40 ? "1\n" : "1 ";
    elev += cell;
  }
  write("mask.asc", mask);
  write("elev.asc", elev);
  constexpr double kStripRainTimesArea = 10.8 / 1000.0 / 3600.0 * 40.0 * 400.0;
  for (const std::string scheme : {"EXPLICIT", "ADE", "ADE-PC"}) {
    SCOPED_TRACE(scheme);
    write("plane.prj",
          "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\n"
          "SUMMARY \"plane.sum\"\nOUTLET_HYDRO \"plane.hyd\"\nGRIDSIZE 20\nROWS 1\nCOLS 40\n"
          "TIMESTEP 10\nTOT_TIME 120\nHYD_FREQ 1\nMAP_FREQ 120\nOUTROW 1\nOUTCOL 40\n"
          "OUTSLOPE 0.05\nMANNING_N 0.015\nOVERTYPE " +
              scheme +
              "\nPRECIP_UNIF\nRAIN_INTENSITY 10.8\nRAIN_DURATION 90\nSTART_DATE 2005 6 1\n"
              "START_TIME 0 0\n");
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "plane.prj");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::pair<double, double>> lines = hydrograph();
    ASSERT_EQ(lines.size(), 121u);
    double largest = 0.0;
    for (const auto& line : lines) largest = std::max(largest, line.second);

    const std::string summary = read("plane.sum");
    const double peak =
        program_text::number_after(summary, "Event peak discharge (cubic meters per second):");
    EXPECT_NEAR(peak / kStripRainTimesArea, 1.0, 1e-3);
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.4f", largest);
    EXPECT_NEAR(peak, std::stod(printed), 1e-9) << largest;

    // The peak's date is a hydrograph line that shows the largest discharge.
    const std::string key = "date/time of peak discharge:";
    const size_t at = summary.find(key);
    ASSERT_NE(at, std::string::npos);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(std::sscanf(summary.c_str() + at + key.size(), "%d/%d/%d %d:%d:%d", &month, &day,
                          &year, &hour, &minute, &second),
              6);
    EXPECT_EQ(second, 0);
    const size_t line = static_cast<size_t>(60 * hour + minute);
    ASSERT_LT(line, lines.size());
    EXPECT_NEAR(lines[line].second, largest, 1.5e-8);
  }
}

}  // namespace
