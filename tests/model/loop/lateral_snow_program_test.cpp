// Whole long-term runs of a snow-covered strip: with lateral snow routing the water held in the
// pack drains down the slope by Darcy flow; without it the retention depth holds it in place.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "long_term_soil.h"
#include "program_folder_test.h"

namespace {

// A 10 x 1 strip of 10 m cells falling 0.01 towards its last cell, the outlet, under 0.1 m of
// snow water in January cold. The upper five cells start with 4 mm of water, the lower five
// dry, and every cell retains 5 mm. The only event is a dry half hour: it wakes the routing.
class LateralSnowProgramTest : public program_folder_test {
 protected:
  static std::string map_of(const std::string& row) {
    return "north: 10\nsouth: 0\neast: 100\nwest: 0\nrows: 1\ncols: 10\n" + row + "\n";
  }
  static std::string uniform(const std::string& value) {
    std::string row = value;
    for (int c = 2; c <= 10; ++c) row += " " + value;
    return map_of(row);
  }
  void write_strip(const std::string& scheme, const std::string& cards) {
    write("mask.asc", uniform("1"));
    std::string elev;
    for (int c = 1; c <= 10; ++c) {
      elev += std::to_string((10 - c + 0.5) * 10.0 * 0.01) + (c == 10 ? "" : " ");
    }
    write("elev.asc", map_of(elev));
    write("depth.asc", map_of("0.004 0.004 0.004 0.004 0.004 0 0 0 0 0"));
    for (const auto& [name, value] : long_term_soil::kMaps) write(name, uniform(value));
    write("met.okb", long_term_soil::day_of_weather("14"));
    write("rain.gag",
          "EVENT \"dry\"\nNRGAG 1\nNRPDS 2\nCOORD 50 5\nGAGES 2005 1 10 0 0 0.0\n"
          "GAGES 2005 1 10 0 30 0.0\n");
    write("strip.prj",
          "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\n"
          "SUMMARY \"strip.sum\"\nOUTLET_HYDRO \"strip.hyd\"\nGRIDSIZE 10\nROWS 1\nCOLS 10\n"
          "TIMESTEP 10\nHYD_FREQ 1\nMAP_FREQ 60\nOUTROW 1\nOUTCOL 10\nOUTSLOPE 0.01\n"
          "MANNING_N 0.05\nRETENTION 5\nREAD_OV_HOTSTART \"depth.asc\"\n"
          "WRITE_OV_HOTSTART \"end.asc\"\nINIT_SWE_DEPTH 0.1\nOVERTYPE " +
              scheme + "\nLONG_TERM\n" + long_term_soil::kCards +
              "SNOW_NO_INFILTRATE\nLATITUDE 40\nLONGITUDE 105\nGMT -7\nHMET_OKB \"met.okb\"\n"
              "PRECIP_FILE \"rain.gag\"\nEND_TIME 2005 1 10 2 0\n" +
              cards);
  }
  // The final depths of the ten cells.
  std::vector<double> end_depths() const {
    std::istringstream in(read("end.asc"));
    std::string line;
    for (int k = 0; k < 6; ++k) std::getline(in, line);
    std::vector<double> depths;
    double d = 0.0;
    while (in >> d) depths.push_back(d);
    return depths;
  }
};

TEST_F(LateralSnowProgramTest, PackWaterDrainsDownTheSlopeOnlyWithLateralSnowRouting) {
  // In the pack a depth h stands as h / 0.67 (the default porosity of the snow model), so a cell
  // gives water away down to 0.67 x 5 mm = 3.35 mm. The 5 x 0.65 mm the upper cells release
  // gather in cell 6, where 3.25 mm stands below the retention depth and stays.
  const std::vector<double> routed = {0.00335, 0.00335, 0.00335, 0.00335, 0.00335,
                                      0.00325, 0.0,     0.0,     0.0,     0.0};
  const std::vector<double> held = {0.004, 0.004, 0.004, 0.004, 0.004, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (const std::string scheme : {"ADE", "ADE-PC"}) {
    for (const bool lateral : {true, false}) {
      SCOPED_TRACE(scheme + (lateral ? " routed" : " held"));
      write_strip(scheme, lateral ? "ROUTE_LAT_SNOW\n" : "");
      const program_runner::program_result r = run_in_folder(VESKA_BIN, "strip.prj");
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::vector<double> depths = end_depths();
      ASSERT_EQ(depths.size(), 10u);
      const std::vector<double>& expected = lateral ? routed : held;
      for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(depths[i], expected[i], 2e-6) << "cell " << i + 1;

      // Nothing reaches the outlet, melts or soaks in: the 2 m3 stay on the surface.
      const std::string sum = read("strip.sum");
      EXPECT_EQ(program_text::number_after(sum, "Initial volume on surface="), 2.0);
      EXPECT_EQ(program_text::number_after(sum, "Final volume on surface="), 2.0);
      EXPECT_EQ(program_text::number_after(sum, "Final volume of snow="), 100.0);
      EXPECT_EQ(program_text::number_after(sum, "Total amount of discharge="), 0.0);
      EXPECT_EQ(program_text::number_after(sum, "Total amount of infiltration="), 0.0);
      EXPECT_EQ(program_text::number_after(sum, "Total amount of evaporation="), 0.0);
      EXPECT_EQ(program_text::number_after(sum, "Overall mass balance error ="), 0.0);
    }
  }
}

}  // namespace
