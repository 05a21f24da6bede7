/*
 * Interpolates linearly in an eleven-point table of head ratios, once ratios next to 0 and 1 have
 * been settled directly.
 */
#include "weir_submergence.h"

#include <cmath>

double submerged_weir_lookup(double upper, double lower, double exponent) {
  static constexpr double kRatio[11] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.76, 0.8, 0.95, 1.0};
  static constexpr double kFactor[11] = {1, 1, 1, 1, 1, 1, 1, 1, 0.947, 0.75, 0};
  const double r = std::pow(lower / upper, exponent);
  if (r < 1e-7) return 1.0;
  if (r > 1.0 - 1e-7) return 0.0;
  for (int i = 0; i <= 9; ++i) {
    if (std::fabs(r - kRatio[i]) < 1e-4) return kFactor[i];
    if (kRatio[i] < r && r < kRatio[i + 1]) {
      // For r = 0.9: 0.75 + 0.197 * 0.05 / 0.15, about 0.816.
      return kFactor[i + 1] +
             (kFactor[i] - kFactor[i + 1]) * (kRatio[i + 1] - r) / (kRatio[i + 1] - kRatio[i]);
    }
  }
  return 0.0;
}
