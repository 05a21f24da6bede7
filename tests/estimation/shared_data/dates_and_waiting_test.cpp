/*
 * Checks date text, day counts, waiting and the speed index without spending real time. A test
 * installs a `FakeClock` through `scoped_kald_clock`, runs the code, then looks at the sleeps and
 * reads the clock recorded. The build variant decides whether waiting sleeps or polls the time of
 * day.
 */
#include "dates_and_waiting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "build_variant.h"

namespace kald {
namespace {

class FakeClock : public kald_clock {
 public:
  void sleep_seconds(int seconds) override { sleeps.push_back(seconds); }
  // Hands out the readings in order and then repeats the last one: {1.0, 1.5} gives 1.0, then 1.5
  // from there on, while {3.0} stands still.
  float processor_seconds() override {
    const float t = cpu.empty() ? 0.0f : cpu.front();
    if (cpu.size() > 1) cpu.erase(cpu.begin());
    return t;
  }
  int time_of_day_hundredths() override {
    ++reads;
    const int t = tod;
    // A day has 24 * 3600 * 100 = 8,640,000 hundredths, so the reading wraps to 0 at midnight.
    tod = (tod + tod_step) % 8'640'000;
    return t;
  }
  std::vector<int> sleeps;
  std::vector<float> cpu;
  int tod = 0;
  int tod_step = 1;
  int reads = 0;
};

// The build variant is shared by the whole program; the destructor puts it back even when an
// ASSERT leaves the test early.
class variant_guard {
 public:
  explicit variant_guard(BuildVariant v) : saved_(build_variant()) { set_build_variant(v); }
  ~variant_guard() { set_build_variant(saved_); }

 private:
  BuildVariant saved_;
};

std::string stamp(int day, int month, std::size_t length) {
  // Filled with '?' so that a position the call leaves unwritten shows up in the comparison.
  std::string text(length, '?');
  datestring_(day, month, std::span<char>(text.data(), text.size()));
  return text;
}

TEST(DateString, WritesTwoDigitDayAndMonthWithAsterisksWhenOutOfRange) {
  EXPECT_EQ(stamp(5, 3, 7), "05 Mar ");
  EXPECT_EQ(stamp(31, 12, 10), "31 Dec    ");
  EXPECT_EQ(stamp(5, 13, 7), "05 *** ");
  EXPECT_EQ(stamp(5, 0, 7), "05 *** ");
  EXPECT_EQ(stamp(123, 1, 7), "** Jan ");
  EXPECT_EQ(stamp(-1, 1, 7), "** Jan ");
  EXPECT_EQ(stamp(7, 2, 4), "07 F");
}

TEST(NumDays, CountsSignedDaysUnderGregorianLeapRules) {
  struct row {
    int d1, m1, y1, d2, m2, y2, days;
  };
  // 1900 is not a leap year and 2000 is, so 28 February to 1 March takes 1 day and 2 days.
  const row rows[] = {
      {28, 2, 1900, 1, 3, 1900, 1},  {28, 2, 2000, 1, 3, 2000, 2},
      {1, 3, 2024, 1, 2, 2024, -29}, {31, 12, 1999, 1, 1, 2000, 1},
      {1, 1, 2000, 1, 1, 2001, 366}, {1, 1, 2001, 1, 1, 2000, -366},
      {5, 5, 2010, 5, 5, 2010, 0},   {1, 1, 1, 1, 1, 2001, 730485},
      {1, 1, 0, 1, 1, 1, 365},  // the year 0 is not a leap year
  };
  for (const row& r : rows)
    EXPECT_EQ(numdays_(r.d1, r.m1, r.y1, r.d2, r.m2, r.y2), r.days)
        << r.d1 << "." << r.m1 << "." << r.y1 << " to " << r.d2 << "." << r.m2 << "." << r.y2;
}

TEST(KaldWait, SleepsWholeSecondsAndAtLeastOne) {
  // Pairs of hundredths asked for and seconds slept: 250 drops its half second and gives 2, while
  // 0 and -5 are raised to 1.
  const std::array<std::array<int, 2>, 7> rows{
      {{0, 1}, {99, 1}, {100, 1}, {150, 1}, {250, 2}, {1000, 10}, {-5, 1}}};
  for (const auto& r : rows) {
    FakeClock clock;
    scoped_kald_clock use(clock);
    kaldwait_(r[0]);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], r[1]) << r[0];
    EXPECT_EQ(clock.reads, 0);
  }
}

TEST(KaldWait, MpiBuildWatchesTimeOfDayAcrossMidnight) {
  variant_guard mpi(BuildVariant::mpi);
  FakeClock clock;
  clock.tod = 8'639'950;  // half a second before midnight
  clock.tod_step = 10;
  scoped_kald_clock use(clock);
  // The reading passes midnight after five steps and ends at 100. Elapsed time must count the
  // wrap: 100 - 8,639,950 + 8,640,000 = 150.
  kaldwait_(150);
  EXPECT_TRUE(clock.sleeps.empty());
  // Start read, then reads at +10 .. +150 hundredths.
  EXPECT_EQ(clock.reads, 16);
}

TEST(SpeedTest, PrintsHugeIndexWhenClockStandsStill) {
  FakeClock clock;
  // With one reading the elapsed time is 0, where ten over elapsed has no value; 1E+30 is printed
  // in its place.
  clock.cpu = {3.0f};
  scoped_kald_clock use(clock);
  double x = 1.0, y = 1.0;
  float start = -1.0f, elapsed = -1.0f;
  testing::internal::CaptureStdout();
  speed_test_(x, y, start, elapsed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Speed index for this machine =  1.00000E+30\n");
  EXPECT_EQ(start, 3.0f);
  EXPECT_EQ(elapsed, 0.0f);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(SpeedTest, PrintsTenOverElapsedInGeneralLayout) {
  FakeClock clock;
  // Elapsed time is 1.5 - 1.0 = 0.5 seconds, hence the index 10 / 0.5 = 20.
  clock.cpu = {1.0f, 1.5f};
  scoped_kald_clock use(clock);
  double x = 1.0, y = 1.0;
  float start = 0.0f, elapsed = 0.0f;
  testing::internal::CaptureStdout();
  speed_test_(x, y, start, elapsed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Speed index for this machine =   20.000    \n");
  EXPECT_EQ(elapsed, 0.5f);
}

}  // namespace
}  // namespace kald
