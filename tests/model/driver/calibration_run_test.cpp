// One calibration trial in this process: the trial value reaches the run through the
// replacement layer, the event lands in the sink and is scored against the observations.

#include "calibration_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../calibration/fixture_s.h"
#include "observed_data.h"
#include "open_descriptors.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

class CalibrationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_s::write_files(folder_.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    main_veska("true.prj", nullptr, "true.prj");
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    volume_ = fixture_s::event_volume(folder_.path());
    ASSERT_GT(volume_, 0.0);
  }

  // One trial at rain intensity `ri` against obs.txt; returns the cost.
  double trial(double ri, observed_data& observed) {
    const double values[] = {0.0, ri};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const double cost = veska_calibration_model().make_simulation()->main_calib(
        "ri.par", "sce.prj", values, &observed, 1, "temp", 0);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return cost;
  }

  working_folder folder_;
  double volume_ = 0.0;
};

TEST_F(CalibrationRunTest, TrialStoresTheEventAndScoresItsVolume) {
  fixture_s::write_observations(folder_.path(), volume_);
  observed_data observed;
  ASSERT_EQ(observed.read_observed_weighted_peakvol("obs.txt"), 1);
  // The true intensity reproduces the observed volume; the plane at equilibrium carries the
  // volume in proportion to the rain, so half the rain is about half the relative error away.
  EXPECT_LT(trial(36.0, observed), 1e-6);
  EXPECT_NEAR(observed.max_vol, volume_, 1e-3);
  const double half = trial(18.0, observed);
  EXPECT_GT(half, 0.4);
  EXPECT_LT(half, 0.6);
  // The trial writes under the run number's prefix and logs the scores of run 0.
  EXPECT_TRUE(std::filesystem::exists("0000_plane.hyd"));
  const std::string costs = read_file("0_cost.out");
  int blocks = 0;
  for (std::size_t at = costs.find("Total Points: 1\n"); at != std::string::npos;
       at = costs.find("Total Points: 1\n", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 2) << costs;
}

TEST_F(CalibrationRunTest, RowWithoutASimulatedEventScoresTheFailureValue) {
  write_file("obs.txt", "2\n0.036 0 " + std::to_string(volume_) + " 1\n0.036 0 100 1\n");
  observed_data observed;
  ASSERT_EQ(observed.read_observed_weighted_peakvol("obs.txt"), 1);
  EXPECT_EQ(trial(36.0, observed), observed_data::kFailure);
  EXPECT_NEAR(observed.max_vol, volume_, 1e-3);
}

TEST_F(CalibrationRunTest, FiftyTrialsLeaveNoFileOpen) {
  fixture_s::write_observations(folder_.path(), volume_);
  observed_data observed;
  observed.read_observed_weighted_peakvol("obs.txt");
  const std::size_t before = open_descriptor_count();
  for (int k = 0; k < 50; ++k) {
    trial(20.0 + k, observed);
    observed.print_results(0, 0, 0, 0, 1, 1, 1);
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST_F(CalibrationRunTest, UnreadableParameterListEndsTheSeriesAfterItsMessage) {
  std::filesystem::remove("ri.par");
  observed_data observed;
  const double values[] = {0.0, 36.0};
  testing::internal::CaptureStdout();
  EXPECT_THROW(main_calib("ri.par", "sce.prj", values, &observed, 1, "temp", 0), int);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: unable to open the replace parameter file [ri.par]"),
            std::string::npos);
}

}  // namespace
