// Whole runs of the shipped lumped example, on its Sacramento basin and on conceptual stores in
// its place: the event report and the end-of-run balances must find every drop again.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "program_folder_test.h"

namespace {

const char* const kSurfaceLine = "Mass balance error of surface components =";
const char* const kOverallLine = "Overall mass balance error =";

class RunBalanceProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    copy_example("lumped");
    shipped_ = read("lumped.prj");
  }
  // The example run for `minutes`, dry or under 36 mm/h for `rain_minutes`.
  std::string run_project(std::string project, const std::string& minutes,
                          const std::string& rain_minutes) {
    project = program_text::replaced(project, "TOT_TIME 60", "TOT_TIME " + minutes);
    if (!rain_minutes.empty()) {
      project =
          program_text::replaced(project, "PRECIP_FILE \"zero.gag\"\n",
                                 "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION " + rain_minutes +
                                     "\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n");
    }
    write("lumped.prj", project);
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "lumped.prj");
    EXPECT_EQ(r.status, 0) << r.out;
    return read("lumped.sum");
  }
  static void expect_closed(const std::string& summary) {
    const double in = program_text::number_after(summary, "Mass input + original mass:");
    EXPECT_NEAR(program_text::number_after(summary, "Mass output + final mass:"), in, 1e-9 * in)
        << summary;
    // Printed with six decimals: round-off prints as 0.000000 or -0.000000.
    EXPECT_EQ(std::fabs(program_text::number_after(summary, "mass conservation error:")), 0.0)
        << summary;
    EXPECT_EQ(std::fabs(program_text::number_after(summary, kSurfaceLine)), 0.0) << summary;
    EXPECT_EQ(std::fabs(program_text::number_after(summary, kOverallLine)), 0.0) << summary;
  }

  std::string shipped_;
};

TEST_F(RunBalanceProgramTest, ShippedSacramentoExampleClosesEveryBalance) {
  const std::string summary = run_project(shipped_, "60", "");
  expect_closed(summary);
  // Layout kept: the narrower Sacramento field and its note follow.
  EXPECT_NE(summary.find("Mass balance error of surface components =                0.000000 "
                         "percent\n\nOverall mass balance error =                      0.000000 "
                         "percent\n \n*overall mass balance error will not be zero"),
            std::string::npos)
      << summary;
}

TEST_F(RunBalanceProgramTest, SacramentoAndConceptualRunsCloseDryAndWithRain) {
  std::string stores = program_text::replaced(shipped_, "SACRAMENTO \"sac.par\"\nTOPO_INDEX\n",
                                              "CONCEPTUAL_GW \"cgw.par\"\nLINKS \"links.asc\"\n");
  write("cgw.par",
        "VESKA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.02\nfast_rate 0.1\n"
        "slow_content 0.5\nfast_content 0.5\nunderflow_percent 0.01\n");
  const std::string mask = read("mask.asc");
  std::string links = mask.substr(0, mask.find("rows:"));
  links += "rows: 6\ncols: 3\n";
  for (int r = 1; r <= 6; ++r) links += "0 1 0\n";
  write("links.asc", links);
  const struct {
    const char* what;
    const std::string* project;
    std::string minutes;
    std::string rain_minutes;
  } cases[] = {
      {"Sacramento, rain for 30 of 150 minutes", &shipped_, "150", "30"},
      {"Sacramento, rain until the end", &shipped_, "90", "90"},
      {"conceptual stores, base flow alone", &stores, "60", ""},
      {"conceptual stores, rain for 30 of 150 minutes", &stores, "150", "30"},
      {"conceptual stores, rain until the end", &stores, "90", "90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string summary = run_project(*c.project, c.minutes, c.rain_minutes);
    expect_closed(summary);
    EXPECT_GT(program_text::number_after(summary, "Total lateral inflow into channels="), 3.0)
        << summary;
  }
}

}  // namespace
