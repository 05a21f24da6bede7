/*
 * Writes small channel point texts to a scratch file and checks what the reader and the updater
 * make of them: discharges, constituent values, dates, return values and error messages. read()
 * opens the file, hands over the arrays and takes the NUMPT, POINT and NRPDS cards with the date
 * of the first INPUT record; update() then puts that record's values in force and fetches the next
 * date. Both work on the fixture's own vectors and date fields, so update() depends on a read()
 * before it, and a second read() follows a close of the file.
 */
#include "chan_point_input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "scratch_folder.h"

namespace {

// Links, nodes and points count from 1, so entry 0 of address and nx is unused. q has a slot for
// each link and node number up to 2 * 8 + 8 = 24, hence its 25 entries.
class ChanPointInputTest : public testing::Test {
 protected:
  // `constituents` values follow each discharge; `conc` holds them ([constituent][slot]) or is
  // null.
  long read(const std::string& text, long constituents = 0, double** conc = nullptr) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the same path is opened for reading.
    std::ofstream(folder.file("pt.in")) << text;
    file.open(folder.file("pt.in").c_str(), "r");
    arrays.constituents = constituents;
    arrays.node_dim = kNodeDim;
    arrays.chan_point_Q = q.data();
    arrays.chan_point_conc = conc;
    arrays.chan_point_address = address.data();
    arrays.nlinks = 2;
    arrays.nx = nx.data();
    return read_chan_point_input_data(file, arrays, schedule(), &err);
  }
  // `applied` counts the record this call puts in force: with NRPDS 2, update(1) gives 1 because
  // another record follows, and update(2) gives 0.
  long update(long applied) {
    return update_chan_point_input(file, arrays, schedule(), applied, &err);
  }
  chan_point_schedule schedule() {
    chan_point_schedule r;
    r.num_points = &points;
    r.num_records = &records;
    r.year = &date[0];
    r.month = &date[1];
    r.day = &date[2];
    r.hour = &date[3];
    r.minute = &date[4];
    return r;
  }
  chan_point_arrays arrays;
  static constexpr long kNodeDim = 8;
  scratch_folder folder;
  gFILE file;
  err_struct err;
  long points = 0;
  long records = 0;
  long date[5] = {};
  std::vector<double> q = std::vector<double>(kNodeDim * 3 + 1, 0.0);
  std::vector<long> address = std::vector<long>(4, 0);
  std::vector<long> nx{0, 7, 7};
};

TEST_F(ChanPointInputTest, RecordsApplyInTurnAndTheLastStaysInForce) {
  ASSERT_EQ(read("NUMPT 1\nPOINT 3 1 0.01\nNRPDS 2\nINPUT 2005 6 1 0 30 0.02\n"
                 "INPUT 2005 6 1 1 0 0.0\n"),
            1);
  EXPECT_EQ(points, 1);
  // A slot is link * kNodeDim + node, so node 3 of link 1 is 1 * 8 + 3 = 11.
  EXPECT_EQ(address[1], 11);
  // The first record's date is already known here, but its 0.02 waits for update(); until then the
  // POINT card's value holds.
  EXPECT_EQ(q[11], 0.01);
  EXPECT_EQ((std::vector<long>(date, date + 5)), (std::vector<long>{2005, 6, 1, 0, 30}));
  EXPECT_EQ(update(1), 1);
  EXPECT_EQ(q[11], 0.02);
  EXPECT_EQ((std::vector<long>(date, date + 5)), (std::vector<long>{2005, 6, 1, 1, 0}));
  EXPECT_EQ(update(2), 0);
  EXPECT_EQ(q[11], 0.0);
}

TEST_F(ChanPointInputTest, KeywordsInAnyCaseTwoDigitYearsAndNoRecords) {
  ASSERT_EQ(read("Numpt 1\npoint 3 2 0.5\nnrpds 1\nInput 98 1 2 3 4 0.7\n"), 1);
  EXPECT_EQ(address[1], 2 * kNodeDim + 3);
  EXPECT_EQ(date[0], 1998);
  EXPECT_EQ(update(1), 0);
  EXPECT_EQ(q[2 * kNodeDim + 3], 0.7);

  file.close();
  // A file that ends after its POINT cards is complete and gives 0, unlike one that promises
  // records and then ends, which gives -1.
  EXPECT_EQ(read("NUMPT 1\nPOINT 2 1 0.25\n"), 0);
  EXPECT_EQ(records, 0);
  EXPECT_EQ(q[kNodeDim + 2], 0.25);
}

TEST_F(ChanPointInputTest, PointsOutsideTheNetworkAndForeignRecordsAreRefused) {
  struct row {
    const char* text;
    const char* message;
  };
  for (const row& r :
       {row{"NUMPT 1\nPOINT 3 5 0.1\n", "POINT 1 names link 5, outside the network"},
        row{"NUMPT 1\nPOINT 8 1 0.1\n", "POINT 1 names node 8, outside nodes 1 to 7"},
        row{"NUMPT 1\nPOINT 3 1 0.1\nNRPDS 1\nOUTPUT 2005 1 1 0 0 1\n",
            "record 1 does not begin with INPUT"},
        row{"NUMPT 25\nPOINT 3 1 0.1\n", "NUMPT 25 is outside 0 to 24"},
        row{"NUMPT -1\n", "NUMPT -1 is outside 0 to 24"}}) {
    // The message is a stream that gathers text; a fresh err keeps one row's words from satisfying
    // the next row's search.
    err = err_struct{};
    file.close();
    EXPECT_THROW(read(r.text), int) << r.text;
    EXPECT_NE(err.message.str().find(r.message), std::string::npos) << err.message.str();
    EXPECT_NE(err.message.str().find("pt.in"), std::string::npos);
  }
}

// Two points, two constituents: each point's values land in its own slot, record by record;
// without rows the values are read past, so the discharges stay in step with the file.
TEST_F(ChanPointInputTest, ConstituentValuesFollowEachDischargeIntoTheirSlots) {
  const std::string text =
      "NUMPT 2\nPOINT 1 1 0.01 100.0 5.0\nPOINT 2 2 0.02 200.0 6.0\nNRPDS 1\n"
      "INPUT 2005 6 1 0 30 0.03 300.0 7.0 0.04 400.0 8.0\n";
  std::vector<std::vector<double>> rows(3, std::vector<double>(kNodeDim * 3 + 1, 0.0));
  double* table[3] = {nullptr, rows[1].data(), rows[2].data()};
  const long first = kNodeDim + 1;
  const long second = 2 * kNodeDim + 2;
  ASSERT_EQ(read(text, 2, table), 1);
  EXPECT_EQ(q[first], 0.01);
  EXPECT_EQ(rows[1][first], 100.0);
  EXPECT_EQ(rows[2][first], 5.0);
  EXPECT_EQ(q[second], 0.02);
  EXPECT_EQ(rows[1][second], 200.0);
  EXPECT_EQ(rows[2][second], 6.0);
  EXPECT_EQ(update(1), 0);
  EXPECT_EQ((std::vector<double>{q[first], rows[1][first], rows[2][first], q[second],
                                 rows[1][second], rows[2][second]}),
            (std::vector<double>{0.03, 300.0, 7.0, 0.04, 400.0, 8.0}));

  file.close();
  q.assign(q.size(), 0.0);
  ASSERT_EQ(read(text, 2, nullptr), 1);
  EXPECT_EQ(q[second], 0.02);
  EXPECT_EQ(update(1), 0);
  EXPECT_EQ(q[first], 0.03);
  EXPECT_EQ(q[second], 0.04);
}

TEST_F(ChanPointInputTest, AConstituentValueThatIsNotANumberNamesItsPlace) {
  std::vector<double> row(kNodeDim * 3 + 1, 0.0);
  double* table[2] = {nullptr, row.data()};
  // The value is missing, so the next word is the NRPDS keyword, which must not pass for a number.
  EXPECT_THROW(read("NUMPT 1\nPOINT 1 1 0.01 NRPDS\n", 1, table), int);
  EXPECT_NE(err.message.str().find("pt.in: constituent value 1 of POINT 1 is not a number"),
            std::string::npos)
      << err.message.str();
  file.close();
  err = err_struct{};
  ASSERT_EQ(read("NUMPT 1\nPOINT 1 1 0.01 1.0\nNRPDS 1\nINPUT 2005 6 1 0 30 0.02 x\n", 1, table),
            1);
  EXPECT_THROW(update(1), int);
  EXPECT_NE(err.message.str().find("constituent value 1 of point 1 in record 1 is not a number"),
            std::string::npos)
      << err.message.str();
}

// At most 10000 words may come before NUMPT (143), before the POINT cards together (141) and
// before NRPDS (142).
TEST_F(ChanPointInputTest, WordsBeforeEachKeywordAreLimitedTo10000) {
  const auto words = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "x ";
    return text + "\n";
  };
  struct row {
    std::string text;
    long result;  // or the thrown code
  };
  // The keyword itself counts: 9999 words and NUMPT make 10000 and pass. The POINT cards share one
  // allowance, in which 1 + 9998 + 1 = 10000 passes and 1 + 9999 + 1 does not; the numbers on a
  // card are not counted.
  const std::vector<row> rows = {
      {words(9999) + "NUMPT 0\n", 0},
      {words(10000) + "NUMPT 0\n", 143},
      {"NUMPT 2\nPOINT 1 1 0.1\n" + words(9998) + "POINT 2 1 0.2\nNRPDS 0\n", 0},
      {"NUMPT 2\nPOINT 1 1 0.1\n" + words(9999) + "POINT 2 1 0.2\nNRPDS 0\n", 141},
      {"NUMPT 1\nPOINT 1 1 0.1\n" + words(9999) + "NRPDS 0\n", 0},
      {"NUMPT 1\nPOINT 1 1 0.1\n" + words(10000) + "NRPDS 0\n", 142},
  };
  for (const row& r : rows) {
    file.close();
    long got = 0;
    try {
      got = read(r.text);
    } catch (int code) {
      got = code;
    }
    EXPECT_EQ(got, r.result) << r.text.substr(0, 40);
  }
}

TEST_F(ChanPointInputTest, AnEarlyEndOfTheFilePrintsTheLastDateAndGivesMinusOne) {
  testing::internal::CaptureStdout();
  // No record has been read yet, so the date printed is the fixture's initial zeros.
  EXPECT_EQ(read("NUMPT 1\nPOINT 3 1 0.01\nNRPDS 2\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n last year 0 last month 0 last day 0 last hour 0 last minute 0 \n");
  file.close();
  ASSERT_EQ(read("NUMPT 1\nPOINT 3 1 0.01\nNRPDS 2\nINPUT 2005 6 1 0 30 0.02\n"), 1);
  testing::internal::CaptureStdout();
  // The record's values are applied before the next date is sought, so q takes 0.02 although the
  // call ends in -1, and the date printed is that of the last record read.
  EXPECT_EQ(update(1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n last year 2005 last month 6 last day 1 last hour 0 last minute 30 \n");
  EXPECT_EQ(q[11], 0.02);
}

}  // namespace
