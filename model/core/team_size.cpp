#include "team_size.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The whitespace-separated words of `text`.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// The whole of `word` as an integer.
std::optional<long long> integer(std::string_view word) {
  long long value = 0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> ratio(std::optional<long long> quota, std::optional<long long> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

// The text of a small file, or none when it cannot be read.
std::optional<std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void keep_smaller(std::optional<double>& limit, std::optional<double> other) {
  if (other && (!limit || *other < *limit)) limit = other;
}

// The v2 group path of the "0::/path" line, relative to the root ("" for the root itself).
std::optional<std::filesystem::path> v2_group(std::string_view self_cgroup) {
  std::size_t at = 0;
  while (at <= self_cgroup.size()) {
    std::size_t end = self_cgroup.find('\n', at);
    if (end == std::string_view::npos) end = self_cgroup.size();
    const std::string_view line = self_cgroup.substr(at, end - at);
    if (line.rfind("0::", 0) == 0) {
      std::filesystem::path group = std::filesystem::path(line.substr(3)).relative_path();
      // A group path never climbs; one that does is not followed out of the root.
      for (const auto& part : group) {
        if (part == "..") return std::nullopt;
      }
      return group;
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> cgroup_v2_cpus(std::string_view cpu_max) {
  const std::vector<std::string_view> w = words(cpu_max);
  if (w.size() != 2 || w[0] == "max") return std::nullopt;
  return ratio(integer(w[0]), integer(w[1]));
}

std::optional<double> cgroup_v1_cpus(std::string_view quota, std::string_view period) {
  const std::vector<std::string_view> q = words(quota);
  const std::vector<std::string_view> p = words(period);
  if (q.size() != 1 || p.size() != 1) return std::nullopt;
  return ratio(integer(q[0]), integer(p[0]));
}

std::optional<double> cgroup_cpu_limit(const std::filesystem::path& root,
                                       std::string_view self_cgroup) {
  std::optional<double> limit;
  // A limit on any enclosing group binds too; a container sees its own group as the root.
  std::filesystem::path level = root;
  keep_smaller(limit, cgroup_v2_cpus(read_text(level / "cpu.max").value_or("")));
  if (const auto group = v2_group(self_cgroup)) {
    for (const auto& part : *group) {
      level /= part;
      keep_smaller(limit, cgroup_v2_cpus(read_text(level / "cpu.max").value_or("")));
    }
  }
  for (const char* controller : {"cpu", "cpu,cpuacct"}) {
    const auto quota = read_text(root / controller / "cpu.cfs_quota_us");
    const auto period = read_text(root / controller / "cpu.cfs_period_us");
    if (quota && period) keep_smaller(limit, cgroup_v1_cpus(*quota, *period));
  }
  return limit;
}

int team_for(int affinity, std::optional<double> quota) {
  int team = std::max(1, affinity);
  if (quota && *quota < team) team = std::max(1, static_cast<int>(std::floor(*quota)));
  return team;
}

int usable_cpus() {
  int affinity = 0;
  // The mask of a machine with more CPUs than a cpu_set_t holds needs a larger set.
  for (int size = CPU_SETSIZE; size <= (1 << 20) && affinity == 0; size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    if (sched_getaffinity(0, bytes, set) == 0) {
      affinity = CPU_COUNT_S(bytes, set);
    } else if (errno != EINVAL) {
      CPU_FREE(set);
      break;
    }
    CPU_FREE(set);
  }
  if (affinity == 0) affinity = omp_get_num_procs();
  const std::string self = read_text("/proc/self/cgroup").value_or("");
  return team_for(affinity, cgroup_cpu_limit("/sys/fs/cgroup", self));
}

int default_team_size() {
  const char* asked = std::getenv("OMP_NUM_THREADS");
  if (asked != nullptr && *asked != '\0') return omp_get_max_threads();
  return usable_cpus();
}
