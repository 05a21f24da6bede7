// Uniform sampling, the repulsion stop test, the start choice of the trajectory-repulsion
// driver and the two local searches that record trajectories.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "c_format.h"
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
      {0.0, 5.1, 0.5, 2, 0},          // a repulsion distance of zero never stops
      {0.1, 5.0, 0.5, 2, 0},          // on a stored point: distance zero
      {0.1, 5.5, 0.5, 2, 1},          // 0.05 of the range away
      {0.5, 10.0, 0.5, 2, 0},         // exactly the repulsion distance away
      {0.1, 5.0 + 5e-10, 0.5, 2, 0},  // 5e-11 away counts as on the point
      {0.1, 5.0 + 5e-9, 0.5, 2, 1},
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
  // Differences are divided by the width of the range, here 6: 0.5 / 6 = 0.083.
  k.params[1].parlbnd = 4.0;
  k.repulsion_distance = 0.05;
  set_values(k, 5.5, 0.5);
  int64_t wide = -1;
  StopCheck2(1, traj.points.get(), traj.count, k, wide);
  EXPECT_EQ(wide, 0);
  k.params[1].parlbnd = 0.0;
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
  EXPECT_EQ(farthest_candidate(k, candidates, {false, false}, traj), 0);
}

int g_model_calls = 0;
bool g_first_call_fails = false;
int g_offset_call = 0;  // this call adds 0.05 to every discharge

// A stand-in for the plane whose outlet discharge is ri / 1000 at every minute; when told to,
// its first call writes no output.
int64_t linear_plane(const char*, const char*) {
  if (++g_model_calls == 1 && g_first_call_fails) return 1;
  double ri = 0.0;
  if (std::FILE* in = std::fopen("values.in", "r")) {
    if (std::fscanf(in, "%lf", &ri) != 1) ri = 0.0;
    std::fclose(in);
  }
  std::string text = "header\n";
  const double offset = g_model_calls == g_offset_call ? 0.05 : 0.0;
  for (int m = 0; m <= 60; ++m) text += c_format("%d 0 %.10f\n", m, ri / 1000.0 + offset);
  program_runner::write_file("plane.hyd", text);
  return 0;
}

class TrajectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_c::write_files(folder.path());
    g_model_calls = 0;
    g_first_call_fails = false;
    g_offset_call = 0;
  }
  std::string file(const char* name) const { return read_file(folder.path() / name); }

  // The stand-in case whose residuals at ri = 36 are 0.036 x (0.001, -0.001, 0), so that the
  // search goes on past its first iteration: the least-squares phi is 2 x (3.6e-5)^2.
  static void observe_noisy(calibration_case& c) {
    c.observe(36.0);
    c.kcf.obs[1].obsval *= 1.001;
    c.kcf.obs[2].obsval *= 0.999;
    g_model_calls = 0;
  }

  // The search from the start point stored as the trajectory's first column.
  static int16_t ms2(calibration_case& c, trajectory_store& traj, int64_t& runs) {
    c.open();
    traj.append(c.kcf);
    ::testing::internal::CaptureStdout();
    const int16_t status = GML_MS2(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl,
                                   c.ins, traj, runs);
    ::testing::internal::GetCapturedStdout();
    c.close_case_files();
    return status;
  }

  working_folder folder;
};

TEST_F(TrajectorySearchTest, Ms2StopsAtItsSecondIterationNearItsOwnStart) {
  // The first iteration jumps from 20 to 36, 16 / 90 = 0.178 of the range from the start.
  struct setting {
    double repulsion;
    bool stops;
  };
  for (const setting& s : {setting{0.5, true}, setting{0.1, false}}) {
    calibration_case c(fixture_c::record_r(), &linear_plane);
    observe_noisy(c);
    c.kcf.repulsion_distance = s.repulsion;
    trajectory_store traj(c.kcf.npar, c.kcf.noptmax + 1);
    int64_t runs = 0;
    ASSERT_EQ(ms2(c, traj, runs), 0);
    EXPECT_NEAR(c.kcf.params[1].parval, 36.0, 1e-4);
    EXPECT_DOUBLE_EQ(traj.points[1][1], 20.0);
    EXPECT_NEAR(traj.points[1][2], 36.0, 1e-4);
    const std::string rec = file("case.rec");
    if (s.stops) {
      // The initial run, one perturbation, one lambda trial and the counted final run.
      EXPECT_EQ(runs, 4);
      EXPECT_EQ(g_model_calls, 4);
      EXPECT_EQ(traj.count, 2);
      EXPECT_FALSE(fixture_c::contains(rec, "Optimization complete"));
      EXPECT_TRUE(fixture_c::contains(
          rec, "\nThe model has been run one final time using best parameters.\n"));
    } else {
      EXPECT_GT(runs, 4);
      EXPECT_GT(traj.count, 2);
    }
  }
}

TEST_F(TrajectorySearchTest, Ms2CountsTheRunOfAnUnreadableStart) {
  calibration_case c(fixture_c::record_r(), &linear_plane);
  observe_noisy(c);
  g_first_call_fails = true;
  trajectory_store traj(c.kcf.npar, c.kcf.noptmax + 1);
  int64_t runs = 0;
  EXPECT_EQ(ms2(c, traj, runs), 1);
  EXPECT_EQ(g_model_calls, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(traj.count, 1);
}

TEST_F(TrajectorySearchTest, Ms2StoppedNearItsStartEndsWithTheObjectiveOfItsBestPoint) {
  // The only lambda trial reads discharges 0.05 too high, so the point it leaves is worse than
  // the start; the repulsion stop then runs the model again at the start, the best point.
  calibration_case c(fixture_c::record_r(), &linear_plane);
  observe_noisy(c);
  c.kcf.numlam = 1;
  c.kcf.repulsion_distance = 0.5;
  g_offset_call = 3;  // the initial run, one perturbation, then the trial
  trajectory_store traj(c.kcf.npar, c.kcf.noptmax + 1);
  int64_t runs = 0;
  ASSERT_EQ(ms2(c, traj, runs), 0);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(traj.count, 2);
  EXPECT_DOUBLE_EQ(c.kcf.params[1].parval, 20.0);
  const double e = 3.6e-5;
  EXPECT_NEAR(c.kcf.obsgroups[1].phi_contribution,
              std::pow(0.016 + e, 2) + std::pow(0.016 - e, 2) + 2.56e-4, 1e-12);
}

TEST_F(TrajectorySearchTest, MlslStoresTheObjectiveOfEachAcceptedPoint) {
  calibration_case c(fixture_c::record_r(), &linear_plane);
  observe_noisy(c);
  c.kcf.noptmax = 2;
  c.open();
  trajectory_store traj(c.kcf.npar, c.kcf.noptmax + 1);
  traj.append(c.kcf);
  int64_t runs = 0;
  ::testing::internal::CaptureStdout();
  GML_MLSL(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl, c.ins, traj, runs);
  ::testing::internal::GetCapturedStdout();
  c.close_case_files();
  // Start 20: residuals 0.016 x 3 plus the noise; iteration 2 adds the least-squares point.
  ASSERT_EQ(traj.count, 2);
  const double e = 3.6e-5;
  EXPECT_NEAR(traj.objectives[1][1], std::pow(0.016 + e, 2) + std::pow(0.016 - e, 2) + 2.56e-4,
              1e-12);
  EXPECT_NEAR(traj.objectives[1][2], 2 * e * e, 1e-11);
  EXPECT_NEAR(traj.points[1][2], 36.0, 1e-4);
}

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
  const int16_t status =
      GML_MS2(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl, c.ins, traj, runs);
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

TEST_F(TrajectorySearchTest, MlslMeasuresTheRelativeChangeOfALogParameterOnItsLogarithm) {
  // From 35 to about 36: 0.029 of the value, but only 0.008 of its logarithm 1.544, so with a
  // limit of 0.01 over one iteration only the MLSL search stops at its second iteration.
  for (const bool mlsl : {false, true}) {
    calibration_case c(fixture_c::record_r(), &linear_plane);
    observe_noisy(c);
    ParameterEntry& ri = c.kcf.params[1];
    ri.partrans = "log";
    ri.parval = std::log10(35.0);
    ri.parlbnd = 1.0;
    ri.parubnd = 2.0;
    c.kcf.relparstp = 0.01;
    c.kcf.nrelpar = 1;
    c.open();
    trajectory_store traj(c.kcf.npar, c.kcf.noptmax + 1);
    traj.append(c.kcf);
    int64_t runs = 0;
    ::testing::internal::CaptureStdout();
    if (mlsl) {
      GML_MLSL(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl, c.ins, traj, runs);
    } else {
      GML_MS2(3, c.argv.data(), c.kcf, c.fw, c.rec, c.sen, c.mtt, c.par, c.tpl, c.ins, traj, runs);
    }
    ::testing::internal::GetCapturedStdout();
    c.close_case_files();
    EXPECT_NEAR(std::pow(10.0, ri.parval), 36.0, 0.05) << mlsl;
    EXPECT_TRUE(fixture_c::contains(file("case.rec"),
                                    "Optimization complete: relative parameter change less than "
                                    "0.010000\n"))
        << mlsl;
    // The initial run, one perturbation, one lambda trial and the final run; the MS2 search
    // makes at least one more iteration.
    if (mlsl) {
      EXPECT_EQ(runs, 4);
    } else {
      EXPECT_GT(runs, 4);
    }
  }
}

}  // namespace
