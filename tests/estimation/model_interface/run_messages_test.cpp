/*
 * Checks the text produced around a model run: the message file kald.mmf, framed messages on
 * screen and in the record file, and the parameter and phi lines. For the message file, ioctl_
 * first fills the template tables and inwrit_ then uses them, writing kald.mmf when `messfile` is
 * 1. The run code is passed by reference and can come back changed. Tests of the record file open
 * `kalddata.irec` themselves and close it before reading the result.
 */
#include "run_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "interface_check.h"
#include "model_interface_fixture.h"
#include "template_writer.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;
using testing::read_lines;
using testing::write_lines;

class RunMessagesTest : public ModelInterfaceTest {
 protected:
  // The unit table outlives a single test, so units are closed here even when a failed assertion
  // left a test early, and before the base fixture cleans up.
  void TearDown() override {
    kald_units().close_all();
    ModelInterfaceTest::TearDown();
  }
};

TEST_F(RunMessagesTest, PurposeComesFromTheRunCode) {
  struct row {
    std::int32_t runcode;
    std::int32_t purpose;
    std::int32_t shown;
  };
  // Codes beyond 10000 in size carry an offset that is removed: 10003 becomes 3 and -10007 becomes
  // -7, both with purpose -3. Exactly 10000 has the same purpose but stays as it is, and exactly
  // -10000 is a purpose of its own.
  const row rows[] = {{0, 1, 0},      {-10000, 2, -10000}, {-3, 3, -3},       {9999, 3, 9999},
                      {10003, -3, 3}, {-10007, -3, -7},    {10000, -3, 10000}};
  for (const row& r : rows) {
    // message_purpose may change its argument, so it works on a copy and the table row stays
    // intact.
    std::int32_t code = r.runcode;
    EXPECT_EQ(message_purpose(code), r.purpose) << r.runcode;
    EXPECT_EQ(code, r.shown) << r.runcode;
  }
}

TEST_F(RunMessagesTest, InputWriterWritesTheModelMessageFileFirst) {
  set_parameters({{"abcd", 3.14159265358979}, {"q", 2.0, -1999999}});
  set_observations({"o1"});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"ktf #", "# abcd # #q     #"});
  kalddata.messfile = 1;
  template_tables tables;
  instruction_set set;
  int ifail = 0;
  ioctl_(ifail, 2, tables, set);
  ASSERT_EQ(ifail, 0) << message();
  // The offset is removed on the way: inwrit_ hands back 3, the same number that the second line
  // of the message file shows.
  std::int32_t runcode = 10003;
  inwrit_(ifail, tables, kalddata.pval, runcode);
  ASSERT_EQ(ifail, 0) << message();
  EXPECT_EQ(runcode, 3);
  EXPECT_EQ(read_lines("kald.mmf"),
            (std::vector<std::string>{
                " extended_derivative_increment", "      3", "      2       1",
                " " + std::string("        abcd") + "  " + "  3.141593    " + "  " + "       0",
                " " + std::string("           q") + "  " + "  2.000000    " + "  " + "       1"}));

  // The external-derivatives run increments no parameter: its indicator line holds 0.
  runcode = -10000;
  inwrit_(ifail, tables, kalddata.pval, runcode);
  ASSERT_EQ(ifail, 0) << message();
  const std::vector<std::string> external = read_lines("kald.mmf");
  ASSERT_GE(external.size(), 2u);
  EXPECT_EQ(external[0], " external_derivatives");
  EXPECT_EQ(external[1], "      0");
}

TEST_F(RunMessagesTest, UnopenableMessageFileEndsTheProgramWithFailure) {
  set_parameters({{"abcd", 1.0}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"ktf #", "# abcd #"});
  // A directory of that name makes opening the file for output fail, whatever rights the user
  // running the test has.
  std::filesystem::create_directory("kald.mmf");
  kalddata.messfile = 1;
  template_tables tables;
  instruction_set set;
  int ifail = 0;
  // This has to succeed in the parent process, so that the exit expected below can come only from
  // inwrit_.
  ioctl_(ifail, 2, tables, set);
  ASSERT_EQ(ifail, 0);
  // The screen goes to the error stream inside the death test, where its text can be matched.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        std::int32_t runcode = 0;
        inwrit_(ifail, tables, kalddata.pval, runcode);
      },
      ::testing::ExitedWithCode(1), "\n Cannot open message file kald\\.mmf for output\\.\n\n");
}

TEST_F(RunMessagesTest, FramesAndWrapsThePendingMessage) {
  // Lines hold 78 characters. The first has no blank and is cut at 78; the next window has one at
  // index 99, so it ends there after 22 characters; then 78 more are cut, and the last 22 follow.
  std::string message(200, 'x');
  message[99] = ' ';
  kalddata.errmsg = message;
  // The added text gets a line of its own inside the frame and is not joined to the wrapped
  // message.
  kalddata.errmsg_add = "\"l1 !o9!\"";
  ::testing::internal::CaptureStdout();
  write_kald_message_(2);
  const std::string rule = " " + std::string(78, '-');
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            rule + "\n " + message.substr(0, 78) + "\n " + message.substr(78, 22) + "\n " +
                message.substr(100, 78) + "\n " + message.substr(178) + "\n \"l1 !o9!\"\n" + rule +
                "\n");

  // Exactly 78 characters fill one line, and no empty line may follow. The added text is cleared,
  // or it would still be pending from the first half.
  kalddata.errmsg = std::string(78, 'y');
  kalddata.errmsg_add.clear();
  ASSERT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
  ::testing::internal::CaptureStdout();
  // With 0 the frame is made of stars, carries a heading, and goes to the open record file as well
  // as to the screen.
  write_kald_message_(0);
  const std::string stars = " " + std::string(78, '*');
  const std::string framed = "\n" + stars +
                             "\n Error condition prevents continued KALD execution:-\n\n " +
                             std::string(78, 'y') + "\n" + stars + "\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), framed);
  ASSERT_EQ(kald_units().close(kalddata.irec), 0);
  EXPECT_EQ(
      read_lines("case.rec"),
      (std::vector<std::string>{"", stars, " Error condition prevents continued KALD execution:-",
                                "", " " + std::string(78, 'y'), stars}));
}

TEST_F(RunMessagesTest, WritesParameterTablesAndObjectiveFunctionLines) {
  set_parameters({{"p1", 1.5}});
  KaldArray<double> previous;
  previous.allocate(1, 1, 1.0);
  ASSERT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
  int ifail = 0;
  prmwrt_(ifail, kalddata.irec, 1, kalddata.apar, kalddata.pval, previous);
  // A previous value of 1.0e300 stands for "none": the second table leaves out the right-hand
  // column.
  previous(1) = 1.0e300;
  prmwrt_(ifail, kalddata.irec, 1, kalddata.apar, kalddata.pval, previous);
  psiwrt_(ifail, kalddata.irec, 123.45, 0.5, 0);
  // 1500.000 needs eight columns and the field has seven, so stars are printed. The wording also
  // changes from "of" at 0.5 to "times" here, and the negative ratio in the next call drops the
  // bracket altogether.
  psiwrt_(ifail, kalddata.irec, 123.45, 1500.0, 0);
  psiwrt_(ifail, kalddata.irec, 123.45, -1.0, 0);
  // A last argument of 1 reports a failed run, and the phi value passed with it is not printed.
  psiwrt_(ifail, kalddata.irec, 123.45, 0.5, 1);
  ASSERT_EQ(kald_units().close(kalddata.irec), 0);
  EXPECT_EQ(read_lines("case.rec"),
            (std::vector<std::string>{
                "", "       Current parameter values                 Previous parameter values",
                "       p1               1.50000                 p1                1.00000    ",
                "       Current parameter values", "       p1               1.50000    ",
                "           Phi =   123.45      (  0.500 of starting phi)",
                "           Phi =   123.45      (******* times starting phi)",
                "           Phi =   123.45    ",
                "           Phi = cannot be calculated: model run failure"}));
}

}  // namespace
}  // namespace kald
