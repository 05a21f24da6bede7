/*
 * Computes roughness that decays exponentially with depth, and updates running maxima in place.
 * The maxima live in the caller's arrays between calls, so they need starting values before the
 * first one.
 */
#include "overland_roughness.h"

#include <cmath>

#include "parallel_work.h"

void compute_overland_roughness(int64_t first, int64_t last, const double* base,
                                const double* coefficient, const double* depth, double* result) {
  // Base 0.3, coefficient 2 and depth 0.5 give 0.3 * exp(-1), about 0.110; zero depth gives the
  // base.
  for (int64_t i = first; i <= last; ++i)
    result[i] = base[i] * std::exp(-(coefficient[i] * depth[i]));
}

void FindMaxGridDepth(const double* depth, double* maximum, int64_t n) {
#pragma omp parallel for schedule(static) if (team_pays(n))
  for (int64_t i = 1; i <= n; ++i) {
    if (depth[i] > maximum[i]) maximum[i] = depth[i];
  }
}

void FindMaxStreamDepth(const double* const* depth, double** maximum, const long* node_count,
                        int64_t link_count) {
  for (int64_t link = 1; link <= link_count; ++link) {
    for (long node = 1; node <= node_count[link]; ++node) {
      if (depth[node][link] > maximum[node][link]) maximum[node][link] = depth[node][link];
    }
  }
}
