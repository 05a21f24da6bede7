// Runs of the plane P in this process: every file a run opens is closed when it ends, on the
// normal path and after an error in the time loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plane_project.h"
#include "program_folder_test.h"
#include "veska_sim.h"

namespace {

// Open descriptors of this process, leaving out the simulation object's run-time file, which
// the driver appends to after the run's files are closed.
std::size_t open_descriptors_but_run_time() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (target.filename() != "out_time.out") ++count;
  }
  return count;
}

class RunClosingTest : public program_folder_test {
 protected:
  void SetUp() override {
    plane_project::write_maps(dir_);
    std::filesystem::create_directory(dir_ / "maps");
  }
  // Runs the project twice in this process and checks the descriptors around each run.
  void run_twice(const std::string& cards, int64_t expected_code) {
    write("plane.prj", plane_project::kProject + plane_project::kRoughness +
                           plane_project::kUniformRain + cards);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const std::size_t open_before = open_descriptors_but_run_time();
      veska_sim sim;
      ::testing::internal::CaptureStdout();
      const int64_t code = sim.main_veska("plane.prj", nullptr, "plane.prj");
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(code, expected_code);
      // Counted while the simulation object still holds its record: the run closed them.
      EXPECT_EQ(open_descriptors_but_run_time(), open_before);
    }
    std::filesystem::current_path(before);
  }
};

const std::string kOutputs =
    "RUNOFF_MMPH \"runoff.txt\"\nRAINFALL_MMPH \"rain.txt\"\nSIG_OUTLET_HYDRO \"q6.out\"\n";

TEST_F(RunClosingTest, FinishedRunLeavesNoFileOpen) {
  run_twice(kOutputs + "DEPTH \"maps/\"\n", 0);
  EXPECT_EQ(read("plane.hyd").size(), 121u * 26u);
}

TEST_F(RunClosingTest, RunStoppedByAMapErrorLeavesNoFileOpen) {
  run_twice(kOutputs + "MAP_FREQ 30\nDEPTH \"nodir/\"\n", 400);
  EXPECT_EQ(read("plane.hyd"), "    0.00       0.00000000\n");
}

}  // namespace
