#include "output_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_name.h"
#include "estimation_fixture.h"
#include "kalddata.h"

namespace kald::testing {
namespace {

using OutputFileNames = WorkingFolderTest;

TEST_F(OutputFileNames, ErrorParameterFilesStopAtTheFirstMissingNumber) {
  for (const char* f : {"###error.par.1", "###error.par.3"}) write_lines(f, {"x"});
  remove_error_parameter_files();
  EXPECT_FALSE(std::filesystem::exists("###error.par.1"));
  EXPECT_TRUE(std::filesystem::exists("###error.par.3"));
}

TEST_F(OutputFileNames, NumberedFilesAreFoundAcrossAGapOfNineButNotTen) {
  for (const char* f : {"c.par.0", "c.par.10", "c.par.21"}) write_lines(f, {"x"});
  EXPECT_EQ(remove_numbered_files("c.par.", 0, 10), 2);
  EXPECT_FALSE(std::filesystem::exists("c.par.10"));
  EXPECT_TRUE(std::filesystem::exists("c.par.21"));
}

TEST_F(OutputFileNames, FreshStartRemovesStaleFilesOfTheCase) {
  kalddata.ctlfile = "case.kld";
  for (const char* f : {"case.rei", "case.par.0", "case.par.9", "case.par.1_0", "case.jco",
                        "case.rst", "case.par", "other.rei"}) {
    write_lines(f, {"x"});
  }
  DriverState state;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_EQ(case_block().trimmed(), "case");
  EXPECT_EQ(kalddata.run_results_file.trimmed(), "case.rrf");
  for (const char* f :
       {"case.rei", "case.par.0", "case.par.9", "case.par.1_0", "case.jco", "case.rst"}) {
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
  }
  EXPECT_TRUE(std::filesystem::exists("case.par"));
  EXPECT_TRUE(std::filesystem::exists("other.rei"));
}

TEST_F(OutputFileNames, KeepsTheJacobianNamedAtTheIPrompt) {
  kalddata.ctlfile = "case.kld";
  kalddata.jcofirstfile = "case.jco";
  write_lines("case.jco", {"x"});
  DriverState state;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_TRUE(std::filesystem::exists("case.jco"));
}

TEST_F(OutputFileNames, JacobianRestartRemovesOnlyDoublyNumberedParameterFiles) {
  kalddata.ctlfile = "case.kld";
  for (const char* f : {"case.rei", "case.drf", "case.par.2_3"}) write_lines(f, {"x"});
  DriverState state;
  state.restart_kind = 2;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_TRUE(std::filesystem::exists("case.rei"));
  EXPECT_TRUE(std::filesystem::exists("case.drf"));
  EXPECT_FALSE(std::filesystem::exists("case.par.2_3"));
}

// The i search counts the numbers since the last one with a file, that one included, and ends
// at ten: eight empty numbers are crossed, nine are not.
TEST_F(OutputFileNames, DoublyNumberedParameterFilesEndAfterNineEmptyFirstNumbers) {
  kalddata.ctlfile = "case.kld";
  for (const char* f : {"case.par.0_0", "case.par.9_5", "case.par.19_0"}) write_lines(f, {"x"});
  DriverState state;
  state.restart_kind = 2;
  ASSERT_EQ(name_and_clean_output_files(state), 0) << message();
  EXPECT_FALSE(std::filesystem::exists("case.par.0_0"));
  EXPECT_FALSE(std::filesystem::exists("case.par.9_5"));
  EXPECT_TRUE(std::filesystem::exists("case.par.19_0"));
}

}  // namespace
}  // namespace kald::testing
