// The calibration sink: the slot of an event at a location, the capture of one event, and the
// sizing at start-up for the events and locations a run can reach.

#include <gtest/gtest.h>

#include <string>

#include "grid_fixture.h"
#include "model_state.h"
#include "run_results.h"
#include "scratch_folder.h"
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

// A uniform-rain run with OPTIMIZE sizes its own sink for one location and no event of the
// file, and the event still lands at slot 1 of 2.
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
  EXPECT_EQ(sink.event_count, 0);
  EXPECT_EQ(sink.event_slots(), 2);
  // The run's 2 m3 of rain partly leave through the outlet within the event.
  EXPECT_GT(sink.peaks[1], 0.0);
  EXPECT_GT(sink.volumes[1], 0.0);
  EXPECT_LT(sink.volumes[1], 2.0);
}

}  // namespace
