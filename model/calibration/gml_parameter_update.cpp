// Upgrade vector to new parameter values inside the bounds, freezing parameters that sit at a
// bound and are pushed further out, and solving again without them.

#include <cmath>
#include <optional>
#include <vector>

#include "c_format.h"
#include "gml_normal_equations.h"
#include "parameter_upgrade.h"

namespace {

// Distance in the stored units of parval within which a value counts as sitting at its bound.
constexpr double kBoundTolerance = 1e-8;

void announce_freeze(std::FILE* rec, const ParameterEntry& p, bool gradient_out) {
  if (gradient_out) {
    c_printf("      parameter \"%s\" frozen: gradient and update vectors out of bounds\n",
             p.parnme);
    c_fprintf(rec, "      parameter \"%s\" frozen: gradient and update vectors out of bounds\n",
              p.parnme);
  } else {
    c_printf("      parameter \"%s\" frozen: update vectors out of bounds\n", p.parnme);
    c_fprintf(rec, "      parameter \"%s\" frozen: update vectors out of bounds\n", p.parnme);
  }
}

void freeze(KALDControlFile& kcf, ParameterEntry& p, std::FILE* rec, bool gradient_out) {
  // A repeated call must not count or announce the parameter twice, because nfrozen decides
  // whether another solve is worthwhile.
  if (p.frozen != 0) return;
  p.frozen = 1;
  ++kcf.nfrozen;
  announce_freeze(rec, p, gradient_out);
}

// Steps of a value: a new value crossing a bound it did not sit at is cut at that bound.
void apply_step(ParameterEntry& p, double& step) {
  // The flags are cleared before the crossing tests, so a value that has come back inside can be
  // cut again later. A value already flagged at a bound is left outside it here, and the caller
  // decides whether to freeze it.
  p.parval += step;
  if (p.parval < p.parubnd && p.at_upper != 0) p.at_upper = 0;
  if (p.parval > p.parlbnd && p.at_lower != 0) p.at_lower = 0;
  if (p.parval > p.parubnd && p.at_upper == 0) {
    // The step shrinks by the same excess as the value, so value minus step still gives the
    // starting point. From 9.5 with a step of 1 and a bound of 10, the value becomes 10 and the
    // step 0.5.
    step -= p.parval - p.parubnd;
    p.parval = p.parubnd;
    p.at_upper = 1;
  }
  if (p.parval < p.parlbnd && p.at_lower == 0) {
    step += p.parlbnd - p.parval;
    p.parval = p.parlbnd;
    p.at_lower = 1;
  }
}

// Jacobian columns of the adjustable parameters chosen by `keep`, in adjustable order.
template <class Keep>
int64_t gather_columns(const KALDControlFile& kcf, const std::vector<int64_t>& map,
                       double** jacobian, owned_dmatrix& out, Keep keep) {
  const int64_t rows = kcf.nobs + kcf.nprior;
  int64_t j = 0;
  for (int64_t k = 1; k <= kcf.nadj; ++k) {
    if (!keep(kcf.params[map[k]])) continue;
    // Kept columns are packed without gaps: if parameter 2 of 3 is dropped, column 3 lands in
    // column 2. Whoever unpacks a solution must apply the same test in the same order.
    ++j;
    for (int64_t i = 1; i <= rows; ++i) out[i][j] = jacobian[i][k];
  }
  return j;
}

}  // namespace

// With nothing held, upgrade arrives as the solved step; otherwise it is overwritten by a solve
// that leaves out the held columns. Steps are added to parval directly, and upgrade is corrected
// along with it so that a later solve can take them back.
int16_t UpdateParameters2(double** jacobian, double** prior_matrix, double** weights,
                          KALDControlFile& kcf, double* upgrade, int64_t* idx, std::FILE* rec) {
  const int64_t nadj = kcf.nadj;
  const int64_t rows = kcf.nobs + kcf.nprior;
  const std::vector<int64_t> map(idx, idx + nadj + 1);
  // Taken before a step is applied, so the solves below share the prior values of the starting
  // point.
  const std::vector<double> ap =
      prior_values(prior_matrix, kcf.nprior, nadj, adjustable_values(kcf, map));

  // The descent vector depends only on the base run, so it is computed once, when first needed.
  std::optional<std::vector<double>> descent;
  auto g = [&](int64_t k) {
    if (!descent) {
      descent = descent_vector(jacobian, rows, nadj, weights, residual_vector(kcf, ap.data()));
    }
    return (*descent)[k];
  };

  owned_dmatrix reduced(rows > 0 ? rows : 1, nadj > 0 ? nadj : 1);
  std::vector<double> reduced_upgrade(nadj + 1, 0.0);

  if (kcf.nheld > 0) {
    const int64_t cols = gather_columns(kcf, map, jacobian, reduced,
                                        [](const ParameterEntry& p) { return p.held == 0; });
    GMLParameterUpgrade1a2General(reduced.get(), ap.data(), rows, cols, weights, kcf,
                                  reduced_upgrade.data());
    OptimalUpgradeLength3(reduced.get(), ap.data(), weights, kcf, reduced_upgrade.data());
    int64_t j = 0;
    for (int64_t k = 1; k <= nadj; ++k) {
      // The index into the packed solution advances only for parameters that are not held,
      // matching the gathered columns; a held one gets a zero step.
      upgrade[k] = kcf.params[map[k]].held != 0 ? 0.0 : reduced_upgrade[++j];
    }
  }

  for (int64_t k = 1; k <= nadj; ++k) {
    ParameterEntry& p = kcf.params[map[k]];
    if (p.frozen != 0) continue;
    apply_step(p, upgrade[k]);
    const double start = p.parval - upgrade[k];
    if (p.parval > p.parubnd && p.at_upper == 1) {
      // The whole descent step is tried from the starting value. At a bound of 10 with start 10, a
      // component of -2 gives 8 and postpones the decision, while +2 gives 12 and freezes the
      // parameter at 10.
      if (start + g(k) <= p.parubnd) {
        p.parval = start + upgrade[k];
      } else {
        p.parval = p.parubnd;
        freeze(kcf, p, rec, true);
      }
    }
    if (p.parval < p.parlbnd && p.at_lower == 1) {
      if (start + g(k) >= p.parlbnd) {
        p.parval = start + upgrade[k];
      } else {
        p.parval = p.parlbnd;
        freeze(kcf, p, rec, true);
      }
    }
  }

  // At a bound, pushed outward while the descent step points back in.
  if (kcf.nfrozen == 0) {
    // Reached when the gradient test froze nothing, so a parameter still outside by more than the
    // tolerance is now frozen on its update step alone.
    for (int64_t k = 1; k <= nadj; ++k) {
      ParameterEntry& p = kcf.params[map[k]];
      if (p.parval > p.parubnd && p.parval - p.parubnd > kBoundTolerance && p.at_upper == 1) {
        p.parval = p.parubnd;
        freeze(kcf, p, rec, false);
      }
      if (p.parval < p.parlbnd && p.parlbnd - p.parval > kBoundTolerance && p.at_lower == 1) {
        p.parval = p.parlbnd;
        freeze(kcf, p, rec, false);
      }
    }
  }

  auto is_free = [](const ParameterEntry& p) { return p.frozen == 0 && p.held == 0; };
  // A further solve needs a frozen parameter, whose removal changes the system, and at least one
  // parameter left to move.
  bool solve_again = kcf.nfrozen > 0 && kcf.nfrozen + kcf.nheld < nadj;
  while (solve_again) {
    std::vector<double> start(nadj + 1, 0.0);
    for (int64_t k = 1; k <= nadj; ++k) {
      ParameterEntry& p = kcf.params[map[k]];
      if (!is_free(p)) continue;
      // Takes back the step applied last, so the smaller system is solved from the original point.
      // This relies on upgrade[k] holding the step after any cut; frozen parameters stay at their
      // bound.
      p.parval -= upgrade[k];
      start[k] = p.parval;
      // The flags may describe the position after the withdrawn step, so they are derived afresh
      // from the restored value before apply_step reads them.
      p.at_upper = (p.parval >= p.parubnd || std::fabs(p.parval - p.parubnd) < kBoundTolerance);
      p.at_lower = (p.parval <= p.parlbnd || std::fabs(p.parval - p.parlbnd) < kBoundTolerance);
    }
    const int64_t cols = gather_columns(kcf, map, jacobian, reduced, is_free);
    GMLParameterUpgrade1a2General(reduced.get(), ap.data(), rows, cols, weights, kcf,
                                  reduced_upgrade.data());
    OptimalUpgradeLength2(reduced.get(), ap.data(), weights, kcf, reduced_upgrade.data());

    int64_t new_freezes = 0;
    int64_t j = 0;
    for (int64_t k = 1; k <= nadj; ++k) {
      ParameterEntry& p = kcf.params[map[k]];
      if (!is_free(p)) {
        upgrade[k] = 0.0;
        continue;
      }
      // The test above runs before this parameter can be frozen below, so j stays in line with the
      // columns gathered for this round.
      double& step = reduced_upgrade[++j];
      apply_step(p, step);
      const bool above = p.parval > p.parubnd && p.at_upper == 1;
      const bool below = p.parval < p.parlbnd && p.at_lower == 1;
      if (above || below) {
        const double bound = above ? p.parubnd : p.parlbnd;
        const bool gradient_out = above ? start[k] + g(k) > bound : start[k] + g(k) < bound;
        step = 0.0;
        p.parval = bound;
        freeze(kcf, p, rec, gradient_out);
        ++new_freezes;
      }
      upgrade[k] = step;
    }
    // Another round needs a new freeze, so the number of rounds is limited by the number of
    // adjustable parameters.
    solve_again = new_freezes > 0 && kcf.nfrozen + kcf.nheld < nadj;
  }

  for (int64_t k = 1; k <= nadj; ++k) {
    ParameterEntry& p = kcf.params[map[k]];
    if (p.frozen != 0) continue;
    // An excess within the tolerance passes the freeze tests, so it is trimmed here. The parameter
    // was already at its bound, hence the recorded step becomes 0.
    if (p.at_lower != 0 && p.parval < p.parlbnd) {
      p.parval = p.parlbnd;
      upgrade[k] = 0.0;
    }
    if (p.at_upper != 0 && p.parval > p.parubnd) {
      p.parval = p.parubnd;
      upgrade[k] = 0.0;
    }
  }

  // Tied parameters are refreshed last, once the values they depend on are final.
  refresh_tied_parameters(kcf, 0);
  return 0;
}
