// Whole runs of the shipped Sacramento example, dry and with rain infiltrating into its stores:
// the event report must find every drop again.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "program_folder_test.h"

namespace {

class SacramentoBalanceProgramTest : public program_folder_test {
 protected:
  void SetUp() override { copy_example("lumped"); }
};

TEST_F(SacramentoBalanceProgramTest, EventBalanceClosesDryAndWithRainIntoTheStores) {
  const std::string shipped = read("lumped.prj");
  const std::string rain = "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION ";
  const struct {
    const char* what;
    std::string minutes;       // TOT_TIME
    std::string rain_minutes;  // empty: the example's dry gage
    bool all_taken_in;         // every infiltrated drop reached the stores by the end
  } cases[] = {
      {"base flow alone", "60", "", true},
      {"rain for 30 of 150 minutes", "150", "30", true},
      // The last half hour's infiltration waits for the next hourly update.
      {"rain until the end at 90 minutes", "90", "90", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string project = program_text::replaced(shipped, "TOT_TIME 60", "TOT_TIME " + c.minutes);
    if (!c.rain_minutes.empty()) {
      project =
          program_text::replaced(project, "PRECIP_FILE \"zero.gag\"\n",
                                 rain + c.rain_minutes + "\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n");
    }
    write("lumped.prj", project);
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "lumped.prj");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string report = read("lumped.sum");
    const double in = program_text::number_after(report, "Mass input + original mass:");
    const double out = program_text::number_after(report, "Mass output + final mass:");
    EXPECT_NEAR(in, 495.0 + program_text::number_after(report, "volume of rainfall to overland:"),
                1e-6)
        << report;
    EXPECT_NEAR(out, in, 1e-9 * in) << report;
    EXPECT_EQ(std::fabs(program_text::number_after(report, "mass conservation error:")), 0.0)
        << report;
    // The stores' own books: what they received, less evapotranspiration and base flow, is
    // their gain (lines of 0.1 m3).
    const double received =
        program_text::number_after(report, "volume of infil water SAC recieves:");
    EXPECT_NEAR(program_text::number_after(report, "volume of subsurface at event start:") +
                    received - program_text::number_after(report, "volume of et removed water:") -
                    program_text::number_after(report, "volume of base flow from Sacramento:"),
                program_text::number_after(report, "volume of subsurface at event end:"), 0.15)
        << report;
    const double infiltrated = program_text::number_after(report, "volume of infiltrated water:");
    if (c.all_taken_in) {
      EXPECT_NEAR(received, infiltrated, 0.1) << report;
    } else {
      EXPECT_LT(received, infiltrated - 1.0) << report;
    }
  }
}

}  // namespace
