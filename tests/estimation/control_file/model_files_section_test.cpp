/*
 * Checks how the model command lines and the template and instruction file names are read from a
 * control file. Most tests edit the reference lines and run them through read_case, then compare
 * the status with a message or with the names stored in kalddata. The last test calls
 * read_model_sections directly, so it has to set the counts and allocate the tables itself.
 */
#include "model_files_section.h"

#include <gtest/gtest.h>

#include "control_sections_fixture.h"

namespace kald::testing {
namespace {

class ModelFilesRefusal : public ControlSectionsTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// The edit is applied to the reference case before reading, so the message shows the first problem
// met from the top.
TEST_P(ModelFilesRefusal, StopsWithTheMessage) {
  EXPECT_EQ(read_case(GetParam().edit), 1);
  EXPECT_EQ(message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFilesRefusal,
    ::testing::Values(
        RefusalCase{"NoModelInputSection", [](Lines& l) { l.resize(23); },
                    "Cannot find \"* model input(/output)\" section in file case.kld."},
        RefusalCase{"OutputHeaderWithMoreText",
                    [](Lines& l) {
                      l[23] = "* model input";
                      l[25] = "* model output extra";
                    },
                    "\"* model output\" section header expected at line 26 of file case.kld."},
        RefusalCase{"FewerCommandLinesThanNumcom",
                    [](Lines& l) { l[4] = "1 1 single point 2 0 0"; },
                    "Illegal entry on line 24 of file case.kld. Check with TIRSOK."},
        RefusalCase{"TemplateLineOfOneName", [](Lines& l) { l[24] = "m.tpl"; },
                    "Insufficient entries on line 25 of file case.kld."},
        RefusalCase{"FileEndsInsideTheSection", [](Lines& l) { l.resize(25); },
                    "Unexpected end encountered to file case.kld."}),
    refusal_name);

TEST_F(ControlSectionsTest, SwitchChecksFollowTheModelFiles) {
  // Neither switch check is reached before the model files are read.
  EXPECT_EQ(read_case({}, CaseRead{.restart = 1, .fswitch = 1}), 1);
  EXPECT_EQ(message(),
            "KALD cannot be restarted if run with the \"/f\" switch. See KALD documentation for "
            "other ways in which a prematurely-terminated \"/f-switch\" run can be restarted.");
  // The output file name is already stored although the run was refused, which proves the order of
  // the checks.
  EXPECT_EQ(kalddata.outfle(1), "m.out");
  kald_data_reset();
  EXPECT_EQ(read_case({}, CaseRead{.restart = 6, .fswitch = 1}), 1);
  EXPECT_EQ(message(), "KALD cannot be started with both the \"/f\" and \"/i\" switches.");
}

TEST_F(ControlSectionsTest, StoresCommandLinesAndQuotedFileNames) {
  // 214 characters, longer than the 200 that are kept.
  const std::string long_command = "run " + std::string(210, 'x');
  ASSERT_EQ(read_case([&](Lines& l) {
              l[4] = "1 1 single point 2 0 0";
              // Outer blanks and the comment are dropped, while the double blank inside and the
              // capital letter are kept.
              l[22] = "   Model.sh  -v  # the first model";
              // Pushes the later lines down by two, so the header is now at index 25 and the
              // template pair at index 26.
              l.insert(l.begin() + 23, {"# between", long_command});
              l[25] = "* model input";
              l[26] = "\"my model.tpl\" \"my model.in\" ignored";
              // A plain "* model input" header needs a separate output header before the
              // instruction files, here in capitals.
              l.insert(l.begin() + 27, "* MODEL OUTPUT");
              l[28] = "'Out Put.ins',out.txt";
            }),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.comlin(1), "Model.sh  -v");
  EXPECT_EQ(d.comlin(2), long_command.substr(0, 200));
  EXPECT_EQ(d.tempfle(1), "my model.tpl");
  EXPECT_EQ(d.infle(1), "my model.in");
  EXPECT_EQ(d.insfle(1), "Out Put.ins");
  EXPECT_EQ(d.outfle(1), "out.txt");
}

// Read straight from the start of the command-line header search, as the frame calls it.
TEST_F(ControlSectionsTest, ReadsTwoTemplatesAndInstructionsUnderTheCombinedHeader) {
  KaldData& d = kalddata;
  // These counts tell the reader how many lines to take under each header: one command, two
  // templates and one instruction file.
  d.numcom = 1;
  d.ntplfle = 2;
  d.ninsfle = 1;
  ASSERT_TRUE(kald_allocate(d.comlin, 1, 1) && kald_allocate(d.tempfle, 1, 2) &&
              kald_allocate(d.infle, 1, 2) && kald_allocate(d.insfle, 1, 1) &&
              kald_allocate(d.outfle, 1, 1));
  open_case({"* model command line", "go", "* model input/output", "a.tpl a.in", "b.tpl b.in",
             "c.ins c.out", "never read"});
  std::int32_t ifail = -1;
  read_model_sections(ifail, file_);
  ASSERT_EQ(ifail, 0) << message();
  EXPECT_EQ(d.comlin(1), "go");
  EXPECT_EQ(d.tempfle(2), "b.tpl");
  EXPECT_EQ(d.insfle(1), "c.ins");
  EXPECT_EQ(file_.line_number(), 6);
}

}  // namespace
}  // namespace kald::testing
