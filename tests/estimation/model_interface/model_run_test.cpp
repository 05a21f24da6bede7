/*
 * Exercises a whole model run, with shell commands standing in for the model. model_ writes the
 * parameter values into m.in through the template, deletes old outputs, runs the command and reads
 * the observations from m.out. It relies on tables_ and set_ as filled by ioctl_, so
 * check_interface has to come before run. Besides obs_, the tests watch the shared kalddata.pval,
 * which model_ changes to the values as written, and the run counters in modcal.
 */
#include "model_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "control_file_reader.h"
#include "interface_check.h"
#include "model_interface_fixture.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;
using testing::read_lines;
using testing::write_lines;

class ModelRunTest : public ModelInterfaceTest {
 protected:
  // An assertion that stops a test early can leave the run record open, so units are closed here
  // before the base fixture finishes.
  void TearDown() override {
    kald_units().close_all();
    ModelInterfaceTest::TearDown();
  }

  // One parameter abcd written through m.tpl, one observation o1 read back from m.out.
  void small_case() {
    set_parameters({{"abcd", 3.14159265358979}});
    set_observations({"o1"});
    set_templates({{"m.tpl", "m.in"}});
    set_instructions({{"m.ins", "m.out"}});
    write_lines("m.tpl", {"ktf #", "# abcd #"});
    write_lines("m.ins", {"kif @", "@v=@ !o1!"});
  }
  // Mode 0 covers templates and instructions together. A failing ASSERT leaves only this helper,
  // not the test that called it, and obs_ is then not allocated.
  void check_interface() {
    int ifail = 0;
    ioctl_(ifail, 0, tables_, set_);
    ASSERT_EQ(ifail, 0) << message();
    obs_.deallocate();
    obs_.allocate(1, kalddata.nobs);
  }
  int run(std::string_view command, int repeat = 0, const model_skip_test& skip = {}) {
    int ifail = 0;
    std::int32_t runcode = 0;
    // kalddata.pval is passed for update: after a run it holds what the template field could
    // carry, not the value set at the start.
    model_(ifail, skipped_, kalddata.pval, runcode, obs_, tables_, set_, command, repeat, 0, skip);
    return ifail;
  }

  template_tables tables_;
  instruction_set set_;
  KaldArray<double> obs_;
  int skipped_ = 0;
};

TEST_F(ModelRunTest, ModelSeesTheWrittenValueAndReturnsItAsObservation) {
  write_lines("case.kld", {"kcf",
                           "* control data",
                           "restart estimation",
                           "1 1 1 0 1",
                           "1 1 single point",
                           "10.0 2.0 0.3 0.03 10",
                           "5.0 5.0 0.001",
                           "0.1",
                           "30 0.01 3 3 0.01 3",
                           "1 1 1",
                           "* parameter groups",
                           "g1 relative 0.01 0.0 switch 2.0 parabolic",
                           "* parameter data",
                           "abcd none relative 3.14159265358979 -1e10 1e10 g1 1.0 0.0",
                           "* observation groups",
                           "obsgp",
                           "* observation data",
                           "o1 0.0 1.0 obsgp",
                           "* model command line",
                           "sed 's/^/v= /' m.in > m.out",
                           "* model input/output",
                           "m.tpl m.in",
                           "m.ins m.out"});
  // The field is 8 columns wide with its delimiters, so 3.14159265358979 is written as 3.141593.
  // The sed command then puts "v= " in front of it, which is the marker the instruction file
  // searches for.
  write_lines("m.tpl", {"ktf #", "# abcd #"});
  write_lines("m.ins", {"kif @", "@v=@ !o1!"});
  std::int32_t ifail = 0;
  read_kald_data_(ifail, 0, 0, 0, "case.kld");
  ASSERT_EQ(ifail, 0) << message();
  if (!kalddata.apar.allocated()) {
    // The reader stops at the parameter groups until its section readers arrive; the case then
    // comes from the same lines of the control file.
    small_case();
    kalddata.comlin.allocate(1, 1);
    kalddata.comlin(1) = "sed 's/^/v= /' m.in > m.out";
  }
  check_interface();
  ASSERT_EQ(run(kalddata.comlin(1)), 0) << message();
  EXPECT_EQ(kalddata.pval(1), 3.141593);
  // Exact equality holds because the parameter itself was replaced by its written form; against
  // the original value the rounding would show as a difference.
  EXPECT_EQ(obs_(1), kalddata.pval(1));
  EXPECT_EQ(modcal[1], 1);
  EXPECT_EQ(modcal[2], 1);
}

TEST_F(ModelRunTest, StaleOutputIsDeletedSoAModelThatWritesNothingFails) {
  small_case();
  check_interface();
  // If this file were left in place, the 1.0 in it would pass for the result of a command that
  // wrote nothing.
  write_lines("m.out", {"v= 1.0"});
  EXPECT_EQ(run("true"), 1);
  EXPECT_EQ(message(), "Cannot open model output file m.out.");
  EXPECT_FALSE(std::filesystem::exists("m.out"));
}

TEST_F(ModelRunTest, FailedRunIsRepeatedOnceWhenPermitted) {
  small_case();
  check_interface();
  // The repeat notice also goes to the run record, so the unit must be open before the run.
  ASSERT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
  ::testing::internal::CaptureStdout();
  // The command fails on both attempts, yet the notice appears once because only one repeat is
  // made.
  EXPECT_EQ(run("true", 1), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n    Run failure - KALD is repeating model run.\n\n");
  EXPECT_EQ(message(), "Cannot open model output file m.out.");
  ASSERT_EQ(kald_units().close(kalddata.irec), 0);
  EXPECT_EQ(read_lines("case.rec"),
            (std::vector<std::string>{"    Run failure - KALD is repeating model run."}));

  // The second attempt reads what the first left behind: the outputs are not deleted again.
  write_lines("count.sh", {"if [ -f once ]; then echo 'v= 7' > m.out; fi", "touch once"});
  ::testing::internal::CaptureStdout();
  // The first attempt finds no file named once, writes no output and creates it; the second finds
  // it and writes 7.
  EXPECT_EQ(run("sh count.sh", 1), 0) << message();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(obs_(1), 7.0);
}

TEST_F(ModelRunTest, VanishedIncrementSkipsTheRun) {
  small_case();
  check_interface();
  KaldArray<double> reference;
  // The reference is the rounded value. The parameter starts as 3.14159265358979 and matches only
  // once it has been cut to the field width, which is how an increment too small to reach the
  // model is noticed.
  reference.allocate(1, 1, 3.141593);
  model_skip_test skip;
  skip.index = 1;
  skip.reference = &reference;
  EXPECT_EQ(run("touch ran", 0, skip), 0);
  EXPECT_EQ(skipped_, 1);
  EXPECT_FALSE(std::filesystem::exists("ran"));
  // A skipped run is a success that does not count: both counters stay at 0 and the command is not
  // executed.
  EXPECT_EQ(modcal[1], 0);
  EXPECT_EQ(modcal[2], 0);

  // The values are still equal, but the test is now switched off, so the command must run and
  // supply its own m.out.
  skip.switched_off = 1;
  write_lines("m.out", {"v= 3.141593"});
  EXPECT_EQ(run("touch ran; cp m.in x; echo 'v= 2' > m.out", 0, skip), 0);
  EXPECT_EQ(skipped_, 0);
  EXPECT_TRUE(std::filesystem::exists("ran"));
}

TEST_F(ModelRunTest, RoundTripGivesBackTheWrittenValuesForEveryProtocol) {
  set_parameters({{"a", -1234.5678e-7}, {"b", 9.87654321e22}, {"c", 0.5}, {"d", 123456.7}});
  set_observations({"o1", "o2", "o3", "o4"});
  set_templates({{"m.tpl", "m.in"}});
  set_instructions({{"m.ins", "m.out"}});
  // The text outside the delimiters is copied to m.in, so a plain copy of that file already
  // contains the markers that m.ins looks for. The fields differ in width to force different
  // amounts of rounding.
  write_lines("m.tpl", {"ktf #", "a= #a      #", "b= #b           #", "c= #c                     #",
                        "d= #d   #"});
  write_lines("m.ins", {"kif @", "@a=@ !o1!", "@b=@ !o2!", "@c=@ !o3!", "@d=@ !o4!"});
  check_interface();
  for (int precis = 0; precis <= 1; ++precis) {
    for (int nopnt = 0; nopnt <= 1; ++nopnt) {
      SCOPED_TRACE(::testing::Message() << "precis " << precis << " nopnt " << nopnt);
      kalddata.precis = precis;
      kalddata.nopnt = nopnt;
      // Each pass starts from the values the previous one left in kalddata.pval, so only the first
      // begins with the full digits. The comparison is exact, so the number read must equal the
      // stored one to the last bit.
      ASSERT_EQ(run("cp m.in m.out"), 0) << message();
      for (int i = 1; i <= 4; ++i) EXPECT_EQ(obs_(i), kalddata.pval(i)) << i;
    }
  }
}

}  // namespace
}  // namespace kald
