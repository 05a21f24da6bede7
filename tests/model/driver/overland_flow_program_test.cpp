// Whole-program runs of a 6 x 6 tilted plane (fixture P): rain runs off to the outlet cell,
// soaks in by Green-Ampt, and the totals close the water balance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plane_fixture.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "model_state.h"
#include "veska_sim.h"

namespace {

using namespace plane_fixture;

// Runs the whole simulator on the 36-cell plane and checks the flow lines on its screen, its exit
// status and the totals in its summary. Most tests join project cards into one string, hand it to
// run() and then read labelled figures from the summary, which has to be fetched again after each
// run. Two tests build a veska_sim in this process instead, after switching the working directory,
// since the project and its files are named by relative paths.
class OverlandFlowProgramTest : public plane_program_test {};

TEST_F(OverlandFlowProgramTest, OutflowRisesToRainRateTimesAreaInBothSchemes) {
  for (const std::string scheme : {"", "OVERTYPE ade-pc\n"}) {
    SCOPED_TRACE(scheme);
    const program_result r = run(kRoughness + kUniformRain + scheme);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = screen(r.out);
    ASSERT_GT(lines.size(), 700u);
    EXPECT_EQ(lines.front().second, 0.0);
    int steady = 0;
    for (const auto& [minutes, q] : lines) {
      // Steady outflow is rain rate times area: 0.036 m/h on 3600 m2 is 129.6 m3/h, or 0.036 m3/s.
      // The flow may climb to that value but not overshoot it.
      EXPECT_LE(q, 0.0360001) << minutes;
      // The rain lasts 720 steps of 10 s, or 120 minutes. Step 719 falls at 119.83 minutes, so
      // this bound keeps it and leaves out a line at 120.
      if (minutes >= 60.0 && minutes <= 119.84) {
        EXPECT_NEAR(q, 0.036, 0.036 * 1e-5) << minutes;
        ++steady;
      }
    }
    // Without this count the steady check would pass on a run that printed no line inside the
    // window.
    EXPECT_GT(steady, 300);
    // 36 mm/h for 720 steps of 10 s on 3600 m2: 259.2 m3, either gone or on the surface.
    const std::string totals = summary();
    EXPECT_NEAR(total(totals, "Total amount of precip="), 259.20, 1e-9) << totals;
    EXPECT_NEAR(total(totals, "Total amount of discharge=") +
                    total(totals, "Final volume on surface="),
                259.20, 0.02)
        << totals;
    EXPECT_TRUE(zero_error(totals, "Overall mass balance error =")) << totals;
    EXPECT_TRUE(zero_error(totals, "Mass balance error of surface components =")) << totals;
  }
}

TEST_F(OverlandFlowProgramTest, GreenAmptRunClosesItsBalanceOnAnyThreadCount) {
  write("ks.asc", map_of(std::vector<std::string>(36, "1.0")));
  write("hc.asc", map_of(std::vector<std::string>(36, "10")));
  write("phi.asc", map_of(std::vector<std::string>(36, "0.45")));
  write("thi.asc", map_of(std::vector<std::string>(36, "0.25")));
  const std::string cards = kRoughness + kUniformRain +
                            "GREEN_AMPT\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\n"
                            "POROSITY \"phi.asc\"\nMOISTURE \"thi.asc\"\n";
  const program_result one = run(cards, "1");
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  const std::string totals = summary();
  // Only the text from this heading on is compared between the two runs, so what precedes it may
  // differ.
  const std::size_t at = totals.find("SIMULATION TOTALS");
  ASSERT_NE(at, std::string::npos);
  const double infiltration = total(totals, "Total amount of infiltration=");
  // A run that soaked nothing in could still balance, so the infiltration has to be shown to be at
  // work first.
  EXPECT_GT(infiltration, 0.0);
  EXPECT_NEAR(total(totals, "Total amount of precip="),
              infiltration + total(totals, "Total amount of discharge=") +
                  total(totals, "Final volume on surface="),
              0.02)
      << totals;
  EXPECT_TRUE(zero_error(totals, "Overall mass balance error =")) << totals;

  const program_result four = run(cards, "4");
  ASSERT_EQ(four.status, 0);
  EXPECT_EQ(event_lines(four.out), event_lines(one.out));
  // summary() now returns the four-thread text, while totals still holds the copy taken after the
  // first run.
  EXPECT_EQ(summary().substr(summary().find("SIMULATION TOTALS")), totals.substr(at));
}

TEST_F(OverlandFlowProgramTest, RoughnessMapGivesTheUniformRunAndRefusesZeroes) {
  const program_result uniform = run(kRoughness + kUniformRain);
  ASSERT_EQ(uniform.status, 0);
  write("rough.asc", map_of(std::vector<std::string>(36, "0.05")));
  const program_result mapped = run("ROUGHNESS \"rough.asc\"\n" + kUniformRain);
  ASSERT_EQ(mapped.status, 0) << mapped.out;
  EXPECT_NE(mapped.out.find("reading roughness map from file: rough.asc\n"), std::string::npos);
  EXPECT_EQ(event_lines(mapped.out), event_lines(uniform.out));

  std::vector<std::string> cells(36, "0.05");
  // Index 4 is the fifth cell in row order, and cells are numbered from 1, hence grid cell 5 in
  // the message.
  cells[4] = "0";
  write("rough.asc", map_of(cells));
  const program_result zero = run("ROUGHNESS \"rough.asc\"\n" + kUniformRain);
  // The model stops with code 400, and a process status keeps the low eight bits: 400 - 256 = 144.
  EXPECT_EQ(zero.status, 144);
  const std::string stop =
      "\nOverland Manning n=0 at grid cell 5. Check your overland roughness inputs, mapping "
      "table and index map \n" + kPremature;
  EXPECT_EQ(zero.out.substr(zero.out.size() - stop.size()), stop);

  // With neither a uniform value nor a map the roughness stays 0, which is refused as an invalid
  // uniform value.
  const program_result none = run(kUniformRain);
  EXPECT_EQ(none.status, 144);
  const std::string invalid =
      "\n\nInvalid spatially uniform overland flow Manning n value=0\nCheck your overland "
      "roughness inputs. If you specified an overland roughness mapping\ntable, you either "
      "didn't assign an index map or your index map has invalid zero values\n" + kPremature;
  EXPECT_EQ(none.out.substr(none.out.size() - invalid.size()), invalid);
}

TEST_F(OverlandFlowProgramTest, GageEventRainsEveryPeriodUpToItsLastRecord) {
  // The first record marks the start with no rain; each later one holds the millimetres fallen
  // since the record before it, so three records make two periods.
  const std::string gages =
      "EVENT \"two periods\"\nNRGAG 1\nNRPDS 3\nCOORD 530 1030\nGAGES 2005 6 1 10 0 0.0\n"
      "GAGES 2005 6 1 10 15 2.0\nGAGES 2005 6 1 10 30 1.0\n";
  std::string project = kRoughness + "PRECIP_FILE \"rain.gag\"\n";
  // 8 mm/h for 15 minutes and 4 mm/h for 15 minutes: 3 mm on 3600 m2.
  write("rain.gag", gages);
  std::string cards = project;
  ASSERT_EQ(run(cards).status, 0);
  std::string sixty = summary();
  EXPECT_NEAR(total(sixty, "Total amount of precip="), 10.80, 1e-9) << sixty;

  // A two-record event applies its one period: 2 mm.
  write("rain.gag",
        "EVENT \"one period\"\nNRGAG 1\nNRPDS 2\nCOORD 530 1030\nGAGES 2005 6 1 10 0 0.0\n"
        "GAGES 2005 6 1 10 15 2.0\n");
  ASSERT_EQ(run(cards).status, 0);
  EXPECT_NEAR(total(summary(), "Total amount of precip="), 7.20, 1e-9);
}

TEST_F(OverlandFlowProgramTest, TwoRunsInOneProcessAreIndependent) {
  // Batch runs of one process share nothing: the step control belongs to each run.
  write("plane.prj", kPlane + kRoughness + kUniformRain);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::string screens[2];
  std::string hydrographs[2];
  for (int k = 0; k < 2; ++k) {
    // A new simulator for each pass means that, besides the files in the folder, only static or
    // global data could carry anything into the second run.
    veska_sim sim;
    ::testing::internal::CaptureStdout();
    const int64_t code = sim.main_veska("plane.prj", nullptr, "plane.prj");
    screens[k] = event_lines(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(code, 0);
    // Read inside the loop, because the second run writes a file of the same name.
    hydrographs[k] = program_runner::read_file(dir_ / "plane.hyd");
  }
  std::filesystem::current_path(before);
  // Two empty screens would compare equal, so the first must hold something.
  EXPECT_FALSE(screens[0].empty());
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(hydrographs[0], hydrographs[1]);
}

TEST_F(OverlandFlowProgramTest, RoughnessTableWithoutExponentsKeepsRoughnessConstant) {
  write("zones.asc", map_of(std::vector<std::string>(36, "1")));
  // The row holds the id in column 1, then 85 blanks, so the value starts in column 87.
  write("mt.cmt", "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"zones.asc\" \"ZONES\"\n"
                  "ROUGHNESS \"ZONES\"\nNUM_IDS 1\nID   DESCRIPTION\n1" +
                      std::string(85, ' ') + "0.07\n");
  write("plane.prj", kPlane + kUniformRain + "MAPPING_TABLE \"mt.cmt\"\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  veska_sim sim;
  ::testing::internal::CaptureStdout();
  const int64_t code = sim.main_veska("plane.prj", nullptr, "plane.prj");
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(before);
  ASSERT_EQ(code, 0) << out;
  EXPECT_NE(out.find("reading roughness table and map from master table file\n"),
            std::string::npos)
      << out;
  const main_var_struct& s = *sim.state;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    EXPECT_EQ(s.dist_rough[i], 0.07) << i;
    EXPECT_EQ(s.roughness_exp[i], 0.0) << i;
  }
}

}  // namespace
