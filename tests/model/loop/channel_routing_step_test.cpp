// The channel step's interval: the clock difference, or the scheduled interval when the clock
// has not moved since the last channel step.
#include <gtest/gtest.h>

#include "allocators.h"
#include "loop_steps.h"
#include "model_state.h"
#include "replace_io.h"

namespace {

TEST(ChannelStepInterval, ClockDifferenceOrTheScheduledIntervalWhenTheClockHasNotMoved) {
  replace_io rio;
  main_var_struct s(&rio);
  s.chan_interval = 10.0;
  s.chan_last_time = 2453522.5;
  struct interval_case {
    double elapsed_days;
    double seconds;
  };
  const interval_case cases[] = {
      {0.0, 10.0},                     // the first step after start-up
      {1e-6, 10.0},                    // at most 1e-6 days counts as no movement
      {60.0 / 86400.0, 60.0},          // one minute of clock
      {-1.0, 10.0},                    // a clock behind the last step never gives a negative dt
  };
  for (const interval_case& c : cases) {
    s.current_time = s.chan_last_time + c.elapsed_days;
    // Julian days near 2.45e6 carry a few microseconds.
    EXPECT_NEAR(channel_step_interval(s), c.seconds, 1e-4) << c.elapsed_days;
  }
}

TEST(StreamHeadBound, OutletNodeOfTheLastLinkTakesTheFixedDepth) {
  replace_io rio;
  main_var_struct s(&rio);
  s.links = 2;
  s.maxnodes = 3;
  l_alloc(&s.nx, 3, "nx");
  s.nx[1] = 3;
  s.nx[2] = 2;
  for (double*** table : {&s.yp, &s.bel, &s.chan_node_depth}) d2_alloc(4, 3, table, "node");
  s.bel[2][2] = 98.5;
  s.bel[3][2] = 97.0;  // beyond nx of the last link: never the outlet
  s.yp[2][2] = 99.9;
  s.bound_depth = 0.3;
  write_stream_head_bound(s);
  EXPECT_DOUBLE_EQ(s.chan_node_depth[2][2], 0.3);
  EXPECT_DOUBLE_EQ(s.yp[2][2], 98.5 + 0.3);
  EXPECT_DOUBLE_EQ(s.yp[3][2], 0.0);
  EXPECT_DOUBLE_EQ(s.chan_node_depth[3][1], 0.0);
}

}  // namespace
