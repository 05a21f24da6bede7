/*
 * Tests the timeseries store from text to numbers: files are read block by block into a linked
 * list that starts at first_series, relative times are shifted to a start date, and values are
 * then looked up by time, by table index or as an integral. Expected results are worked out by
 * hand or by a plain search over all intervals. A lookup starts from the hint last_index kept in
 * the series, and several tests, one of them with parallel threads, check that this shared state
 * never changes a result. Failures are expected as thrown err_struct records, whose texts are
 * compared in full.
 */
#include "time_series.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "captured_stdout.h"
#include "dates.h"
#include "err_struct.h"
#include "g_file.h"
#include "input_layer.h"
#include "token_readers.h"

namespace {

namespace fs = std::filesystem;

// The text of the error record a lookup throws, checking its code.
std::string thrown_text(const std::function<void()>& action) {
  // An exception of another type is not caught here and goes on to gtest, which fails the test.
  try {
    action();
  } catch (const err_struct& err) {
    EXPECT_EQ(err.code, 400);
    return err.message.str();
  }
  // Reached when action returned normally. The empty text then fails the caller's comparison as
  // well.
  ADD_FAILURE() << "no error record thrown";
  return "";
}

// Stands in for the run's replacement layer: replaces one tag in every line and counts the
// names it was asked to map.
class tag_layer : public input_layer {
 public:
  tag_layer(std::string tag, std::string value) : tag_(std::move(tag)), value_(std::move(value)) {}

  void getGopenName(std::string& name, const char*, std::string& out, bool) override {
    ++names_mapped;
    out = name;
  }
  bool GetLine(char* buffer, gFILE& file) override {
    // Passes kLineLength as the size, so the caller's buffer must hold at least that many
    // characters.
    return GetDataLine(buffer, file, kLineLength);
  }
  bool GetDataLine(char* buffer, gFILE& file, int64_t size) override {
    if (!daGetDataLine_noreplace(buffer, file, size)) return false;
    std::string line = buffer;
    // The search begins again at the start of the line after each replacement, so the value must
    // not contain the tag, or the loop would not end.
    for (std::size_t at = line.find(tag_); at != std::string::npos; at = line.find(tag_)) {
      line.replace(at, tag_.size(), value_);
    }
    // Replacement can lengthen the line; snprintf cuts it to the buffer and still ends it with a
    // zero.
    std::snprintf(buffer, size, "%s", line.c_str());
    return true;
  }

  int names_mapped = 0;

 private:
  std::string tag_;
  std::string value_;
};

class TimeSeriesFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folders.
    dir_ =
        fs::temp_directory_path() / ("ts_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // Binary mode lets a carriage return or a missing last newline reach the reader as written.
    // The temporary stream is closed at the end of this statement, before the path is used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

// Holds one absolute and one relative block, with text before and between them that the reader
// must skip. In the relative block the columns are a span and not a date: 0 0 1 6 0 is one day and
// six hours, 1.25 days.
const char* const kTwoBlocks =
    "notes before the first block\n"
    "VESKA_TS\n"
    "A\n"
    "ABSOLUTE\n"
    "2000 1 1 0 0 1.0\n"
    "2000 1 2 0 0 3.0\n"
    "END_TS\n"
    "text between blocks\n"
    "VESKA_TS\n"
    "   \"B b\"\n"
    "RELATIVE\n"
    "0 0 0 0 0 5.0\n"
    "0 0 1 6 0 7.0\n"
    "END_TS\n";

TEST_F(TimeSeriesFile, ReadsEveryBlockAndReportsTheCount) {
  const std::string path = write("ts.dat", kTwoBlocks);
  timeseries store;
  const std::string out = captured([&] { store.tsReadTSFile(path.c_str(), nullptr); });
  EXPECT_EQ(
      out, "Read time series A\nRead time series B b\n2 time series read from file " + path + "\n");

  ts_struct* a = store.first_series;
  ASSERT_NE(a, nullptr);
  ts_struct* b = a->next;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_STREQ(a->name, "A");
  EXPECT_EQ(a->relative, 0);
  ASSERT_EQ(a->count, 2);
  // Julian days begin at noon, so midnight on 1 January 2000 ends in .5.
  EXPECT_EQ(a->times[0], 2451544.5);
  EXPECT_EQ(a->times[1], 2451545.5);
  EXPECT_EQ(a->values[1], 3.0);
  EXPECT_EQ(b->relative, 1);
  ASSERT_EQ(b->count, 2);
  EXPECT_EQ(b->times[0], 0.0);
  EXPECT_EQ(b->times[1], 1.25);

  // Lookups on these series: interpolation inside, the end values held outside.
  EXPECT_EQ(store.tsValFromTime(2451545.0, a), 2.0);
  EXPECT_EQ(store.tsValFromTime(2451544.5, a), 1.0);
  EXPECT_EQ(store.tsValFromTime(2451500.0, a), 1.0);
  EXPECT_EQ(store.tsValFromTime(2451545.5, a), 3.0);
  EXPECT_EQ(store.tsValFromTime(2451600.0, a), 3.0);
  EXPECT_EQ(store.tsValFromTime(2451545.0, a), 2.0);  // earlier again after the end

  // Adds the start to the relative times: 2451544.5 + 1.25 gives 2451545.75. Until this is done,
  // series b cannot be looked up by Julian date.
  store.tsUpdateRelativeTimes(2451544.5);
  EXPECT_EQ(b->times[0], 2451544.5);
  EXPECT_EQ(b->times[1], 2451545.75);
  // Lies 0.625 days into the span of 1.25, so halfway between the values 5 and 7.
  EXPECT_EQ(store.tsValFromTime(2451545.125, b), 6.0);
  EXPECT_EQ(a->times[0], 2451544.5);  // absolute series stay

  // The beginning of a name is enough to find a series: "B" finds "B b".
  EXPECT_EQ(store.tsPointerFromName("B"), b);
  EXPECT_EQ(store.tsPointerFromName(""), a);
  EXPECT_EQ(store.tsPointerFromName("C"), nullptr);
}

TEST_F(TimeSeriesFile, MissingFileIsReportedAndReadingGoesOn) {
  timeseries store;
  tag_layer layer("[N]", "x");
  const std::string path = (dir_ / "x.dat").string();
  // The missing file is printed and not thrown, so a caller has to look at the list to notice that
  // nothing was read.
  EXPECT_EQ(captured([&] { store.tsReadTSFile(path.c_str(), &layer); }),
            "Error: Time series file not found [" + path + "]\n");
  EXPECT_EQ(layer.names_mapped, 1);  // the name went through the layer
  EXPECT_EQ(store.first_series, nullptr);
}

TEST_F(TimeSeriesFile, LinesAreReadThroughTheReplacementLayer) {
  const std::string path =
      write("ts.dat", "VESKA_TS\n[N]\nABSOLUTE\n2000 1 1 0 0 [N]\n2000 1 1 12 0 4\nEND_TS\n");
  tag_layer layer("[N]", "2.5");
  timeseries store;
  captured([&] { store.tsReadTSFile(path.c_str(), &layer); });
  ASSERT_NE(store.first_series, nullptr);
  // The tag stood in the name line as well as in a data line, so both kinds are read through the
  // layer.
  EXPECT_STREQ(store.first_series->name, "2.5");
  EXPECT_EQ(store.first_series->values[0], 2.5);
  EXPECT_EQ(store.first_series->count, 2);
}

TEST_F(TimeSeriesFile, BlockWithoutEndLineEndsAtEndOfFile) {
  const std::string path = write("ts.dat",
                                 "VESKA_TS\nfirst\nABSOLUTE\n2000 1 1 0 0 1\nEND_TS\n"
                                 "VESKA_TS\nsecond\nABSOLUTE\n2000 1 1 0 0 2\n2000 1 3 0 0 4");
  timeseries store;
  EXPECT_EQ(captured([&] { store.tsReadTSFile(path.c_str(), nullptr); }),
            "Read time series first\nRead time series second\n2 time series read from file " +
                path + "\n");
  ts_struct* second = store.tsPointerFromName("second");
  ASSERT_NE(second, nullptr);
  // The second block has neither an end line nor a final newline, and its last point must still be
  // counted.
  EXPECT_EQ(second->count, 2);
  EXPECT_EQ(second->values[1], 4.0);
}

TEST_F(TimeSeriesFile, NamesAreTrimmedUnquotedAndCut) {
  const std::string long_name(200, 'n');
  const std::string path = write("ts.dat",
                                 "VESKA_TS\n  \" in quotes \"  \r\nABSOLUTE\nEND_TS\n"
                                 "VESKA_TS\n" +
                                     long_name + "\nABSOLUTE\nEND_TS\n");
  timeseries store;
  captured([&] { store.tsReadTSFile(path.c_str(), nullptr); });
  ASSERT_NE(store.first_series, nullptr);
  // Blanks outside the quotes, the carriage return and the quotes go; blanks inside the quotes
  // belong to the name.
  EXPECT_STREQ(store.first_series->name, " in quotes ");
  // A block without data lines is accepted here; the error comes later, when a value is looked up
  // in the empty series.
  EXPECT_EQ(store.first_series->count, 0);
  ASSERT_NE(store.first_series->next, nullptr);
  // Of the 200 characters the first 149 are kept.
  EXPECT_EQ(std::string(store.first_series->next->name), long_name.substr(0, 149));
}

// A point without its six numbers, or with a date no calendar holds, would corrupt every later
// lookup.
TEST_F(TimeSeriesFile, DataLineWithoutSixNumbersOrWithADateOutOfRangeEndsTheRun) {
  const std::string unreadable = "Error: a data line of time series [Rain] in file %s does not "
                                 "hold year, month, day, hour, minute and value:\n";
  const std::string out_of_range =
      "Error: the date of a data line of time series [Rain] in file %s is out of range:\n";
  // The cases hold references to the two texts above, which therefore have to outlive this array.
  const struct {
    const char* line;
    const std::string& message;
  } cases[] = {
      {"2000 1 1 0 0", unreadable},
      {"2000 1 1 0 0 x", unreadable},
      {"", unreadable},
      {"2000 1 1 zero 0 1", unreadable},
      {"2000 1 1 9223372036854775807 0 1.0", out_of_range},
      {"2000 1 1 0 -9223372036854775808 1.0", out_of_range},
      {"9223372036854775807 1 1 0 0 1.0", out_of_range},
      {"2000 1 100000001 0 0 1.0", out_of_range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A good point comes first, so the bad line is met inside a block that is already being
    // filled. An empty line there counts as a bad data line and is not skipped. The huge hour,
    // minute and year are the limits of int64_t, so they can still be read as numbers and fail on
    // their range.
    const std::string path = write("bad.dat", std::string("VESKA_TS\nRain\nABSOLUTE\n") +
                                                  "2000 1 1 0 0 1\n" + c.line + "\nEND_TS\n");
    timeseries store;
    std::string text;
    // The inner lambda catches the error, so captured returns normally and the text comes out
    // through the reference.
    captured([&] { text = thrown_text([&] { store.tsReadTSFile(path.c_str(), nullptr); }); });
    std::string expected = c.message;
    expected.replace(expected.find("%s"), 2, path);
    EXPECT_EQ(text, expected + c.line + "\n");
  }
}

TEST(TimeSeriesCards, LinesAreClassifiedByTheirStart) {
  struct Case {
    const char* line;
    int64_t card;
  };
  const Case cases[] = {{"VESKA_TS extra", 0},
                        {"RELATIVE", 1},
                        {"RELATIVE days", 1},
                        {"ABSOLUTE", 2},
                        {"ABSOLUTE UTC", 2},
                        {"END_TS", 3},
                        {"END_TS of A", 3},
                        {"END_T", 4},
                        {"veska_ts", 4},
                        {" VESKA_TS", 4},
                        {"", 4}};
  // The match is on the start of the line, with case and leading blanks counting. Text after the
  // keyword is ignored, but a shortened keyword falls to 4, as does any other line.
  for (const Case& c : cases) EXPECT_EQ(timeseries::tsReadCard(c.line), c.card) << c.line;

  double t = 0, v = 0;
  // With the last argument 1 the fields are a span: one day plus 6 / 24 gives 1.25. With 0, as
  // below, they are a calendar date and t becomes a Julian day.
  ASSERT_TRUE(timeseries::tsAddDateTimeValLine("0 0 1 6 0 7.5", t, v, 1));
  EXPECT_EQ(t, 1.25);
  EXPECT_EQ(v, 7.5);
  ASSERT_TRUE(timeseries::tsAddDateTimeValLine("2000 3 1 0 0 -1", t, v, 0));
  EXPECT_EQ(t, greg_2_jul(2000, 3, 1, 0, 0, 0.0));
}

// A series built in memory from its points.
ts_struct* make_series(timeseries& store, const char* name, const std::vector<double>& times,
                       const std::vector<double>& values) {
  // The store links the series into its list, so tests can find it by name and the order of
  // creation decides which of two matching names is found.
  ts_struct* s = store.tsCreateEmptyTimeSeries();
  std::snprintf(s->name, sizeof s->name, "%s", name);
  s->count = static_cast<int64_t>(times.size());
  // An empty series gets no arrays, and its pointers stay as the store set them.
  if (s->count > 0) {
    s->times = new double[s->count];
    s->values = new double[s->count];
    for (int64_t i = 0; i < s->count; ++i) {
      s->times[i] = times[i];
      s->values[i] = values[i];
    }
  }
  return s;
}

TEST(TimeSeriesLookup, MatchesTheLinearFormulaWhateverTheHint) {
  timeseries store;
  std::vector<double> times, values;
  // A fixed seed repeats the same numbers in each run with the same library. Steps of at least
  // 0.01 keep the times strictly rising, so no interval has zero width.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> step(0.01, 2.0), value(-5.0, 5.0);
  double t = 100.0;
  for (int i = 0; i < 50; ++i) {
    times.push_back(t);
    values.push_back(value(random));
    t += step(random);
  }
  ts_struct* s = make_series(store, "random", times, values);
  // Reaches about ten days past both ends of the series, so the held end values are drawn as well
  // as the interpolated ones.
  std::uniform_real_distribution<double> when(90.0, t + 10.0);
  for (int k = 0; k < 2000; ++k) {
    const double x = when(random);  // random order: the hint jumps back and forth
    // This start value stands for times at or before the first point, which no interval below
    // accepts.
    double expected = values.front();
    if (x >= times.back()) expected = values.back();
    for (std::size_t j = 0; j + 1 < times.size(); ++j) {
      // Open on the left and closed on the right, so a time equal to an inner point belongs to one
      // interval and gets that point's value with w = 1.
      if (times[j] < x && x <= times[j + 1]) {
        const double w = (x - times[j]) / (times[j + 1] - times[j]);
        expected = values[j] * (1 - w) + w * values[j + 1];
      }
    }
    ASSERT_DOUBLE_EQ(store.tsValFromTime(x, s), expected) << x;
    const int64_t j = store.tsIndexFromTime(x, s);
    if (x > times.front() && x < times.back()) {
      EXPECT_LE(times[j], x);
      EXPECT_LE(x, times[j + 1]);
    }
    // Fifty points make 49 intervals, 0 to 48, while the hints run up to 59.
    s->last_index = k % 60;  // any hint, also one past the intervals, gives the same result
  }
  EXPECT_EQ(store.tsIndexFromTime(0.0, s), 0);
  // Past the end the result is the index of the last point, not of the last interval.
  EXPECT_EQ(store.tsIndexFromTime(t + 100.0, s), 49);
}

TEST(TimeSeriesLookup, EqualTimesGiveTheFirstPointWithoutDividingByZero) {
  timeseries store;
  // The three points at time 1 and the two at time 3 make intervals of zero width, where the
  // linear formula would divide zero by zero.
  ts_struct* s = make_series(store, "step", {0, 1, 1, 1, 2, 3, 3}, {0, 5, 6, 7, 9, 10, 11});
  for (int64_t hint = 0; hint <= 5; ++hint) {
    SCOPED_TRACE(hint);
    // Set again before each lookup, because a lookup may move the hint.
    s->last_index = hint;
    EXPECT_EQ(store.tsValFromTime(1.0, s), 5.0);
    s->last_index = hint;
    EXPECT_EQ(store.tsValFromTime(3.0, s), 10.0);
    s->last_index = hint;
    // Starts from the last of the equal points: halfway between 7 at time 1 and 9 at time 2 is 8.
    // At time 1 itself the first of them, 5, counts.
    EXPECT_EQ(store.tsValFromTime(1.5, s), 8.0);
  }
  // Beyond the end the last stored point is held, 11, although a lookup at exactly 3 gives 10.
  EXPECT_EQ(store.tsValFromTime(3.5, s), 11.0);
  ts_struct* one = make_series(store, "one", {4}, {2.5});
  EXPECT_EQ(store.tsValFromTime(-1e9, one), 2.5);
  EXPECT_EQ(store.tsValFromTime(1e9, one), 2.5);
}

TEST(TimeSeriesLookup, FailuresThrowTheRecordWithTheirTexts) {
  timeseries store;
  ts_struct* empty = make_series(store, "E", {}, {});
  // Comparisons with NaN are false, so time 1 lies in neither interval next to the NaN point. The
  // search has to end in an error and not run on or return a wrong value.
  ts_struct* broken = make_series(store, "D", {0, std::nan(""), 2}, {1, 2, 3});
  EXPECT_EQ(thrown_text([&] { store.tsValFromTime(1.0, empty); }),
            "Error: attempting to extract a value from a time series [E] with no entries.\n");
  EXPECT_EQ(thrown_text([&] { store.tsIndexFromTime(1.0, empty); }),
            "Error: attempting to extract a value from a time series [E] with no entries.\n");
  EXPECT_EQ(thrown_text([&] { store.tsValFromTime(1.0, nullptr); }),
            "Error: attempting to extract a value from a time series that does not exist.\n");
  EXPECT_EQ(thrown_text([&] { store.tsValFromTimeIndex(9, 1.0); }),
            "Error: attempting to extract a value from an unknown time series in the time series "
            "table.    Check the mapping table file (.cmt). The specified time series index is 9, "
            "but the \nindex is not found in the time series index table.\n");
  const std::string messed =
      "Error: something is really messed up with your time series [D]. Unable to find time "
      "value.\n";
  EXPECT_EQ(thrown_text([&] { store.tsValFromTime(1.0, broken); }), messed);
  ts_struct* a = make_series(store, "A", {0, 1}, {0, 1});
  EXPECT_EQ(thrown_text([&] { store.tsValFromTime(std::nan(""), a); }),
            "Error: something is really messed up with your time series [A]. Unable to find time "
            "value.\n");
}

TEST(TimeSeriesIndex, NamesMatchByTheirBeginningAndLaterRegistrationsWin) {
  timeseries store;
  ts_struct* ab = make_series(store, "AB", {0}, {1.0});
  ts_struct* a = make_series(store, "A", {0}, {2.0});
  // AB was created first and begins with "A", so it is found ahead of the series whose whole name
  // is A.
  EXPECT_EQ(store.tsPointerFromName("A"), ab);
  EXPECT_EQ(store.tsPointerFromName("AB"), ab);
  EXPECT_EQ(store.tsPointerFromName("ABC"), nullptr);

  EXPECT_EQ(captured([&] { store.tsAddTableIndex(3, "AB"); }), "Adding table to list: AB... ");
  EXPECT_EQ(store.tsValFromTimeIndex(3, 0.0), 1.0);
  // The new name no longer shares a beginning with AB, so the next registration reaches the second
  // series. Index 3 then gives 2 and not 1.
  std::snprintf(a->name, sizeof a->name, "Z");
  captured([&] { store.tsAddTableIndex(3, "Z"); });
  EXPECT_EQ(store.tsValFromTimeIndex(3, 0.0), 2.0);

  std::string text;
  const std::string out =
      captured([&] { text = thrown_text([&] { store.tsAddTableIndex(4, "Q"); }); });
  // The progress text is printed before the search, so it appears even when the name is not found.
  EXPECT_EQ(out, "Adding table to list: Q... ");
  EXPECT_EQ(text, "Failure, time series not found in list of time series.\n");
}

TEST(TimeSeriesIntegral, IntegratesThePiecewiseLinearSeriesExactly) {
  timeseries store;
  ts_struct* s = make_series(store, "tri", {1, 2, 4}, {2, 4, 0});
  // Trapezoids of the stored shape, with the end values held outside.
  struct Case {
    double t, dt, expected;
  };
  // The window runs from t - dt to t. For t = 5 and dt = 5 it covers 0 to 5: 2 from the held first
  // value, 3 and 4 from the two trapezoids and 0 after the end. For t = 3 and dt = 0.5 the values
  // fall from 3 to 2, so the area is 0.5 * 2.5.
  const Case cases[] = {
      {2, 1, 3},     {4, 3, 3 + 4},      {5, 5, 2 + 3 + 4 + 0}, {1.5, 0.5, 0.5 * 2.5},
      {0.5, 1, 2.0}, {3, 0.5, 0.5 * 2.5}};
  for (const Case& c : cases) {
    // The last argument is a factor on the whole integral, hence the 2.0 on both sides.
    EXPECT_DOUBLE_EQ(store.tsIntegrateOverTime(c.t, c.dt, s, 2.0), 2.0 * c.expected)
        << c.t << " " << c.dt;
  }
}

TEST(TimeSeriesConcurrency, ParallelLookupsOfOneSeriesEqualSerialOnes) {
  timeseries store;
  std::vector<double> times, values;
  for (int i = 0; i < 500; ++i) {
    times.push_back(2451544.5 + i * 0.1);
    values.push_back(std::sin(i * 0.3) * 10.0);
  }
  make_series(store, "shared", times, values);
  captured([&] { store.tsAddTableIndex(1, "shared"); });

  const int threads = 8;
  const int per_thread = 100000;
  std::vector<double> when(static_cast<std::size_t>(threads) * per_thread);
  std::mt19937 random(11);
  // The series covers 2451544.5 to 2451594.4, so a few times fall outside either end.
  std::uniform_real_distribution<double> pick(2451544.0, 2451595.0);
  for (double& x : when) x = pick(random);

  std::vector<double> serial(when.size()), parallel(when.size());
  for (std::size_t k = 0; k < when.size(); ++k) serial[k] = store.tsValFromTimeIndex(1, when[k]);

  bool failed = false;
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int k = 0; k < static_cast<int>(when.size()); ++k) {
    // An exception may not leave an OpenMP loop body, so it is caught in the thread that threw it
    // and turned into a flag to be checked after the loop.
    try {
      parallel[k] = store.tsValFromTimeIndex(1, when[k]);
    } catch (...) {
#pragma omp atomic write
      failed = true;
    }
  }
  EXPECT_FALSE(failed);
  // Compares exactly, without a tolerance: the hint that other threads leave behind may not change
  // even the rounding of a result.
  EXPECT_EQ(parallel, serial);
}

// Gives these tests a suite name of their own while keeping the folder handling of the base
// fixture.
class XYTable : public TimeSeriesFile {};

TEST_F(XYTable, EndLineOrEndOfFileGiveTheSameSeries) {
  const std::string rows = "2000 1 1 0 0 1.5 10\n2000 1 1 12 0 2.5 20\n";
  // Four ways to end the table: an end line, the end of the file, a line that starts with a blank
  // and a line holding -1. The row dated 3 January must not be taken up in the two cases that have
  // it.
  for (const std::string& tail : {std::string("END_TS\n2000 1 3 0 0 9 9\n"), std::string(""),
                                  std::string(" 2000 1 3 0 0 9 9\n"), std::string("-1\n")}) {
    SCOPED_TRACE(tail);
    const std::string path = write("xy.dat", "header\n" + rows + tail);
    gFILE file(nullptr);
    ASSERT_TRUE(file.open(path.c_str(), "r"));
    char line[kLineLength];
    // Takes the header off first, because the table reader starts at the file's current line.
    daGetLine_noreplace(line, file);
    timeseries store;
    // Two value columns give two series linked by next, and the first is returned. They share the
    // dates of the rows, and their names are the given prefix with a four-digit column number
    // counted from zero.
    ts_struct* first = store.tsReadTSTable_From_XYFILE(file, 2, "bnd", nullptr);
    ASSERT_NE(first, nullptr);
    ts_struct* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->name, "bnd_0000");
    EXPECT_STREQ(second->name, "bnd_0001");
    ASSERT_EQ(first->count, 2);
    ASSERT_EQ(second->count, 2);
    EXPECT_EQ(first->times[1], 2451545.0);
    EXPECT_EQ(second->times[1], 2451545.0);
    EXPECT_EQ(first->values[0], 1.5);
    EXPECT_EQ(second->values[1], 20.0);
    EXPECT_EQ(first->relative, 0);
  }
}

TEST_F(XYTable, ShortRowIsRefusedAndNoColumnsGiveNull) {
  const std::string path = write("xy.dat", "2000 1 1 0 0 1.5\n");
  gFILE file(nullptr);
  ASSERT_TRUE(file.open(path.c_str(), "r"));
  timeseries store;
  EXPECT_EQ(store.tsReadTSTable_From_XYFILE(file, 0, "t", nullptr), nullptr);
  // The call for no columns has to leave the only row unread, or this one would find nothing to
  // refuse. That row holds five date fields and one value where two are asked for.
  EXPECT_EQ(thrown_text([&] { store.tsReadTSTable_From_XYFILE(file, 2, "t", nullptr); }),
            "Error: row 1 of the XY value table t in file " + path +
                " does not hold a date and 2 values.\n");
}

}  // namespace
