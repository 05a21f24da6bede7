// The check of a rain event's start against the span of the weather data.

#include "hmet_dates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the check: the event's start, the expected return value and the exact screen text. A
// result of 1 accepts the event and 0 refuses it; an empty text means that nothing may be printed.
struct date_case {
  int64_t year, month, day, hour;
  int64_t result;
  const char* printed;
};

// How far the start lies before the data decides the outcome. An earlier day or hour within the
// first month of the data is accepted with a warning, while an earlier month or year is refused.
TEST(CheckDates, EventInsideOrAtTheEdgesOfTheWeatherData) {
  // Weather data from 2005-10-15 hour 6 to 2007-12-31 hour 23.
  const date_case cases[] = {
      {2007, 3, 1, 0, 1, ""},
      {2005, 10, 15, 3, 1,
       "\nRaingage data starts on hour 3 day 15 month 10 in year 2005\n"
       "while the hmet data begins on hour 6 day 15 of month 10 in year 2005\n"
       "Check your times and dates.\n"},
      {2005, 10, 1, 0, 1,
       "\nRaingage data starts on day 1 of month 10 in year 2005\n"
       "while the hmet data begins on day 15 of month 10 in year 2005\nCheck your dates.\n"},
      {2005, 9, 1, 0, 0,
       "\nRaingage Data starts in month 9 of 2005 while hmet data starts in\nmonth 10 of 2005\n"
       "Program terminating.  Check your dates.\n"},
      {2008, 1, 2, 0, 0,
       "\nRaingage Data starts in 2008, hydromet data ends in 2007.\n"
       "Program terminating.  Check your dates.\n"},
      {2004, 12, 31, 0, 0,
       "\nRaingage Data starts in 2004, hydromet data doesn't start until 2005.\n"
       "Program terminating.  Check your dates.\n"},
      {2007, 12, 31, 23, 1, ""},
  };
  for (const date_case& c : cases) {
    // Capture restarts for each case, so a text is compared with the output of its own call alone.
    testing::internal::CaptureStdout();
    const int64_t result =
        check_dates(2005, 10, 15, 6, 2007, 12, 31, 23, c.year, c.month, c.day, c.hour);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.year << "-" << c.month;
    EXPECT_EQ(result, c.result) << c.year << "-" << c.month << "-" << c.day;
  }
}

// The same grading at the far end: a later month is refused, a later day or hour in the last month
// only warned about.
TEST(CheckDates, EventAfterTheLastRecordOfTheLastYear) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_dates(2005, 1, 1, 0, 2007, 6, 10, 12, 2007, 7, 1, 0), 0);
  EXPECT_EQ(check_dates(2005, 1, 1, 0, 2007, 6, 10, 12, 2007, 6, 11, 0), 1);
  EXPECT_EQ(check_dates(2005, 1, 1, 0, 2007, 6, 10, 12, 2007, 6, 10, 13), 1);
  // One capture spans the three calls, so the two warnings are searched for within the joined
  // text.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("while the hmet data ends on day 10 of month 6 in year 2007\n"),
            std::string::npos);
  EXPECT_NE(out.find("while the hmet data ends on hour 12 day 10 of month 6 in year 2007\n"),
            std::string::npos);
}

}  // namespace
