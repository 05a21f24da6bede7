/*
 * Drives the keyword readers in two ways: straight on kalddata.cline with a ControlFile that has
 * read nothing, and through read_case on a whole edited control file. The direct readers cut the
 * keyword and its value out of the line in place, so a later call in the same test searches what
 * the earlier one left. An absent keyword also ends with ifail 0, so value has to be checked as
 * well. kalddata is shared state, so a second read_case within one test needs kald_data_reset
 * before it.
 */
#include "control_keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_reading_fixture.h"

namespace kald::testing {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ControlReadingTest, GeneralReaderRemovesAssignmentAndLowersTheLine) {
  ControlFile file;
  file.set_quoted_name("case.kld");
  kalddata.cline = "1 2 RUN_ABANDON_FAC = 2.5E0 Three";
  double value = -7.0;
  // Preset to a value that is neither 0 nor 1, so a reader that left ifail untouched would fail
  // the check.
  std::int32_t ifail = -1;
  read_mrun_var_(ifail, value, "run_abandon_fac", "RUN_ABANDON_FAC", file, kalddata.cline.span(),
                 KeywordKind::number);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(value, 2.5);
  // The cut runs from the keyword through 2.5E0 and leaves the blanks on both sides, hence two
  // blanks before the lowered word.
  EXPECT_EQ(kalddata.cline.trimmed(), "1 2  three");

  read_mrun_var_(ifail, value, "uptestlim", "UPTESTLIM", file, kalddata.cline.span(),
                 KeywordKind::number);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(value, 2.5);  // absent: the caller's preset stays

  const struct {
    const char* line;
    const char* message;
  } refused[] = {
      {"run_abandon_fac 2",
       "Cannot read value of RUN_ABANDON_FAC variable on line 0 of file case.kld."},
      {"run_abandon_fac=",
       "Cannot read value of RUN_ABANDON_FAC variable on line 0 of file case.kld."},
      {"run_abandon_fac=x1",
       "Cannot read value of RUN_ABANDON_FAC variable on line 0 of file case.kld."},
  };
  for (const auto& c : refused) {
    kalddata.cline = c.line;
    read_mrun_var_(ifail, value, "run_abandon_fac", "RUN_ABANDON_FAC", file, kalddata.cline.span(),
                   KeywordKind::number);
    EXPECT_EQ(ifail, 1) << c.line;
    EXPECT_EQ(message(), c.message) << c.line;
  }
}

TEST_F(ControlReadingTest, GeneralReaderTakesFileNamesWithTheirCase) {
  ControlFile file;
  file.set_quoted_name("case.kld");
  FixedText<256> name("old");
  double unused = 0.0;
  std::int32_t ifail = -1;
  // The keyword is matched whatever its case, while the file name after it must keep its capitals.
  kalddata.cline = "2 3 FileParFile=Params.TXT 1";
  read_mrun_var_(ifail, unused, "fileparfile", "FILEPARFILE", file, kalddata.cline.span(),
                 KeywordKind::file_name, name.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(name, "Params.TXT");
  EXPECT_EQ(kalddata.cline.trimmed(), "2 3  1");

  kalddata.cline = "2 3 fileparfile=\"\" 1";
  read_mrun_var_(ifail, unused, "fileparfile", "FILEPARFILE", file, kalddata.cline.span(),
                 KeywordKind::file_name, name.span());
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot read FILEPARFILE filename on line 0 of file case.kld.");
}

TEST_F(ControlReadingTest, SlowRunFactorFarBelowZeroCountsAsNotSupplied) {
  // A factor of 1.1 would be refused as too small, but -1e20 is accepted and replaced by -1.1e100,
  // the mark for a value not given.
  ASSERT_EQ(read_case([](Lines& l) { l[5] = "10.0 2.0 0.3 0.03 10 run_slow_fac=-1e20"; }), 0)
      << message();
  EXPECT_EQ(kalddata.run_slow_fac_1, -1.1e100);
}

TEST_F(ControlReadingTest, StoresZerosenvalWithSeveralModelCommands) {
  ASSERT_EQ(read_case([](Lines& l) {
              l[4] = "1 1 single point 2 0 0";
              // Once the keyword is cut out, "0.1 4" remains, so 4 must still arrive as
              // noptswitch.
              l[7] = "0.1 zerosenval = 1e-5 4";
              l.insert(l.begin() + 23, "model2.sh");
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.izerosenval, 1);
  EXPECT_EQ(kalddata.zerosenval, 1e-5);
  EXPECT_EQ(kalddata.noptswitch, 4);
  kald_data_reset();
  EXPECT_EQ(read_case([](Lines& l) {
              l[4] = "1 1 single point 2 0 0";
              l[7] = "0.1 zerosenval=1e30";
            }),
            1);
  EXPECT_EQ(
      message(),
      "ZEROSENVAL must have an absolute value of less than 1.0E30 at line 8 of file case.kld.");
}

TEST_F(ControlReadingTest, StopHoursKeepTheLineCase) {
  ControlFile file;
  file.set_quoted_name("case.kld");
  kalddata.cline = "30 SoftStopHours= 2.5 Sched.TXT";
  double value = 0.0;
  std::int32_t ifail = -1;
  read_stophours_(ifail, file, 2, value, kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(kalddata.cline.trimmed(), "30  Sched.TXT");
  // Selector 1 looks for HARDSTOPHOURS, 2 for SOFTSTOPHOURS. Unlike read_mrun_var_, an absent
  // keyword overwrites the preset with -1.1e100.
  read_stophours_(ifail, file, 1, value, kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(value, -1.1e100);
  // The second search looks where the first one did: the first 1000 columns.
  kalddata.cline = "30 hardstophours=2 " + std::string(1000, ' ') + "hardstophours=3";
  // The second keyword starts at column 1020, and still at 1005 after the 15 characters of the
  // first are cut out, so it stays outside the search.
  read_stophours_(ifail, file, 1, value, kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(value, 2.0);
  kalddata.cline = "30 hardstophours=2 hardstophours=3";
  read_stophours_(ifail, file, 1, value, kalddata.cline.span());
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "HARDSTOPHOURS variable appears twice on line 0 of file case.kld.");
  for (const char* line : {"30 hardstophours 2", "30 hardstophours 2 3"}) {
    kalddata.cline = line;
    read_stophours_(ifail, file, 1, value, kalddata.cline.span());
    EXPECT_EQ(ifail, 1) << line;
    EXPECT_EQ(message(),
              "Cannot read value of HARDSTOPHOURS variable from line 0 of file case.kld.");
  }
}

}  // namespace
}  // namespace kald::testing
