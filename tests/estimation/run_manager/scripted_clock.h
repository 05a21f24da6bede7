// A clock for the run management tests: sleeps take no time but move the calendar on, and a
// test may act (as a slave would) whenever the code under test sleeps.
#pragma once

#include <functional>
#include <vector>

#include "dates_and_waiting.h"

namespace kald::testing {

class scripted_clock : public kald_clock {
 public:
  void sleep_seconds(int seconds) override {
    sleeps.push_back(seconds);
    advance(seconds);
    if (on_sleep) on_sleep(seconds);
  }
  calendar_reading local_time() override { return now; }
  int time_of_day_hundredths() override {
    return static_cast<int>(((now.hour * 60 + now.minute) * 60 + now.seconds) * 100.0);
  }

  // Moves the time of day on; whole days stay within the month.
  void advance(double seconds) {
    now.seconds += seconds;
    while (now.seconds >= 60.0) {
      now.seconds -= 60.0;
      if (++now.minute == 60) {
        now.minute = 0;
        if (++now.hour == 24) {
          now.hour = 0;
          ++now.day;
        }
      }
    }
  }

  calendar_reading now{2026, 3, 5, 10, 0, 0.0};
  std::vector<int> sleeps;
  std::function<void(int)> on_sleep;
};

}  // namespace kald::testing
