// Date stamps, day counts, waiting and the processor speed test of the estimation programs.
#pragma once

#include <span>

namespace kald {

// The one seam between the estimation programs and the system clock. Tests install their
// own clock with `scoped_kald_clock`; everything else uses the clock returned by
// `kald_clock_in_use()`.
class kald_clock {
 public:
  virtual ~kald_clock() = default;
  virtual void sleep_seconds(int seconds);
  // Processor time used by the process, in single-precision seconds.
  virtual float processor_seconds();
  // Local time of day in hundredths of a second, 0 .. 8,639,999.
  virtual int time_of_day_hundredths();
  // Local date and time of day, with milliseconds in the seconds.
  struct calendar_reading {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
  };
  virtual calendar_reading local_time();
};

kald_clock& kald_clock_in_use();

// Installs `replacement` for its lifetime and restores the previous clock afterwards.
class scoped_kald_clock {
 public:
  explicit scoped_kald_clock(kald_clock& replacement);
  ~scoped_kald_clock();
  scoped_kald_clock(const scoped_kald_clock&) = delete;
  scoped_kald_clock& operator=(const scoped_kald_clock&) = delete;

 private:
  kald_clock* previous_;
};

// "05 Mar": the day as two digits, a blank and the month's three letters, cut or
// blank-padded to the length of `text` (7 or 10 characters at the callers).
void datestring_(int day, int month, std::span<char> text);

// Signed number of days from date 1 to date 2 (negative when date 2 is earlier).
int numdays_(int day1, int month1, int year1, int day2, int month2, int year2);

// Waits `hundredths` hundredths of a second: whole seconds, at least one, by sleeping; in the
// MPI build exactly, by watching the time of day.
void kaldwait_(int hundredths);

// Processor speed test that a TCP slave runs before it connects; prints the speed index on
// standard output and leaves the elapsed processor seconds in `elapsed`.
void speed_test_(double& x, double& y, float& start, float& elapsed);

}  // namespace kald
