#pragma once

// How the threads of a team wait between parallel regions. The OpenMP run time reads its wait
// policy from the environment once, when it is loaded, so the program chooses one by starting
// itself again with the variable set.

// The variable and value the program runs with when the user set no wait policy.
inline constexpr const char* kWaitVariable = "OMP_WAIT_POLICY";
inline constexpr const char* kWaitValue = "passive";

// True when the environment already says how threads wait (OMP_WAIT_POLICY or GOMP_SPINCOUNT).
bool wait_policy_is_set();

// Starts this program again with the same arguments and kWaitVariable=kWaitValue when no wait
// policy is set; returns only when none was set and the new start failed, or one was set.
// The variable set for the new start keeps it from starting itself again.
void start_with_wait_policy(char** argv);
