// Uniform sampling, the repulsion stop test, the start choice of the trajectory-repulsion
// driver and the two local searches that record trajectories.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture_c.h"
#include "global_drivers.h"
#include "scratch_folder.h"

namespace {

using fixture_c::calibration_case;
using program_runner::read_file;

// Two parameters: "a" in [0, 10] and "b" in [0, 1].
KALDControlFile two_parameters() {
  KALDControlFile k{};
  k.npar = 2;
  k.params.resize(3);
  const char* names[] = {"", "a", "b"};
  const double upper[] = {0, 10, 1};
  for (int i = 1; i <= 2; ++i) {
    k.params[i].parnme = names[i];
    k.params[i].partrans = "none";
    k.params[i].parubnd = upper[i];
  }
  return k;
}

void set_values(KALDControlFile& k, double a, double b) {
  k.params[1].parval = a;
  k.params[2].parval = b;
}

TEST(UniformSamplingTest, DrawsWithinBoundsReproduciblyAndLeavesFixedAndTiedAlone) {
  KALDControlFile k = two_parameters();
  k.params.resize(5);
  k.npar = 4;
  k.params[2].partrans = "log";
  k.params[2].parlbnd = 0.0;  // 1 to 1000
  k.params[2].parubnd = 3.0;
  k.params[3].partrans = "fixed";
  k.params[3].parval = 7.0;
  k.params[4].partrans = "tied";
  k.params[4].parval = 8.0;
  k.params[1].parlbnd = k.params[1].parubnd = 4.0;
  int above_100 = 0;
  const int draws = 2000;
  for (int n = 1; n <= draws; ++n) {
    int64_t seed = -n;
    URS(k, &seed);
    EXPECT_EQ(k.params[1].parval, 4.0);
    EXPECT_EQ(k.params[3].parval, 7.0);
    EXPECT_EQ(k.params[4].parval, 8.0);
    ASSERT_GE(k.params[2].parval, 0.0);
    ASSERT_LE(k.params[2].parval, 3.0);
    above_100 += k.params[2].parval > 2.0;
  }
  EXPECT_NEAR(static_cast<double>(above_100) / draws, 0.9, 0.03);
  int64_t first = -77, second = -77;
  URS(k, &first);
  const double drawn = k.params[2].parval;
  URS(k, &second);
  EXPECT_EQ(k.params[2].parval, drawn);
  EXPECT_EQ(first, second);
}

TEST(StopCheck2Test, StopsOnlyWithinThePositiveRepulsionDistanceOfEarlierPoints) {
  KALDControlFile k = two_parameters();
  trajectory_store traj(2, 4);
  set_values(k, 5.0, 0.5);
  traj.append(k);
  set_values(k, 1.0, 0.1);
  traj.append(k);
  struct point {
    double repulsion, a, b;
    int64_t nprev, stop;
  };
  const point cases[] = {
      {0.0, 5.1, 0.5, 2, 0},   // a repulsion distance of zero never stops
      {0.1, 5.0, 0.5, 2, 0},   // on a stored point: distance zero
      {0.1, 5.5, 0.5, 2, 1},   // 0.05 of the range away
      {0.1, 5.0, 0.65, 2, 0},  // the smaller range of b makes 0.15 a distance of 0.15
      {0.1, 1.05, 0.1, 1, 0},  // near column 2, which the search stored itself
      {0.1, 1.05, 0.1, 2, 1},
  };
  for (const point& c : cases) {
    k.repulsion_distance = c.repulsion;
    set_values(k, c.a, c.b);
    int64_t stop = -1;
    EXPECT_EQ(StopCheck2(c.nprev, traj.points.get(), traj.count, k, stop), 0);
    EXPECT_EQ(stop, c.stop) << c.a << " " << c.b << " " << c.nprev;
  }
  // A parameter that cannot move adds nothing rather than 0/0.
  k.params[2].parlbnd = k.params[2].parubnd = 0.5;
  k.repulsion_distance = 0.1;
  set_values(k, 5.5, 0.5);
  int64_t stop = 0;
  StopCheck2(1, traj.points.get(), traj.count, k, stop);
  EXPECT_EQ(stop, 1);
}

TEST(FarthestCandidateTest, TakesTheLargestSingleDistanceNotTheFarthestNearestPoint) {
  KALDControlFile k = two_parameters();
  k.params[2].parubnd = 10.0;
  trajectory_store traj(2, 4);
  set_values(k, 0.0, 0.0);
  traj.append(k);
  set_values(k, 10.0, 0.0);
  traj.append(k);
  // Candidate 0 lies 10 from point 1 but on top of point 2; candidate 1 lies about 7 from
  // both. A nearest-point rule would take candidate 1.
  const std::vector<std::vector<double>> candidates = {{0, 10.0, 0.1}, {0, 5.0, 5.0}};
  std::vector<bool> used = {false, false};
  EXPECT_EQ(farthest_candidate(k, candidates, used, traj), 0);
  used[0] = true;
  EXPECT_EQ(farthest_candidate(k, candidates, used, traj), 1);
  used[1] = true;
  EXPECT_EQ(farthest_candidate(k, candidates, used, traj), -1);
  // No candidate at a positive distance: the first unused one in rank order.
  for (auto& p : k.params) p.parlbnd = p.parubnd = 0.0;
  EXPECT_EQ(farthest_candidate(k, candidates, {true, false}, traj), 1);
}

class TrajectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture_c::write_files(folder.path()); }
  std::string file(const char* name) const { return read_file(folder.path() / name); }
  working_folder folder;
};

TEST_F(TrajectorySearchTest, Ms2WithoutRepulsionWritesTheOutputsOfGml) {
  std::string rec, sen;
  {
    calibration_case c;
    c.observe(36.0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(c.gml(), 0);
    ::testing::internal::GetCapturedStdout();
    rec = file("case.rec");
    sen = file("case.sen");
  }
  calibration_case c;
  c.observe(36.0);
  c.open();
  trajectory_store traj(c.kcf.npar, c.kcf.noptmax + 1);
  traj.append(c.kcf);
  int64_t runs = 0;
  ::testing::internal::CaptureStdout();
  const int16_t status = GML_MS2(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl,
                                 c.ins, traj, runs);
  ::testing::internal::GetCapturedStdout();
  c.close_case_files();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(file("case.rec"), rec);
  EXPECT_EQ(file("case.sen"), sen);
  EXPECT_GT(runs, 2);
  EXPECT_GE(traj.count, 2);  // the start and at least one accepted point
  EXPECT_NEAR(c.kcf.params[1].parval, 36.0, 1e-3);
}

TEST_F(TrajectorySearchTest, MlslWithoutIterationsAddsNoPointButScoresTheStart) {
  calibration_case c;
  c.observe(36.0);
  c.kcf.noptmax = 0;
  c.open();
  trajectory_store traj(c.kcf.npar, 2);
  traj.append(c.kcf);
  int64_t runs = 0;
  ::testing::internal::CaptureStdout();
  GML_MLSL(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl, c.ins, traj, runs);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(traj.count, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_GT(traj.objectives[1][1], 0.0);
  EXPECT_DOUBLE_EQ(traj.objectives[1][1], c.kcf.obsgroups[1].phi_contribution);
}

}  // namespace
