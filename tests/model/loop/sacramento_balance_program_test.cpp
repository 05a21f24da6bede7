// Whole runs of the shipped Sacramento example, dry and with rain infiltrating into its stores:
// the event report must find every drop again.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "program_folder_test.h"

namespace {

namespace fs = std::filesystem;

double after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class SacramentoBalanceProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    for (const auto& entry :
         fs::directory_iterator(fs::path(SUITE_SOURCE_DIR) / "examples/lumped")) {
      fs::copy_file(entry.path(), dir_ / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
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
    std::string project = replaced(shipped, "TOT_TIME 60", "TOT_TIME " + c.minutes);
    if (!c.rain_minutes.empty()) {
      project = replaced(project, "PRECIP_FILE \"zero.gag\"\n",
                         rain + c.rain_minutes + "\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n");
    }
    write("lumped.prj", project);
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "lumped.prj");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string report = read("lumped.sum");
    const double in = after(report, "Mass input + original mass:");
    const double out = after(report, "Mass output + final mass:");
    EXPECT_NEAR(in, 495.0 + after(report, "volume of rainfall to overland:"), 1e-6) << report;
    EXPECT_NEAR(out, in, 1e-9 * in) << report;
    EXPECT_EQ(std::fabs(after(report, "mass conservation error:")), 0.0) << report;
    // The stores' own books: what they received, less evapotranspiration and base flow, is
    // their gain (lines of 0.1 m3).
    const double received = after(report, "volume of infil water SAC recieves:");
    EXPECT_NEAR(after(report, "volume of subsurface at event start:") + received -
                    after(report, "volume of et removed water:") -
                    after(report, "volume of base flow from Sacramento:"),
                after(report, "volume of subsurface at event end:"), 0.15)
        << report;
    const double infiltrated = after(report, "volume of infiltrated water:");
    if (c.all_taken_in) {
      EXPECT_NEAR(received, infiltrated, 0.1) << report;
    } else {
      EXPECT_LT(received, infiltrated - 1.0) << report;
    }
  }
}

}  // namespace
