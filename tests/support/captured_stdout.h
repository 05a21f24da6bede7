#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

// What `action` prints on standard output.
inline std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
