#include "wait_policy.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

bool wait_policy_is_set() {
  return std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv(kWaitVariable) != nullptr;
}

void start_with_wait_policy(char** argv) {
  if (wait_policy_is_set() || argv == nullptr || argv[0] == nullptr) return;
  // The program's own file, named as itself so that process lists still show its name.
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  if (setenv(kWaitVariable, kWaitValue, 1) != 0) return;
  execv(self, argv);
  // No new start (the file was replaced, say): the run goes on with the run time's own policy,
  // and the programs this one starts choose for themselves.
  unsetenv(kWaitVariable);
}
