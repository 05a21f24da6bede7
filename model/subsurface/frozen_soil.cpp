#include "frozen_soil.h"

#include <cmath>

double K_frozen_soil(double K, double f) {
  const double reduced = std::exp(f * std::log(K) + (1.0 - f) * std::log(1e-6));
  // A non-positive K has no logarithm; it is returned as it is.
  return reduced < K ? reduced : K;
}
