#pragma once

#include <cstddef>
#include <filesystem>

// The number of file descriptors this process holds open, to show that a stage closes what it
// opened.
inline std::size_t open_descriptor_count() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}
