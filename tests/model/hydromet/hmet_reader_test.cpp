// The weather file reader: each format written from known values, scanned and read back with
// its repairs counted, and its format errors.

#include "hmet_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "c_format.h"
#include "err_struct.h"
#include "hmet_dates.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

// Writes a weather file as text, opens it and drives one hmet_io through it by call number. Call 1
// scans the file, leaving the first date in v_ and the record count and last date in facts_; call
// n from 2 on delivers record n - 1 into v_, and -1 marks the end. A test sets its flag in
// formats_ before the first call and then reads in order, because a missing value is repaired from
// records read earlier.
class HmetReaderTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  err_struct err_;
  hmet_io reader_;
  hmet_values v_;
  hmet_file_facts facts_;
  hmet_formats formats_;
  // Indexed by month number, so entry 0 is unused. The reader writes the February entry to suit
  // the year of the record.
  int32_t days_[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  FILE* file_ = nullptr;

  // A test that closes the file itself sets file_ to null or opens another, which keeps this from
  // closing the same file twice.
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  void open(const std::string& text) {
    program_runner::write_file(folder_.path() / "met.txt", text);
    file_ = std::fopen(folder_.file("met.txt").c_str(), "r");
  }
  // The true silences the end-of-file line of the scan. Tests that check that line call read_hmet
  // directly with false instead.
  int64_t call(int64_t number) {
    return reader_.read_hmet(file_, "met.txt", number, formats_, true, false, v_, facts_, days_,
                             err_);
  }
  // The message of the 400 that the call throws.
  std::string failure(int64_t number) {
    // The reader throws the error code as an int and leaves the text in err_. That text
    // accumulates, so a test that provokes a second error empties the message first.
    try {
      call(number);
    } catch (int code) {
      EXPECT_EQ(code, 400);
      return err_.message.str();
    }
    // Reached only when the call returned normally; the empty string then also fails the caller's
    // comparison.
    ADD_FAILURE() << "no error";
    return {};
  }
};

// After the date come pressure in inches of mercury, humidity, sky cover, wind in knots,
// temperature in Fahrenheit, and direct and global radiation.
std::string okb(int hour, const std::string& rest = "29.92 40 10 10 80 600 800") {
  return "2005 6 1 " + std::to_string(hour) + " " + rest + "\n";
}

TEST_F(HmetReaderTest, OkbScanFindsTheWindowAndReadsConvertTheRecord) {
  formats_.okb = 1;
  open(okb(12) + okb(13) + okb(14));
  testing::internal::CaptureStdout();
  EXPECT_EQ(reader_.read_hmet(file_, "met.txt", 1, formats_, false, false, v_, facts_, days_, err_),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "End of hmet_OKB file encountered after 3 lines\n");
  EXPECT_EQ(facts_.record_count, 3);
  // After the scan v_ holds the date of the first record, while the end fields of facts_ hold that
  // of the last.
  EXPECT_EQ(v_.hour, 12);
  EXPECT_EQ(facts_.end_hour, 14);
  // A delivered OKB record returns 11, where SAMSON returns 1 and Surface Airways 0. Only the -1
  // at the end is common to the three.
  EXPECT_EQ(call(2), 11);
  EXPECT_DOUBLE_EQ(v_.pressure, 1013.25);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 40.0);
  // Sky cover is divided by ten: 10 in the file becomes 1.0.
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 1.0);
  EXPECT_DOUBLE_EQ(v_.wind_speed, 5.14444);
  EXPECT_NEAR(v_.temperature, 26.666667, 1e-6);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 600.0);
  // The file gives global radiation, so diffuse is the difference: 800 - 600 = 200.
  EXPECT_DOUBLE_EQ(v_.diffuse_rad, 200.0);
  EXPECT_EQ(call(3), 11);
  EXPECT_EQ(call(4), 11);
  EXPECT_EQ(v_.hour, 14);
  // Call 5 asks for a fourth record of three. The values of the last record stay in place.
  EXPECT_EQ(call(5), -1);
  EXPECT_EQ(v_.hour, 14);
}

TEST_F(HmetReaderTest, OkbShortRecordNamesItsLineAndParameter) {
  formats_.okb = 1;
  // The last record stops after eight values, four of date and four of weather, so the ninth is
  // the one reported. The scan itself finds this, before a record is delivered.
  open(okb(12) + okb(13) + "2005 6 1 14 29.92 40 10 10\n");
  const std::string message = failure(1);
  EXPECT_TRUE(message.starts_with(
      "Error: Problem encountered in hmet_OKB file, line 3, near parameter 9\n\n"
      "Make sure your file is in the correct format"))
      << message;
  EXPECT_TRUE(
      message.ends_with("GINT GINT GINT GINT float  GINT         GINT      GINT       "
                        "GINT  float     float\n\n"));
}

TEST_F(HmetReaderTest, OkbMissingValuesTakeTheLastValidOnesAndAreCounted) {
  // Pressure 999.0 and direct radiation 10000 are missing codes. The two earlier records differ in
  // both fields, so the repaired value shows which one it came from.
  formats_.okb = 1;
  open(okb(5, "29.875 40 10 10 80 500 800") + okb(6, "29.92 40 10 10 80 600 800") +
       okb(5, "999.0 40 10 10 80 10000 800"));
  call(1);
  call(2);
  call(3);
  call(4);
  // Direct radiation from the earlier hour-5 record, pressure from the latest record.
  EXPECT_DOUBLE_EQ(v_.direct_rad, 500.0);
  // The repaired direct radiation enters the difference: 800 - 500 = 300.
  EXPECT_DOUBLE_EQ(v_.diffuse_rad, 300.0);
  EXPECT_DOUBLE_EQ(v_.pressure, 29.92 * 1013.25 / 29.92);
  EXPECT_EQ(facts_.missing_count, 2);
  // Here only one record comes before the gap, so the latest pressure is 29.875 and no longer
  // 29.92.
  open(okb(5, "29.875 40 10 10 80 500 800") + okb(5, "999.0 40 10 10 80 500 800"));
  hmet_io fresh;
  fresh.read_hmet(file_, "met.txt", 1, formats_, true, false, v_, facts_, days_, err_);
  fresh.read_hmet(file_, "met.txt", 2, formats_, true, false, v_, facts_, days_, err_);
  fresh.read_hmet(file_, "met.txt", 3, formats_, true, false, v_, facts_, days_, err_);
  EXPECT_DOUBLE_EQ(v_.pressure, 29.875 * 1013.25 / 29.92);
}

// Humidity, temperature and global radiation are repaired from the same hour's last record,
// sky cover and wind speed from the latest record.
TEST_F(HmetReaderTest, OkbEachMissingFieldTakesTheSameHoursOrTheLatestValue) {
  formats_.okb = 1;
  // The third record lacks humidity, sky cover, wind, temperature and global radiation. Its hour-5
  // predecessor supplies 41, 50 F and 900, and the hour-6 record supplies sky cover 40 and wind
  // 50.
  open(okb(5, "29.92 41 20 30 50 600 900") + okb(6, "29.92 42 40 50 68 600 700") +
       okb(5, "29.92 999 999 999 999 600 10000"));
  call(1);
  call(2);
  call(3);
  call(4);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 41.0);
  EXPECT_DOUBLE_EQ(v_.temperature, (50.0 - 32.0) * 0.5555555555555556);
  // Global radiation comes back as 900 from the first record, and 900 - 600 = 300; the latest
  // record's 700 would give 100.
  EXPECT_DOUBLE_EQ(v_.diffuse_rad, 300.0);
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 4.0);
  EXPECT_DOUBLE_EQ(v_.wind_speed, 50 * 0.514444);
  EXPECT_EQ(facts_.missing_count, 5);
}

TEST_F(HmetReaderTest, OkbValueMissingBeforeAnyValidOneStopsWithItsLineAndField) {
  formats_.okb = 1;
  open(okb(12, "29.92 999 10 10 80 600 800") + okb(13));
  call(1);
  EXPECT_EQ(failure(2),
            "Error: hmet_OKB file met.txt, line 1: the RelHumidity is missing and no earlier "
            "record gives a value to use in its place.\n");
}

TEST_F(HmetReaderTest, OkbRecordOutsideTheCalendarIsRefused) {
  formats_.okb = 1;
  // Hour 24 would still be in range here, and 25 is the first hour beyond it. The scan refuses the
  // file as a whole.
  open(okb(12) + okb(25));
  EXPECT_EQ(failure(1),
            "Error: hmet_OKB file met.txt, line 2: 2005 6 1 hour 25 is not a record date (month "
            "1 to 12, day 1 to 31, hour 0 to 24).\n");
}

// The fields of a SAMSON data line other than its date, as their columns hold them.
struct samson_fields {
  // Each text must fill its field, since only as many columns as it has characters are
  // overwritten. " 600" covers columns 34 to 37, while "600" would leave a filler 7 in column 37.
  const char* direct = " 600";
  const char* diffuse = " 200";
  const char* cloud = " 3";
  const char* rh = " 50";
  const char* pressure = "1000";
};

// A SAMSON data line with the given date and the fields of the format table; every column
// outside the fields holds a digit, as the flag columns of real files do.
std::string samson(int year, int month, int day, int hour, const char* temperature = "20.0",
                   const char* wind = "5.0", const samson_fields& f = {}) {
  std::string line(90, '7');
  // Takes the column counted from 1, as in the format table, and overwrites in place, so the
  // fields behind it do not shift.
  const auto put = [&](std::size_t first, const std::string& text) {
    line.replace(first - 1, text.size(), text);
  };
  // Two digits with a leading zero, so that 1900 is written as 00.
  put(2, c_format("%02d", year % 100));
  put(5, c_format("%2d", month));
  put(8, c_format("%2d", day));
  put(11, c_format("%2d", hour));
  put(34, f.direct);
  put(42, f.diffuse);
  put(50, f.cloud);
  put(56, c_format("%5s", temperature));
  put(68, c_format("%3s", f.rh));
  put(72, f.pressure);
  put(80, c_format("%6s", wind));
  return line;
}

// Header 1: the station name in columns 8-29, latitude 40 30 and longitude 90 15.
std::string samson_header() {
  std::string line(60, ' ');
  // The offsets count from 0 and each replacement has the length of its text, which keeps the
  // later fields in their columns: offset 7 is column 8.
  line.replace(0, 7, "~ 12345");
  line.replace(7, 22, "STATION NAME 22 CHARS ");
  line.replace(39, 5, "40 30");
  line.replace(47, 6, " 90 15");
  return line + "\n~ header two\n";
}

const std::string kSamsonHeaders = samson_header();

TEST_F(HmetReaderTest, SamsonCountsOneMoreThanItsLinesWithOrWithoutTheLastLineEnd) {
  formats_.samson = 1;
  for (const bool final_line_end : {true, false}) {
    std::string text = kSamsonHeaders;
    for (int i = 0; i < 8760; ++i) {
      // Month and day cycle separately through 1 to 12 and 1 to 28, so the dates are valid but not
      // in time order. The hours run from 1 to 24: i = 24 gives February 2, hour 1.
      text += samson(95, 1 + (i / 24) % 12, 1 + (i / 24) % 28, 1 + i % 24);
      if (i + 1 < 8760 || final_line_end) text += "\n";
    }
    hmet_io reader;
    open(text);
    reader.read_hmet(file_, "met.txt", 1, formats_, true, false, v_, facts_, days_, err_);
    EXPECT_EQ(facts_.record_count, 8761);
    int64_t delivered = 0;
    // Starts at 2 because call 1 was the scan, and counts the calls that return 1. The count of
    // 8761 is thus one above the 8760 records delivered, and a last line without a line end is
    // still delivered.
    for (int64_t n = 2;
         reader.read_hmet(file_, "met.txt", n, formats_, true, false, v_, facts_, days_, err_) == 1;
         ++n) {
      ++delivered;
    }
    EXPECT_EQ(delivered, 8760) << (final_line_end ? "with" : "without") << " last line end";
    std::fclose(file_);
    file_ = nullptr;
  }
}

TEST_F(HmetReaderTest, SamsonHeaderGivesTheStation) {
  formats_.samson = 1;
  open(kSamsonHeaders + samson(96, 2, 28, 23) + "\n");
  call(1);
  EXPECT_EQ(facts_.station_name, "STATION NAME 22 CHARS ");
  // Degrees and minutes become decimal degrees: 40 + 30/60 = 40.5 and 90 + 15/60 = 90.25.
  EXPECT_DOUBLE_EQ(facts_.station_latitude, 40.5);
  EXPECT_DOUBLE_EQ(facts_.station_longitude, 90.25);
  EXPECT_EQ(call(2), 1);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 600.0);
  // SAMSON cloud cover and pressure pass through unscaled, unlike those of OKB.
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 3.0);
  EXPECT_DOUBLE_EQ(v_.pressure, 1000.0);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 50.0);
}

TEST_F(HmetReaderTest, SamsonHour24RollsIntoTheNextDayByTheGregorianRule) {
  formats_.samson = 1;
  struct {
    int two_digit_year;
    int64_t day, month, february;
  } cases[] = {{96, 29, 2, 29}, {0, 1, 3, 28}};  // 1996 is a leap year, 1900 is not
  for (const auto& c : cases) {
    hmet_io reader;
    open(kSamsonHeaders + samson(c.two_digit_year, 2, 28, 24) + "\n");
    reader.read_hmet(file_, "met.txt", 1, formats_, true, false, v_, facts_, days_, err_);
    // The scan already applies the rollover to the first date it reports.
    EXPECT_EQ(v_.day, c.day);
    // Spoils the February entry after the scan, so the check below passes only if the read sets it
    // again for its own year.
    days_[2] = 0;
    reader.read_hmet(file_, "met.txt", 2, formats_, true, false, v_, facts_, days_, err_);
    EXPECT_EQ(v_.year, 1900 + c.two_digit_year);
    EXPECT_EQ(v_.month, c.month);
    EXPECT_EQ(v_.day, c.day);
    EXPECT_EQ(v_.hour, 0);
    EXPECT_EQ(days_[2], c.february);
    std::fclose(file_);
    file_ = nullptr;
  }
}

// Direct, diffuse and humidity are repaired from the same hour's last record, cloud cover and
// pressure from the latest record.
TEST_F(HmetReaderTest, SamsonMissingFieldsTakeTheSameHoursOrTheLatestValue) {
  formats_.samson = 1;
  // The two complete records differ in every field that the third one lacks, so each repair
  // reveals its source.
  const samson_fields first{" 610", " 210", " 4", " 61", "1010"};
  const samson_fields second{" 620", " 220", " 5", " 62", "1020"};
  const samson_fields missing{"9999", "9999", "99", "999", "9999"};
  open(kSamsonHeaders + samson(96, 6, 1, 1, "20.0", "10.125", first) + "\n" +
       samson(96, 6, 1, 2, "20.0", "5.0", second) + "\n" +
       samson(96, 6, 2, 1, "20.0", "5.0", missing) + "\n");
  call(1);
  call(2);
  EXPECT_EQ(v_.hour, 1);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 610.0);
  EXPECT_DOUBLE_EQ(v_.diffuse_rad, 210.0);
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 4.0);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 61.0);
  EXPECT_DOUBLE_EQ(v_.pressure, 1010.0);
  // A wind value that fills all six columns; dropping the last one would give 10.12.
  EXPECT_DOUBLE_EQ(v_.wind_speed, 10.125);
  call(3);
  // Hour 1 of the next day: 610, 210 and 61 come from the first record, cloud 5 and pressure 1020
  // from the second.
  call(4);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 610.0);
  EXPECT_DOUBLE_EQ(v_.diffuse_rad, 210.0);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 61.0);
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 5.0);
  EXPECT_DOUBLE_EQ(v_.pressure, 1020.0);
  EXPECT_EQ(facts_.missing_count, 5);
}

TEST_F(HmetReaderTest, SamsonFaultsNameTheirLine) {
  formats_.samson = 1;
  open(kSamsonHeaders + samson(96, 6, 1, 1) + "\n" + samson(96, 6, 1, 0) + "\n");
  EXPECT_EQ(failure(1),
            "Error: hmet_SAMSON file met.txt, line 4: 1996 6 1 hour 0 is not a record date "
            "(month 1 to 12, day 1 to 31, hour 1 to 24).\n");
  // Without this the second failure would return both texts joined.
  err_.message.str("");
  std::fclose(file_);
  open(kSamsonHeaders + samson(96, 6, 1, 1, "20.0", "5.0", {.direct = "9999"}) + "\n");
  call(1);
  EXPECT_EQ(failure(2),
            "Error: hmet_SAMSON file met.txt, line 3: the direct radiation is missing and no "
            "earlier record gives a value to use in its place.\n");
}

TEST(HmetDates, Hour24RollsOverMonthAndYearEnds) {
  // One table serves all the cases, so 2003 coming after 2004 also shows that a February of 29
  // days does not carry over into a common year.
  int32_t days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  struct {
    int64_t year, month, day, out_year, out_month, out_day;
  } cases[] = {{2100, 2, 28, 2100, 3, 1},
               {2004, 2, 28, 2004, 2, 29},
               {2003, 2, 28, 2003, 3, 1},
               {2004, 12, 31, 2005, 1, 1},
               {2005, 6, 30, 2005, 7, 1}};
  for (const auto& c : cases) {
    int64_t y = c.year, m = c.month, d = c.day, h = 24;
    hmet_roll_over_hour_24(y, m, d, h, days);
    EXPECT_EQ(y, c.out_year);
    EXPECT_EQ(m, c.out_month);
    EXPECT_EQ(d, c.out_day) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(h, 0);
  }
  // An hour other than 24 leaves the date alone.
  int64_t y = 2005, m = 6, d = 1, h = 23;
  hmet_roll_over_hour_24(y, m, d, h, days);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(d, 1);
}

TEST_F(HmetReaderTest, SamsonMissingTemperatureAndWindAreRepaired) {
  formats_.samson = 1;
  // The codes are 99.0 for wind and 999.9 for temperature. Temperature is taken from the same
  // hour, so the third record gets 21.5 and not the later 22.0.
  open(kSamsonHeaders + samson(96, 6, 1, 1, "21.5", "4.25") + "\n" +
       samson(96, 6, 1, 2, "22.0", "99.0") + "\n" + samson(96, 6, 2, 1, "999.9", "3.0") + "\n");
  call(1);
  call(2);
  call(3);
  EXPECT_DOUBLE_EQ(v_.wind_speed, 4.25);
  call(4);
  EXPECT_DOUBLE_EQ(v_.temperature, 21.5);
  EXPECT_EQ(facts_.missing_count, 2);
  EXPECT_EQ(call(5), -1);
}

// One Surface Airways line: element, date and the values of hours 0..n-1; the unused columns
// 24-25 hold digits.
std::string airways(const std::string& element, int day, const std::string& value, int n = 24) {
  // Fixed columns: the element in 12-15, year in 18-21, month in 22-23, day in 26-27 and the
  // number of values in 28-30. The element must be padded to four characters or the rest shifts.
  std::string line = "SAO12345678" + element + "  " + "2005" + "06" + "12" + c_format("%02d", day) +
                     c_format("%03d", n);
  // Twelve characters per hour; hour 3 with 06000 gives "0300 06000" and two blanks.
  for (int k = 0; k < n; ++k) line += c_format("%02d00", k) + " " + value + "  ";
  return line + "\n";
}

std::string airways_day(int day, const std::string& wind = "27010") {
  // Radiation is in tenths, so 06000 is 600, and GR gives the diffuse part directly. Pressure
  // 29920 stands for 29.92 inches, and wind 27010 carries its speed, 10 knots, in the last three
  // digits. An empty wind leaves that line out.
  return airways("DR  ", day, "06000") + airways("GR  ", day, "02000") +
         airways("PR  ", day, "29920") + airways("RH  ", day, "00040") +
         airways("TM  ", day, "00080") + airways("TS  ", day, "01005") +
         (wind.empty() ? std::string() : airways("WI  ", day, wind));
}

TEST_F(HmetReaderTest, SurfaceAirwaysDecodesOneDayIntoHourlyRecords) {
  formats_.surfaways = 1;
  open(airways_day(1) + airways_day(2));
  testing::internal::CaptureStdout();
  EXPECT_EQ(call(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DRAD GRAD PRES RHUM TMPD TSKC WIND\n 2  2  2  2  2  2  2\n");
  // Two days of 24 hours, although the file has 14 lines.
  EXPECT_EQ(facts_.record_count, 48);
  EXPECT_EQ(call(2), 0);
  EXPECT_NEAR(v_.pressure, 1013.25, 0.01);
  EXPECT_DOUBLE_EQ(v_.wind_speed, 10 * 0.514444);
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 5.0);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 600.0);
  EXPECT_DOUBLE_EQ(v_.diffuse_rad, 200.0);
  EXPECT_NEAR(v_.temperature, 26.666667, 1e-6);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 40.0);
  // Starts at 1 because call 2 was made above; the loop then ends on call 50, after 48 hours.
  int64_t calls = 1;
  while (call(2 + calls) != -1) ++calls;
  EXPECT_EQ(calls, 48);
  EXPECT_EQ(v_.day, 2);
  EXPECT_EQ(v_.hour, 23);
}

TEST_F(HmetReaderTest, SurfaceAirwaysMissingValuesKeepTheLastValidOnes) {
  formats_.surfaways = 1;
  std::string second_day = airways_day(2);
  const std::string pressure = airways("PR  ", 2, "29920"), cover = airways("TS  ", 2, "01005");
  // The replacement has the same length and place, so the order of the elements is unchanged.
  second_day.replace(second_day.find(pressure), pressure.size(), airways("PR  ", 2, "99999"));
  second_day.replace(second_day.find(cover), cover.size(), airways("TS  ", 2, "99950"));
  open(airways_day(1) + second_day);
  testing::internal::CaptureStdout();
  call(1);
  testing::internal::GetCapturedStdout();
  // Calls 2 to 25 deliver the first day, and call 26 delivers hour 0 of the second.
  for (int64_t n = 2; n <= 26; ++n) call(n);
  EXPECT_EQ(v_.day, 2);
  EXPECT_NEAR(v_.pressure, 1013.25, 0.01);
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 5.0);
  // A day is decoded as a whole, so its 24 pressures and 24 sky covers are counted once its first
  // hour is delivered.
  EXPECT_EQ(facts_.missing_count, 48);
}

// The missing codes at their lower ends, with a line of an element the reader does not use.
TEST_F(HmetReaderTest, SurfaceAirwaysMissingCodesAtTheirEdgesAndOtherElements) {
  formats_.surfaways = 1;
  std::string second_day = airways_day(2);
  const std::string cover = airways("TS  ", 2, "01005"), wind = airways("WI  ", 2, "27010");
  second_day.replace(second_day.find(cover), cover.size(),
                     airways("SD  ", 2, "00300") + airways("TS  ", 2, "99900"));
  second_day.replace(second_day.find(wind), wind.size(), airways("WI  ", 2, "27999"));
  open(airways_day(1) + second_day);
  testing::internal::CaptureStdout();
  call(1);
  testing::internal::GetCapturedStdout();
  for (int64_t n = 2; n <= 49; ++n) call(n);
  EXPECT_EQ(v_.day, 2);
  EXPECT_EQ(v_.hour, 23);
  EXPECT_DOUBLE_EQ(v_.cloud_cover, 5.0);
  EXPECT_DOUBLE_EQ(v_.wind_speed, 10 * 0.514444);
  EXPECT_NEAR(v_.temperature, 26.666667, 1e-6);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 600.0);
  // 24 sky covers and 24 winds; the inserted SD line adds nothing to the count.
  EXPECT_EQ(facts_.missing_count, 48);
}

// The scan's first and last dates are those of the first and last hours the reads deliver.
TEST_F(HmetReaderTest, SurfaceAirwaysScanDatesAreTheFirstAndLastDeliveredHours) {
  formats_.surfaways = 1;
  // The day numbers pass through as written, so June 31 is kept and not rolled into July.
  open(airways_day(30) + airways_day(31));
  testing::internal::CaptureStdout();
  call(1);
  testing::internal::GetCapturedStdout();
  // Packs the date as yyyymmddhh, so that one comparison covers its four parts.
  EXPECT_EQ(v_.year * 1000000 + v_.month * 10000 + v_.day * 100 + v_.hour, 2005063000);
  EXPECT_EQ(
      facts_.end_year * 1000000 + facts_.end_month * 10000 + facts_.end_day * 100 + facts_.end_hour,
      2005063123);
  call(2);
  EXPECT_EQ(v_.year * 1000000 + v_.month * 10000 + v_.day * 100 + v_.hour, 2005063000);
  for (int64_t n = 3; n <= 49; ++n) call(n);
  EXPECT_EQ(v_.year * 1000000 + v_.month * 10000 + v_.day * 100 + v_.hour, 2005063123);
  EXPECT_EQ(call(50), -1);
}

// A day without radiation lines has no radiation, whatever the tables held the day before.
TEST_F(HmetReaderTest, SurfaceAirwaysDayWithoutRadiationLinesDeliversNone) {
  formats_.surfaways = 1;
  std::string second_day = airways_day(2);
  for (const char* element : {"DR  ", "GR  "}) {
    const std::string line = airways(element, 2, element[0] == 'D' ? "06000" : "02000");
    second_day.erase(second_day.find(line), line.size());
  }
  open(airways_day(1) + second_day);
  testing::internal::CaptureStdout();
  call(1);
  testing::internal::GetCapturedStdout();
  for (int64_t n = 2; n <= 26; ++n) call(n);
  EXPECT_EQ(v_.day, 2);
  // An absent line gives 0, whereas a line of missing codes would repeat the first day's 600.
  EXPECT_EQ(v_.direct_rad, 0.0);
  EXPECT_EQ(v_.diffuse_rad, 0.0);
  EXPECT_DOUBLE_EQ(v_.rel_humidity, 40.0);
}

// The reads stop where the scan stopped: a second line of the same element ends the data.
TEST_F(HmetReaderTest, SurfaceAirwaysRepeatedElementEndsTheDataForTheReadsToo) {
  formats_.surfaways = 1;
  // The extra WI line directly follows the first day's own WI line, so the data ends after 24
  // hours and the complete day behind it is not delivered.
  open(airways_day(1) + airways("WI  ", 2, "27010") + airways_day(3));
  testing::internal::CaptureStdout();
  call(1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(facts_.record_count, 24);
  int64_t calls = 0;
  while (call(2 + calls) != -1) ++calls;
  EXPECT_EQ(calls, 24);
}

// The first line of the next day is read, and its repairs counted, with the day before it.
TEST_F(HmetReaderTest, SurfaceAirwaysNextDaysFirstLineIsRepairedWhenRead) {
  formats_.surfaways = 1;
  std::string second_day = airways_day(2);
  const std::string direct = airways("DR  ", 2, "06000");
  second_day.replace(0, direct.size(), airways("DR  ", 2, "99999"));
  open(airways_day(1) + second_day);
  testing::internal::CaptureStdout();
  call(1);
  testing::internal::GetCapturedStdout();
  call(2);
  // The end of a day shows only when a line of the next one is read, so the 24 repairs of that
  // line are counted at the first delivery. They are not counted again when its own day comes.
  EXPECT_EQ(facts_.missing_count, 24);
  for (int64_t n = 3; n <= 26; ++n) call(n);
  EXPECT_EQ(facts_.missing_count, 24);
  EXPECT_DOUBLE_EQ(v_.direct_rad, 600.0);
}

TEST_F(HmetReaderTest, SurfaceAirwaysEmptyLastLineEndsTheScan) {
  formats_.surfaways = 1;
  open(airways_day(1) + "\n");
  testing::internal::CaptureStdout();
  // Called directly because the end-of-file line needs the quiet flag off. The empty eighth line
  // is not counted, and the element table follows the checked text.
  reader_.read_hmet(file_, "met.txt", 1, formats_, false, false, v_, facts_, days_, err_);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with(
      "End of hmet_NCDC file encountered after 7 lines\n"));
}

// The end-of-file line of a scan: calibration runs silence it for OKB only; the Surface
// Airways element table is printed in every run.
TEST_F(HmetReaderTest, ScanEndLinesFollowTheirOwnQuietFlags) {
  const std::string okb_end = "End of hmet_OKB file encountered after 1 lines\n";
  const std::string airways_end = "End of hmet_NCDC file encountered after 7 lines\n";
  const std::string table = "DRAD GRAD PRES RHUM TMPD TSKC WIND\n 1  1  1  1  1  1  1\n";
  struct {
    bool okb, super_quiet, calibration_quiet;
    std::string screen;
  } cases[] = {{true, false, false, okb_end},
               {true, false, true, ""},
               {true, true, false, ""},
               {false, false, false, airways_end + table},
               {false, false, true, airways_end + table},
               {false, true, false, table}};
  // A new reader and file for each row, so the first call is a scan every time.
  for (const auto& c : cases) {
    hmet_formats formats;
    (c.okb ? formats.okb : formats.surfaways) = 1;
    open(c.okb ? okb(12) : airways_day(1) + "\n");
    hmet_io reader;
    testing::internal::CaptureStdout();
    reader.read_hmet(file_, "met.txt", 1, formats, c.super_quiet, c.calibration_quiet, v_, facts_,
                     days_, err_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.screen)
        << c.okb << c.super_quiet << c.calibration_quiet;
    std::fclose(file_);
    file_ = nullptr;
  }
}

TEST_F(HmetReaderTest, SurfaceAirwaysMissingWindDaysRaiseTheWindText) {
  formats_.surfaways = 1;
  std::string text;
  // 29 days of wind against 30 of the other elements, which the scan rejects.
  for (int day = 1; day <= 30; ++day) text += airways_day(day, day == 30 ? "" : "27010");
  open(text);
  testing::internal::CaptureStdout();
  const std::string message = failure(1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(
      message.starts_with("There is an error in the Surface Airways hydrometeorology\n"
                          "data file.  There appear to be different number of days of \n"
                          "wind data"))
      << message;
}

TEST_F(HmetReaderTest, GriddedFormatNeedsTheModelGridToReadAnHour) {
  formats_.ascii = 1;
  // The fixture passes no model grid, and the read is refused for that reason.
  open("s2005060112\n");
  EXPECT_NE(failure(2).find("need the model grid"), std::string::npos);
}

}  // namespace
