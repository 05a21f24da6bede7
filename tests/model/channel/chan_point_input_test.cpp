#include "chan_point_input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "scratch_folder.h"

namespace {

class ChanPointInputTest : public testing::Test {
 protected:
  long read(const std::string& text) {
    std::ofstream(folder.file("pt.in")) << text;
    file.open(folder.file("pt.in").c_str(), "r");
    return read_chan_point_input_data(file, 0, kNodeDim, &points, &records, q.data(), nullptr,
                                      &date[0], &date[1], &date[2], &date[3], &date[4],
                                      address.data(), 2, nx.data(), &err);
  }
  long update(long applied) {
    return update_chan_point_input(file, 0, kNodeDim, points, records, q.data(), nullptr, &date[0],
                                   &date[1], &date[2], &date[3], &date[4], address.data(), applied,
                                   &err);
  }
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
  EXPECT_EQ(address[1], 11);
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
            "record 1 does not begin with INPUT"}}) {
    err = err_struct{};
    file.close();
    EXPECT_THROW(read(r.text), int) << r.text;
    EXPECT_NE(err.message.str().find(r.message), std::string::npos) << err.message.str();
    EXPECT_NE(err.message.str().find("pt.in"), std::string::npos);
  }
}

}  // namespace
