// The shipped long-term example, with groundwater under a Green-Ampt soil and melting snow: the
// aquifer, the soil-moisture zone and the whole run must each account for all their water.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "program_folder_test.h"

namespace {

using program_text::number_after;

class LongTermBalanceProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    copy_example("longterm");
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "longterm.prj");
    ASSERT_EQ(r.status, 0) << r.out;
    summary_ = read("longterm.sum");
  }
  std::string summary_;
};

TEST_F(LongTermBalanceProgramTest, ShippedExampleClosesEveryBalance) {
  // Each error is printed as a percentage; 1e-4 % of the 650,000 m3 the run holds is 0.65 m3.
  constexpr double kClosed = 1e-4;
  EXPECT_LT(std::fabs(number_after(summary_, "Overall mass balance error =")), kClosed) << summary_;
  EXPECT_LT(std::fabs(number_after(summary_, "Simple soil moisture mass balance =")), kClosed)
      << summary_;
  EXPECT_LT(std::fabs(number_after(summary_, "Mass Balance error =")), kClosed) << summary_;
  // The groundwater error again from its printed terms, finer than its two decimals show.
  const double start = number_after(summary_, "GW volume start =");
  const double end = number_after(summary_, "GW volume end =");
  const double inputs = number_after(summary_, "Total inputs to groundwater=");
  EXPECT_LT(std::fabs(end - start - inputs) / start * 100.0, kClosed) << summary_;
  // Every event the run closed balances as well.
  std::istringstream lines(summary_);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("mass conservation error:") == std::string::npos) continue;
    EXPECT_LT(std::fabs(number_after(line, "mass conservation error:")), kClosed) << line;
  }
}

TEST_F(LongTermBalanceProgramTest, ShippedExamplePassesTheUnsaturatedWaterToTheAquifer) {
  // The water table rises under the melt and falls where the aquifer seeps out; the water the
  // unsaturated zone below the soil exchanges with the aquifer is part of the aquifer's inputs,
  // so the aquifer's change is the recharge it took in plus that exchange, less the seepage.
  const double start = number_after(summary_, "GW volume start =");
  const double end = number_after(summary_, "GW volume end =");
  const double exchanged = number_after(summary_, "Sat/unsat. volume (into gw) =");
  EXPECT_GT(std::fabs(exchanged), 1.0) << summary_;
  EXPECT_NEAR(number_after(summary_, "Total inputs to groundwater="), end - start, 0.02)
      << summary_;
  // Start-up: 33 cells of 50 m with 10 cm of water in the 40 cm soil zone and 1.6 m below it at
  // 0.25 x 0.75; the aquifer 28 m thick at porosity 0.25.
  EXPECT_NEAR(number_after(summary_, "Initial volume in soils="), 33.0 * 2500.0 * (0.1 + 0.3),
              0.01);
  EXPECT_NEAR(start, 33.0 * 2500.0 * 28.0 * 0.25, 0.01);
}

}  // namespace
