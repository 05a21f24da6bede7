/*
 * Builds the linear system of one parameter upgrade from the weighted Jacobian and solves it for a
 * given Marquardt lambda by Cholesky factorisation, by SVD of the normal matrix or of the weighted
 * Jacobian, or by LSQR. form_upgrade_system comes first: it gathers the free parameters, applies
 * holds and fills opt.system. solve_upgrade can then be called for one lambda after another,
 * leaving the upgrade in opt.system.update. Settings, weights and the Jacobian are read from the
 * global kalddata, and a re-forming pass also changes the transformation codes there. Separately,
 * prepare_covariance_matrices turns covariance matrices into weights for rotated observations, and
 * skip_comp_ recognises a lambda that a batch has already covered.
 */
#include "upgrade_solution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cholesky.h"
#include "compressed_jacobian.h"
#include "covariance_rotation.h"
#include "edit_format.h"
#include "held_parameters.h"
#include "iteration_record.h"
#include "kalddata.h"
#include "lapack.h"
#include "lsqr.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "predictive_mode.h"
#include "statistical_matrices.h"
#include "unit_table.h"

namespace kald {

namespace {

// Both constants pass through float on purpose, so the double holds the nearest single-precision
// value: 1.3f becomes about 1.29999995, which can change a rounded result (see the work size in
// decompose_weighted_jacobian).
constexpr double single_1e30 = static_cast<double>(1.0e30f);
constexpr double jacobian_work_factor = static_cast<double>(1.3f);

// Turns a 1-based index into a vector offset. It also serves as a size: at(n + 1) equals n, so
// assign(at(n + 1)) makes n elements. The argument must be at least 1, as 0 would wrap to the
// largest size_t.
std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

// Element (i, k) of a column-major matrix of leading dimension ld.
double& element(std::vector<double>& a, std::int32_t ld, std::int32_t i, std::int32_t k) {
  // With ld = 5, element (3, 2) lies at offset 1 * 5 + 2 = 7. The ld given must be the one the
  // matrix was stored with, which is nespar, n or m depending on the matrix.
  return a[static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(ld) + at(i)];
}

// Chooses the Jacobian store: the compressed arrays xc and ixc when true, the dense d.x when
// false.
bool compressed() { return kalddata.maxcompdim > 1; }

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

// Sums over the Jacobian of the free parameters, dense or compressed. `fail` is set when the
// compressed store has no room for an end mark.
class JacobianSums {
 public:
  // Keeps a reference to the modelled values, so the array must outlive this object.
  explicit JacobianSums(const KaldArray<double>& modval) : modval_(modval) {}

  // g' = sum over rows of x w (o - m).
  double half_gradient(std::int32_t col) {
    KaldData& d = kalddata;
    double s = 0.0;
    if (!compressed()) {
      for (std::int32_t k = 1; k <= d.nxrow; ++k) {
        s += d.x(k, col) * d.owght(k) * (d.oval(k) - modval_(k));
      }
      return s;
    }
    std::int32_t flag = 0;
    // With pr_index 1 the product stops at the last observation, because for_prior adds the
    // prior-information coefficients from their own list. Otherwise the store is read through to
    // nxrow.
    const std::int32_t last = d.pr_index == 1 ? d.nobs : d.nxrow;
    single_vector_mul1_(flag, d.ncompdim, 1, last, d.xc, d.ixc, col, d.owght, d.oval, modval_, s);
    // The failure is latched, so a later success cannot clear it. Callers finish their loop and
    // test failed() once; until then the sums may be unusable.
    fail_ = fail_ || flag != 0;
    for_prior(col, [&](std::int32_t row, double v) {
      s += v * d.owght(row) * (d.oval(row) - modval_(row));
    });
    return s;
  }

  // d^2 = sum over rows of w x^2.
  double squared_sensitivity(std::int32_t col) {
    KaldData& d = kalddata;
    double s = 0.0;
    if (!compressed()) {
      // Rows of zero weight add nothing, so a parameter that acts on zero-weighted rows alone gets
      // 0 here and is reported by gather as having no effect.
      for (std::int32_t k = 1; k <= d.nxrow; ++k) s += d.owght(k) * d.x(k, col) * d.x(k, col);
      return s;
    }
    std::int32_t flag = 0;
    const std::int32_t last = d.pr_index == 1 ? d.nobs : d.nxrow;
    single_vector_mul2_(flag, d.ncompdim, 1, last, d.xc, d.ixc, col, d.owght, s);
    fail_ = fail_ || flag != 0;
    for_prior(col, [&](std::int32_t row, double v) { s += v * v * d.owght(row); });
    return s;
  }

  // sum over rows of w x_j x_j'.
  double cross(std::int32_t col1, std::int32_t col2) {
    KaldData& d = kalddata;
    double s = 0.0;
    if (!compressed()) {
      for (std::int32_t k = 1; k <= d.nxrow; ++k) s += d.owght(k) * d.x(k, col1) * d.x(k, col2);
      return s;
    }
    std::int32_t flag = 0;
    dual_vector_mul_(flag, d.ncompdim, 1, d.nxrow, d.xc, d.ixc, d.owght, col1, col2, s);
    fail_ = fail_ || flag != 0;
    return s;
  }

  bool failed() const { return fail_; }

 private:
  // The prior-information coefficients of a column when they are kept apart from the store.
  template <typename F>
  static void for_prior(std::int32_t col, F f) {
    // Scans the whole coefficient list for one column: ixpc holds the column, ixpr the row and
    // xpval the value. The cost per call therefore grows with npr_nonzero, not with the entries of
    // the column.
    const KaldData& d = kalddata;
    if (d.pr_index != 1) return;
    for (std::int32_t j = 1; j <= d.npr_nonzero; ++j) {
      if (d.ixpc(j) == col) f(d.ixpr(j), d.xpval(j));
    }
  }

  const KaldArray<double>& modval_;
  bool fail_ = false;
};

// Reports the lack of storage and gives the flag value 1 that callers hand on; failures of writing
// are returned as 2 in this code.
std::int32_t storage_failure() {
  stperr_(181, 0, "", 0, "", kalddata.cline.span());
  return 1;
}

// The weighted-item count N_w.
std::int32_t weighted_items(const DriverState& state) {
  const KaldData& d = kalddata;
  std::int32_t n = 0;
  // While a prediction is active the last observation is left out of the count. With 10
  // observations of positive weight and 3 weighted prior items the result is 13, or 12 with a
  // prediction.
  const std::int32_t last_obs = state.prediction_active != 0 ? d.nobs - 1 : d.nobs;
  for (std::int32_t k = 1; k <= last_obs; ++k) n += d.owght(k) > 0.0 ? 1 : 0;
  if (d.nprior >= 1) {
    for (std::int32_t k = d.nobs + 1; k <= d.nxrow; ++k) n += d.owght(k) > 0.0 ? 1 : 0;
  }
  // Never below 1, because gather divides sensitivities by this count.
  return std::max(n, 1);
}

// The statistical matrices of the iteration: the unscaled normal matrix of the free parameters
// when a matrix is asked for.
std::int32_t write_matrices(DriverState& state, OptimisationState& opt) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const bool wanted = state.icov_saved != 0 || state.icor_saved != 0 || state.ieig_saved != 0;
  std::vector<double> normal(static_cast<std::size_t>(std::max(1, sys.n * sys.n)), 0.0);
  // If this test fails, wrtmat_ still runs but receives a matrix of zeros.
  if (wanted && d.memsave != 1 && state.regularisation_active == 0) {
    JacobianSums sums(state.modval);
    for (std::int32_t i = 1; i <= sys.n; ++i) {
      // The matrix is symmetric, so one half is summed and mirrored. Its leading dimension is n,
      // unlike the system matrix of form_normal_system, which uses nespar.
      for (std::int32_t k = 1; k <= i; ++k) {
        const double v = sums.cross(sys.column[at(i)], sys.column[at(k)]);
        element(normal, sys.n, i, k) = v;
        element(normal, sys.n, k, i) = v;
      }
    }
    if (sums.failed()) return storage_failure();
    if (eigenvector_holds_wanted(opt.holds, state.ieig_saved))
      keep_eigenvectors(opt.holds, sys.parameter, normal);
  }
  std::vector<int> groups(static_cast<std::size_t>(std::max(1, d.nobsgp)), 0);
  StatisticalMatricesInput in;
  in.ignf = d.ignf;
  in.order = sys.n;
  in.iteration = state.iteration_number;
  in.pval = {d.pval.data(), static_cast<std::size_t>(d.npar)};
  in.modelled = {state.modval.data(), static_cast<std::size_t>(state.modval.size())};
  in.normal = normal;
  in.icov = state.icov_saved;
  in.icor = state.icor_saved;
  in.ieig = state.ieig_saved;
  in.regularisation = state.regularisation_active;
  in.regularisation_groups = groups;
  in.memsave = d.memsave == 1 ? 1 : 0;
  in.noptmax = d.noptmax;
  int flag = 0;
  wrtmat_(flag, in);
  return flag == 0 ? 0 : 2;
}

// Walks the parameters for one pass: solution order, gradient, sensitivities, scale factors.
// `messages` on the first pass of an iteration, `announce` on any pass but the re-forming after
// gluing.
FormOutcome gather(DriverState& state, OptimisationState& opt, bool messages, bool announce,
                   std::int32_t& flag) {
  KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const bool boundscale = d.iboundscale != 0;
  sys.column.clear();
  sys.parameter.clear();
  sys.gradient.clear();
  sys.half_gradient.clear();
  sys.bounds_scale.clear();
  // Counts every parameter that owns a Jacobian column, free or not, so that column numbers stay
  // right when some are frozen. If parameters 1, 3 and 4 own columns and 3 is not free, column
  // becomes {1, 3} and parameter becomes {1, 4}.
  std::int32_t col = 0;
  JacobianSums sums(state.modval);
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    const std::int32_t code = d.itrans(p);
    if (!owns_column(code)) continue;
    ++col;
    if (!is_free_code(code)) continue;
    sys.column.push_back(col);
    sys.parameter.push_back(p);
    // A missing range, or bounds scaling switched off, gives the neutral factor 1.
    const double b =
        boundscale && at(col) < opt.parameter_range.size() ? opt.parameter_range[at(col)] : 1.0;
    sys.bounds_scale.push_back(b);
    const double g1 = sums.half_gradient(col);
    sys.half_gradient.push_back(g1);
    // Phi is the sum of w (o - m)^2, hence the factor -2; with bounds scaling the derivative is
    // taken in the scaled variable and gains b. The half gradient above stays unscaled because
    // form_normal_system applies its own scaling to it.
    sys.gradient.push_back(-2.0 * g1 * (boundscale ? b : 1.0));
  }
  if (sums.failed()) {
    flag = storage_failure();
    return FormOutcome::failed;
  }
  sys.n = static_cast<std::int32_t>(sys.column.size());
  if (sys.n == 0) return FormOutcome::no_free_parameter;
  objclc1_(sys.gradient_norm, sys.n, sys.gradient);
  sys.gradient_norm = std::sqrt(sys.gradient_norm);
  // A zero gradient ends the pass before any scale factor is made. The caller gets gradient_zero
  // only if the message could be written, otherwise failed.
  if (sys.gradient_norm <= 0.0) {
    DriverLines lines;
    lines.both_text(std::string(messages ? 4 : 7, ' ') +
                    "phi gradient zero in non-frozen parameter space");
    if (messages && opt.sensitivities_to_file) {
      (void)kald_units().write_line(d.isns,
                                    " Phi gradient zero:-   all parameter sensitivities are zero "
                                    "or near-zero.");
    }
    flag = lines.finish();
    return flag == 0 ? FormOutcome::gradient_zero : FormOutcome::failed;
  }
  sys.weighted_items = weighted_items(state);

  // Scale factors start at 0, and 0 is also the mark of a parameter that takes no part: it stays
  // so for one without effect on the observations.
  sys.sensitivity.assign(at(sys.n + 1), 0.0);
  sys.scale.assign(at(sys.n + 1), 0.0);
  sys.no_effect_count = 0;
  DriverLines lines;
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    const std::int32_t p = sys.parameter[at(i)];
    const double d2 = sums.squared_sensitivity(sys.column[at(i)]);
    double di = 0.0;
    // Counted in every pass but announced only with messages; the blank record line goes before
    // the first such parameter alone.
    if (d2 <= 0.0) {
      ++sys.no_effect_count;
      if (messages) {
        if (sys.no_effect_count == 1) lines.record_text("");
        lines.both_text("    Parameter " + quoted(d.apar(p).view()) +
                        " has no effect on observations.");
      }
    } else {
      di = std::sqrt(d2);
    }
    sys.sensitivity[at(i)] = di;
    // The file gets the sensitivity per weighted item: 6.0 with 12 items is written as 0.5.
    // held_scale receives the undivided value and the count separately.
    if (messages && opt.sensitivities_to_file) write_sensitivity_line(p, di / sys.weighted_items);
    if (di > 0.0) {
      sys.scale[at(i)] =
          held_scale(opt.holds, p, di, sys.weighted_items, messages, announce, lines);
    }
  }
  // Has to follow the loop, since it works on the completed set of scale factors.
  apply_group_count_holds(opt.holds, sys, messages, lines);
  if (sums.failed()) {
    flag = storage_failure();
    return FormOutcome::failed;
  }
  flag = lines.finish();
  return flag == 0 ? FormOutcome::formed : FormOutcome::failed;
}

// Right-hand side and (unless LSQR or the SVD of the weighted Jacobian) the normal matrix.
std::int32_t form_normal_system(DriverState& state, OptimisationState& opt) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const bool boundscale = d.iboundscale != 0;
  sys.rhs.assign(at(sys.n + 1), 0.0);
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    const double g1 = sys.half_gradient[at(i)];
    // The Cholesky route solves in variables scaled by s_i, so its right-hand side carries s_i.
    // The SVD routes use b_i or no factor, and LSQR builds its own right-hand side from the
    // residuals.
    if (d.svdmode == 0) {
      sys.rhs[at(i)] = sys.scale[at(i)] * g1;
    } else {
      sys.rhs[at(i)] = boundscale ? sys.bounds_scale[at(i)] * g1 : g1;
    }
  }
  sys.normal.clear();
  sys.kept_diagonal.clear();
  // These two methods work on the Jacobian itself, so the normal matrix stays empty and its cost
  // is avoided.
  if (d.lsqrmode == 1 || d.svdmode == 2) return 0;
  // The leading dimension is nespar, not n, so n must not exceed it. The routes recompute the same
  // ld and would read wrong elements if this changed alone.
  const std::int32_t ld = std::max(1, d.nespar);
  sys.normal.assign(static_cast<std::size_t>(ld) * static_cast<std::size_t>(ld), 0.0);
  JacobianSums sums(state.modval);
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    for (std::int32_t k = 1; k <= i; ++k) {
      const double n = sums.cross(sys.column[at(k)], sys.column[at(i)]);
      double c = n;
      // Scaling both sides leaves a whole row and column of zeros for a parameter whose scale
      // factor is 0. solve_upgrade later puts a positive value on its diagonal.
      if (d.svdmode == 0) {
        c = sys.scale[at(k)] * n * sys.scale[at(i)];
      } else if (boundscale) {
        c = sys.bounds_scale[at(k)] * n * sys.bounds_scale[at(i)];
      }
      element(sys.normal, ld, k, i) = c;
      element(sys.normal, ld, i, k) = c;
    }
  }
  if (sums.failed()) return storage_failure();
  // The diagonal is saved without any lambda so that every lambda starts from it instead of adding
  // to the last. With 10 on the diagonal, terms of 5 and then 2 give 15 and 12, not 17.
  if (d.svdmode == 1 && d.rlambda1 != 0.0) {
    sys.kept_diagonal.resize(at(sys.n + 1));
    for (std::int32_t i = 1; i <= sys.n; ++i)
      sys.kept_diagonal[at(i)] = element(sys.normal, ld, i, i);
  }
  return 0;
}

// Freezes the free parameters whose bound-stick count is negative by shifting their transformation
// code, and tells the caller whether the system must be formed again. The shifted code must no
// longer count as free, or the loop in form_upgrade_system would not end.
bool freeze_glued(const OptimisationState& opt) {
  KaldData& d = kalddata;
  bool any = false;
  for (std::int32_t p = 1; p <= d.npar; ++p) {
    if (!is_free_code(d.itrans(p))) continue;
    if (at(p) < opt.bound_stick_count.size() && opt.bound_stick_count[at(p)] < 0) {
      d.itrans(p) -= 2000000;
      any = true;
    }
  }
  return any;
}

// Writes the values seven per line, each as one blank and G14.7.
void write_seven(RecordLines& out, const std::vector<double>& v, std::int32_t n) {
  // Sixteen values make lines of 7, 7 and 2; n = 0 writes nothing.
  for (std::int32_t first = 1; first <= n; first += 7) {
    std::string line;
    for (std::int32_t k = first; k <= std::min(n, first + 6); ++k) {
      line += " " + edit_text("(1PG14.7)", {v[at(k)]});
    }
    out.text(line);
  }
}

// Singular values into the SVD record, truncation and the count used.
std::int32_t truncate_singular_values(const std::vector<double>& values, std::int32_t count,
                                      std::int32_t n, const std::vector<double>& vectors,
                                      std::int32_t ld, bool vectors_by_row, bool consuming,
                                      std::int32_t& used) {
  const KaldData& d = kalddata;
  RecordLines out(d.isdf);
  // A consuming call writes nothing, yet the truncation and its failures are the same, so the
  // count used does not depend on the output.
  if (!consuming) {
    out.blank();
    out.text(" SINGULAR VALUES:-");
    write_seven(out, values, count);
    if (d.eigwrite != 0) {
      out.blank(2);
      out.text(d.svdmode == 1 ? std::string(" MATRIX OF EIGENVECTORS:-")
                              : " MATRIX OF FIRST " + std::to_string(count) + " EIGENVECTORS:-");
      std::vector<double> row(at(count + 1));
      for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t k = 1; k <= count; ++k) {
          // The weighted-Jacobian route supplies V', where vector k is row k; the normal-matrix
          // route supplies U, where it is column k. Either way one printed row belongs to one
          // parameter.
          row[at(k)] = vectors_by_row ? vectors[at(k) + static_cast<std::size_t>(i - 1) * ld]
                                      : vectors[at(i) + static_cast<std::size_t>(k - 1) * ld];
        }
        write_seven(out, row, count);
      }
    }
  }
  // The count is tested first because values[0] may not exist. The first value must be the
  // largest, which holds for LAPACK's descending singular values, also after a constant shift.
  if (count < 1 || values[0] <= 0.0) {
    kalddata.errmsg =
        "Error in carrying out singular value decomposition; highest eivenvalue is zero.";
    return 1;
  }
  used = 1;
  // The first value is always kept, even if maxsing is below 1. With values 100, 10 and 0.000001
  // and a threshold of 1e-5 the ratios are 0.1 and 1e-8, so 2 are used. Descending order makes it
  // right to stop at the first small one.
  for (std::int32_t k = 2; k <= count; ++k) {
    if (std::abs(values[at(k)] / values[0]) < d.eigthresh || used >= d.maxsing) break;
    used = k;
  }
  if (!consuming) {
    out.blank();
    out.text(" Number of singular values used in solution = " + std::to_string(used));
    (void)kald_units().flush(d.isdf);
  }
  return out.finish() == 0 ? 0 : 2;
}

std::int32_t covariance_failure(std::string_view group) {
  stperr_(169, 1, group, 0, "", kalddata.cline.span());
  return 1;
}

// Unit 0 means no output; lsqr_route passes it when the LSQR record is switched off.
void lambda_line(std::int32_t unit, double lambda, bool arrow) {
  if (unit == 0) return;
  RecordLines out(unit);
  out.blank(2);
  out.put(arrow ? "(' CURRENT VALUE OF MARQUARDT LAMBDA = ',1PG12.3,' ----->')"
                : "(' CURRENT VALUE OF MARQUARDT LAMBDA = ',1PG12.3)",
          {lambda});
}

// Test seam: the lambda counters listed, comma-separated, in QORKALD_FAILED_FACTORISATIONS take
// their factorisation as failed, as a matrix that is not positive definite would; unset, it
// changes nothing. Read once per process.
bool factorisation_failure_requested(std::int32_t counter) {
  // Set up at the first call, so later changes of the environment go unseen. Items are compared as
  // exact text: "1,3" selects counters 1 and 3, but an item with a blank in it matches none.
  static const std::vector<std::string> counters = [] {
    std::vector<std::string> listed;
    const char* list = std::getenv("QORKALD_FAILED_FACTORISATIONS");
    if (list == nullptr) return listed;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) listed.push_back(item);
    return listed;
  }();
  if (counters.empty()) return false;
  return std::find(counters.begin(), counters.end(), std::to_string(counter)) != counters.end();
}

// Factorises the scaled normal matrix in place, solves, and scales back to parameters. A matrix
// that is not positive definite is returned as its own outcome with flag left at 0, so the caller
// can tell it from a failure.
SolveOutcome cholesky_route(DriverState& state, OptimisationState& opt, double lambda,
                            std::int32_t counter, bool consuming, std::int32_t& flag) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const std::int32_t ld = std::max(1, d.nespar);
  if (!consuming) lambda_line(d.icnd, lambda, false);
  double rcond = 0.0;
  std::int32_t info = 0;
  std::vector<double> z(at(sys.n + 1), 0.0);
  // Overwrites the diagonal and upper triangle with the factor and leaves the strict lower
  // triangle alone; solve_upgrade depends on that to restore the matrix for the next lambda.
  dpoco_(sys.normal.data(), ld, sys.n, rcond, z.data(), info);
  if (factorisation_failure_requested(counter)) info = 1;
  if (!consuming) {
    RecordLines out(d.icnd);
    if (info == 0) {
      // A reciprocal condition of 0.001 is written as 1000; one of 0 gets the large constant
      // instead of a division by zero.
      const double condition = rcond <= 0.0 ? single_1e30 : 1.0 / rcond;
      out.put("('           MATRIX CONDITION NUMBER = ',1PG12.5)", {condition});
    } else {
      out.text("    Matrix is not positive definite.");
    }
    (void)kald_units().flush(d.icnd);
    if (out.finish() != 0) {
      flag = 2;
      return SolveOutcome::failed;
    }
  }
  if (info != 0) return SolveOutcome::not_positive_definite;
  // With a prediction active, lagrange_update takes over the factored matrix and the ordinary
  // solution below is skipped.
  if (state.prediction_active != 0) {
    lagrange_update(state, sys, ld, state.modval);
    return SolveOutcome::solved;
  }
  std::vector<double> r(sys.rhs.begin(), sys.rhs.begin() + sys.n);
  dposl_(sys.normal.data(), ld, sys.n, r.data());
  // The solution is in scaled variables; multiplying by s_i returns it to parameters and gives
  // exactly 0 where the factor is 0.
  for (std::int32_t i = 1; i <= sys.n; ++i) sys.update[at(i)] = sys.scale[at(i)] * r[at(i)];
  return SolveOutcome::solved;
}

// Solves with a truncated SVD of the normal matrix, whose diagonal already holds the lambda term,
// so a full decomposition is made for every lambda.
SolveOutcome normal_svd_route(OptimisationState& opt, double lambda, bool consuming,
                              std::int32_t& flag) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const std::int32_t ld = std::max(1, d.nespar);
  if (!consuming) lambda_line(d.isdf, lambda, true);
  // Works on a copy because dgesvd overwrites its input, while the normal matrix is needed again
  // for the next lambda.
  std::vector<double> u = sys.normal;
  const int n = sys.n;
  const int lda = ld;
  const int one = 1;
  std::vector<double> sigma(at(n + 1));
  int lwork = 8 * std::max(ld, 5);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  double dummy = 0.0;
  int info = 0;
  // "O" puts the left vectors over u and "N" skips the right ones. The matrix is symmetric and
  // positive semidefinite, so the left vectors serve for both sides of the inverse below.
  dgesvd_("O", "N", &n, &n, u.data(), &lda, sigma.data(), &dummy, &one, &dummy, &one, work.data(),
          &lwork, &info, 1, 1);
  if (info != 0) {
    kalddata.errmsg =
        "Error in carrying out singular value decomposition; highest eivenvalue is zero.";
    flag = 1;
    return SolveOutcome::failed;
  }
  std::int32_t used = 0;
  flag = truncate_singular_values(sigma, n, n, u, ld, false, consuming, used);
  if (flag != 0) return SolveOutcome::failed;
  sys.solution.singular_values = used;
  for (std::int32_t i = 1; i <= n; ++i) {
    double s = 0.0;
    for (std::int32_t k = 1; k <= used; ++k) {
      // Adds u_k (u_k' rhs) / sigma_k for each kept value; the directions cut off by the
      // truncation contribute nothing to the update.
      double proj = 0.0;
      for (std::int32_t j = 1; j <= n; ++j) proj += element(u, ld, j, k) * sys.rhs[at(j)];
      s += element(u, ld, i, k) * proj / sigma[at(k)];
    }
    sys.update[at(i)] = d.iboundscale != 0 ? s * sys.bounds_scale[at(i)] : s;
  }
  return SolveOutcome::solved;
}

// Rows of the matrix that the SVD of the weighted Jacobian decomposes: with bounds scaling and
// a lambda, n damping rows follow the Jacobian (see decompose_weighted_jacobian).
std::int32_t decomposed_rows(const UpgradeSystem& sys, double scaled_lambda) {
  // With 100 rows and 5 parameters the result is 105 under bounds scaling with a positive lambda,
  // otherwise 100. The value is also the leading dimension of right_vectors, so storing and
  // reading must agree on it.
  const std::int32_t m = std::max(1, kalddata.nxrow);
  return kalddata.iboundscale != 0 && scaled_lambda > 0.0 ? m + sys.n : m;
}

// The SVD of the weighted Jacobian. Without bounds scaling it is made once per pass and each
// lambda shifts its eigenvalues. With bounds scaling the columns carry b_i, and the damping
// lambda' b_i^2 of the scaled variables is not a shift of those eigenvalues, so the rows
// sqrt(lambda') b_i are appended and the matrix is decomposed for every lambda: its squared
// singular values are those of the bounds-scaled normal matrix with its lambda term.
std::int32_t decompose_weighted_jacobian(OptimisationState& opt, double scaled_lambda) {
  KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const int m = decomposed_rows(sys, scaled_lambda);
  const int n = sys.n;
  std::vector<double> a(static_cast<std::size_t>(m) * static_cast<std::size_t>(n), 0.0);
  KaldArray<double> col;
  col.allocate(1, m, 0.0);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t j = sys.column[at(i)];
    if (compressed()) {
      get_vector_(d.ncompdim, d.nxrow, d.xc, d.ixc, col, j);
    } else {
      for (std::int32_t k = 1; k <= d.nxrow; ++k) col(k) = d.x(k, j);
    }
    const double b = d.iboundscale != 0 ? sys.bounds_scale[at(i)] : 1.0;
    for (std::int32_t k = 1; k <= d.nxrow; ++k) {
      // A negative weight is treated as 0, which keeps the square root real.
      element(a, m, k, i) = std::sqrt(std::max(0.0, d.owght(k))) * col(k) * b;
    }
    if (m > d.nxrow) element(a, m, d.nxrow + i, i) = std::sqrt(scaled_lambda) * b;
  }
  const int small = std::min(m, d.nespar);
  const int large = std::max(m, d.nespar);
  int lwork =
      static_cast<int>(std::lround(jacobian_work_factor * std::max(3 * small + large, 5 * small)));
  lwork = std::max(lwork, 5 * std::max(m, n) + 5);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<double> sigma(static_cast<std::size_t>(std::max(1, std::min(m, n))));
  double dummy = 0.0;
  const int one = 1;
  int info = 0;
  // "N" and "O" drop the left vectors and write the rows of V' over the top of a, which keeps its
  // leading dimension m.
  dgesvd_("N", "O", &m, &n, a.data(), &m, sigma.data(), &dummy, &one, &dummy, &one, work.data(),
          &lwork, &info, 1, 1);
  if (info != 0) {
    kalddata.errmsg =
        "Error in carrying out singular value decomposition; highest eivenvalue is zero.";
    return 1;
  }
  sys.eigenvalues.assign(sigma.size(), 0.0);
  // Squared singular values of the weighted Jacobian are the eigenvalues of J'QJ, which lets
  // jacobian_svd_route add lambda' to them directly.
  for (std::size_t k = 0; k < sigma.size(); ++k) sys.eigenvalues[k] = sigma[k] * sigma[k];
  sys.right_vectors = std::move(a);
  return 0;
}

// Solves from the SVD of the weighted Jacobian, reusing one decomposition over several lambdas
// where it can.
SolveOutcome jacobian_svd_route(OptimisationState& opt, double lambda, double scaled_lambda,
                                std::int32_t counter, bool consuming, std::int32_t& flag) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  if (!consuming) lambda_line(d.isdf, lambda, true);
  const bool per_lambda = d.iboundscale != 0;
  // form_upgrade_system empties right_vectors, so a new pass decomposes afresh even if its first
  // counter is not 1.
  if (counter == 1 || sys.right_vectors.empty() || per_lambda) {
    flag = decompose_weighted_jacobian(opt, scaled_lambda);
    if (flag != 0) return SolveOutcome::failed;
  }
  const std::int32_t m = decomposed_rows(sys, scaled_lambda);
  // Fewer rows than parameters give only m eigenvalues and vectors.
  const std::int32_t count = std::min(sys.n, m);
  std::vector<double> t(at(count + 1));
  for (std::int32_t k = 1; k <= count; ++k) {
    // Without bounds scaling an eigenvalue of 9 and lambda' of 1 give 10. With it the appended
    // rows have already brought lambda in, and adding it here would count it twice.
    t[at(k)] = sys.eigenvalues[at(k)] + (per_lambda ? 0.0 : scaled_lambda);
  }
  std::int32_t used = 0;
  flag = truncate_singular_values(t, count, sys.n, sys.right_vectors, m, true, consuming, used);
  if (flag != 0) return SolveOutcome::failed;
  sys.solution.singular_values = used;
  // V(i, k) is row k of V' at column i.
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    double s = 0.0;
    for (std::int32_t k = 1; k <= used; ++k) {
      double proj = 0.0;
      for (std::int32_t j = 1; j <= sys.n; ++j) {
        proj += element(sys.right_vectors, m, k, j) * sys.rhs[at(j)];
      }
      s += element(sys.right_vectors, m, k, i) * proj / t[at(k)];
    }
    sys.update[at(i)] = d.iboundscale != 0 ? s * sys.bounds_scale[at(i)] : s;
  }
  return SolveOutcome::solved;
}

// The damped system is that of the other routes, (J'QJ + lambda' I) u = J'Q r, so damp is
// sqrt(lambda'); with bounds scaling the damping moves into rows below the Jacobian.
SolveOutcome lsqr_route(DriverState& state, OptimisationState& opt, double lambda,
                        double scaled_lambda, bool consuming) {
  KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  const std::int32_t unit = d.lsqrwrite != 0 ? d.ilsq : 0;
  if (!consuming) lambda_line(unit, lambda, true);
  const bool boundscale = d.iboundscale != 0;
  const std::int32_t m = d.nxrow;
  const std::int32_t rows = boundscale ? m + sys.n : m;
  // The entries for the damping rows stay 0, as those rows pull the scaled update towards zero.
  std::vector<double> b(at(rows + 1), 0.0);
  for (std::int32_t k = 1; k <= m; ++k) {
    b[at(k)] = std::sqrt(std::max(0.0, d.owght(k))) * (d.oval(k) - state.modval(k));
  }
  std::vector<double> v(at(sys.n + 1)), w(at(sys.n + 1)), x(at(sys.n + 1)), se(1);
  std::int32_t istop = 0;
  std::int32_t itn = 0;
  double anorm = 0.0, acond = 0.0, rnorm = 0.0, arnorm = 0.0, xnorm = 0.0;
  const std::vector<double> scale(sys.bounds_scale.begin(), sys.bounds_scale.begin() + sys.n);
  const lsqr_product product = boundscale ? bounds_scaled_cprod(scale, scaled_lambda) : cprod_;
  // Bounds scaling passes lambda' through the product function instead, so damp must be 0 or the
  // damping would be applied twice.
  const double damp = boundscale ? 0.0 : std::sqrt(scaled_lambda);
  rebuild_column_variable_map();
  lsqr_(rows, sys.n, product, damp, false, 1, m, nullptr, d.owght.data(), b.data(), v.data(),
        w.data(), x.data(), se.data(), d.lsqr_atol, d.lsqr_btol, d.lsqr_conlim, d.lsqr_itnlim,
        consuming ? 0 : unit, istop, itn, anorm, acond, rnorm, arnorm, xnorm, 0);
  for (std::int32_t i = 1; i <= sys.n; ++i) {
    // LSQR solved for the bounds-scaled variable; b_i brings it back to the parameter.
    sys.update[at(i)] = boundscale ? x[at(i)] * scale[at(i)] : x[at(i)];
  }
  if (unit != 0) (void)kald_units().flush(unit);
  return SolveOutcome::solved;
}

}  // namespace

// Forms the system, and forms it again without messages as long as freeze_glued removes
// parameters, because columns, scale factors and n all change with the free set. The outcome tells
// why a pass stopped; flag is nonzero on failure.
FormOutcome form_upgrade_system(DriverState& state, OptimisationState& opt, bool first_pass,
                                std::int32_t& flag) {
  flag = 0;
  // A repeated pass of automatic user intervention writes no sensitivities or matrices again.
  bool messages = first_pass && !opt.holds.repeating;
  bool announce = first_pass;
  for (;;) {
    const FormOutcome outcome = gather(state, opt, messages, announce, flag);
    if (outcome != FormOutcome::formed) return outcome;
    UpgradeSystem& sys = opt.system;
    if (messages) {
      // The matrices come before the eigenvector holds, since write_matrices keeps the
      // eigenvectors that apply_eigenvector_holds may need.
      flag = write_matrices(state, opt);
      if (flag != 0) return FormOutcome::failed;
    }
    DriverLines lines;
    apply_eigenvector_holds(opt.holds, sys, messages, lines);
    if (lines.finish() != 0) {
      flag = 2;
      return FormOutcome::failed;
    }
    // Any negative factor left by the holds becomes 0, so that from here on a parameter either has
    // a positive factor or is held. With none positive there is nothing to solve for.
    for (double& s : sys.scale) s = std::max(s, 0.0);
    const bool any_free =
        std::any_of(sys.scale.begin(), sys.scale.end(), [](double s) { return s > 0.0; });
    if (!any_free) {
      stperr_(130, 0, "", 0, "", kalddata.cline.span());
      flag = 2;
      return FormOutcome::failed;
    }
    flag = form_normal_system(state, opt);
    if (flag != 0) return FormOutcome::failed;
    // These two settings leave with the system formed, before any parameter is frozen and before
    // the solver state below is reset.
    if (kalddata.noptmax == -1 || kalddata.noptmax == -2) return FormOutcome::formed;
    if (!freeze_glued(opt)) break;
    messages = false;
    announce = false;
  }
  opt.system.update.assign(at(opt.system.n + 1), 0.0);
  // Vectors from the previous Jacobian must not be reused, and an empty store forces
  // jacobian_svd_route to decompose.
  opt.system.right_vectors.clear();
  opt.system.previous_solution_failed = false;
  return FormOutcome::formed;
}

// Puts lambda into the system formed by form_upgrade_system, runs the selected route and measures
// the update. The update is zeroed first, so nothing from the previous lambda remains if a route
// stops early.
SolveOutcome solve_upgrade(DriverState& state, OptimisationState& opt, double lambda,
                           std::int32_t lambda_counter, bool consuming_batch, std::int32_t& flag) {
  const KaldData& d = kalddata;
  UpgradeSystem& sys = opt.system;
  flag = 0;
  sys.update.assign(at(sys.n + 1), 0.0);
  sys.solution = SolutionSummary{};
  const std::int32_t ld = std::max(1, d.nespar);
  // Every route solves (J'QJ + lambda' I) u = J'Q r with lambda' = lambda / S_max^2.
  double smax = 0.0;
  for (std::int32_t i = 1; i <= sys.n; ++i) smax = std::max(smax, std::abs(sys.scale[at(i)]));
  // Lambda 8 with a largest scale factor of 2 gives lambda' = 2. Without a positive factor lambda
  // is used as it stands, which avoids a division by zero.
  const double scaled = smax > 0.0 ? lambda / (smax * smax) : lambda;
  sys.solution.scaled_lambda = scaled;
  if (d.lsqrmode == 0 && d.svdmode != 2) {
    // The upper triangle and diagonal are rebuilt from the lower triangle for every lambda.
    if (d.svdmode == 0) {
      for (std::int32_t i = 1; i <= sys.n; ++i) {
        for (std::int32_t k = i + 1; k <= sys.n; ++k) {
          // Here k > i, so the source is the strict lower triangle, which the Cholesky
          // factorisation did not touch.
          element(sys.normal, ld, i, k) = element(sys.normal, ld, k, i);
        }
      }
    }
    for (std::int32_t i = 1; i <= sys.n; ++i) {
      if (d.svdmode == 0) {
        const double s = sys.scale[at(i)];
        // For the largest scale factor this is 1 + lambda: with lambda 4, S_max 2 and lambda' 1 it
        // is 5, while a factor of 0.5 gives 1.25. A held parameter gets 1 in an otherwise zero row
        // with a zero right-hand side, so its update is 0 and the matrix can stay positive
        // definite.
        element(sys.normal, ld, i, i) = lambda == 0.0 ? 1.0 : 1.0 + scaled * s * s;
      } else if (!sys.kept_diagonal.empty() && lambda != 0.0) {
        const double b = d.iboundscale != 0 ? sys.bounds_scale[at(i)] : 1.0;
        // The variables are scaled by b, so the damping term carries b squared, matching the rows
        // appended in decompose_weighted_jacobian.
        element(sys.normal, ld, i, i) = sys.kept_diagonal[at(i)] + scaled * b * b;
      }
    }
  }
  SolveOutcome outcome = SolveOutcome::solved;
  if (d.svdmode == 1) {
    outcome = normal_svd_route(opt, lambda, consuming_batch, flag);
  } else if (d.svdmode == 2) {
    outcome = jacobian_svd_route(opt, lambda, scaled, lambda_counter, consuming_batch, flag);
  } else if (d.lsqrmode == 1) {
    outcome = lsqr_route(state, opt, lambda, scaled, consuming_batch);
  } else {
    outcome = cholesky_route(state, opt, lambda, lambda_counter, consuming_batch, flag);
  }
  if (outcome != SolveOutcome::solved) return outcome;
  objclc1_(sys.update_norm, sys.n, sys.update);
  sys.update_norm = std::sqrt(sys.update_norm);
  // An update of zero length is kept apart from solved, so the caller can see that this lambda
  // moves no parameter.
  if (sys.update_norm <= 0.0) return SolveOutcome::update_zero;
  return SolveOutcome::solved;
}

// Sets skip to 1 when lambda agrees with one of the first batch_size batch lambdas. The comparison
// is made only with batching on, parallel_lambdas equal to 1, no batch in preparation and the
// batch done.
void skip_comp_(std::int32_t& skip, std::int32_t /*unused*/, std::int32_t batch_setting,
                std::int32_t parallel_lambdas, std::int32_t preparing_batch,
                std::int32_t batch_done, std::int32_t batch_size, double lambda,
                std::span<const double> batch_lambdas) {
  skip = 0;
  if (batch_setting == 0 || parallel_lambdas != 1 || preparing_batch != 0 || batch_done != 1) {
    return;
  }
  const std::size_t n =
      std::min(batch_lambdas.size(), static_cast<std::size_t>(std::max(0, batch_size)));
  for (std::size_t k = 0; k < n; ++k) {
    // Written as a quotient so that a lambda of 0 never matches.
    if (std::abs(lambda - batch_lambdas[k]) / lambda <= 1.0e-5) {
      skip = 1;
      return;
    }
  }
}

// Replaces each covariance matrix by its eigenvectors, sets the weights of its group to the
// reciprocal eigenvalues and rotates the observed values to match. It must run once per set of
// matrices, since a second call would take the eigenvectors for covariances. A refused matrix ends
// it with 1, with earlier groups already changed.
std::int32_t prepare_covariance_matrices() {
  KaldData& d = kalddata;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    if (!d.nobscov.contains(c) || d.nobscov(c) <= 0 || !d.covar.contains(c)) continue;
    const std::int32_t g = d.covgp(c);
    Square_dmatrix& m = d.covar(c);
    const std::int32_t n = m.order;
    // The original is copied because the decomposition overwrites m.values, and the sign test
    // below needs both.
    const KaldMatrix<double> matrix = m.values;
    std::vector<double> values(at(n + 1), 0.0);
    std::int32_t info = 0;
    ascending_eigen_(n, {m.values.data(), static_cast<std::size_t>(n) * n}, n, values, info);
    std::string name = d.obgnme.contains(g) ? std::string(d.obgnme(g).trimmed()) : "";
    if (info != 0) return covariance_failure(name);
    // Singular values are the eigenvalues' magnitudes; u'Cu of each singular vector gives the
    // eigenvalue with its sign, so that a matrix that is not positive definite is refused.
    for (std::int32_t k = 1; k <= n; ++k) {
      double signed_value = 0.0;
      for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = 1; j <= n; ++j)
          signed_value += m.values(i, k) * matrix(i, j) * m.values(j, k);
      }
      // Written as a negated comparison so that NaN is refused along with zero and negative
      // values.
      if (!(signed_value > 0.0)) return covariance_failure(name);
    }
    std::int32_t member = 0;
    // The rows of group g take the eigenvalues in the order in which they appear, so weight and
    // eigenvector of a member share one index. Eigenvalues 0.25 and 4 give weights 4 and 0.25.
    for (std::int32_t r = 1; r <= d.nxrow && member < n; ++r) {
      if (d.nobgnm(r) != g) continue;
      const double e = values[at(++member)];
      if (e <= 0.0) return covariance_failure(name);
      d.owght(r) = 1.0 / e;
    }
    std::vector<double> work(at(n + 1));
    rotate_(2, n, n, d.nxrow, 1, 1, {m.values.data(), static_cast<std::size_t>(n) * n}, {},
            {d.oval.data(), static_cast<std::size_t>(d.nxrow)}, work, g,
            {d.nobgnm.data(), static_cast<std::size_t>(d.nxrow)});
  }
  return 0;
}

}  // namespace kald
