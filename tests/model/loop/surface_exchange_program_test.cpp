// Whole runs of the plane P: the explicit scheme, boundary cells, a dike with a low spot and an
// overland lake, each closing its water balance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../driver/plane_fixture.h"
#include "table_row.h"

namespace {

using namespace plane_fixture;

// Runs the VESKA program on a plane of six by six cells and judges each run by two texts: the
// screen output for the outflow rate, and the totals of the summary for the water volumes. A test
// writes its extra maps and files first, because the run reads them. The steady outflow and the
// rain belong together: 0.036 m3/s over 7200 s is 259.20 m3.
class SurfaceExchangeProgramTest : public plane_program_test {
 protected:
  program_result run_p(const std::string& cards, const std::string& threads = "1") {
    return run(kRoughness + kUniformRain + cards, threads);
  }
  static std::string totals(const std::string& summary) {
    const std::size_t at = summary.find("SIMULATION TOTALS");
    // A summary without the heading gives an empty text, so lookups cannot fall back on figures
    // printed elsewhere.
    return at == std::string::npos ? "" : summary.substr(at);
  }
  // The largest relative distance of Qout from `q` over the screen lines from `from` to 119.83.
  static double worst(const std::string& out, double from, double q) {
    double largest = 0.0;
    int lines = 0;
    for (const auto& [t, value] : screen(out)) {
      if (t < from - 1e-9 || t > 119.84) continue;
      ++lines;
      largest = std::max(largest, std::fabs(value - q) / q);
    }
    // With no line in the window the answer is 1.0, a 100 % error, so missing output fails the
    // limits of the tests instead of passing as a perfect 0.0.
    return lines > 0 ? largest : 1.0;
  }
  static void expect_closed(const std::string& text) {
    EXPECT_TRUE(zero_error(text, "Overall mass balance error =")) << text;
    EXPECT_TRUE(zero_error(text, "Mass balance error of surface components =")) << text;
  }
};

TEST_F(SurfaceExchangeProgramTest, ExplicitSchemeCarriesTheRainToTheOutletOnAnyThreadCount) {
  const program_result one = run_p("OVERTYPE explicit\n");
  ASSERT_EQ(one.status, 0) << one.out;
  const std::string sum = totals(summary());
  EXPECT_LT(worst(one.out, 60.0, 0.036), 0.0005);
  EXPECT_NEAR(total(sum, "Total amount of precip="), 259.20, 1e-9);
  EXPECT_NEAR(total(sum, "Total amount of discharge=") + total(sum, "Final volume on surface="),
              259.20, 0.02);
  expect_closed(sum);

  const program_result four = run_p("OVERTYPE explicit\n", "4");
  ASSERT_EQ(four.status, 0) << four.out;
  EXPECT_EQ(event_lines(four.out), event_lines(one.out));
  EXPECT_EQ(totals(summary()), sum);
}

TEST_F(SurfaceExchangeProgramTest, ExplicitSchemeDividesItsStepUnderHeavyRain) {
  std::string project = kPlane;
  // The lengths 11 and 17 are those of the texts replaced. If the fixture's card no longer reads
  // so, find gives npos and replace throws, which fails the test rather than running the old step
  // or rain.
  project.replace(project.find("TIMESTEP 10"), 11, "TIMESTEP 60");
  std::string rain = kUniformRain;
  rain.replace(rain.find("RAIN_INTENSITY 36"), 17, "RAIN_INTENSITY 400");
  write("plane.prj", project + kRoughness + rain + "OVERTYPE explicit\n");
  const program_result r = run_in_folder(VESKA_BIN, "plane.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::size_t split = r.out.find("need to split...(");
  const std::size_t changed = r.out.find(" *Changing overland time step to 20.00 seconds...\n");
  ASSERT_NE(split, std::string::npos);
  ASSERT_NE(changed, std::string::npos);
  // The search starts at the shortened step, so the return to 60 s counts only if it is printed
  // after it.
  EXPECT_NE(r.out.find("Resetting time step to 60.00 for overland flow...\n", changed),
            std::string::npos);
  const std::string sum = totals(summary());
  // Rain of 400 in place of 36 raises the steady rate to 0.4 m3/s, and 0.4 * 7200 s = 2880 m3.
  EXPECT_NEAR(total(sum, "Total amount of precip="), 2880.00, 1e-9);
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
  // The outlet gives only what it holds, so its depth never goes negative.
  EXPECT_LT(worst(r.out, 90.0, 0.4), 0.005);
}

TEST_F(SurfaceExchangeProgramTest, BoundaryCellsImposeHeadsAndSlopeOutflow) {
  std::vector<std::string> cells(36, "1");
  // Cells run row by row: index 0 is row 1, column 1, and indices 30 to 34 are the first five
  // cells of row 6. Cell 35 keeps its 1.
  cells[0] = "3";
  for (int k = 30; k < 35; ++k) cells[static_cast<size_t>(k)] = "2";
  write("bnd.asc", map_of(cells));
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"bnd.asc\" \"BND\"\nOVERLAND_BOUNDARY "
        "\"BND\"\nNUM_IDS 3\nID DESCRIPTION\n" +
            table_row("1", "0 0") + table_row("2", "1 0.01") + table_row("3", "2 100.05"));
  for (const std::string scheme : {"", "OVERTYPE explicit\n"}) {
    SCOPED_TRACE(scheme);
    const program_result r = run_p("OV_BOUNDARY\nMAPPING_TABLE \"mt.cmt\"\n" + scheme);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string sum = totals(summary());
    const double gained = total(sum, "Volume overland gained from specified head boundary:");
    const double lost_head = total(sum, "Volume overland lost to specified head boundary:");
    const double lost_slope = total(sum, "Volume overland lost to specified slope boundary:");
    EXPECT_GT(gained, 0.0) << sum;
    EXPECT_GT(lost_slope, 0.0) << sum;
    // No cell is given a discharge boundary, so its three volumes must be exactly zero, not merely
    // small.
    EXPECT_EQ(total(sum, "Volume overland gained from specified discharge boundary:"), 0.0);
    EXPECT_EQ(total(sum, "Volume overland lost from specified discharge boundary:"), 0.0);
    EXPECT_EQ(total(sum, "Volume of overland specified discharge boundary unmet:"), 0.0);
    EXPECT_NEAR(259.20 + gained,
                total(sum, "Total amount of discharge=") + total(sum, "Final volume on surface=") +
                    lost_head + lost_slope,
                0.05)
        << sum;
    expect_closed(sum);
  }
}

TEST_F(SurfaceExchangeProgramTest, LowSpotLetsTheWaterCrossTheDike) {
  std::vector<std::string> dikes(36, "0");
  for (int c = 0; c < 6; ++c) {
    // Indices 12 to 17 are row 3 and 18 to 23 are row 4, so the dike on the line between the rows
    // is marked from both sides.
    dikes[static_cast<size_t>(12 + c)] = "4";
    dikes[static_cast<size_t>(18 + c)] = "1";
  }
  write("dike.asc", map_of(dikes));
  write("ls.txt", "LOWSPOT\nSPOT 3 6 4 1.0 99.3\n");
  const program_result spot =
      run_p("OVERTYPE explicit\nDIKE_MAP \"dike.asc\"\nLOWSPOT_FILE \"ls.txt\"\n");
  ASSERT_EQ(spot.status, 0) << spot.out;
  EXPECT_LT(worst(spot.out, 90.0, 0.036), 0.005);
  expect_closed(totals(summary()));

  // Without the low spot the dike holds back the upper three rows.
  const program_result held = run_p("OVERTYPE explicit\nDIKE_MAP \"dike.asc\"\n");
  ASSERT_EQ(held.status, 0) << held.out;
  // Only three of the six rows still drain to the outlet, so the steady rate is 0.036 * 3 / 6 =
  // 0.018.
  EXPECT_LT(worst(held.out, 90.0, 0.018), 0.005);
  expect_closed(totals(summary()));
}

TEST_F(SurfaceExchangeProgramTest, OverlandLakeTakesItsInflowOnce) {
  std::vector<std::string> bowl, lake(36, "0");
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      char text[32];
      // The bowl's lowest cell, 99.0, is row 3, column 3; its four neighbours lie at 99.1. A lake
      // level of 99.05 thus covers this one cell 0.05 m deep, which on 100 m2 is 5 m3.
      std::snprintf(text, sizeof text, "%.1f", 99.0 + 0.1 * (std::abs(r - 3) + std::abs(c - 3)));
      bowl.push_back(text);
    }
  }
  lake[14] = "1";  // row 3, column 3
  write("elev.asc", map_of(bowl));
  write("lake.asc", map_of(lake));
  write("lakes.txt", "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 99.05 7.0\n");
  const program_result r = run_p(
      "OVERTYPE explicit\nOVERLAND_LAKE_MAP \"lake.asc\"\nOVERLAND_LAKE_FILE \"lakes.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // The printed volume is the card's figure, 7.00, although the run starts from 5 m3.
  EXPECT_NE(r.out.find("1   Elev: 99.05   Volume: 7.00\n"), std::string::npos);
  const std::string sum = totals(summary());
  const double lakes = total(sum, "Final volume in overland lakes=");
  const double inflow = total(sum, "Volume of flow into overland lakes:");
  EXPECT_EQ(total(sum, "Volume of flow from overland lakes:"), 0.0);
  EXPECT_EQ(std::fabs(total(sum, "Overland lake mass bal error m^3:")), 0.0) << sum;
  // The lake starts with what the map holds below its level: 5 m3, not the card's 7.
  EXPECT_NEAR(lakes, 5.0 + inflow, 0.02);
  EXPECT_GT(inflow, 200.0);
  // The 5 m3 were there before the rain, so they are taken off the lake's final volume before it
  // is set against the rain.
  EXPECT_NEAR(259.20,
              total(sum, "Total amount of discharge=") + total(sum, "Final volume on surface=") +
                  lakes - 5.0,
              0.05)
      << sum;
  expect_closed(sum);
}

}  // namespace
