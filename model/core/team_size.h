#pragma once

// The size of the thread team a run starts with: the CPUs this process may use, which on a
// shared machine or in a container is often far below the machine's core count. A team larger
// than that waits for its preempted members at every parallel region.

#include <filesystem>
#include <optional>
#include <string_view>

// CPUs granted by a cgroup v2 "cpu.max" text ("<quota> <period>" or "max <period>"), or none
// when there is no limit or the text cannot be read as one.
std::optional<double> cgroup_v2_cpus(std::string_view cpu_max);

// CPUs granted by the cgroup v1 texts of cpu.cfs_quota_us and cpu.cfs_period_us, or none when
// the quota is -1 (no limit) or a text cannot be read.
std::optional<double> cgroup_v1_cpus(std::string_view quota, std::string_view period);

// The smallest CPU limit of the cgroups this process is in, reading the cgroup file system
// mounted at `root` (v2: every level from the process's group named in the "0::" line of
// `self_cgroup` up to the root; v1: the cpu controller's files), or none without a limit.
std::optional<double> cgroup_cpu_limit(const std::filesystem::path& root,
                                       std::string_view self_cgroup);

// Threads for `affinity` usable CPUs under a quota of `quota` CPUs: the smaller, rounded down
// (a team that overruns its quota is stopped for the rest of each period), at least 1.
int team_for(int affinity, std::optional<double> quota);

// The CPUs of this process's affinity mask and cgroup quota, the smaller, at least 1.
int usable_cpus();

// The team a run starts with: what OMP_NUM_THREADS asks for when it is set, else usable_cpus().
int default_team_size();
