// Whole-program test of gage rain records under a time step that does not divide their
// interval: every record an overland interval has reached is taken, so the rain ends with its
// last record.

#include <gtest/gtest.h>

#include <string>

#include "plane_project.h"
#include "program_folder_test.h"

namespace {

using program_text::number_after;
using program_text::replaced;

class RainRecordsTest : public program_folder_test {};

TEST_F(RainRecordsTest, FifteenMinuteStepsTakeTenMinuteRecordsAndEndTheRainWithTheLast) {
  // 1 mm in each of three 10-minute periods on the 36 cells of 100 m2: 10.8 m3 in all. The
  // intervals of 0-15 and 15-30 minutes start after records 1 and 2, the one from 30 minutes
  // after the closing record, so 6 mm/h falls for exactly 30 minutes.
  plane_project::write_maps(dir_);
  std::string project = replaced(plane_project::kProject, "TIMESTEP 10", "TIMESTEP 900");
  project = replaced(project, "HYD_FREQ 1", "HYD_FREQ 15");
  write("p.prj", project + plane_project::kRoughness + "PRECIP_FILE \"rain.gag\"\n");
  write("rain.gag",
        "EVENT \"storm\"\nNRGAG 1\nNRPDS 4\nCOORD 530 1030\nGAGES 2005 6 1 0 0 0\n"
        "GAGES 2005 6 1 0 10 1\nGAGES 2005 6 1 0 20 1\nGAGES 2005 6 1 0 30 1\n");
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "p.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string summary = read("plane.sum");
  EXPECT_NEAR(number_after(summary, "Total amount of precip="), 10.8, 1e-6) << summary;
  EXPECT_EQ(number_after(summary, "number of timesteps with rain:"), 2.0);
}

}  // namespace
