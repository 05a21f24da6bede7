// The team a run starts with: the CPUs the process may use unless OMP_NUM_THREADS says
// otherwise, whether or not the program had to start itself again for its wait policy.

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plane_fixture.h"

namespace {

using plane_fixture::program_result;

const std::string kBannerStart = "Parallel version of VESKA (8.0\xE1) with SCE (OpenMP), ";

// Two CPUs this process may run on, or none when it has fewer.
std::vector<int> two_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  return cpus;
}

class TeamSizeProgramTest : public plane_fixture::plane_program_test {};

TEST_F(TeamSizeProgramTest, TeamIsTheAffinityMaskUnlessOmpNumThreadsIsSet) {
  const std::vector<int> cpus = two_cpus();
  if (cpus.size() < 2 || std::system("taskset -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs two CPUs and taskset";
  }
  write("plane.prj", plane_fixture::kPlane + "TOT_TIME 1\n" + plane_fixture::kRoughness +
                         plane_fixture::kUniformRain);
  const std::string pinned =
      "taskset -c " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
  const struct {
    std::string env;
    const char* team;
  } cases[] = {
      {"-u OMP_NUM_THREADS -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT " + pinned, "2"},
      {"-u OMP_NUM_THREADS -u GOMP_SPINCOUNT OMP_WAIT_POLICY=active " + pinned, "2"},
      {"-u OMP_WAIT_POLICY -u GOMP_SPINCOUNT OMP_NUM_THREADS=3 " + pinned, "3"},
      {"-u OMP_WAIT_POLICY -u GOMP_SPINCOUNT OMP_NUM_THREADS=1 " + pinned, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const program_result r = run_in_folder(VESKA_BIN, "plane.prj", c.env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string banner = kBannerStart + c.team + " total threads.\n";
    EXPECT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
    // A second start replaces the first before it prints anything.
    EXPECT_EQ(r.out.find(kBannerStart, 1), std::string::npos) << r.out;
  }
}

}  // namespace
