// The end-of-run maps and files through whole runs of the plane: the maximum-depth map, the
// saturated-source map and the VUL hydrograph, and a failure that ends the end-of-run step.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "plane_project.h"
#include "program_folder_test.h"
#include "program_runner.h"

namespace {

// Runs the built program on a small generated project and judges it by exit status, printed text
// and the files left in the folder. SetUp writes the input maps and a project file with one card
// for the depth map and one for the hydrograph, so both tests start from the same run and differ
// only in what blocks an output.
class FinalMapsProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    plane_project::write_maps(dir_);
    write("p.prj", plane_project::kProject + plane_project::kRoughness +
                       plane_project::kUniformRain +
                       "FLOOD_GRID \"fg.asc\"\nVUL_HYDRO \"v.hyd\"\n");
  }
};

TEST_F(FinalMapsProgramTest, RunWritesTheDepthMapSatSourceMapAndTheVulHydrograph) {
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "p.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Write aborted"), std::string::npos) << r.out;

  const std::string depths = read("fg.asc");
  EXPECT_TRUE(depths.starts_with("ncols \t6\nnrows \t6\n")) << depths;
  EXPECT_EQ(read("satsource_file"),
            "north:   1060.00\nsouth:   1000.00\neast:    560.00\nwest:    500.00\nrows:     6\n"
            "cols:     6\n" +
                [] {
                  std::string rows;
                  for (int r = 0; r < 6; ++r) rows += "0 0 0 0 0 0 \n";
                  return rows;
                }());

  // 121 outlet lines (minute 0 to 120) read back from the finished hydrograph.
  const std::string vul = read("v.hyd");
  ASSERT_TRUE(vul.starts_with("VEISKA_VUL_HYDROGRAPH_FILE\n0\n20050601\n0\n6\n")) << vul;
  const std::string hyd = read("plane.hyd");
  const std::size_t lines = static_cast<std::size_t>(std::count(hyd.begin(), hyd.end(), '\n'));
  // The search for "\n6\n" lands on the interval line, and the next newline ends the output count,
  // so body starts at the first value. A value is 11 characters plus a blank or newline, so 121
  // lines give 1452 bytes.
  const std::string body = vul.substr(vul.find('\n', vul.find("\n6\n") + 3) + 1);
  EXPECT_EQ(body.size(), lines * 12) << vul;
}

TEST_F(FinalMapsProgramTest, UnwritableSatSourceMapEndsTheRunAfterTheDepthMap) {
  std::filesystem::create_directory(dir_ / "satsource_file");
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "p.prj");
  // The error code is 4000, but an exit status keeps only the low eight bits: 4000 - 15 * 256 =
  // 160.
  EXPECT_EQ(r.status, 160) << r.out << r.err;
  EXPECT_NE(r.out.find("Can't open map for writing out sat. source info: satsource_file\n"),
            std::string::npos)
      << r.out;
  // The two files pin the order: depth map first, hydrograph after the failed map.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "fg.asc"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "v.hyd"));
}

}  // namespace
