#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration_core.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::write_file;

// One instruction file over one output file, with observations of the given names.
class InstructionFileTest : public ::testing::Test {
 protected:
  void prepare(const std::vector<std::string>& names, const std::string& instructions) {
    k.nobs = static_cast<int64_t>(names.size());
    k.obs.assign(names.size() + 1, ObservationEntry{});
    for (std::size_t i = 0; i < names.size(); ++i) {
      k.obs[i + 1].obsnme = names[i];
      k.obs[i + 1].sim0 = -1.0;
      k.obs[i + 1].sim2 = -1.0;
    }
    k.ninsfle = 1;
    k.instructions.resize(2);
    k.instructions[1] = {"case.ins", "model.out"};
    write_file("case.ins", instructions);
    ASSERT_EQ(OpenKALDInstructionFiles(k, ins), 0);
  }
  // Reads the output through the instructions into `slot` and returns the observations' values.
  std::vector<double> read(const std::string& output, int64_t slot = 0) {
    write_file("model.out", output);
    EXPECT_EQ(ModelCommandLineOutput(k, fw, 1, slot, ins), 0);
    std::vector<double> values;
    for (int64_t i = 1; i <= k.nobs; ++i)
      values.push_back(slot == 2 ? k.obs[i].sim2 : k.obs[i].sim0);
    return values;
  }
  void TearDown() override { CloseKALDInstructionFiles(k, ins); }

  working_folder folder;
  KALDControlFile k{};
  FileWrite fw;
  FileWrite2 ins;
};

struct reading {
  const char* what;
  std::vector<std::string> names;
  std::string instructions;
  std::string output;
  std::vector<double> values;  // NaN: not delivered
};

TEST_F(InstructionFileTest, ReadsValuesAsTheInstructionsDirect) {
  const double nan = std::nan("");
  const std::vector<reading> cases = {
      {"line advances", {"q1", "q2"}, "kif @\nl1 !q1!\nl2 !q2!\n", "1\n2\n3\n", {1, 3}},
      {"fixed then non-fixed",
       {"a", "b"},
       "kif @\nl1 [a]1:8 !b!\n",
       "   12.5   7.25\n",
       {12.5, 7.25}},
      // The line end after the column is taken with it, and so is the output's line end.
      {"fixed at line end keeps the next line",
       {"a", "b"},
       "kif @\nl1 [a]1:4\nl1 !b!\n",
       "1.5 \r\n2.5\n",
       {1.5, 2.5}},
      // The number is looked for from column c1 - 1 on.
      {"fixed from a column",
       {"a", "b"},
       "kif @\nl1 [a]6:9 \nl1 [b]5:9 \n",
       "1234 56.5 7\n1234 56.5\n",
       {56.5, 4}},
      {"fixed from column 2 at the start of the file", {"a"}, "kif @\n[a]2:4\n", "5 7\n", {5}},
      {"words and characters",
       {"a", "b", "c"},
       "kif @\nl1 w !a! t3 !b!\nl1 w !c!\n",
       "x 4abc 5\n x 6\n",
       {4, 5, 0}},
      {"one character passed over", {"a"}, "kif @\nl1 t1 !a!\n", "x5\n", {5}},
      {"marker found first on its line", {"a"}, "kif @\n@=@ !a!\n", "p\nx= 1 x= 2\n", {1}},
      {"marker then later line", {"a"}, "kif #\n#END# \nl2 !a!\n", "1\nEND\n2\n3\n", {3}},
      {"empty marker text leaves the position", {"a"}, "kif @\n@@ !a!\n", "7\n8\n", {7}},
      // A marker text is looked for within one output line, its line end included.
      {"marker text ending in a line end", {"a"}, "kif @\n@END\n@ !a!\n", "END\n5\n", {5}},
      {"marker text across a line end", {"a"}, "kif @\n@a\nb@ !a!\n", "a\nb 5\n", {nan}},
      // A count at the end of its line runs on to the next blank and takes the line end with it.
      {"count swallows the next line", {"a"}, "kif @\nl2\nl1 !a!\n", "1\n2\n3\n", {2}},
      {"exponent letter d ends the number", {"a"}, "kif @\nl1 !a!\n", "1.5d+03\n", {1.5}},
      {"a tab is not passed over", {"a"}, "kif @\nl1 !a!\n", "\t4.0\n", {0}},
      {"a tab after blanks is not passed over", {"a"}, "kif @\nl1 !a!\n", " \t4.0\n", {0}},
      {"names as written, upper or lower case",
       {"qA", "QA", "qa"},
       "kif @\nl1 !Qa! !qA!\n",
       "1 2\n",
       {2, 1, -1}},
      {"unknown names are not stored", {"a"}, "kif @\nl1 !zz! !a!\n", "1 2\n", {2}},
      {"marker not found", {"a"}, "kif @\n@nowhere@ !a!\n", "1\n2\n", {nan}},
      {"number past the end", {"a", "b"}, "kif @\nl1 !a!\nl1 [b]1:3\n", "5\n", {5, nan}},
      {"instruction cut off ends the read", {"a", "b"}, "kif @\nl1 !a!\nl1 !b", "5\n6\n", {5, -1}},
      {"count cut off ends the read", {"a"}, "kif @\nl1 !a!\nl2", "5\n6\n", {5}},
  };
  for (const reading& c : cases) {
    CloseKALDInstructionFiles(k, ins);
    prepare(c.names, c.instructions);
    const std::vector<double> got = read(c.output);
    ASSERT_EQ(got.size(), c.values.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << c.what << " " << i;
      } else {
        EXPECT_DOUBLE_EQ(got[i], c.values[i]) << c.what << " " << i;
      }
    }
  }
}

TEST_F(InstructionFileTest, MissingOutputDeliversNothingIntoTheChosenSlot) {
  prepare({"a", "b"}, "kif @\nl1 !a! [b]1:2\n");
  std::remove("model.out");
  EXPECT_EQ(ModelCommandLineOutput(k, fw, 1, 2, ins), 0);
  EXPECT_TRUE(std::isnan(k.obs[1].sim2));
  EXPECT_TRUE(std::isnan(k.obs[2].sim2));
  EXPECT_EQ(k.obs[1].sim0, -1.0);
  // The same instruction file serves the next run from its start.
  EXPECT_EQ(read("3 4\n", 2), (std::vector<double>{3, 4}));
}

TEST_F(InstructionFileTest, RefusesBadHeaderAndTooManyFiles) {
  k.ninsfle = 1;
  k.instructions.resize(2);
  k.instructions[1] = {"bad.ins", "model.out"};
  write_file("bad.ins", "pif @\nl1 !a!\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OpenKALDInstructionFiles(k, ins), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nbad.ins is not a valid KALD instruction file.\n\n");
  EXPECT_EQ(ins.files[1], nullptr);

  k.instructions[1] = {"absent.ins", "model.out"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenKALDInstructionFiles(k, ins), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot open absent.ins \n");

  // Twenty-five files are the most a calibration may name.
  k.ninsfle = 25;
  k.instructions.resize(26);
  for (int64_t i = 1; i <= 25; ++i) {
    k.instructions[i] = {"f" + std::to_string(i) + ".ins", "model.out"};
    write_file(k.instructions[i].insfle, "jif @\n");
  }
  EXPECT_EQ(OpenKALDInstructionFiles(k, ins), 0);
  EXPECT_NE(ins.files[25], nullptr);
  CloseKALDInstructionFiles(k, ins);

  k.ninsfle = 26;
  k.instructions.resize(27);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OpenKALDInstructionFiles(k, ins), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nCurrently, the Toolbox does not support more than 25 instruction files.\n"
            "Please recompile the code to accomodate the unusually large number of instruction "
            "files.\n\n");
  k.ninsfle = 0;
}

TEST_F(InstructionFileTest, SemiFixedObservationEndsTheProgramWithFailure) {
  prepare({"a"}, "kif @\nl1 (a)1:4\n");
  write_file("model.out", "1\n");
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ModelCommandLineOutput(k, fw, 1, 0, ins);
      },
      ::testing::ExitedWithCode(1),
      "^Semi-fixed observations are currently not supported with the calibration toolbox.\n"
      "Modify the instruction file\\(s\\) accordingly and rerun the toolbox.\n$");
}

}  // namespace
