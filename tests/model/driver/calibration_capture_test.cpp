// The calibration sink: the slot of an event at a location, the capture of one event, and the
// sizing at start-up for the events and locations a run can reach.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "grid_fixture.h"
#include "model_state.h"
#include "program_runner.h"
#include "run_results.h"
#include "scratch_folder.h"
#include "valley_project.h"
#include "veska_sim.h"

namespace {

TEST(EventLocationIndex, EventsFollowEachOtherLocationByLocation) {
  run_results outlet_only;
  outlet_only.allocate(4, 1);
  for (int64_t k = 1; k <= 4; ++k) EXPECT_EQ(event_location_index(outlet_only, k, 0), k);
  run_results three;
  three.allocate(2, 3);
  EXPECT_EQ(event_location_index(three, 2, 1), 5);
  EXPECT_EQ(event_location_index(three, 0, 1), -1);
}

TEST(AddEventToCalib, StoresAtTheSlotAndIgnoresEventZero) {
  run_results sink;
  sink.allocate(2, 3);
  Add_Event_To_Calib(sink, 2, 1, 4.5, 120.0);
  EXPECT_EQ(sink.peaks[5], 4.5);
  EXPECT_EQ(sink.volumes[5], 120.0);
  Add_Event_To_Calib(sink, 0, 1, 9.0, 9.0);
  for (int64_t k = 0; k < sink.event_slots(); ++k) EXPECT_NE(sink.peaks[k], 9.0);
}

TEST(AddEventToCalib, CaptureRefusesASlotOutsideTheSink) {
  run_results sink;
  sink.allocate(1, 1);
  calibration_capture& capture = sink;
  EXPECT_TRUE(capture.add_event(1, 0, 2.0, 3.0));
  EXPECT_EQ(sink.peaks[1], 2.0);
  EXPECT_FALSE(capture.add_event(3, 0, 2.0, 3.0));
  EXPECT_FALSE(capture.add_event(1, 1, 2.0, 3.0));
  EXPECT_TRUE(capture.add_event(0, 0, 2.0, 3.0));
  EXPECT_TRUE(capture.set_location(1, 7.0, 8.0));
  EXPECT_EQ(capture.location_peak(1), 7.0);
  EXPECT_FALSE(capture.set_location(2, 7.0, 8.0));
}

// A uniform-rain run with OPTIMIZE sizes its own sink for its one event at one location, and
// the event lands at slot 1 of 3.
TEST(CalibrationSetup, UniformRainRunSizesItsSinkAndCapturesTheEvent) {
  working_folder folder;
  grid_fixture::write_fixture(folder.path(), "OPTIMIZE\n");
  run_results sink;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int64_t code = main_veska("p.prj", &sink, "p.prj");
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(sink.location_count, 1);
  EXPECT_EQ(sink.event_count, 1);
  EXPECT_EQ(sink.event_slots(), 3);
  // The run's 2 m3 of rain partly leave through the outlet within the event.
  EXPECT_GT(sink.peaks[1], 0.0);
  EXPECT_GT(sink.volumes[1], 0.0);
  EXPECT_LT(sink.volumes[1], 2.0);
}

// The uniform event is captured at every hydrograph location too, with the values of the
// optimisation output line: location 1 is the outlet node, location 2 a node upstream.
TEST(CalibrationSetup, UniformRainEventIsCapturedAtEachHydrographLocation) {
  working_folder folder;
  valley_project::write_inputs(folder.path());
  program_runner::write_file("hyd.loc", "2\n1 6\n1 3\n");
  program_runner::write_file(
      "valley.prj", valley_project::kProject +
                        "OPTIMIZE\nIN_HYD_LOCATION \"hyd.loc\"\nOUT_HYD_LOCATION \"hyd.out\"\n");
  run_results sink;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int64_t code = main_veska("valley.prj", &sink, "valley.prj");
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0);
  EXPECT_EQ(sink.event_count, 1);
  EXPECT_EQ(sink.location_count, 3);
  ASSERT_EQ(sink.event_slots(), 5);

  const std::string line = program_runner::read_file("veska_optim.out");
  long event = 0;
  double values[6] = {};
  ASSERT_EQ(std::sscanf(line.c_str(), "%ld %lf %lf %lf %lf %lf %lf", &event, &values[0], &values[1],
                        &values[2], &values[3], &values[4], &values[5]),
            7)
      << line;
  EXPECT_EQ(event, 1);
  for (int64_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(sink.peaks[k + 1], values[2 * k], 0.0005);
    EXPECT_NEAR(sink.volumes[k + 1], values[2 * k + 1], 0.00005);
  }
  EXPECT_GT(sink.volumes[3], 0.0);
  EXPECT_LT(sink.volumes[3], sink.volumes[2]);
}

}  // namespace
