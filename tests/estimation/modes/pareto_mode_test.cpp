// The Pareto weight schedule and the threshold count.

#include "pareto_mode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kald::testing {
namespace {

TEST(ParetoSchedule, FactorIndexAndEndFollowTheIterations) {
  struct Case {
    const char* name;
    ParetoSchedule schedule;  // start, general, final iterations; increments
    // Index 0 is the start factor; the number of increments is the final one.
    std::vector<int> index;   // per iteration from 1
    int end;                  // iteration after which the run ends; 0 for none
  };
  // In the fourth case the start factor lasts 2 iterations, indices 1 and 2 last 3 each and index
  // 3 lasts 2, so the end is 2 + 3 * 2 + 2 = 10. With no final iterations the run ends before the
  // last index is used, and a single increment then leaves no end at all.
  const std::vector<Case> cases = {
      {"no iterations at the start", {0, 1, 1, 4}, {1, 2, 3, 4}, 4},
      {"one increment", {2, 1, 2, 1}, {0, 0, 1, 1}, 4},
      {"final factor never used", {1, 3, 0, 2}, {0, 1, 1, 1}, 4},
      {"s + g (k - 1) + e", {2, 3, 2, 3}, {0, 0, 1, 1, 1, 2, 2, 2, 3, 3}, 10},
      {"no end of its own", {1, 2, 0, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= static_cast<int>(c.index.size()); ++n) {
      const ParetoStep step = pareto_schedule(c.schedule, n);
      EXPECT_EQ(step.index, c.index[static_cast<std::size_t>(n - 1)]) << n;
      // Since n starts at 1, an end of 0 requires the flag to stay false throughout.
      EXPECT_EQ(step.ends, n == c.end) << n;
    }
  }
}

TEST(ParetoSchedule, FactorStepsEvenlyFromStartToFinal) {
  EXPECT_DOUBLE_EQ(pareto_weight_factor(0.5, 2.0, 0, 3), 0.5);
  // One of three equal steps: 0.5 + 1 * (2.0 - 0.5) / 3 = 1.0.
  EXPECT_DOUBLE_EQ(pareto_weight_factor(0.5, 2.0, 1, 3), 1.0);
  EXPECT_DOUBLE_EQ(pareto_weight_factor(1.0, 3.0, 1, 2), 2.0);
  EXPECT_DOUBLE_EQ(pareto_weight_factor(0.5, 2.0, 3, 3), 2.0);
}

TEST(ParetoThreshold, CountRestartsWhenTheTestFails) {
  // Iterations 1 to 6; the test holds in 3, 5 and 6.
  const bool holds[] = {false, false, true, false, true, true};
  const std::int32_t counts[] = {0, 0, 1, 0, 1, 2};
  std::int32_t count = 0;
  for (int k = 0; k < 6; ++k) {
    // Each count feeds the next call, so the failure in iteration 4 discards the earlier success.
    count = next_threshold_count(count, holds[k]);
    EXPECT_EQ(count, counts[k]) << k + 1;
  }
}

}  // namespace
}  // namespace kald::testing
