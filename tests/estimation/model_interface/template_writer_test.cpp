/*
 * Takes template files through the start-up check and the writing of model input files, and
 * compares the files, the messages and the parameter values left behind. `ioctl_` fills `tables_`
 * with field widths, and `inwrit_` then uses them to write; the check therefore has to come first.
 * Writing also replaces the values in `kalddata.pval` by what the fields hold.
 */
#include "template_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dates_and_waiting.h"
#include "interface_check.h"
#include "model_interface_fixture.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;
using testing::read_lines;
using testing::write_lines;

class TemplateWriterTest : public ModelInterfaceTest {
 protected:
  // Checks the templates as start-up does, then writes the inputs of one forward run.
  int check_and_write() {
    int ifail = 0;
    ioctl_(ifail, 2, tables_, set_);
    // A failed check gives -1 and a failed write gives the code of `inwrit_`, so a test that
    // expects 1 also proves that the check let the template through.
    if (ifail != 0) return -1;
    std::int32_t runcode = 0;
    inwrit_(ifail, tables_, kalddata.pval, runcode);
    return ifail;
  }

  template_tables tables_;
  instruction_set set_;
};

TEST_F(TemplateWriterTest, WritesEveryFieldRightAlignedInItsNarrowestWidth) {
  set_parameters({{"abcd", 3.14159265358979}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl",
              {"ktf #", "  # abcd #  ", "x = #   abcd    #", "", "# ABCD #", "no fields here   "});
  ASSERT_EQ(check_and_write(), 0) << message();
  // The fields are 8, 13 and 8 characters wide, delimiters included. The narrowest sets the
  // precision for all of them, so the 13-wide field holds the same 3.141593 behind five blanks.
  EXPECT_EQ(tables_.tplwidth(1), 8);
  EXPECT_EQ(read_lines("m.in"), (std::vector<std::string>{"  3.141593", "x =      3.141593", " ",
                                                          "3.141593", "no fields here"}));
  EXPECT_EQ(kalddata.pval(1), 3.141593);
  EXPECT_EQ(tables_.tplword(1).str(), "3.141593");
}

TEST_F(TemplateWriterTest, ModelSeesScaledValueAndEstimationKeepsItsNativeForm) {
  set_parameters({{"k", 2.123456789, 0, 10.0, 1.0}, {"s", 1.5, 0, 2.0, 0.0}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"jtf $", "$k     $ $s     $"});
  ASSERT_EQ(check_and_write(), 0) << message();
  // 2.123456789 * 10 + 1 = 22.23456789 is cut to eight characters, and the estimation gets back
  // (22.23457 - 1) / 10. The delimiter is the one named in the header line, here $.
  EXPECT_EQ(read_lines("m.in"), (std::vector<std::string>{"22.23457 3.000000"}));
  EXPECT_DOUBLE_EQ(kalddata.pval(1), (22.23457 - 1.0) / 10.0);
  EXPECT_EQ(kalddata.pval(2), 1.5);
}

TEST_F(TemplateWriterTest, ValueBeyondTheProtocolStopsBeforeAnyInputFileIsWritten) {
  set_parameters({{"abcd", 1e40}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"ktf #", "# abcd #"});
  EXPECT_EQ(check_and_write(), 1);
  EXPECT_EQ(message(),
            "Error writing parameter `abcd` to model input file(s): exponent too large or small "
            "for single precision protocol.");
  // The value is turned into text before the input file is opened, so a failure leaves no file
  // behind.
  EXPECT_FALSE(std::filesystem::exists("m.in"));
}

TEST_F(TemplateWriterTest, RefusesInverseWeightParameterInATemplate) {
  set_parameters({{"abcd", 1.0}, {"iw_a", 1.0, 0, -1e37}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"ktf #", "# abcd # #iw_a   #"});
  EXPECT_EQ(check_and_write(), 1);
  EXPECT_EQ(message(), "An \"iw_\" parameter must not be cited in a template file.");
}

TEST_F(TemplateWriterTest, WritesTheParameterListFormForParTemplate) {
  // A parameter held out of the upgrade (code below -1,000,001) still counts as adjustable.
  set_parameters({{"a", 1.5}, {"b", 250.0, 1}, {"c", 7.0, -1000000}, {"d", 3.0, -1999999}});
  set_templates({{"par###.tpl", "p.in"}});
  write_lines("par###.tpl",
              {"ktf #", "#a            #", "#b            #", "#c            #", "#d            #"});
  ASSERT_EQ(check_and_write(), 0) << message();
  // The header counts three rows and one column. c, with code -1000000, is missing from the values
  // and the names alike, and the values keep their trailing blanks to fill the 15-character field.
  EXPECT_EQ(read_lines("p.in"),
            (std::vector<std::string>{"         3         1         2", "   1.500000    ",
                                      "   250.0000    ", "   3.000000    ", "* row names", "a", "b",
                                      "d", "* column names", "col1"}));
}

TEST_F(TemplateWriterTest, TemplateEditedAfterTheCheckFailsInsteadOfWritingAWrongValue) {
  set_parameters({{"abcd", 3.14159265358979}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"ktf #", "# abcd #"});
  int ifail = 0;
  ioctl_(ifail, 2, tables_, set_);
  ASSERT_EQ(ifail, 0);

  struct edit {
    std::string line;
    std::string message;
  };
  // The table still holds the width 8 from the check. The first edit leaves only six characters,
  // which must fail instead of cutting 3.141593 short.
  const edit edits[] = {
      {"#abcd#",
       "Error writing parameter `abcd` to model input file(s). Template field width too small to "
       "represent current value; Number too large to fit, or too small to be represented with "
       "any precision."},
      {"# abcd #  # abcd", "Unbalanced parameter delimiter at line 2 of template file m.tpl."},
      {"##", "Parameter space less than 3 characters wide: line 2 of template file m.tpl."},
      {"#   #", "Blank parameter space: line 2 of template file m.tpl."},
      {"# zz #", "Parameter `zz` not cited in KALD control file: line 2 of template file m.tpl."},
  };
  for (const edit& e : edits) {
    SCOPED_TRACE(e.line);
    write_lines("m.tpl", {"ktf #", e.line});
    // Set again for each edit, because a write may have rounded the value in place before it
    // failed.
    kalddata.pval(1) = 3.14159265358979;
    std::int32_t runcode = 0;
    inwrit_(ifail, tables_, kalddata.pval, runcode);
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(message(), e.message);
  }

  std::filesystem::remove("m.tpl");
  std::int32_t runcode = 0;
  inwrit_(ifail, tables_, kalddata.pval, runcode);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot open model input template file m.tpl.");
}

// A model that holds its input file: the path is a folder with content until `release_after`
// sleeps have passed.
class busy_model : public kald_clock {
 public:
  explicit busy_model(int release_after) : release_after_(release_after) {}
  void sleep_seconds(int seconds) override {
    slept += seconds;
    // Compares for equality, so the release happens only if the sleeps add up to exactly this
    // number.
    if (slept == release_after_) std::filesystem::remove_all("m.in");
  }
  int slept = 0;

 private:
  int release_after_;
};

TEST_F(TemplateWriterTest, WaitsForAModelInputFileThatIsStillHeld) {
  set_parameters({{"abcd", 3.14159265358979}});
  set_templates({{"m.tpl", "m.in"}});
  write_lines("m.tpl", {"ktf #", "# abcd #"});
  // With 2 the folder disappears during the waiting and the write succeeds. 99 is never reached:
  // the writer gives up after three seconds of sleep.
  for (const int release_after : {2, 99}) {
    SCOPED_TRACE(release_after);
    std::filesystem::remove_all("m.in");
    // A folder with something in it can neither be opened as a file nor removed by a plain delete,
    // so it stands in for a file in use.
    std::filesystem::create_directories("m.in/held");
    busy_model model(release_after);
    // Declared after `model`, so it is destroyed first and the clock never outlives its use.
    scoped_kald_clock seam(model);
    if (release_after == 2) {
      ASSERT_EQ(check_and_write(), 0) << message();
      EXPECT_EQ(read_lines("m.in"), (std::vector<std::string>{"3.141593"}));
    } else {
      EXPECT_EQ(check_and_write(), 1);
      EXPECT_EQ(message(), "Cannot open model input file m.in to update parameter values.");
      EXPECT_EQ(model.slept, 3);
      std::filesystem::remove_all("m.in");
    }
  }
}

}  // namespace
}  // namespace kald
