#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration_core.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

TEST(CaseFileNames, FollowTheControlFileWordUpToItsFirstDot) {
  struct test_case {
    const char* word;
    const char* case_name;
  };
  // The cut is at the first dot of the whole word, path included, so "../case.kld" begins with its
  // cut and gives an empty name.
  for (const test_case& c : {test_case{"case", "case"}, test_case{"case.kld", "case"},
                             test_case{"../case.kld", ""}, test_case{"a.b.kld", "a"}}) {
    std::string words[] = {"veska", "-slm", c.word};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    FileWrite fw;
    ASSERT_EQ(FilesNamesForWrite(argv, fw), 0);
    const std::string base = c.case_name;
    EXPECT_EQ(fw.case_name, base);
    EXPECT_EQ(fw.rec_name, base + ".rec");
    EXPECT_EQ(fw.sen_name, base + ".sen");
    EXPECT_EQ(fw.mtt_name, base + ".mtt");
    EXPECT_EQ(fw.par_name, base + ".par");
    EXPECT_EQ(fw.rst_name, base + ".rst");
  }
}

KALDControlFile three_parameter_control() {
  KALDControlFile k{};
  k.npar = 3;
  // Entries count from 1, so npar + 1 elements are needed and element 0 stays unused.
  k.params.resize(4);
  k.params[1].parnme = "a";
  k.params[1].partrans = "none";
  k.params[1].parval = 2.5;
  k.params[1].perturbed1 = 2.75;
  k.params[1].perturbed2 = -3.0;
  k.params[2].parnme = "b";
  k.params[2].partrans = "log";
  // A "log" parameter is stored as its base-10 logarithm: 1, 2 and -1 stand for 10, 100 and 0.1 in
  // the values file.
  k.params[2].parval = 1.0;
  k.params[2].perturbed1 = 2.0;
  k.params[2].perturbed2 = -1.0;
  k.params[3].parnme = "c";
  k.params[3].partrans = "fixed";
  k.params[3].parval = 1234.5;
  k.params[3].perturbed1 = 1234.5;
  k.params[3].perturbed2 = 1234.5;
  return k;
}

TEST(ValueFile, WritesNaturalValuesOfTheChosenSlotOnOneLine) {
  working_folder folder;
  KALDControlFile k = three_parameter_control();
  // Slot 0 writes parval, 1 perturbed1 and 2 perturbed2. Slot 3 matches none, and nothing of the
  // text from slot 2 may remain.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "2.5000000E+00 1.0000000E+01 1.2345000E+03 "},
      {1, "2.7500000E+00 1.0000000E+02 1.2345000E+03 "},
      {2, "-3.0000000E+00 1.0000000E-01 1.2345000E+03 "},
      {3, ""},
  };
  for (const auto& [slot, text] : cases) {
    GenerateValuesInput(k, slot);
    EXPECT_EQ(read_file("values.in"), text) << slot;
  }
}

// A stand-in model: writes out.txt with the first value of values.in, unless told to fail;
// it records what it was called with and whether the old output was gone.
struct stand_in {
  // The hook is a plain function with no object behind it, so its state is static and outlives a
  // test; SetUp resets only the fail flag.
  static inline std::string project, mode;
  static inline bool fail = false;
  static inline bool old_output_seen = false;
  static int64_t run(const char* project_file, const char* mode_word) {
    project = project_file;
    mode = mode_word;
    old_output_seen = std::filesystem::exists("out.txt");
    // Returning before out.txt is opened means that a failed run delivers no output at all.
    if (fail) return 1;
    double value = 0.0;
    std::FILE* in = std::fopen("values.in", "r");
    if (in != nullptr) {
      if (std::fscanf(in, "%lf", &value) != 1) value = -99.0;
      std::fclose(in);
    }
    std::FILE* out = std::fopen("out.txt", "w");
    std::fprintf(out, "%g %g\n", value, 2.0 * value);
    std::fclose(out);
    return 0;
  }
};

class ModelRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    k = three_parameter_control();
    k.project_file = "model.prj";
    // The command appends, so a file holding a single "ran" line also proves that it ran once.
    k.postrun_command = "echo ran >> post.txt";
    k.nobs = 2;
    k.obs.resize(3);
    k.obs[1].obsnme = "y1";
    k.obs[2].obsnme = "y2";
    k.ninsfle = 1;
    k.instructions.resize(2);
    k.instructions[1] = {"out.ins", "out.txt"};
    // The file must exist before it is opened on the next line. Its second line moves on one line
    // of out.txt and reads two numbers into y1 and y2.
    write_file("out.ins", "kif @\nl1 !y1! !y2!\n");
    ASSERT_EQ(OpenKALDInstructionFiles(k, ins), 0);
    set_calibration_model_run(&stand_in::run);
    stand_in::fail = false;
  }
  void TearDown() override {
    CloseKALDInstructionFiles(k, ins);
    // The hook is not part of the fixture, so it would stay installed after the test.
    set_calibration_model_run(nullptr);
  }

  working_folder folder;
  KALDControlFile k;
  FileWrite fw;
  FileWrite2 ins;
  std::string words[3] = {"veska", "-slm", "case.kld"};
  // These pointers aim into words, which must therefore be declared first, as members are
  // initialised in order of declaration.
  char* argv[4] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
};

TEST_F(ModelRunTest, RunsTheSequenceAndReadsIntoTheChosenSlot) {
  // Starting at 4 shows that the counter is increased rather than set.
  int64_t calls = 4;
  ASSERT_EQ(run_model_once(k, argv, 1, 1, fw, ins, calls, false), 0);
  EXPECT_EQ(stand_in::project, "model.prj");
  EXPECT_EQ(stand_in::mode, "-slm");
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(k.obs[1].sim1, 2.75);
  EXPECT_EQ(k.obs[2].sim1, 5.5);
  EXPECT_EQ(k.obs[1].sim0, 0.0);
  EXPECT_EQ(read_file("post.txt"), "ran\n");
}

TEST_F(ModelRunTest, FailedRunLeavesNoStaleValues) {
  int64_t calls = 0;
  ASSERT_EQ(run_model_once(k, argv, 0, 0, fw, ins, calls, false), 0);
  EXPECT_EQ(k.obs[1].sim0, 2.5);
  stand_in::fail = true;
  // A failed run still returns 0 and is counted; the NaN values are the only sign of it. The
  // fourth argument picks the simulated slot, so sim0 is overwritten.
  ASSERT_EQ(run_model_once(k, argv, 1, 0, fw, ins, calls, false), 0);
  EXPECT_FALSE(stand_in::old_output_seen);  // the previous output was removed before the run
  EXPECT_TRUE(std::isnan(k.obs[1].sim0));
  EXPECT_TRUE(std::isnan(k.obs[2].sim0));
  EXPECT_EQ(calls, 2);
  double phi = 0.0;
  k.nobsgp = 1;
  k.obsgroups.resize(2);
  k.obs[1].obgnme = k.obs[2].obgnme = k.obsgroups[1].obgnme = "g";
  ComputeChiSquare(k, 0, phi);
  EXPECT_TRUE(std::isnan(phi));
}

TEST_F(ModelRunTest, PollsTheStopFileOnlyWhenAsked) {
  int64_t calls = 0;
  write_file("kald.stp", "5");
  run_model_once(k, argv, 0, 0, fw, ins, calls, false);
  EXPECT_TRUE(std::filesystem::exists("kald.stp"));
  run_model_once(k, argv, 0, 0, fw, ins, calls, true);
  EXPECT_FALSE(std::filesystem::exists("kald.stp"));
}

TEST_F(ModelRunTest, WithoutAModelHookNothingRuns) {
  set_calibration_model_run(nullptr);
  int64_t calls = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_model_once(k, argv, 0, 0, fw, ins, calls, false), 1);
  ::testing::internal::GetCapturedStderr();
  // The missing hook is noticed before the counter is raised and before the post-run command
  // starts.
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(std::filesystem::exists("post.txt"));
}

}  // namespace
