// The precipitation block reader: blocks written from a list of events read back block by
// block; card words, counts and radar-file names; and the format errors with their lines.

#include "precip_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// One dated line of the file. Its values are in gage order and count from 0, whereas the reader's
// arrays count from 1.
struct record {
  date when;
  std::vector<double> values;
};

struct event {
  std::string kind;  // GAGES, RATES, ACCUM or RADAR
  // The easting and northing of each gage; the number of pairs becomes the NRGAG count.
  std::vector<std::pair<double, double>> gages;
  std::vector<record> records;
};

// One block as a user would write it; values of the second gage go on a line of their own.
std::string block_text(const std::string& title, const event& e) {
  // The counts are taken from the lists, so they agree with the cards that follow. std::to_string
  // writes six decimals, and numbers such as 530.5 or 1.25 therefore read back exactly.
  std::string text = "EVENT \"" + title + "\"\nNRPDS " + std::to_string(e.records.size()) +
                     "\nNRGAG " + std::to_string(e.gages.size()) + "\n";
  for (const auto& [x, y] : e.gages) {
    text += "COORD " + std::to_string(x) + " " + std::to_string(y) + " gage\n";
  }
  for (const record& r : e.records) {
    text += e.kind + " " + std::to_string(r.when.year) + " " + std::to_string(r.when.month) + " " +
            std::to_string(r.when.day) + " " + std::to_string(r.when.hour) + " " +
            std::to_string(r.when.minute);
    for (std::size_t g = 0; g < r.values.size(); ++g) {
      text += (g == 1 ? "\n   " : " ") + std::to_string(r.values[g]);
    }
    text += "\n";
  }
  return text;
}

// The destinations of one reader and the file it reads.
class PrecipFileTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  replace_io rio_;
  err_struct err_;
  // Holds the address of rio_, so rio_ must be declared first; it is then also destroyed last.
  gFILE file_{&rio_};
  // These counts and flags live as long as the test, so a value left by one read, or set by hand,
  // is still there when the next one starts.
  int64_t gages_ = 0;
  int64_t periods_ = 0;
  int64_t radar_ = 0;
  int64_t gages_card_ = 0;
  int64_t rates_card_ = 0;
  int64_t accum_card_ = 0;
  std::vector<double> easting_;
  std::vector<double> northing_;
  flex_array_2d<double> values_;
  // The fixture owns the table and lends the reader a plain pointer. Records are looked up from 1.
  std::unique_ptr<rain_date_table> dates_ = std::make_unique<rain_date_table>("record date");
  std::vector<std::string> names_;

  // Each call overwrites the same file. A test that goes on to another text closes file_ first.
  // ASSERT_TRUE needs a void function and leaves only this helper, not the test that called it.
  void open(const std::string& text) {
    program_runner::write_file(folder_.file("rain.gag"), text);
    ASSERT_TRUE(file_.open(folder_.file("rain.gag").c_str(), "r"));
  }
  // Gives 1 for a block read, 0 at the end of the file and -1 when the text ends early or a value
  // cannot be read. Format errors throw instead. The block holds only pointers, so results land
  // directly in the fixture's members.
  int64_t read(bool with_names = false) {
    const precip_event_block block{.gage_count = &gages_,
                                   .period_count = &periods_,
                                   .radar_event = &radar_,
                                   .gages_card = &gages_card_,
                                   .rates_card = &rates_card_,
                                   .accum_card = &accum_card_,
                                   .easting = &easting_,
                                   .northing = &northing_,
                                   .gage_rain = &values_,
                                   .rain_dates = dates_.get(),
                                   .radar_filenames = with_names ? &names_ : nullptr};
    return read_precip_data(file_, block, rio_, err_);
  }
  // The lines printed by a read that must throw -1.
  std::string refusal(const std::string& text) {
    open(text);
    testing::internal::CaptureStdout();
    int thrown = 0;
    try {
      read();
    } catch (int code) {
      thrown = code;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thrown, -1);
    return out;
  }
};

// Three events of different kinds and sizes are read through one set of destinations, which shows
// that no count, flag or value of an earlier block leaks into a later one. Two records of the
// first event share the time 0:15, which is allowed.
TEST_F(PrecipFileTest, BlocksReadBackAsWrittenThenTheEndOfFile) {
  const std::vector<event> events = {
      {"GAGES",
       {{520, 985}, {530.5, 990}},
       {{{2005, 6, 1, 0, 0}, {0, 0.5}},
        {{2005, 6, 1, 0, 15}, {2, 1.25}},
        {{2005, 6, 1, 0, 15}, {1, 0}}}},
      {"ACCUM", {{100, 200}}, {{{2005, 6, 2, 10, 0}, {0}}, {{2005, 6, 2, 11, 0}, {3}}}},
      {"RATES", {{7, 8}}, {{{2005, 6, 3, 23, 30}, {4.5}}}},
  };
  std::string text;
  for (std::size_t i = 0; i < events.size(); ++i) {
    text += block_text("storm " + std::to_string(i + 1), events[i]);
  }
  open(text);
  for (const event& e : events) {
    ASSERT_EQ(read(), 1);
    ASSERT_EQ(gages_, static_cast<int64_t>(e.gages.size()));
    ASSERT_EQ(periods_, static_cast<int64_t>(e.records.size()));
    // The comparison yields 0 or 1, so each flag must hold exactly that, and the flag of the
    // previous event's kind must be back at 0.
    EXPECT_EQ(gages_card_, e.kind == "GAGES");
    EXPECT_EQ(accum_card_, e.kind == "ACCUM");
    EXPECT_EQ(rates_card_, e.kind == "RATES");
    EXPECT_EQ(radar_, 0);
    for (int64_t g = 1; g <= gages_; ++g) {
      EXPECT_EQ(easting_[g], e.gages[g - 1].first);
      EXPECT_EQ(northing_[g], e.gages[g - 1].second);
    }
    for (int64_t j = 1; j <= periods_; ++j) {
      const date& d = (*dates_)[j];
      const date& want = e.records[j - 1].when;
      // The date is packed into a single number, so one comparison covers all five fields:
      // 2005/6/1 0:15 becomes 200506010015.
      EXPECT_EQ(d.year * 100000000 + d.month * 1000000 + d.day * 10000 + d.hour * 100 + d.minute,
                want.year * 100000000 + want.month * 1000000 + want.day * 10000 + want.hour * 100 +
                    want.minute)
          << "record " << j;
      for (int64_t g = 1; g <= gages_; ++g) {
        // The file lists values by record and then gage, but the array is indexed by gage first
        // and record second.
        EXPECT_DOUBLE_EQ(values_[g][j], e.records[j - 1].values[g - 1]);
      }
    }
  }
  // After the last block a further read reports a plain end of file with 0, not an error.
  EXPECT_EQ(read(), 0);
}

TEST_F(PrecipFileTest, CardWordsMatchOnFourLettersInAnyCase) {
  for (const char* opener : {"Event", "EVENTS", "event", "EVEN"}) {
    // The two count cards may share a line, and the lower-case and mixed-case words must still be
    // recognized.
    open(std::string(opener) + " title\nnrpds 1 nrgag 1\ncoord 1 2\ngageS 99 1 2 3 4 7.5\n");
    ASSERT_EQ(read(), 1) << opener;
    EXPECT_EQ((*dates_)[1].year, 1999) << "a two-digit year is of the 1900s";
    EXPECT_EQ(values_[1][1], 7.5);
    file_.close();
  }
}

// "x3" is not a number, so the 2 set beforehand remains the gage count. The reader then expects
// two COORD cards and two values per record, and values_[2][1] takes the second.
TEST_F(PrecipFileTest, NonNumericGageCountKeepsThePreviousCount) {
  gages_ = 2;
  open("EVENT t\nNRGAG x3\nNRPDS 1\nCOORD 1 1\nCOORD 2 2\nGAGES 2005 1 1 0 0 1 2\n");
  ASSERT_EQ(read(), 1);
  EXPECT_EQ(gages_, 2);
  EXPECT_EQ(values_[2][1], 2.0);
}

// Even with a count of 0 there is a slot 1 beside the padding slot 0, holding 0.0, and the dated
// lines carry no values.
TEST_F(PrecipFileTest, NoGagesGiveTwoCoordinateSlots) {
  open("EVENT t\nNRGAG 0\nNRPDS 2\nGAGES 2005 1 1 0 0\nGAGES 2005 1 1 1 0\n");
  ASSERT_EQ(read(), 1);
  ASSERT_EQ(easting_.size(), 2u);
  EXPECT_EQ(easting_[1], 0.0);
  EXPECT_EQ(northing_[1], 0.0);
  EXPECT_EQ((*dates_)[2].hour, 1);
}

// The word Files in place of a gage count turns the event into one of radar files: radar_ becomes
// 2 and the gage count 1. Names count from 0, so record 1 has names_[0], and three records give
// four entries because the last name is stored twice. The quotes let a name hold a blank.
TEST_F(PrecipFileTest, RadarFileEventKeepsNamesAndRepeatsTheLast) {
  open(
      "EVENT r\nNRGAG Files\nNRPDS 3\nRADAR 2005 1 1 0 0 \"a b.asc\"\n"
      "RADAR 2005 1 1 0 5 b.asc\nRADAR 2005 1 1 0 10 c.asc\n");
  ASSERT_EQ(read(true), 1);
  EXPECT_EQ(radar_, 2);
  EXPECT_EQ(gages_, 1);
  ASSERT_EQ(names_.size(), 4u);
  EXPECT_EQ(names_[0], "a b.asc");
  EXPECT_EQ(names_[1], "b.asc");
  EXPECT_EQ(names_[2], "c.asc");
  EXPECT_EQ(names_[3], "c.asc");
  file_.close();

  // The white space after a date may hold the line end, and the name then stands on the next
  // line; without a name table the event still reads.
  open("EVENT r\nNRGAG files\nNRPDS 2\nRADAR 2005 1 1 0 0\n  d.asc\nRADAR 2005 1 1 0 5 e.asc\n");
  ASSERT_EQ(read(true), 1);
  EXPECT_EQ(names_[0], "d.asc");
  EXPECT_EQ(names_[1], "e.asc");
  EXPECT_EQ(names_[2], "e.asc");
  file_.close();
  open("EVENT r\nNRGAG files\nNRPDS 2\nRADAR 2005 1 1 0 0 d.asc\nRADAR 2005 1 1 0 5 e.asc\n");
  ASSERT_EQ(read(false), 1);
  EXPECT_EQ(radar_, 2);
  EXPECT_EQ(gages_, 1);
}

// The texts stop, in turn, before the NRPDS card, at an NRGAG card without its count, before the
// coordinate card, and after the first of two records.
TEST_F(PrecipFileTest, PrematureEndsReturnMinusOne) {
  for (const char* text : {"EVENT t\nNRGAG 1\n", "EVENT t\nNRPDS 1\nNRGAG\n",
                           "EVENT t\nNRGAG 1\nNRPDS 2\n",
                           "EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 1 1\nGAGES 2005 1 1 0 0 1\n"}) {
    open(text);
    // Captured only to keep the expected error text out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(), -1) << text;
    testing::internal::GetCapturedStdout();
    file_.close();
  }
  // All records are present here, but the second has an unreadable value. The result is again -1,
  // and the message counts both records and gages from 1.
  open("EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 1 1\nGAGES 2005 1 1 0 0 1\nGAGES 2005 1 1 0 1 x\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n ERROR: \n check out gage input for precip record 2\n look at gage 1 \n");
}

TEST_F(PrecipFileTest, AnEarlierRecordIsRefusedAndAnEqualOneAccepted) {
  open("EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 1 1\nGAGES 2005 6 1 0 15 1\nGAGES 2005 6 1 0 15 2\n");
  EXPECT_EQ(read(), 1);
  file_.close();
  // The "line no." of the message counts data records, not lines of the file: the refused record
  // is number 2 although it stands on the sixth line. The title is the rest of the EVENT line,
  // here without quotes.
  EXPECT_EQ(refusal("EVENT storm 1\nNRGAG 1\nNRPDS 2\nCOORD 1 1\nGAGES 2005 6 1 0 15 1\n"
                    "GAGES 2005 6 1 0 0 2\n"),
            "\nERROR:\nThere is a data error in the precipitation file.  This error occurred in "
            "the\nEVENT titled:\n  storm 1\n\n"
            "On line no. 2, the given time of the recorded data is:    2005/6/1 0:00\n"
            "Which is earlier than the date/time on the previous line:  2005/6/1 0:15\n"
            "This error in your precipitation input file must be corrected before VESKA\n"
            "can continue.  Program exiting on error.\n\n");
}

// The totals run 0, 3, 2, so the third record is the first to fall below its predecessor. As
// above, the number in the message is that of the record.
TEST_F(PrecipFileTest, ADecreasingAccumulationIsRefused) {
  const std::string out = refusal(
      "EVENT t\nNRGAG 1\nNRPDS 3\nCOORD 1 1\nACCUM 2005 6 1 0 0 0\nACCUM 2005 6 1 0 15 3\n"
      "ACCUM 2005 6 1 0 30 2\n");
  EXPECT_NE(out.find("On line no. 3, the accumulated precip. for gage number 1 is:  2.00000 mm\n"
                     "Which is less than the accumulated precip. on the previous line:  3.00000 "
                     "mm\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("monotonically.  Program exiting on error.\n\n"), std::string::npos);
}

// The cases are two kinds of data card in one event, a card of no known kind, a GAGE card where
// COORD is due, and a file event whose records are not RADAR.
TEST_F(PrecipFileTest, FormatErrorsPrintTheirLinesAndThrow) {
  const std::string kinds = "There may only be one of the following card types per event:\n";
  struct {
    const char* text;
    const char* expected_part;
  } cases[] = {
      {"EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 1 1\nGAGES 2005 1 1 0 0 1\nRATES 2005 1 1 0 1 1\n",
       "More than one precipitation data card type has been specified.\n"},
      {"EVENT t\nNRGAG 1\nNRPDS 1\nCOORD 1 1\nDEPTH 2005 1 1 0 0 1\n",
       "At least one precipitation data card type must be specified.\n"},
      {"EVENT storm\nNRGAG 1\nNRPDS 1\nGAGE 1 1\n",
       "\nCannot find gage coordinate card in rainfall input file for event entitled:\n"
       "        storm\n\n\nCheck rainfall input file format.\n"},
      {"EVENT r\nNRGAG files\nNRPDS 1\nGAGES 2005 1 1 0 0 x.asc\n", "are not RADAR records.\n"},
  };
  for (const auto& c : cases) {
    const std::string out = refusal(c.text);
    EXPECT_NE(out.find(c.expected_part), std::string::npos) << out;
    file_.close();
  }
  // The list of permitted card types is also printed when the event has no valid type, not just
  // when it mixes two.
  EXPECT_NE(refusal("EVENT t\nNRGAG 1\nNRPDS 1\nCOORD 1 1\nDEPTH 2005 1 1 0 0 1\n").find(kinds),
            std::string::npos);
}

TEST_F(PrecipFileTest, OverlongLinesAndEventsAreRefused) {
  // A title line of 254 characters is the longest one taken.
  open("EVENT " + std::string(253, 'x') + "\nNRGAG 0\nNRPDS 0\n");
  EXPECT_EQ(read(), 1);
  file_.close();
  EXPECT_NE(refusal("EVENT " + std::string(254, 'x') + "\nNRGAG 1\n").find("longer than 254"),
            std::string::npos);
  file_.close();
  EXPECT_NE(refusal("EVENT t\nNRGAG 1\nNRPDS 1\nCOORD 1 1 " + std::string(300, 'y') + "\n")
                .find("coordinate line"),
            std::string::npos);
  file_.close();
  // A record count beyond the date table also throws, but its text goes to err_.message and not to
  // the standard output.
  open("EVENT t\nNRGAG 1\nNRPDS 100000\nCOORD 1 1\n");
  EXPECT_THROW(read(), int);
  EXPECT_NE(err_.message.str().find("outside the record date table"), std::string::npos);
}

TEST_F(PrecipFileTest, NoEventCardWithinTenThousandWordsIsRefused) {
  std::string words;
  for (int i = 0; i < 10000; ++i) words += "word ";
  // EVENT is word 10001 here and is still found. In the next text word 10001 is another plain
  // word, and the search gives up.
  open(words + "EVENT t\nNRGAG 0\nNRPDS 0\n");
  EXPECT_EQ(read(), 1) << "ten thousand words before the card are skipped";
  file_.close();
  EXPECT_NE(refusal(words + "word ").find("find the first event card."), std::string::npos);
  file_.close();

  // The count cards must come within ten thousand words of the title line, themselves included.
  const std::string fewer = words.substr(10);
  open("EVENT t\n" + fewer + "NRGAG 0 NRPDS 0\n");
  EXPECT_EQ(read(), 1);
  file_.close();
  EXPECT_NE(refusal("EVENT t\n" + words + "NRGAG 0 NRPDS 0\n")
                .find("find the NRPDS or NRGAG card for the event entitled:\n    t\n\n\n"),
            std::string::npos);
}

}  // namespace
