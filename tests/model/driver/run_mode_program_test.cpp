// The multi-run modes of the program: numbered batch runs of one project, and the Monte Carlo,
// sensitivity and SCE modes refusing a missing input file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plane_fixture.h"
#include "veska_messages.h"

namespace {

using plane_fixture::program_result;

using veska_messages::kBanner1;

class RunModeProgramTest : public plane_fixture::plane_program_test {
 protected:
  // The plane for 30 minutes with its roughness taken from value line `line` (0: none given).
  // The default values leave line 2 without roughness, so that run fails.
  void write_batch_project(int line = 0, const std::string& values = "0.05\n0.0\n0.07\n") {
    write("pars.in", "1\n[N] \"%6.4lf\"\n");
    write("vals.in", values);
    std::string cards = plane_fixture::kPlane + "TOT_TIME 30\n" + plane_fixture::kUniformRain +
                        "REPLACE_PARAMS \"pars.in\"\n";
    if (line > 0) cards += "REPLACE_LINE " + std::to_string(line) + "\n";
    cards += "REPLACE_VALS \"vals.in\"\nMANNING_N [N]\n";
    write("plane.prj", cards);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
};

TEST_F(RunModeProgramTest, BatchMakesNumberedRunsOnSuccessiveValueLines) {
  write_batch_project();
  const program_result r = run_in_folder(VESKA_BIN, "-b3 plane.prj");
  ASSERT_EQ(r.out.rfind(kBanner1 + "VESKA is running in batch mode, and is running 3 runs...\n", 0),
            0u)
      << r.out;
  EXPECT_FALSE(exists("plane.sum"));
  EXPECT_FALSE(exists("plane.hyd"));
  const char* values[] = {"= 0.0500\n", "= 0.0000\n", "= 0.0700\n"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const std::string prefix = "000" + std::to_string(k) + "_";
    ASSERT_TRUE(exists(prefix + "plane.sum"));
    EXPECT_TRUE(exists(prefix + "plane.hyd"));
    EXPECT_NE(read(prefix + "plane.sum").find(std::string("  [N]            ") + values[k]),
              std::string::npos)
        << read(prefix + "plane.sum");
  }
  // Run 1 has no roughness and fails; the run after it still goes to its end.
  EXPECT_EQ(read("0001_plane.sum").find("SIMULATION TOTALS"), std::string::npos);
  EXPECT_NE(read("0002_plane.sum").find("SIMULATION TOTALS"), std::string::npos);
  EXPECT_NE(r.out.find("Invalid spatially uniform overland flow Manning n value=0\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(plane_fixture::kPremature), std::string::npos);
  // The batch fails with the status that the failed run gives on its own.
  write_batch_project(2);
  const program_result single = run_in_folder(VESKA_BIN, "plane.prj");
  EXPECT_NE(single.status, 0);
  EXPECT_EQ(r.status, single.status);
}

TEST_F(RunModeProgramTest, BatchOfAMissingProjectMakesEveryRunAndFailsWithTheOpenError) {
  const program_result r = run_in_folder(VESKA_BIN, "-b3 nothere.prj");
  const std::string open_error = "Error opening project file named: nothere.prj\n";
  std::size_t count = 0;
  for (std::size_t at = r.out.find(open_error); at != std::string::npos;
       at = r.out.find(open_error, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u) << r.out;
  EXPECT_EQ(r.status, run_in_folder(VESKA_BIN, "nothere.prj").status);
  EXPECT_NE(r.status, 0);
}

TEST_F(RunModeProgramTest, LastBatchRunEqualsASingleRunOnTheSameValueLine) {
  // Every run of this batch succeeds, so the batch exits 0.
  const std::string values = "0.05\n0.06\n0.07\n";
  write_batch_project(0, values);
  ASSERT_EQ(run_in_folder(VESKA_BIN, "-b3 plane.prj").status, 0);
  const std::string batch_hyd = read("0002_plane.hyd");
  write_batch_project(3, values);
  ASSERT_EQ(run_in_folder(VESKA_BIN, "plane.prj").status, 0);
  ASSERT_FALSE(batch_hyd.empty());
  EXPECT_EQ(batch_hyd, read("plane.hyd"));
}

TEST_F(RunModeProgramTest, BatchWithoutACountMakesOneRun) {
  write_batch_project();
  const program_result r = run_in_folder(VESKA_BIN, "-b plane.prj");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("VESKA is running in batch mode, and is running 1 runs...\n"),
            std::string::npos);
  EXPECT_TRUE(exists("0000_plane.sum"));
  EXPECT_FALSE(exists("0001_plane.sum"));
  EXPECT_FALSE(exists("plane.sum"));
}

TEST_F(RunModeProgramTest, CalibrationModesWithoutTheirInputFileFail) {
  const struct {
    const char* args;
    const char* out;  // what follows the banner
  } cases[] = {
      {"-m2 mc.in", "Error: unable to read the input monte carlo file."},
      {"-s s.in", "Error: unable to read the input monte carlo file."},
      {"-c sce.in",
       "Can't open SCE input file sce.in\n"
       "Error: unable to open the observation file for reading or problem while reading it.\n"
       "Attempted to read file: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const program_result r = run_in_folder(VESKA_BIN, c.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner1 + c.out);
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_FALSE(exists("sce_best.out"));
  EXPECT_FALSE(exists("best.out"));
}

}  // namespace
