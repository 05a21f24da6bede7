/*
 * Declares the kernel and its options record, which caps its own slope limit.
 */
#pragma once

#include <cstdint>

struct flow_options {
  static constexpr double kCeiling = 2.0;
  double slope_limit = 0.0;
  int64_t lateral = 0;

  /* A slope_limit of 3.5 gives 2.0 and 0.5 stays 0.5; a NaN fails the comparison and also gives
     2.0. */
  double capped() const { return slope_limit < kCeiling ? slope_limit : kCeiling; }
};

double flow(const flow_options& opt);
