// Time-loop members that walk dated records, under steps that do not divide the records' dates
// and with two records within one step: every record a pass has reached is taken in order, the
// last one's value standing after the pass.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocators.h"
#include "chan_point_input.h"
#include "channel_records.h"
#include "dates.h"
#include "event_start.h"
#include "loop_steps.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "simulation_clock.h"

namespace {

// Records at 00:31, 00:32 and 00:40 of 1 June 2005.
constexpr int kRecordMinutes[] = {31, 32, 40};

struct pass_case {
  const char* name;
  int step_seconds;
  std::vector<double> after_each_pass;  // the member's value in force, pass 1 at 00:00
};

class DatedRecordsTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
  err_struct err_;
  const double june1_ = greg_2_jul(2005, 6, 1, 0, 0, 0.0);

  void SetUp() override {
    s_->update_tolerance = kUpdateTolerance;
    s_->current_time = june1_;
  }

  // Runs `pass` at the clock of every pass of the case's step and keeps `in_force` after it.
  std::vector<double> walk(const pass_case& c, const std::function<void()>& pass,
                           const std::function<double()>& in_force) {
    s_->time_step_days = c.step_seconds / 86400.0;
    std::vector<double> seen;
    for (std::size_t k = 0; k < c.after_each_pass.size(); ++k) {
      s_->current_time = june1_ + static_cast<double>(k) * s_->time_step_days;
      pass();
      seen.push_back(in_force());
    }
    return seen;
  }
};

// Channel point inputs: one point at node 3 of link 1, 0.01 m3/s until the first record, then
// 0.02, 0.03 and 0.
TEST_F(DatedRecordsTest, ChannelPointInputsTakeEveryRecordThePassReached) {
  const pass_case cases[] = {
      {"120 s: 00:31 and 00:32 at 00:32", 120, {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01,
                                                0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01,
                                                0.03, 0.03, 0.03, 0.03, 0.0,  0.0}},
      {"420 s: 00:31 and 00:32 at 00:35, 00:40 at 00:42",
       420,
       {0.01, 0.01, 0.01, 0.01, 0.01, 0.03, 0.0, 0.0}},
  };
  std::string text = "NUMPT 1\nPOINT 3 1 0.01\nNRPDS 3\n";
  const double values[] = {0.02, 0.03, 0.0};
  for (int r = 0; r < 3; ++r) {
    text += "INPUT 2005 6 1 0 " + std::to_string(kRecordMinutes[r]) + " " +
            std::to_string(values[r]) + "\n";
  }
  program_runner::write_file(folder_.file("pt.in"), text);
  main_var_struct& s = *s_;
  s.links = 1;
  s.maxnodes = 7;
  long nx[2] = {0, 7};
  s.nx = nx;
  const long slots = (s.links + 1) * (s.maxnodes + 1);
  d_alloc(&s.chan_point_Q, slots + 1, "chan_point_Q");
  l_alloc(&s.chan_point_address, slots + 1, "chan_point_address");
  const long slot = 1 * (s.maxnodes + 1) + 3;
  for (const pass_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s.chan_point_input_fp.open(folder_.file("pt.in").c_str(), "r"));
    s.chan_point_count = 0;
    ASSERT_EQ(read_chan_point_input_data(s.chan_point_input_fp, chan_point_arrays_of(s),
                                         chan_point_schedule_of(s), &err_),
              1);
    s.chan_point_next_time = greg_2_jul(s.chan_point_year, s.chan_point_month, s.chan_point_day,
                                        s.chan_point_hour, s.chan_point_minute, 0);
    s.chan_point_on = 1;
    const std::vector<double> seen = walk(
        c, [&] { mainloop_channel_point_inputs(s, err_); }, [&] { return s.chan_point_Q[slot]; });
    EXPECT_EQ(seen, c.after_each_pass);
    EXPECT_EQ(s.chan_point_count, 3);
    s.chan_point_input_fp.close();
  }
  s.nx = nullptr;
}

// Event starts of a long-term run: three events starting at the record times, each one's rain
// over by the next pass; a pass takes the next event whose start the clock has reached.
TEST_F(DatedRecordsTest, EventStartsTakeTheNextEventWhoseStartThePassReached) {
  const pass_case cases[] = {
      {"120 s: 00:31 at 00:32, 00:32 at 00:34, 00:40 at 00:40",
       120,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 3, 3}},
      {"420 s: 00:31 at 00:35, 00:32 at 00:42, 00:40 at 00:49", 420, {0, 0, 0, 0, 0, 1, 2, 3, 3}},
  };
  std::string text;
  for (int minute : kRecordMinutes) {
    text += "EVENT \"storm\"\nNRGAG 1\nNRPDS 2\nCOORD 520 985\nGAGES 2005 6 1 0 " +
            std::to_string(minute) + " 0\nGAGES 2005 6 1 0 " + std::to_string(minute + 1) + " 1\n";
  }
  program_runner::write_file(folder_.file("rain.gag"), text);
  main_var_struct& s = *s_;
  std::strcpy(s.precip_file_name, "rain.gag");
  s.rain_from_file = 1;
  s.long_term = 1;
  s.quiet = 1;
  s.calibration_quiet = 1;
  s.hmet_year = 2005;
  s.hmet_month = 1;
  s.hmet_day = 1;
  s.hmet_end_year = 2005;
  s.hmet_end_month = 12;
  s.hmet_end_day = 31;
  s.hmet_end_hour = 23;
  s.event_count = 3;
  for (int e = 1; e <= 3; ++e) {
    s.event_start_jul[e] = greg_2_jul(2005, 6, 1, 0, kRecordMinutes[e - 1], 0.0);
  }
  int32_t days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (const pass_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s.precip_file_fp.open(folder_.file("rain.gag").c_str(), "r"));
    s.event_number = 0;
    s.events_closed = 0;
    s.rain_state = 0;
    testing::internal::CaptureStdout();
    const std::vector<double> seen = walk(
        c,
        [&] {
          mainloop_read_rainfall(s, err_, days, nullptr);
          s.rain_state = 0;
        },
        [&] { return static_cast<double>(s.event_number); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, c.after_each_pass);
    // The late event keeps the date of its first record; it was read at the pass that took it.
    EXPECT_EQ(s.event_start_julian, greg_2_jul(2005, 6, 1, 0, 40, 0.0));
    s.precip_file_fp.close();
  }
}

}  // namespace
