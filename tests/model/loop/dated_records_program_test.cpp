// Whole-program runs of dated channel point inputs under time steps that do not divide their
// records' dates: every record a pass has reached is taken, the last one's values standing, so
// the booked point-source volume is the one the records give at the passes.

#include <gtest/gtest.h>

#include <string>

#include "program_folder_test.h"
#include "valley_project.h"

namespace {

using program_text::number_after;
using program_text::replaced;

struct step_case {
  int seconds;
  double volume;  // m3, worked out by hand below
};

class ChannelPointRecordsTest : public program_folder_test,
                                public ::testing::WithParamInterface<step_case> {};

// 0.01 m3/s from the start, 0.02 from 00:31, 0.03 from 00:32 and none from 00:40. A record
// takes over at the first pass at or after its date and is booked from the channel step after
// that pass:
//   10 s:  0.01 x 1860 s + 0.02 x 60 s + 0.03 x 480 s = 34.2 m3
//   120 s: both 00:31 and 00:32 are taken at 00:32, 0.01 x 1920 s + 0.03 x 480 s = 33.6 m3
//   420 s: both at 00:35, 00:40 at 00:42, 0.01 x 2100 s + 0.03 x 420 s = 33.6 m3
TEST_P(ChannelPointRecordsTest, BookedVolumeIsTheRecordsValuesOverThePassesThatHeldThem) {
  const step_case c = GetParam();
  valley_project::write_inputs(dir_);
  write("pt.in",
        "NUMPT 1\nPOINT 3 1 0.01\nNRPDS 3\nINPUT 2005 6 1 0 31 0.02\n"
        "INPUT 2005 6 1 0 32 0.03\nINPUT 2005 6 1 0 40 0.0\n");
  write("valley.prj",
        replaced(valley_project::kProject, "TIMESTEP 10", "TIMESTEP " + std::to_string(c.seconds)) +
            "CHAN_POINT_INPUT \"pt.in\"\n");
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string summary = read("valley.sum");
  EXPECT_NEAR(number_after(summary, "volume of stream point sources:"), c.volume, 0.05) << summary;
  EXPECT_NEAR(number_after(summary, "Total channel point sources="), c.volume, 1e-9) << summary;
  EXPECT_NEAR(number_after(summary, "Overall mass balance error ="), 0.0, 1e-4) << summary;
}

INSTANTIATE_TEST_SUITE_P(Steps, ChannelPointRecordsTest,
                         ::testing::Values(step_case{10, 34.2}, step_case{120, 33.6},
                                           step_case{420, 33.6}),
                         [](const auto& info) { return std::to_string(info.param.seconds) + "s"; });

}  // namespace
