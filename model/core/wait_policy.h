#pragma once

// How the threads of a team wait between parallel regions. The OpenMP run time reads its wait
// policy from the environment once, when it is loaded, so the program chooses one by starting
// itself again with the variable set.

// The variable and value the program runs with when the user set no wait policy: a waiting
// thread spins for a few tens of microseconds, which bridges the short gaps between one step's
// parallel loops on an idle machine, and then sleeps, so that on a busy one it gives its CPU
// back (the run time's own default spins ten times as long).
inline constexpr const char* kWaitVariable = "GOMP_SPINCOUNT";
inline constexpr const char* kWaitValue = "30000";

// True when the environment already says how threads wait (OMP_WAIT_POLICY or GOMP_SPINCOUNT).
bool wait_policy_is_set();

// Starts this program again with the same arguments and kWaitVariable=kWaitValue when no wait
// policy is set; returns only when none was set and the new start failed, or one was set.
// The variable set for the new start keeps it from starting itself again.
void start_with_wait_policy(char** argv);
