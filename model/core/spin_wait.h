#pragma once

#include <thread>

// One round of a thread's wait for another thread's progress. Such a wait is usually a few
// cells or part of one line, so it spins; past a few thousand rounds the thread waited for has
// likely lost its core on a busy machine, and this one gives its own up.
inline void spin_wait_round(long spins) {
  if (spins < 4000) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}
