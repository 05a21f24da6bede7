// The event start: the block read when the clock reaches an event, its conversion to rates
// per gage and period, the skipping of earlier events and the nearest-gage search.

#include "event_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dates.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "simulation_clock.h"

namespace {

// Writes one event block with a single gage. Record k lies at minute 15 * k of hour 0, so a list
// of up to four values stays within minutes 0 to 45; a fifth would be written as minute 60.
std::string block(const std::string& title, int day, const std::string& kind,
                  const std::vector<double>& values) {
  std::string text = "EVENT \"" + title + "\"\nNRGAG 1\nNRPDS " + std::to_string(values.size()) +
                     "\nCOORD 520 985\n";
  for (std::size_t k = 0; k < values.size(); ++k) {
    text += kind + " 2005 6 " + std::to_string(day) + " 0 " + std::to_string(15 * k) + " " +
            std::to_string(values[k]) + "\n";
  }
  return text;
}

// The four blocks of the test project's rain file, one a day from 1 June 2005.
std::string four_blocks() {
  std::string text;
  // Storm d carries the date d June, which matches the start times that open() gives the events,
  // one day apart.
  for (int d = 1; d <= 4; ++d) text += block("storm " + std::to_string(d), d, "GAGES", {0, 2, 1});
  return text;
}

class EventStartTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
  err_struct err_;
  // Entry 0 is a filler, so a month number from 1 to 12 indexes its length directly. February
  // stands at 28 days here.
  int32_t days_[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<int64_t> phases_;
  const double june1_ = greg_2_jul(2005, 6, 1, 0, 0, 0.0);

  // A test may point mask at vectors of its own body, which are gone when the fixture is
  // destroyed. This body runs before the base class releases s_, so the state never reaches its
  // destructor with a dangling mask.
  ~EventStartTest() override { s_->mask = nullptr; }

  // A single-event run at the start of the first of the file's events, as start-up leaves it.
  void open(const std::string& text, int64_t events = 1) {
    program_runner::write_file(folder_.file("rain.gag"), text);
    ASSERT_TRUE(s_->precip_file_fp.open(folder_.file("rain.gag").c_str(), "r"));
    std::strcpy(s_->precip_file_name, "rain.gag");
    s_->rain_from_file = 1;
    s_->event_count = events;
    // Event e starts at midnight on day e of June. These times have to agree with the dates in the
    // text passed in, because the clock is compared with them while the rain comes from the file.
    for (int64_t e = 1; e <= events; ++e) s_->event_start_jul[e] = june1_ + (e - 1);
    s_->current_time = june1_;
    s_->update_tolerance = kUpdateTolerance;
    // The whole of 2005 covers every event of these blocks, so the date check of a long-term run
    // passes unless a test narrows the window after calling open().
    weather_window({2005, 1, 1, 0}, {2005, 12, 31, 23});
  }
  // The first and last records of the weather file of a long-term run.
  void weather_window(const std::vector<int64_t>& first, const std::vector<int64_t>& last) {
    // Both lists are year, month, day, hour in that order and need all four entries, as they are
    // indexed without a check.
    main_var_struct& s = *s_;
    s.hmet_year = first[0];
    s.hmet_month = first[1];
    s.hmet_day = first[2];
    s.hmet_hour = first[3];
    s.hmet_end_year = last[0];
    s.hmet_end_month = last[1];
    s.hmet_end_day = last[2];
    s.hmet_end_hour = last[3];
  }
  void start() {
    mainloop_read_rainfall(*s_, err_, days_, [this](int64_t phase) { phases_.push_back(phase); });
  }
  // The text of the 400 that the event start throws.
  std::string refusal() {
    // The code stays 0 when nothing is thrown, so a start that wrongly succeeds fails the
    // comparison with 400 instead of passing unnoticed.
    int code = 0;
    try {
      start();
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, 400);
    return err_.message.str();
  }
};

TEST_F(EventStartTest, FirstEventIsReadAndTurnedIntoRates) {
  // The records at 0:00, 0:15 and 0:30 hold 0, 2 and 1. The depth of a record fell in the period
  // before it, so period 1 gets 2 / 0.25 h = 8 and period 2 gets 1 / 0.25 h = 4. The last record
  // has no period after it and keeps its value 1.
  open(four_blocks());
  testing::internal::CaptureStdout();
  start();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "reading precip data from file: rain.gag\n");
  EXPECT_EQ(phases_, std::vector<int64_t>{2});
  EXPECT_EQ(s_->event_number, 1);
  EXPECT_EQ(s_->rain_state, 1);
  EXPECT_EQ(s_->rain_period_count, 3);
  EXPECT_EQ(s_->raining, 1);
  EXPECT_EQ(s_->event_in_progress, 1);
  EXPECT_EQ(s_->gage_rain[1][1], 8.0);
  EXPECT_EQ(s_->gage_rain[1][2], 4.0);
  EXPECT_EQ(s_->gage_rain[1][3], 1.0);
  EXPECT_EQ(s_->next_rain_time, june1_);
  EXPECT_EQ(s_->event_start_julian, june1_);
  EXPECT_EQ(s_->event_read_time, june1_);
  // Packs the date into one number, 2005 * 10000 + 6 * 100 + 1, so that one comparison covers
  // year, month and day.
  EXPECT_EQ(s_->event_year * 10000 + s_->event_month * 100 + s_->event_day, 20050601);

  // The event has started: a second pass at the same time reads nothing more.
  start();
  EXPECT_EQ(phases_.size(), 1u);
}

TEST_F(EventStartTest, StartsOnlyWithinOneHundredthOfASecond) {
  open(four_blocks());
  // A distance of exactly 0.01 s is already too far. The refused call leaves the state usable, so
  // the same file and state serve for the second try at 0.009 s.
  s_->event_start_jul[1] = june1_ + 0.01 / 86400.0;
  start();
  EXPECT_EQ(s_->rain_state, 0);
  s_->event_start_jul[1] = june1_ + 0.009 / 86400.0;
  testing::internal::CaptureStdout();
  start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s_->rain_state, 1);
}

TEST_F(EventStartTest, RatesBlockGetsOnePeriodMore) {
  open(block("r", 1, "RATES", {3, 5, 0}));
  testing::internal::CaptureStdout();
  start();
  testing::internal::GetCapturedStdout();
  // Three records give four periods. The values are rates already and stay undivided, and the
  // added period is dry.
  EXPECT_EQ(s_->rain_period_count, 4);
  EXPECT_EQ(s_->gage_rain[1][1], 3.0);
  EXPECT_EQ(s_->gage_rain[1][2], 5.0);
  EXPECT_EQ(s_->gage_rain[1][4], 0.0);
}

TEST_F(EventStartTest, AnEmptyFileIsAPrematureEnd) {
  open("");
  testing::internal::CaptureStdout();
  EXPECT_EQ(refusal(),
            "Error: Premature end of file found for rain gauge data, file [rain.gag].\n");
  testing::internal::GetCapturedStdout();
  // The end state is set even though the call ends in a throw.
  EXPECT_EQ(s_->rain_state, 2);
}

TEST_F(EventStartTest, LongTermRunFromStartDateSkipsEarlierEventsAndEndsAfterTheLast) {
  open(four_blocks(), 2);
  // Start date on 2 June: the second event is the first one simulated.
  s_->long_term = 1;
  // The clock stands at the second event while the file is still at its first block, so block 1
  // has to be passed over before block 2 is taken.
  s_->start_date_given = 1;
  s_->first_event = 2;
  s_->event_number = 1;
  s_->events_closed = 0;
  s_->current_time = june1_ + 1;
  testing::internal::CaptureStdout();
  start();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "reading precip. data for event   2 from file: rain.gag\n");
  EXPECT_EQ(s_->event_number, 2);
  EXPECT_EQ(s_->event_day, 2);
  EXPECT_EQ(s_->event_start_julian, june1_ + 1);

  // The next test after the last event finds the end of the file.
  s_->rain_state = 0;
  // The third event is announced only now. The file stays open from the first start, so reading
  // goes on behind block 2 and finds block 3 next.
  s_->event_count = 3;
  s_->event_start_jul[3] = june1_ + 2;
  s_->current_time = june1_ + 2;
  s_->events_closed = 1;
  testing::internal::CaptureStdout();
  start();  // reads block 3 of the file
  start();  // still raining: nothing
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s_->event_number, 3);
}

TEST_F(EventStartTest, NoFurtherEventSetsTheEndState) {
  // Two events are announced but the file holds one block. In this long-term run the missing
  // second block is a normal end with a message, unlike the empty file above, which throws.
  open(block("only", 1, "GAGES", {0, 1}), 2);
  s_->long_term = 1;
  testing::internal::CaptureStdout();
  start();
  s_->rain_state = 0;
  s_->events_closed = 1;
  s_->current_time = june1_ + 1;
  start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s_->rain_state, 2);
  EXPECT_EQ(s_->event_year, 1000);
  EXPECT_NE(out.find("Precip data for event 2 was not found in file: rain.gag\n"
                     "VESKA assumes this means all events have been simulated.\n"
                     "Program terminating normally.\n"),
            std::string::npos)
      << out;
}

TEST_F(EventStartTest, RunningEventIsClosedWhenTheNextStarts) {
  open(four_blocks(), 2);
  s_->long_term = 1;
  // Event 1 counts as running because it has a number but is not yet among the closed events. The
  // clock is at the start of event 2, which forces the closing.
  s_->event_number = 1;
  s_->current_time = june1_ + 1;
  testing::internal::CaptureStdout();
  start();
  const std::string out = testing::internal::GetCapturedStdout();
  // A result of 0 from rfind with position 0 means that the output begins with this line, so the
  // closing is reported before anything about the new event.
  EXPECT_EQ(out.rfind("Event   1 is over due to start of the next event \n", 0), 0u) << out;
  // The event balance called at once consumes both flags and counts the closed event.
  EXPECT_EQ(s_->event_balance_due, 0);
  EXPECT_EQ(s_->event_report_due, 0);
  EXPECT_EQ(s_->events_closed, 1);
}

// The event of 1 June 2005 at 00:00 against the weather data of a long-term run.
TEST_F(EventStartTest, EventOutsideTheWeatherDataStopsALongTermRun) {
  struct window_case {
    std::vector<int64_t> first, last;
    std::string printed;
    bool stops;
  };
  // The windows miss the event by month at the start, by month at the end and by year, then by
  // hours only. In the last case the final weather record falls on the very hour of the event,
  // which is still accepted.
  const std::vector<window_case> cases = {
      {{2005, 7, 1, 0},
       {2005, 12, 31, 23},
       "\nRaingage Data starts in month 6 of 2005 while hmet data starts in\nmonth 7 of 2005\n"
       "Program terminating.  Check your dates.\n",
       true},
      {{2004, 1, 1, 0},
       {2005, 5, 31, 23},
       "\nRaingage Data starts in month 6 of 2005 while hmet data ends in\nmonth 5 of 2005\n"
       "Program terminating.  Check your dates.\n",
       true},
      {{2006, 1, 1, 0},
       {2006, 12, 31, 23},
       "\nRaingage Data starts in 2005, hydromet data doesn't start until 2006.\n"
       "Program terminating.  Check your dates.\n",
       true},
      // An hour before the first record only warns.
      {{2005, 6, 1, 6},
       {2005, 12, 31, 23},
       "\nRaingage data starts on hour 0 day 1 month 6 in year 2005\n"
       "while the hmet data begins on hour 6 day 1 of month 6 in year 2005\n"
       "Check your times and dates.\n",
       false},
      {{2005, 1, 1, 0}, {2005, 6, 1, 0}, "", false},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE(c.printed);
    // Each case needs a fresh state, since a started event would not be read again. err_ outlives
    // the state, so its message is emptied separately or the texts would add up.
    s_ = std::make_unique<main_var_struct>(&rio_);
    err_.message.str("");
    open(four_blocks());
    s_->long_term = 1;
    // Has to follow open(), which sets the window to the whole year.
    weather_window(c.first, c.last);
    testing::internal::CaptureStdout();
    if (c.stops) {
      EXPECT_EQ(refusal(), "Error: VESKA failed on date check for precip event 1\n");
    } else {
      start();
      EXPECT_EQ(s_->rain_state, 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Drops the first line, which announces the reading of the file, and compares the rest.
    // Without any line break find gives npos, and npos + 1 wraps to 0, so the whole output would
    // be compared.
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.printed);
  }

  // A single-event run has no weather data to check against.
  s_ = std::make_unique<main_var_struct>(&rio_);
  open(four_blocks());
  // The same window stops the long-term run above; here long_term is left unset.
  weather_window({2006, 1, 1, 0}, {2006, 12, 31, 23});
  testing::internal::CaptureStdout();
  start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s_->rain_state, 1);
}

// The event number given by yrm_event_num picks the block, so blocks 1 and 2 are searched through
// and only the event taken raises event_read_count.
TEST_F(EventStartTest, FrameworkEventIsReadFromTheBeginningOfTheFile) {
  open(four_blocks(), 4);
  s_->yrm = 1;
  s_->yrm_event_num_flag = 1;
  s_->yrm_event_num = 3;
  s_->current_time = june1_ + 2;
  testing::internal::CaptureStdout();
  start();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Searching through precip input file for YRM event 3\n");
  EXPECT_EQ(s_->event_number, 3);
  EXPECT_EQ(s_->event_day, 3);
  EXPECT_EQ(s_->event_read_count, 1);
}

TEST_F(EventStartTest, FarGagesFailTheNearestGageSearch) {
  const std::string two_gages =
      "EVENT t\nNRGAG 2\nNRPDS 2\nCOORD 5000000 5000000\nCOORD 5000000 5000000\n"
      "GAGES 2005 6 1 0 0 0 0\nGAGES 2005 6 1 0 15 1 1\n";
  // Rows 1 to 3 and columns 1 to 4 hold the cell numbers 1 to 12 row by row. The extra row and
  // column on each side stay 0, which marks them as outside the grid.
  std::vector<std::vector<long>> cells(5, std::vector<long>(6, 0));
  std::vector<long*> rows;
  int64_t n = 0;
  for (int64_t r = 1; r <= 3; ++r) {
    for (int64_t c = 1; c <= 4; ++c) cells[r][c] = ++n;
  }
  // The pointers refer to the storage of the inner vectors, so cells must not be resized from here
  // on.
  for (auto& row : cells) rows.push_back(row.data());
  for (int64_t thiessen : {0, 1}) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    // The whole record is replaced, not just its message, because the error code is compared in
    // both rounds.
    err_ = err_struct{};
    open(two_gages);
    s_->mask = rows.data();
    s_->cell_count = n;
    s_->grid_rows = 3;
    s_->grid_cols = 4;
    s_->grid_size = 10;
    s_->map_north = 1000;
    s_->map_west = 500;
    s_->rain_thiessen = thiessen;
    // Exactly one of the two interpolation methods is on in each round. Gages thousands of
    // kilometres from the 30 m by 40 m grid defeat the nearest-gage search, while inverse distance
    // weighting needs no nearest gage.
    s_->rain_inv_distance = 1 - thiessen;
    testing::internal::CaptureStdout();
    start();
    const std::string out = testing::internal::GetCapturedStdout();
    const bool failed = out.find("Failure to identify closest raingauge") != std::string::npos;
    EXPECT_EQ(failed, thiessen == 1);
    // This failure is left as a code in err_ and is not thrown, so start() returns normally.
    EXPECT_EQ(err_.code, thiessen == 1 ? 4000 : 0);
    s_->mask = nullptr;
  }
}

// Calls the conversion directly on hand-filled records, without a file or a clock.
class RateConversion : public ModelStateTest {};

TEST_F(RateConversion, RecordsBecomeRatesPerPeriod) {
  // Each kind turns records into rates in its own way over 0.25 h. GAGES divides the next depth, 2
  // / 0.25 = 8. ACCUM divides the increase, (3 - 2) / 0.25 = 4 in period 2. RADAR takes the next
  // value as it is, so 5, 6, 7 becomes 6, 7, 7. The later rows cross a month end (4 over 2 h gives
  // 2) and the leap day of 2004 (25 over 25 h gives 1).
  struct {
    const char* kind;
    std::vector<date> dates;
    std::vector<double> values;
    std::vector<double> rates;
    int warnings;
  } cases[] = {
      {"GAGES",
       {{2005, 6, 1, 10, 0}, {2005, 6, 1, 10, 15}, {2005, 6, 1, 10, 30}},
       {0, 2, 1},
       {8, 4, 1},
       0},
      {"ACCUM",
       {{2005, 6, 1, 10, 0}, {2005, 6, 1, 10, 15}, {2005, 6, 1, 10, 30}},
       {0, 2, 3},
       {8, 4, 3},
       0},
      {"RADAR",
       {{2005, 6, 1, 10, 0}, {2005, 6, 1, 10, 15}, {2005, 6, 1, 10, 30}},
       {5, 6, 7},
       {6, 7, 7},
       0},
      {"GAGES", {{2005, 1, 31, 23, 0}, {2005, 2, 1, 1, 0}}, {0, 4}, {2, 4}, 0},
      {"GAGES", {{2004, 2, 28, 23, 0}, {2004, 3, 1, 0, 0}}, {0, 25}, {1, 25}, 1},
      // Two days apart: 47 hours, not 23, so the depth is spread over the whole gap.
      {"GAGES", {{2005, 3, 1, 10, 0}, {2005, 3, 3, 9, 0}}, {0, 47}, {1, 47}, 1},
  };
  for (const auto& c : cases) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct* s = s_.get();
    err_struct err;
    int32_t days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t m = static_cast<int64_t>(c.values.size());
    s->gage_count = 2;  // both gages recorded the same
    s->rain_period_count = m;
    s->gages_card = std::string(c.kind) == "GAGES";
    s->accum_card = std::string(c.kind) == "ACCUM";
    s->radar_event = std::string(c.kind) == "RADAR";
    s->gage_rain.add_arrays(3, 0.0, m + 1);
    for (int64_t j = 1; j <= m; ++j) {
      s->rain_dates[j] = c.dates[j - 1];
      s->gage_rain[1][j] = s->gage_rain[2][j] = c.values[j - 1];
    }
    testing::internal::CaptureStdout();
    convert_block_to_rates(*s, err, days, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    for (int64_t j = 1; j <= m; ++j) {
      EXPECT_DOUBLE_EQ(s->gage_rain[1][j], c.rates[j - 1]) << c.kind << " period " << j;
      EXPECT_EQ(s->gage_rain[2][j], s->gage_rain[1][j]);
    }
    std::string expected;
    const date& d = c.dates[0];
    // The warning comes once for each of the two gages, hence twice the count in the table. It
    // names the date at which the long period begins, with day and month padded to two places.
    for (int k = 0; k < 2 * c.warnings; ++k) {
      expected += "WARNING: you have a long delta t in your precip file (>1 day) [Time:" +
                  std::string(d.day < 10 ? " " : "") + std::to_string(d.day) + " " +
                  std::string(d.month < 10 ? " " : "") + std::to_string(d.month) + " " +
                  std::to_string(d.year) + "]\n";
    }
    EXPECT_EQ(out, expected) << c.kind;
  }
}

TEST_F(RateConversion, ANegativeDepthStopsTheRun) {
  main_var_struct* s = s_.get();
  err_struct err;
  int32_t days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  s->gage_count = 1;
  s->rain_period_count = 2;
  s->gages_card = 1;
  s->gage_rain.add_arrays(2, 0.0, 3);
  s->rain_dates[1] = {2005, 6, 1, 10, 0};
  s->rain_dates[2] = {2005, 6, 1, 11, 0};
  // The bad depth sits in record 2 but falls in the period that record closes, so the message
  // names rain period 1.
  s->gage_rain[1][2] = -1.0;
  EXPECT_THROW(convert_block_to_rates(*s, err, days, 1), int);
  EXPECT_EQ(err.message.str(),
            "You have a negative precip value for gage 1, rain period 1\n"
            "Check your rainfall inputs for event 1 \n");
}

}  // namespace
