#include "run_management_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "estimation_fixture.h"
#include "run_clock.h"
#include "run_manager_state.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::Lines;
using testing::read_lines;
using testing::WorkingFolderTest;
using testing::write_lines;

const std::string stars = " " + std::string(40, '*');

// The master's start-up: settings from the optional ".rmf", then the record's heading and
// settings; the record's lines.
class MasterRecordTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    qorkald.qormaster = 1;
    qorpriv = QorPriv{};
    qorpriv.tcp = 1;
  }

  int start_up(const std::string& case_name) {
    case_block() = case_name;
    std::int32_t slaves = 0, filelist = 0, runrepeat = 0;
    int ifail = 0;
    slavdat1_(ifail, slaves, filelist, kalddata.cline.span(), 1, parlam_, runrepeat, slow_fac_);
    if (ifail != 0) return ifail;
    std::vector<file_slave> table;
    slavdat2_(ifail, slaves, table, kalddata.cline.span(), case_name + ".rmr");
    if (ifail != 0) return ifail;
    writslv2_(ifail, slaves, parlam_, runrepeat, table, kalddata.cline.span(), slow_fac_);
    (void)kald_units().close(kalddata.irmr);
    return ifail;
  }

  std::int32_t parlam_ = -7;
  double slow_fac_ = 0.0;
};

TEST_F(MasterRecordTest, WithoutAFileTheRecordExplainsTheDefaults) {
  ASSERT_EQ(start_up("abcd"), 0) << message();
  EXPECT_EQ(parlam_, 1);
  EXPECT_EQ(slow_fac_, 2.5);
  const Lines expected = {
      std::string(20, ' ') + " KALD RUN MANAGEMENT RECORD: CASE abcd",
      "",
      "",
      stars,
      " RUN MANAGEMENT UNDERTAKEN USING QORKALD.",
      " COMMUNICATIONS PROTOCOL = TCP.",
      stars,
      "",
      "",
      " QORKALD was either not able to find a run management file in the current",
      " working directory or did not find a value for PARLAM in that file.",
      "",
      " PARLAM has been assigned a value of 1. Hence Marquardt lambda search runs ",
      " will be parallelized.",
      "",
      " SLOW RUN DECLARATION FACTOR   : 2.5000",
  };
  EXPECT_EQ(read_lines("abcd.rmr"), expected);
}

TEST_F(MasterRecordTest, HeadingIsCentredUntilTheCaseNameIsLong) {
  const std::pair<int, std::size_t> cases[] = {{44, 0}, {43, 1}, {46, 0}, {10, 17}};
  for (const auto& [length, blanks] : cases) {
    const std::string name(static_cast<std::size_t>(length), 'c');
    ASSERT_EQ(start_up(name), 0);
    EXPECT_EQ(read_lines(name + ".rmr").at(0),
              std::string(blanks, ' ') + " KALD RUN MANAGEMENT RECORD: CASE " + name)
        << length;
  }
}

TEST_F(MasterRecordTest, FileGivesParlamAndTheSlowRunFactor) {
  write_lines("case.rmf", {"prf", "1 0 0 0 run_slow_fac = 3.0"});
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(start_up("case"), 0) << message();
  const std::string screen = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(parlam_, 0);
  EXPECT_EQ(slow_fac_, 3.0);
  const Lines lines = read_lines("case.rmr");
  const Lines tail(lines.begin() + 8, lines.end());
  const Lines expected = {
      "",
      " QORKALD found a run management file for current case in the current directory.",
      " A value for PARLAM was read from that file.",
      "",
      " QORKALD PARLAM behaviour is as follows:-",
      " PARALLELISE LAMBDA SEARCH     : no",
      " SLOW RUN DECLARATION FACTOR   : 3.0000",
  };
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(screen,
            "\n QORKALD found a run management file for current case in the current directory.\n"
            " A value for PARLAM was read from that file.\n");
}

TEST_F(MasterRecordTest, SlowRunFactorShowsFiveDigitsWithOneBeforeThePoint) {
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.5000"}, {99999.0, "99999."}, {123456.0, "1.2346E+05"}, {0.05, "5.0000E-02"}};
  for (const auto& [value, text] : cases) {
    case_block() = "case";
    std::int32_t parlam = 1;
    std::vector<file_slave> table;
    int ifail = 0;
    slavdat2_(ifail, 2, table, kalddata.cline.span(), "case.rmr");
    writslv2_(ifail, 2, parlam, 1, table, kalddata.cline.span(), value);
    (void)kald_units().close(kalddata.irmr);
    EXPECT_EQ(read_lines("case.rmr").back(), std::string(" SLOW RUN DECLARATION FACTOR   : ") + text)
        << value;
  }
}

TEST_F(MasterRecordTest, ParlamValuesAndTheirRecordLines) {
  struct parlam_case {
    const char* word;
    std::int32_t parlam;
    Lines lines;
  };
  const parlam_case cases[] = {
      {"5", 1, {" PARALLELISE LAMBDA SEARCH     : yes"}},
      {"-3", -3, {" PARALLELISE LAMBDA SEARCH     : yes", " MAX SLAVES IN LAMDBA SEARCH   : 3"}},
  };
  for (const parlam_case& c : cases) {
    write_lines("case.rmf", {"prf", std::string("2 0 1 ") + c.word});
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(start_up("case"), 0) << message();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(parlam_, c.parlam);
    const Lines lines = read_lines("case.rmr");
    Lines behaviour(lines.begin() + 13, lines.end() - 1);
    EXPECT_EQ(behaviour, c.lines) << c.word;
  }
}

TEST_F(MasterRecordTest, SlowRunItemIsFoundInAnyCaseAndMustExceedTheLimit) {
  struct item_case {
    std::string line;
    double control_file_value;
    int ifail;
    double slow_fac;
    std::string message;
  };
  const item_case cases[] = {
      {"x y RUN_SLOW_FAC = 1.25", -1.0, 0, 1.25, ""},
      {"x y run_slow_fac=1.2", -1.0, 1, 0.0,
       "Run_slow_fac variable must be greater than 1.2 in run management file."},
      {"x y run_slow_fac=1.2", 4.0, 0, 1.2, ""},
      {"x y run_slow_fac 3", -1.0, 1, 0.0,
       "Error encountered in reading \"run_slow_fac=F.d\" string from run management file."},
      {"x y run_slow_fac= abc", -1.0, 1, 0.0,
       "Error encountered in reading \"run_slow_fac=F.d\" string from run management file."},
  };
  for (const item_case& c : cases) {
    write_lines("case.rmf", {"prf", c.line});
    kalddata.run_slow_fac_1 = c.control_file_value;
    kalddata.errmsg.clear();
    case_block() = "case";
    std::int32_t slaves = 0, filelist = 0, runrepeat = 0;
    int ifail = 0;
    slavdat1_(ifail, slaves, filelist, kalddata.cline.span(), 1, parlam_, runrepeat, slow_fac_);
    EXPECT_EQ(ifail, c.ifail) << c.line;
    EXPECT_EQ(message(), c.message) << c.line;
    if (c.ifail == 0) {
      EXPECT_EQ(slow_fac_, c.slow_fac) << c.line;
    }
    (void)kald_units().close(kalddata.irmf);
  }
}

TEST_F(MasterRecordTest, FileOfOneLineEndsTheStartUp) {
  write_lines("case.rmf", {"prf"});
  EXPECT_EQ(start_up("case"), 1);
  EXPECT_EQ(message(), "Unexpected end to file case.rmf: data missing.");
}

TEST_F(MasterRecordTest, ParlamTwoWithoutAFileShowsTheAlteredNote) {
  case_block() = "case";
  std::int32_t slaves = 0, filelist = 0, runrepeat = 0;
  int ifail = 0;
  slavdat1_(ifail, slaves, filelist, kalddata.cline.span(), 1, parlam_, runrepeat, slow_fac_);
  std::vector<file_slave> table;
  slavdat2_(ifail, slaves, table, kalddata.cline.span(), "case.rmr");
  parlam_ = 2;
  writslv2_(ifail, slaves, parlam_, runrepeat, table, kalddata.cline.span(), slow_fac_);
  (void)kald_units().close(kalddata.irmr);
  EXPECT_EQ(parlam_, 2);
  const Lines lines = read_lines("case.rmr");
  const Lines tail(lines.begin() + 8, lines.end());
  const Lines expected = {
      "",
      " QORKALD was either not able to find a run management file in the current",
      " working directory or did not find a value for PARLAM in that file.",
      "",
      " QORKALD PARLAM behaviour is as follows:-",
      " PARALLELISE LAMBDA SEARCH     : no",
      " (Altered from \"yes\" because RLAMBDA1 is zero.)",
      " SLOW RUN DECLARATION FACTOR   : 2.5000",
  };
  EXPECT_EQ(tail, expected);
}

}  // namespace
}  // namespace kald
