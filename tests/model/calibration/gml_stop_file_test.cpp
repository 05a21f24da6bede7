// The stop file polled after the model runs of the local search on fixture C.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixture_c.h"
#include "scratch_folder.h"

namespace {

using fixture_c::calibration_case;
using fixture_c::count_lines;
using program_runner::read_file;
using program_runner::write_file;

class GmlStopFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture_c::write_files(folder.path()); }
  working_folder folder;
};

TEST_F(GmlStopFileTest, CodeOneEndsTheProcessRightAfterTheFirstRun) {
  calibration_case c;
  c.observe(36.0);
  c.open();
  write_file("kald.stp", "1");
  EXPECT_EXIT(
      {
        std::fclose(stdout);  // the search's screen text is not part of this check
        c.gml();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::exists("kald.stp"));
  EXPECT_EQ(count_lines(read_file("runs.txt")), 1);
  EXPECT_EQ(read_file("case.rec"), "");
  EXPECT_EQ(read_file("case.par"), "");
}

TEST_F(GmlStopFileTest, OtherCodesAreDeletedAndTheSearchGoesOn) {
  calibration_case c;
  c.observe(36.0);
  write_file("kald.stp", "5");
  ::testing::internal::CaptureStdout();
  const int16_t status = c.gml();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists("kald.stp"));
  double estimate = 0.0;
  ASSERT_EQ(std::sscanf(read_file("case.par").c_str(), "%lf", &estimate), 1);
  EXPECT_NEAR(estimate, 36.0, 1e-3);
}

}  // namespace
