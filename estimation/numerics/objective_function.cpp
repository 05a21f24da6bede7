/*
 * Computes weighted sums of squared differences between model outputs and observed values, over a
 * set of rows chosen by a mode number. Most modes of objclc_ reduce to one weighted_sum call with
 * a row range, a kind of term and a row filter; the mode that splits phi in two has its own loop.
 * Values of 1e150 or more mark a failed run and turn the sum into 1e299, except in that split
 * mode. outputs_objective applies this to the shared case data.
 */
#include "objective_function.h"

#include <cmath>

#include "kalddata.h"

namespace kald {

namespace {

// The square of a value below this limit stays under 1e300, within the range of a double.
constexpr double failure_threshold = 1.0e150;
constexpr double failed_phi = 1.0e299;

enum class term { residual, value_weighted, value_plain };

// Sums w*r^2 over the items that `include` selects; returns false (phi = 1e299) on a failed item.
template <typename Select>
bool weighted_sum(double& phi, int first, int last, std::span<const double> a,
                  std::span<const double> b, std::span<const double> w, term kind, Select include,
                  int* count = nullptr) {
  // Adds to the caller's phi, which must start at 0. `b` is read only for residuals and `w` not at
  // all for plain values, so spans that a kind does not use are never indexed.
  for (int i = first; i <= last; ++i) {
    if (!include(i)) continue;
    if (count) ++*count;
    const auto k = static_cast<std::size_t>(i - 1);
    const double d = kind == term::residual ? a[k] - b[k] : a[k];
    // The items left are not read: one failed item makes the whole sum meaningless.
    if (std::fabs(d) >= failure_threshold) {
      phi = failed_phi;
      return false;
    }
    phi += kind == term::value_plain ? d * d : w[k] * d * d;
  }
  return true;
}

}  // namespace

// The order of the tests matters: -999 also lies in the range for single groups and 888888 in the
// range from 100000 up, so both are tested first. A mode that no branch takes, such as 0, leaves
// phi at 0.
void objclc_(int mode, double& phi, int n, int nprior, int nobs, std::span<const double> a,
             std::span<const double> b, std::span<const double> w, std::span<const int> g,
             int ngroups, std::span<const int> flags, double& phi2) {
  phi = 0.0;
  phi2 = 0.0;
  const auto all = [](int) { return true; };
  const auto group_of = [&](int i) { return g[static_cast<std::size_t>(i - 1)]; };

  if (mode == 1) {
    weighted_sum(phi, 1, n, a, b, w, term::residual, all);
  } else if (mode == 2) {
    weighted_sum(phi, 1, n, a, b, w, term::value_weighted, all);
  } else if (mode == 3) {
    weighted_sum(phi, 1, n, a, b, w, term::value_plain, all);
  } else if (mode == 4) {
    if (nprior != 0) weighted_sum(phi, nobs + 1, n, a, b, w, term::residual, all);
  } else if (mode == -999) {
    int count = 0;
    const bool ok = weighted_sum(
        phi, nobs + 1, n, a, b, w, term::residual, [&](int i) { return group_of(i) == -1; },
        &count);
    // Tells "no ungrouped prior information" apart from a true sum of 0; a failed sum keeps its
    // 1e299.
    if (ok && count == 0) phi = -1.0e300;
  } else if (mode == 888888) {
    for (int i = 1; i <= n; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      double d = a[k] - b[k];
      // Clamps instead of giving up, so the split of rows between phi and phi2 survives a failed
      // item; the sign is lost, but the value is squared.
      if (std::fabs(d) >= failure_threshold) d = failure_threshold;
      const int group = g[k];
      // Rows without a group (ungrouped prior information) have no flag: they go to phi2.
      const bool flagged =
          group >= 1 && group <= ngroups && flags[static_cast<std::size_t>(group - 1)] != 0;
      (flagged ? phi : phi2) += w[k] * d * d;
    }
  } else if (mode <= -1 && mode >= -99998) {
    const int group = -mode;
    weighted_sum(phi, 1, n, a, b, w, term::residual, [&](int i) { return group_of(i) == group; });
  } else if (mode >= 100000) {
    const int group = mode - 100000;
    weighted_sum(phi, 1, n, a, b, w, term::residual, [&](int i) { return group_of(i) == group; });
  } else if (mode <= -100000) {
    // Every row outside one group: -100003 leaves out group 3.
    const int group = -mode - 100000;
    weighted_sum(phi, 1, n, a, b, w, term::residual, [&](int i) { return group_of(i) != group; });
  }
}

void objclc1_(double& result, int n, std::span<const double> v) {
  result = 0.0;
  for (int i = 0; i < n; ++i) {
    const double e = v[static_cast<std::size_t>(i)];
    if (std::fabs(e) >= failure_threshold) {
      result = failed_phi;
      return;
    }
    result += e * e;
  }
}

// Passes no flags, so mode 888888, which reads them, must not be used here.
double outputs_objective(const KaldArray<double>& outputs, int mode) {
  const KaldData& d = kalddata;
  double phi = 0.0;
  double second = 0.0;
  objclc_(mode, phi, d.nxrow, d.nprior, d.nobs, first(outputs, d.nxrow), first(d.oval, d.nxrow),
          first(d.owght, d.nxrow), first(d.nobgnm, d.nxrow), d.nobsgp, {}, second);
  return phi;
}

}  // namespace kald
