// Whole-program run of the valley with a channel lake over the middle cell of its top row and a
// tracer in the rain: the lake's rain brings the rain's tracer, and every constituent balance
// of the event and of the run closes.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "program_folder_test.h"
#include "valley_project.h"

namespace {

// 36 mm/h for 60 minutes on the lake's one cell of 100 m2, at 1000 g/m3.
constexpr double kLakeRainVolume = 0.036 * 100.0;   // m3
constexpr double kRainConc = 1000.0;                // g/m3
constexpr double kGridRainVolume = 0.036 * 1800.0;  // m3 on all 18 cells

// The last word of the first line starting with `label` at or after `from`, as a number.
double value_after(const std::string& text, const std::string& label, std::size_t from = 0) {
  const std::size_t at = text.find("\n" + label, from);
  if (at == std::string::npos) return -1e300;
  std::istringstream words(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
  std::string word, last;
  while (words >> word) last = word;
  return std::stod(last);
}

// The first number after each `label`, as printed, a zero without its sign.
std::string errors_of(const std::string& text, const std::string& label) {
  std::string found;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    std::istringstream words(text.substr(at + label.size(), text.find('\n', at) - at));
    std::string word;
    while (words >> word && word.find_first_of("0123456789") == std::string::npos) {
    }
    found += (word == "-0.0000" ? "0.0000" : word) + " ";
  }
  return found;
}

class LakeRainProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    valley_project::tracer::write_inputs(dir_, "60", false, "1000.0",
                                         "5\n3 1\n3 2\n3 3\n3 4\n3 5\n");
    valley_project::write_lake_behind_weir(dir_);
  }
};

TEST_F(LakeRainProgramTest, RainOnTheLakeCarriesItsTracerAndEveryConstituentBalanceCloses) {
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string summary = read("valley.sum");
  ASSERT_NEAR(value_after(summary, "volume precip to lake:"), kLakeRainVolume, 0.05) << summary;

  // The event report's lake section and the run's lake summary, in kg.
  const double lake_rain_mass = kLakeRainVolume * kRainConc / 1000.0;
  const std::size_t lake_event = summary.find("Lake Contaminant Transport Summary for tracer");
  ASSERT_NE(lake_event, std::string::npos) << summary;
  EXPECT_NEAR(value_after(summary, "Precip ....", lake_event), lake_rain_mass, 0.005) << summary;
  EXPECT_NEAR(value_after(summary, "Precip mass flux"), lake_rain_mass, 0.005) << summary;
  EXPECT_NEAR(value_after(summary, "Precipitation inputs"), kGridRainVolume * kRainConc / 1000.0,
              0.005)
      << summary;

  // Overland and lake, then channel, of the event; overland, lake and global, then channel, of
  // the run.
  EXPECT_EQ(errors_of(summary, "Dissolved mass balance error %"), "0.0000 0.0000 ") << summary;
  EXPECT_EQ(errors_of(summary, "Contam mass balance error %"), "0.0000 ") << summary;
  const std::string totals = summary.substr(summary.find("Overland Transport Summaries"));
  EXPECT_EQ(errors_of(totals, "Contam mass balance error"), "0.0000 0.0000 0.0000 ") << totals;
  EXPECT_EQ(errors_of(totals, "Dissolved mass balance error"), "0.0000 ") << totals;
}

}  // namespace
