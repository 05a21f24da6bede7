// Whole-program runs of the valley with a tracer in its channel: a point-input pulse that must
// keep its mass through the channel and its outlet, and rain at a fixed concentration that must
// reach the channel at that concentration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "program_runner.h"
#include "valley_project.h"

namespace {

using program_runner::program_result;
using table = std::vector<std::vector<double>>;

// The lines of a location file, each the time and one value per node.
table rows_of(const std::string& text) {
  table rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v = 0.0; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

class TracerProgramTest : public program_folder_test {
 protected:
  program_result run(const std::string& env = "OMP_NUM_THREADS=1") {
    return run_in_folder(VESKA_BIN, "valley.prj", env);
  }
};

// The channel's tracer mass M(n) = sum of c * dx * (b y + z y^2) over the nodes (bottom 1, side
// slope 1, dx 10 m) plus what left through the outlet, F(m) * 10 s summed to pass n, must equal
// what node 1 received: 10 g per channel step up to 00:30.
TEST_F(TracerProgramTest, PointInputPulseKeepsItsMassThroughTheChannelAndOutlet) {
  valley_project::tracer::write_inputs(dir_);
  const program_result r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("bad range"), std::string::npos) << r.out;
  const table conc = rows_of(read("con.out"));
  const table depth = rows_of(read("dep.out"));
  const table flux = rows_of(read("mass.out"));
  ASSERT_EQ(conc.size(), 361u);
  ASSERT_EQ(depth.size(), 361u);
  ASSERT_EQ(flux.size(), 361u);
  double left = 0.0;
  double lowest = 0.0;
  for (std::size_t n = 0; n < conc.size(); ++n) {
    ASSERT_EQ(conc[n].size(), 7u) << "line " << n + 1;
    ASSERT_EQ(depth[n].size(), 7u) << "line " << n + 1;
    ASSERT_EQ(flux[n].size(), 7u) << "line " << n + 1;
    double held = 0.0;
    for (int k = 1; k <= 6; ++k) {
      const double y = depth[n][k];
      held += conc[n][k] * 10.0 * (y + y * y);
      lowest = std::min(lowest, conc[n][k]);
    }
    left += 10.0 * flux[n][6];
    const double fed = n == 90 ? 900.0 : (n == 180 || n == 360) ? 1800.0 : -1.0;
    if (fed > 0.0) {
      EXPECT_NEAR(held + left, fed, 10.0 + 5e-4 * fed) << "pass " << n;
    }
  }
  EXPECT_GE(lowest, -1e-6);
  EXPECT_GT(conc[180][6], 0.0);
  double outlet_after = 0.0;
  for (std::size_t n = 181; n <= 360; ++n) outlet_after = std::max(outlet_after, flux[n][6]);
  EXPECT_GT(outlet_after, 0.0);
  // The front passes the nodes in order: each node reaches 1 g/m3 no earlier than the one above.
  std::vector<std::size_t> arrival(7, conc.size());
  for (int k = 1; k <= 6; ++k) {
    for (std::size_t n = 0; n < conc.size() && arrival[k] == conc.size(); ++n) {
      if (conc[n][k] > 1.0) arrival[k] = n;
    }
    if (k > 1) {
      EXPECT_GE(arrival[k], arrival[k - 1]) << "node " << k;
    }
  }
  EXPECT_GT(arrival[6], arrival[1]);

  const std::string one_thread = read("con.out");
  const program_result four = run("OMP_NUM_THREADS=4");
  ASSERT_EQ(four.status, 0) << four.out << four.err;
  EXPECT_EQ(read("con.out"), one_thread);
}

TEST_F(TracerProgramTest, WithoutPointInputTheChannelStaysClean) {
  valley_project::tracer::write_inputs(dir_, "60", false);
  const program_result r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : {"con.out", "mass.out"}) {
    const table rows = rows_of(read(name));
    ASSERT_EQ(rows.size(), 361u) << name;
    for (const auto& row : rows) {
      for (std::size_t k = 1; k < row.size(); ++k) ASSERT_EQ(row[k], 0.0) << name;
    }
  }
  std::istringstream lines(read("con.out"));
  std::string line;
  std::getline(lines, line);
  EXPECT_NE(line.find(" 0.000000"), std::string::npos) << line;
}

// The shipped example is fixture T: its run writes the same location files.
TEST_F(TracerProgramTest, ShippedExampleCarriesTheSamePulse) {
  valley_project::tracer::write_inputs(dir_);
  ASSERT_EQ(run().status, 0);
  const std::string fixture = read("con.out") + read("dep.out") + read("mass.out");
  const std::filesystem::path example = dir_ / "example";
  std::filesystem::copy(std::filesystem::path(SUITE_SOURCE_DIR) / "examples" / "tracer", example);
  const program_result r =
      program_runner::run(example, VESKA_BIN, "tracer.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(program_runner::read_file(example / "con.out") +
                program_runner::read_file(example / "dep.out") +
                program_runner::read_file(example / "mass.out"),
            fixture);
}

// Rain at 1000 g/m3 is the only water and the only tracer: once the channel runs on rain water
// alone its concentration is the rain's.
TEST_F(TracerProgramTest, RainCarriesItsConcentrationIntoTheChannel) {
  valley_project::tracer::write_inputs(dir_, "120", false, "1000", "1\n1 6\n");
  const program_result r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const table conc = rows_of(read("con.out"));
  ASSERT_EQ(conc.size(), 721u);
  for (std::size_t n = 360; n <= 720; ++n) {
    ASSERT_EQ(conc[n].size(), 2u);
    EXPECT_NEAR(conc[n][1], 1000.0, 20.0) << "minute " << conc[n][0];
  }
}

}  // namespace
