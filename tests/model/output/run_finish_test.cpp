// The end-of-run step: final storages, the global mass balances and the SIMULATION TOTALS
// section with its warning and soil-balance lines.

#include "run_finish.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

const std::string kWarning =
    "WARNING:  Overall Mass balance ERROR is greater than 1 percent, CHECK YOUR MODEL! \n \n";

class RunFinishTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  replace_io rio_;
  err_struct err_;
  std::unique_ptr<main_var_struct> s_ = std::make_unique<main_var_struct>(&rio_);
  std::string printed_;

  void SetUp() override {
    s_->cell_count = 4;
    s_->grid_size = 10.0;
    d_alloc(&s_->h, 4, "h");
    ASSERT_TRUE(s_->summary.open(folder_.file("s.out").c_str(), "w"));
  }
  std::string finish() {
    testing::internal::CaptureStdout();
    main_finish_output(*s_, err_);
    printed_ = testing::internal::GetCapturedStdout();
    s_->summary.close();
    return program_runner::read_file(folder_.file("s.out"));
  }
};

TEST_F(RunFinishTest, LostWaterWarnsInTheSummaryAndOnTheScreen) {
  s_->total_precip_volume = 10000.0;
  s_->total_discharge_volume = 8000.0;
  const std::string summary = finish();
  EXPECT_NE(summary.find("Mass balance error of surface components =               20.000000 "
                         "percent\n\nOverall mass balance error =                             "
                         "20.000000 percent\n \n" +
                         kWarning),
            std::string::npos)
      << summary;
  EXPECT_TRUE(summary.ends_with(kWarning)) << summary;
  EXPECT_EQ(printed_,
            "WARNING: Overall Mass Balance ERROR is high!  20.000000 percent \n"
            "Check the Summary File (*.sum) for more detail. \n \n");
}

TEST_F(RunFinishTest, NoWarningUnlessMoreThanOnePercentIsLost) {
  struct balance_case {
    const char* name;
    double discharge;
    double left_on_surface;  // m3 on cell 1
    double error;
  };
  const balance_case cases[] = {{"closed by the water left", 8000.0, 2000.0, 0.0},
                                {"exactly one percent", 9900.0, 0.0, 1.0},
                                {"gained five percent", 10500.0, 0.0, -5.0}};
  for (const balance_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    s_->total_precip_volume = 10000.0;
    s_->total_discharge_volume = c.discharge;
    s_->h[1] = c.left_on_surface / 100.0;
    const std::string summary = finish();
    EXPECT_DOUBLE_EQ(s_->overall_balance_error, c.error);
    EXPECT_EQ(summary.find("WARNING"), std::string::npos);
    EXPECT_EQ(printed_, "");
    EXPECT_DOUBLE_EQ(s_->final_surface_volume, c.left_on_surface);
  }
}

TEST_F(RunFinishTest, PerennialLakeCellsHoldNoSurfaceWater) {
  s_->chan_lakes = 1;
  l_alloc(&s_->lake_mask, 4, "lake_mask");
  s_->lake_mask[2] = 1;
  s_->h[1] = 0.5;
  s_->h[2] = 3.0;
  s_->lake_volume = {0.0, 40.0};
  finish();
  EXPECT_DOUBLE_EQ(s_->final_surface_volume, 50.0);
  EXPECT_DOUBLE_EQ(s_->final_lake_volume, 40.0);
}

TEST_F(RunFinishTest, SimpleSoilBalanceTakesTheGroundwaterEvaporationAsAVolume) {
  main_var_struct& s = *s_;
  s.inf_redistribution = 1;
  d_alloc(&s.Ws1, 4, "Ws1");
  s.Ws1[1] = 140.0;  // cm over 100 m2: 140 m3
  s.total_infil_volume = 50.0;
  s.init_soil_volume = 100.0;
  s.init_simple_soil_volume = 100.0;
  s.total_et_volume = 11.0;
  s.gw_et_depth_sum = 0.01;
  const std::string summary = finish();
  EXPECT_DOUBLE_EQ(s.final_simple_soil_volume, 140.0);
  EXPECT_TRUE(summary.ends_with(
      "Simple soil moisture mass balance =                        0.000000 percent \n\n"))
      << summary;
  EXPECT_NE(summary.find("Initial volume in soil over simple soil depth           100.00 \n"),
            std::string::npos);
}

}  // namespace
