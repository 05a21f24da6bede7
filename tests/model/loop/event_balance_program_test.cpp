// Whole runs of the plane P whose event report must close its water balance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../driver/plane_fixture.h"

namespace {

using namespace plane_fixture;

class EventBalanceProgramTest : public plane_program_test {
 protected:
  // The event report: the summary up to the run totals.
  std::string event_report() {
    const std::string text = summary();
    return text.substr(0, text.find("SIMULATION TOTALS"));
  }
};

// The plane turned into a bowl around cell (3, 3), an overland lake at 99.05 m over its lowest
// cell: the lake holds 5 m3 at the start and takes most of the rain.
TEST_F(EventBalanceProgramTest, EventWithAnOverlandLakeCloses) {
  std::vector<std::string> bowl, lake(36, "0");
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", 99.0 + 0.1 * (std::abs(r - 3) + std::abs(c - 3)));
      bowl.push_back(text);
    }
  }
  lake[14] = "1";
  write("elev.asc", map_of(bowl));
  write("lake.asc", map_of(lake));
  write("lakes.txt", "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 99.05 7.0\n");
  const program_result r =
      run(kRoughness + kUniformRain +
          "OVERTYPE explicit\nOVERLAND_LAKE_MAP \"lake.asc\"\nOVERLAND_LAKE_FILE \"lakes.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string report = event_report();
  EXPECT_EQ(total(report, "initial volume of overland flow:"), 5.0) << report;
  EXPECT_GT(total(report, "volume remaining on surface:"), 200.0) << report;
  // 259.2 m3 of rain and the lake's 5 m3 are found again. The lake's water is taken from its
  // level, which the extent update solves to a few litres over the event.
  EXPECT_NEAR(total(report, "Mass input + original mass:"), 264.2, 1e-6) << report;
  EXPECT_LT(std::fabs(total(report, "mass conservation error:")), 0.01) << report;
}

// TOT_TIME has no default: the run has no length, which is warned about, and its one event, in
// which nothing moved, has no balance error.
TEST_F(EventBalanceProgramTest, RunWithoutTotalTimeWarnsAndItsEmptyEventHasNoError) {
  write("plane.prj",
        program_text::replaced(kPlane, "TOT_TIME 120\n", "") + kRoughness + kUniformRain);
  const program_result r = run_in_folder(VESKA_BIN, "plane.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Warning: TOT_TIME is not given or is 0 minutes: the run has no length.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("-100"), std::string::npos) << r.out;
  const std::string report = event_report();
  EXPECT_EQ(report.find("-100"), std::string::npos) << report;
  EXPECT_TRUE(zero_error(report, "mass conservation error:")) << report;
  EXPECT_NE(report.find("Note: positive mass conservation error indicates mass was created.\n"),
            std::string::npos);
  EXPECT_NE(report.find("Note: no rainfall was input.\n"), std::string::npos) << report;
  EXPECT_NE(report.find("No Warnings.\n"), std::string::npos) << report;
}

}  // namespace
