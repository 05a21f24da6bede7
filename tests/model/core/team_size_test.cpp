#include "team_size.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct quota_case {
  const char* text;
  std::optional<double> cpus;
};

TEST(TeamSize, ReadsTheCgroupV2QuotaText) {
  const quota_case cases[] = {
      {"max 100000\n", std::nullopt},  // no limit
      {"150000 100000\n", 1.5},        // one and a half CPUs
      {"400000 100000", 4.0},          // without the newline
      {"  50000\t100000 \n", 0.5},     // any white space
      {"", std::nullopt},              // missing file
      {"garbage\n", std::nullopt},     // not a quota
      {"100000\n", std::nullopt},      // no period
      {"150000 100000 7\n", std::nullopt},
      {"1.5 1\n", std::nullopt},     // the file holds integers
      {"0 100000\n", std::nullopt},  // nonsense quota
      {"-1 100000\n", std::nullopt},
      {"150000 0\n", std::nullopt},  // nonsense period
      {"150000x 100000\n", std::nullopt},
  };
  for (const quota_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cgroup_v2_cpus(c.text), c.cpus);
  }
}

TEST(TeamSize, ReadsTheCgroupV1QuotaAndPeriod) {
  EXPECT_EQ(cgroup_v1_cpus("-1\n", "100000\n"), std::nullopt);  // no limit
  EXPECT_EQ(cgroup_v1_cpus("250000\n", "100000\n"), 2.5);
  EXPECT_EQ(cgroup_v1_cpus("250000\n", ""), std::nullopt);
  EXPECT_EQ(cgroup_v1_cpus("lots\n", "100000\n"), std::nullopt);
}

TEST(TeamSize, TakesTheSmallestLimitOfTheGroupAndItsParents) {
  scratch_folder root;
  const fs::path r = root.path();
  fs::create_directories(r / "a" / "b");
  program_runner::write_file(r / "cpu.max", "max 100000\n");
  program_runner::write_file(r / "a" / "cpu.max", "400000 100000\n");
  program_runner::write_file(r / "a" / "b" / "cpu.max", "max 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(r, "0::/a/b\n"), 4.0);
  EXPECT_EQ(cgroup_cpu_limit(r, "12:cpu:/x\n0::/a\n"), 4.0);
  // The root's own limit counts where the group is not named or climbs out of the root.
  program_runner::write_file(r / "cpu.max", "600000 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(r, "0::/\n"), 6.0);
  EXPECT_EQ(cgroup_cpu_limit(r, "0::/a/../../etc\n"), 6.0);
  EXPECT_EQ(cgroup_cpu_limit(r, ""), 6.0);

  scratch_folder empty;
  EXPECT_EQ(cgroup_cpu_limit(empty.path(), "0::/a/b\n"), std::nullopt);

  scratch_folder v1;
  fs::create_directories(v1.path() / "cpu,cpuacct");
  program_runner::write_file(v1.path() / "cpu,cpuacct" / "cpu.cfs_quota_us", "250000\n");
  program_runner::write_file(v1.path() / "cpu,cpuacct" / "cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(cgroup_cpu_limit(v1.path(), "4:cpu,cpuacct:/\n"), 2.5);
}

TEST(TeamSize, TeamIsTheSmallerOfAffinityAndWholeQuotaCpus) {
  EXPECT_EQ(team_for(15, std::nullopt), 15);
  EXPECT_EQ(team_for(15, 4.0), 4);
  EXPECT_EQ(team_for(15, 1.5), 1);  // a second thread would overrun the quota
  EXPECT_EQ(team_for(15, 0.5), 1);
  EXPECT_EQ(team_for(2, 8.0), 2);
  EXPECT_EQ(team_for(4, 9.2e18), 4);  // a quota far beyond any machine
  EXPECT_EQ(team_for(0, std::nullopt), 1);
}

TEST(TeamSize, WithoutOmpNumThreadsTheTeamIsTheUsableCpus) {
  if (std::getenv("OMP_NUM_THREADS") != nullptr) GTEST_SKIP() << "OMP_NUM_THREADS is set";
  const int cpus = usable_cpus();
  EXPECT_GE(cpus, 1);
  EXPECT_EQ(default_team_size(), cpus);
}

}  // namespace
