/*
 * Decides which free parameters a pass keeps fixed and carries that decision in the sign or zero
 * of their scale factors. read_hold_file loads the orders once the Jacobian exists; held_scale
 * then turns a composite sensitivity into a scale factor, after which the group-count and
 * eigenvector orders set further factors to 0 in the UpgradeSystem. The shared HoldState keeps a
 * mark per parameter: 1 and above for automatic holds, manual_hold for orders from the file. Both
 * of those later steps need the scale factors of the pass in place, since they rank or overwrite
 * them.
 */
#include "held_parameters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "driver_state.h"
#include "kalddata.h"
#include "optimisation_state.h"
#include "statistical_matrices.h"
#include "user_intervention.h"

namespace kald {

namespace {

// Turns a 1-based number into a zero-based offset; at(n + 1) therefore equals n and serves below
// as the length of a span.
std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

std::string manual_line(std::int32_t p) {
  return "    Parameter \"" + kalddata.apar(p).str() + "\" held through manual intervention.";
}

// Marks a parameter held by the file, unless a pass holds it already.
void mark_manual(HoldState& holds, std::int32_t p) {
  if (at(p) < holds.mark.size() && holds.mark[at(p)] == 0) holds.mark[at(p)] = manual_hold;
}

// Marks and sensitivities keep their values because resize fills only new elements, whereas assign
// wipes the orders, so an order dropped from the file does not linger. Each array has at least one
// element.
void size_arrays(HoldState& holds) {
  const KaldData& d = kalddata;
  const auto n = [](std::int32_t k) { return static_cast<std::size_t>(std::max(1, k)); };
  holds.mark.resize(n(d.npar), 0);
  holds.sensitivity.resize(n(d.npar), 0.0);
  holds.manual.assign(n(d.npar), 0);
  holds.group_value.assign(n(d.npargp), 0.0);
  holds.eigen_count.assign(n(d.nespar), 0);
}

}  // namespace

// One failed condition turns the holds off for the iteration, and held_scale then returns plain
// 1/d.
bool hold_arrays_wanted() {
  const KaldData& d = kalddata;
  return d.svdmode <= 0 && d.lsqrmode <= 0 && d.noptmax != 0 && d.noptmax != -2 && d.svstart == 0;
}

std::int32_t read_hold_file(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  HoldState& holds = opt.holds;
  holds.active = hold_arrays_wanted();
  if (holds.active) {
    size_arrays(holds);
    // Marks from the file are renewed from it every iteration.
    for (std::int32_t& m : holds.mark) {
      if (m == manual_hold) m = 0;
    }
    int ifail = 0;
    double lambda = 0.0, relparmax = 0.0, facparmax = 0.0;
    double relpredstp = 0.0, abspredstp = 0.0, initschfac = 0.0, mulschfac = 0.0;
    int upvecbend = 0, nsearch = 0;
    hldread_(ifail, d.npar, d.npargp, d.nespar, lambda, relparmax, facparmax,
             {d.apar.data(), at(d.npar + 1)}, {d.pargnme.data(), at(d.npargp + 1)},
             {holds.manual.data(), at(d.npar + 1)}, {holds.group_value.data(), at(d.npargp + 1)},
             {holds.eigen_count.data(), at(d.nespar + 1)}, d.cline.span(), upvecbend, d.irec,
             relpredstp, abspredstp, initschfac, mulschfac, nsearch, d.kaldmode == 2 ? 1 : 0);
    if (ifail != 0) return 1;
    // A setting replaces the running value only inside its accepted range: mulschfac must exceed
    // 1, while relpredstp, abspredstp and upvecbend also accept 0; the rest must be positive.
    if (lambda > 0.0) state.marquardt_lambda = lambda;
    if (relparmax > 0.0) d.relparmax = relparmax;
    if (relpredstp >= 0.0) d.relpredstp = relpredstp;
    if (abspredstp >= 0.0) d.abspredstp = abspredstp;
    if (initschfac > 0.0) d.initschfac = initschfac;
    if (mulschfac > 1.0) d.mulschfac = mulschfac;
    if (nsearch > 0) d.nsearch = std::min(nsearch, 100);
    if (facparmax > 0.0) {
      // The limit is kept twice: as given in the driver state, and as a base-10 logarithm in
      // kalddata, so 10.0 becomes 1.0 there.
      state.facparmax_given = facparmax;
      d.facparmax = std::log10(facparmax);
    }
    if (upvecbend >= 0) d.upvecbend = upvecbend;
  }
  // This reset also runs when holds are inactive, so no eigenvectors or pass number of an earlier
  // iteration survive. start_lambda is taken after the file may have replaced the lambda.
  holds.eigenvectors.clear();
  holds.eigen_parameters.clear();
  holds.start_lambda = state.marquardt_lambda;
  holds.pass = 0;
  holds.repeating = false;
  return 0;
}

double held_scale(HoldState& holds, std::int32_t p, double d, std::int32_t weighted_items,
                  bool first_pass, bool announce, DriverLines& lines) {
  if (!holds.active || at(p) >= holds.mark.size()) return 1.0 / d;
  holds.sensitivity[at(p)] = d;
  const std::int32_t mark = holds.mark[at(p)];
  // Automatic marks win over the file's orders. The line is written only while the mark equals the
  // current pass number, so an older hold is not announced again.
  if (mark >= 1) {
    if (announce && mark == holds.pass) {
      lines.both_text("    Parameter \"" + kalddata.apar(p).str() +
                      "\" now held through automatic user intervention.");
    }
    return -1.0 / d;
  }
  bool held = holds.manual[at(p)] != 0;
  if (!held) {
    const std::int32_t g = kalddata.ipargp.contains(p) ? kalddata.ipargp(p) : 0;
    const double threshold =
        g >= 1 && at(g) < holds.group_value.size() ? holds.group_value[at(g)] : 0.0;
    // A positive group value is a threshold on the sensitivity per weighted item: d = 2 with 100
    // items gives 0.02, which a threshold of 0.05 holds, and the result is -0.5. Negative values
    // are left to apply_group_count_holds.
    held = threshold > 0.0 && d / std::max(1, weighted_items) <= threshold;
  }
  if (!held) return 1.0 / d;
  mark_manual(holds, p);
  if (first_pass) lines.both_text(manual_line(p));
  return -1.0 / d;
}

// Scale factors start as reciprocals of sensitivities, so the largest magnitude belongs to the
// least sensitive parameter. A parameter already held by held_scale still uses up one of the
// group's count: with value -2 and factors 0.5, -4 and 2, the -4 and the 2 become 0 and only the
// latter is reported.
void apply_group_count_holds(HoldState& holds, UpgradeSystem& sys, bool first_pass,
                             DriverLines& lines) {
  const KaldData& d = kalddata;
  if (!holds.active) return;
  for (std::int32_t g = 1; g <= d.npargp && at(g) < holds.group_value.size(); ++g) {
    const double value = holds.group_value[at(g)];
    if (value >= 0.0) continue;
    const auto count = static_cast<std::int32_t>(std::lround(-value));
    for (std::int32_t c = 1; c <= count; ++c) {
      std::int32_t chosen = 0;
      double largest = -1.0;
      for (std::int32_t i = 1; i <= sys.n; ++i) {
        const std::int32_t p = sys.parameter[at(i)];
        if (!d.ipargp.contains(p) || d.ipargp(p) != g) continue;
        if (std::abs(sys.scale[at(i)]) > largest) {
          largest = std::abs(sys.scale[at(i)]);
          chosen = i;
        }
      }
      // Reached only when the group has no parameter in the solution; a count above the group's
      // size just picks zeros again, as 0 still exceeds the starting -1.
      if (chosen == 0) break;
      const std::int32_t p = sys.parameter[at(chosen)];
      const bool was_free = sys.scale[at(chosen)] > 0.0;
      sys.scale[at(chosen)] = 0.0;
      mark_manual(holds, p);
      if (was_free && first_pass) lines.both_text(manual_line(p));
    }
  }
}

bool eigenvector_holds_wanted(const HoldState& holds, std::int32_t ieig) {
  return holds.active && ieig != 0 &&
         std::any_of(holds.eigen_count.begin(), holds.eigen_count.end(),
                     [](std::int32_t c) { return c > 0; });
}

void keep_eigenvectors(HoldState& holds, const std::vector<std::int32_t>& parameters,
                       std::vector<double> normal) {
  // Cleared first, so that each early return leaves no eigenvectors and apply_eigenvector_holds
  // then does nothing.
  holds.eigenvectors.clear();
  holds.eigen_parameters.clear();
  const auto n = static_cast<std::int32_t>(parameters.size());
  if (n == 0 || normal.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return;
  std::vector<double> values(static_cast<std::size_t>(n), 0.0);
  std::int32_t info = 0;
  ascending_eigen_(n, normal, n, values, info);
  if (info != 0) return;
  normal.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  holds.eigenvectors = std::move(normal);
  holds.eigen_parameters = parameters;
}

void apply_eigenvector_holds(HoldState& holds, UpgradeSystem& sys, bool first_pass,
                             DriverLines& lines) {
  if (!holds.active || holds.eigenvectors.empty()) return;
  const auto n = static_cast<std::int32_t>(holds.eigen_parameters.size());
  // Solution index of each kept parameter (0 when it is no longer free).
  std::vector<std::int32_t> index(static_cast<std::size_t>(n), 0);
  for (std::int32_t k = 1; k <= n; ++k) {
    for (std::int32_t i = 1; i <= sys.n; ++i) {
      if (sys.parameter[at(i)] == holds.eigen_parameters[at(k)]) index[at(k)] = i;
    }
  }
  for (std::int32_t e = 1; e <= n && at(e) < holds.eigen_count.size(); ++e) {
    // Eigenvector e occupies elements (e - 1) * n up to e * n. The copy lets chosen components be
    // zeroed without touching the kept vectors, which a later pass may need again.
    std::vector<double> component(
        holds.eigenvectors.begin() + static_cast<std::ptrdiff_t>(at(e)) * n,
        holds.eigenvectors.begin() + static_cast<std::ptrdiff_t>(e) * n);
    for (std::int32_t c = 1; c <= holds.eigen_count[at(e)]; ++c) {
      std::int32_t chosen = 0;
      double largest = -1.0;
      for (std::int32_t k = 1; k <= n; ++k) {
        // With components 0.1, -0.9 and 0.4 and a count of 2, the second and then the third
        // parameter are held. A parameter that has left the solution is skipped, so the order
        // moves on to the next largest component.
        if (index[at(k)] == 0 || std::abs(component[at(k)]) <= largest) continue;
        largest = std::abs(component[at(k)]);
        chosen = k;
      }
      if (chosen == 0) break;
      component[at(chosen)] = 0.0;
      const std::int32_t i = index[at(chosen)];
      const std::int32_t p = sys.parameter[at(i)];
      const bool was_free = sys.scale[at(i)] > 0.0;
      sys.scale[at(i)] = 0.0;
      mark_manual(holds, p);
      if (was_free && first_pass) lines.both_text(manual_line(p));
    }
  }
}

void clear_automatic_holds(HoldState& holds) {
  // Manual marks stay, because read_hold_file renews them itself.
  for (std::int32_t& m : holds.mark) {
    if (m >= 1) m = 0;
  }
  std::fill(holds.sensitivity.begin(), holds.sensitivity.end(), 0.0);
  holds.pass = 0;
  holds.repeating = false;
}

}  // namespace kald
