/*
 * Counts the slaves worth planning parallel runs for. While no run has been started it polls until
 * the set of nodes has settled; later it takes a single look. The count then rests on the speeds
 * measured by the slaves, or on run durations of idle nodes once the scheduler's tables are
 * allocated. Each look also refreshes qorkald.node_new.
 */
#include "slave_waiting.h"

#include <cmath>
#include <iostream>

#include "dates_and_waiting.h"
#include "run_manager.h"
#include "run_manager_state.h"

namespace kald {

namespace {

// In hundredths of a second: 1000 is the 10-second step between two looks at the nodes.
constexpr int wait_hundredths = 1000;
constexpr int stable_passes = 6;

void wait_for_slaves(std::int32_t& highest) {
  std::int32_t first = 0;
  std::int32_t newest = -1;
  std::int32_t noted = 0;
  int stability = 0;
  for (int pass = 1;; ++pass) {
    qornode_(first, highest, newest);
    qorkald.node_new = newest;
    if (pass == 1) {
      std::cout << "\n The first parallel model runs are for testing parameter upgrades.\n"
                   "\n A decision must be made on the number of Marquardt lambdas to employ.\n"
                   "\n QORKALD will wait for one minute after any slave appears in order to \n"
                   " provide time for multiple nodes to come on line so that it knows how\n"
                   " many runs to parallelize.\n"
                << std::flush;
    } else if (highest > 0) {
      // The first pass that sees a new highest node sets stability to 1, and each unchanged pass
      // adds 1. The seventh equal pass exceeds 6 and returns, after six waits of 10 seconds. While
      // no node exists neither value changes and the wait has no end.
      stability = highest == noted ? stability + 1 : 1;
      if (stability > stable_passes) return;
      noted = highest;
    }
    kaldwait_(wait_hundredths);
  }
}

}  // namespace

void fastslaves_(std::int32_t& count, std::int32_t) {
  const std::int32_t started = qorkald.qor_run_start_count;
  std::int32_t highest = 0;
  if (started != 0) {
    std::int32_t first = 0;
    std::int32_t newest = -1;
    qornode_(first, highest, newest);
    qorkald.node_new = newest;
  } else {
    wait_for_slaves(highest);
  }

  count = 0;
  if (highest <= 0) return;
  const QorPriv& p = qorpriv;
  if (qorrun_data.ialloc_qorrun_data == 0) {
    double fastest = 1e300;
    for (std::int32_t k = 1; k <= highest; ++k) {
      // A smaller value means a faster slave. With 2, 5 and 7 the limit is 3 × 2 = 6, so two
      // slaves count; zero values are ignored.
      const double speed = std::abs(static_cast<double>(p.slave_speed(k)));
      if (speed > 0.0 && speed < fastest) fastest = speed;
    }
    for (std::int32_t k = 1; k <= highest; ++k) {
      const double speed = std::abs(static_cast<double>(p.slave_speed(k)));
      if (speed > 0.0 && speed <= 3.0 * fastest) ++count;
    }
    return;
  }
  const auto idle = [](std::int32_t k) {
    return k <= qorrun_data.stat.upper() && qorrun_data.stat(k) == 0;
  };
  double best = 1e300;
  for (std::int32_t k = 1; k <= highest; ++k) {
    const double w = qorwall_(k);
    if (idle(k) && w > 0.0 && w < best) best = w;
  }
  // The floor keeps very short runs from excluding nodes over tiny differences: with a best of 0.2
  // the limit becomes 2.0, not 0.4.
  if (best < 1.0) best = 1.0;
  for (std::int32_t k = 1; k <= highest; ++k) {
    const double w = qorwall_(k);
    if (idle(k) && w > 0.0 && w <= 2.0 * best) ++count;
  }
  // Before the first run the durations are not used for the count: every node up to the highest is
  // counted.
  if (started == 0) count = highest;
}

void hmruns_(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t& count,
             std::int32_t, std::int32_t seventh, std::int32_t) {
  fastslaves_(count, seventh);
}

}  // namespace kald
