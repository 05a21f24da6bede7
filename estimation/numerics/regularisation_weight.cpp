/*
 * Finds the weight factor of the regularisation rows by handing search_weight_factor a trial
 * function. For a factor mu and a lambda, a trial rescales the regularisation weights by (mu /
 * mu0)^2, solves for the upgrade vector, predicts the outputs linearly and returns the objective
 * functions. optwt_ forms the measurement and regularisation normal matrices once and only
 * combines them in a trial, whereas optwt_sl_ goes back to the Jacobian in its trials. Both read
 * the Jacobian, weights and options from the global kalddata and write into the caller's
 * WeightFactorWork, which allocate_weight_factor_work must have sized first.
 */
#include "regularisation_weight.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "cholesky.h"
#include "compressed_jacobian.h"
#include "kalddata.h"
#include "lapack.h"
#include "lsqr.h"
#include "model_interface_state.h"
#include "objective_function.h"
#include "stop_file.h"

namespace kald {

namespace {

// Decides between the two storage forms of the Jacobian: the full matrix x, or the list xc with
// its index ixc.
bool compressed() { return kalddata.maxcompdim > 1; }

std::span<const double> span_of(const KaldArray<double>& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(n)};
}
// A negative count gives an empty span; converted to size_t directly it would become a huge
// length.
std::span<const int> span_of(const KaldArray<std::int32_t>& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(std::max(n, 0))};
}

// A row whose group number lies outside 1..nobsgp counts as a measurement row. The range test
// comes first because g indexes regflags.
bool regularisation_row(const WeightFactorInputs& in, std::int32_t row) {
  const std::int32_t g = kalddata.nobgnm(row);
  return g >= 1 && g <= kalddata.nobsgp && in.regflags(g) != 0;
}

// The Jacobian column of each participating parameter, cols[k] for the k-th (cols[0] unused).
// A parameter held out of this upgrade keeps its column, so the columns of later parameters
// do not follow their count.
using Columns = std::vector<std::int32_t>;
// Two counters run here: col counts Jacobian columns and e the parameters that status is indexed
// by. Codes from -1000001 to -1 advance neither, and lower codes advance only col. Example: codes
// 1, -5, -1000002, 2, 3 with status(2) negative and include_all 0 give cols = {0, 1, 4}.
Columns participating_columns(const WeightFactorInputs& in) {
  Columns cols(1, 0);
  std::int32_t col = 0;
  std::int32_t e = 0;
  for (std::int32_t p = 1; p <= kalddata.npar; ++p) {
    const std::int32_t code = kalddata.itrans(p);
    if (code < 0 && code >= -1000001) continue;
    ++col;
    if (code < 0) continue;
    ++e;
    if (in.include_all != 0 || in.status(e) >= 0) cols.push_back(col);
  }
  return cols;
}
std::int32_t count_of(const Columns& cols) { return static_cast<std::int32_t>(cols.size()) - 1; }

bool any_measurement_weight(const WeightFactorInputs& in) {
  for (std::int32_t i = 1; i <= kalddata.nxrow; ++i) {
    if (!regularisation_row(in, i) && kalddata.owght(i) > 0.0) return true;
  }
  return false;
}

// Element (row, col) of the Jacobian, the compressed search starting at the last position.
double jacobian(std::int32_t row, std::int32_t col) {
  // With compressed storage the caller sets istart_c to 1 before a new column and then asks for
  // ascending rows; each lookup moves istart_c on to the place just found.
  if (!compressed()) return kalddata.x(row, col);
  double value = 0.0;
  get_value_(kalddata.ncompdim, kalddata.xc, kalddata.ixc, value, row, col);
  kalddata.istart_c = kalddata.ifound_c;
  return value;
}

// J^T W J (upper triangle; skipped when `normal` is null), J^T W (o - m) and the diagonal
// sums J^2 W over rows first..last for the participating columns. False on a failed
// compressed product.
bool weighted_products(const Columns& cols, std::int32_t first, std::int32_t last,
                       const KaldArray<double>& w, const KaldArray<double>& modval,
                       KaldMatrix<double>* normal, KaldArray<double>& gradient,
                       KaldArray<double>& diagonal) {
  KaldData& d = kalddata;
  const std::int32_t n = count_of(cols);
  if (!compressed()) {
    // Only elements with l >= k are formed; the lower triangle stays unset until mirror fills it.
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t ck = cols[k];
      double g = 0.0;
      for (std::int32_t i = first; i <= last; ++i) g += d.x(i, ck) * w(i) * (d.oval(i) - modval(i));
      gradient(k) = g;
      const std::span<const double> column(
          d.x.data() + static_cast<std::size_t>(ck - 1) * d.x.rows(),
          static_cast<std::size_t>(d.nxrow));
      double sum = 0.0;
      double unused = 0.0;
      // The column is passed as both value arrays to get its weighted sum of squares. This sum
      // runs over all nxrow rows, not first..last; in this storage the callers pass the full range
      // and give zero weight to the rows of the other part.
      objclc_(2, sum, d.nxrow, d.nprior, d.nobs, column, column, span_of(w, d.nxrow),
              span_of(d.nobgnm, d.nxrow), d.nobsgp, {}, unused);
      diagonal(k) = sum;
      if (normal == nullptr) continue;
      for (std::int32_t l = k; l <= n; ++l) {
        double s = 0.0;
        for (std::int32_t i = first; i <= last; ++i) s += d.x(i, ck) * d.x(i, cols[l]) * w(i);
        (*normal)(k, l) = s;
      }
    }
    return true;
  }
  std::int32_t ifail = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    d.istart_c = 1;
    single_vector_mul1_(ifail, d.ncompdim, first, last, d.xc, d.ixc, cols[k], w, d.oval, modval,
                        gradient(k));
    if (ifail != 0) return false;
    d.istart_c = 1;
    single_vector_mul2_(ifail, d.ncompdim, first, last, d.xc, d.ixc, cols[k], w, diagonal(k));
    if (ifail != 0) return false;
    if (normal == nullptr) continue;
    // The columns in cols ascend, so for a fixed k the search for the next l can continue from the
    // position found last. A new k must start again from 1.
    d.istart_c = 1;
    for (std::int32_t l = k; l <= n; ++l) {
      dual_vector_mul_(ifail, d.ncompdim, first, last, d.xc, d.ixc, w, cols[k], cols[l],
                       (*normal)(k, l));
      if (ifail != 0) return false;
      d.istart_c = d.ifound_c;
    }
  }
  return true;
}

// dgesvd reads the whole square matrix, so the upper triangle alone is not enough for the SVD
// path.
void mirror(KaldMatrix<double>& a, std::int32_t n) {
  for (std::int32_t k = 1; k <= n; ++k)
    for (std::int32_t i = k + 1; i <= n; ++i) a(i, k) = a(k, i);
}

// Number of singular values kept: while the ratio to the first stays above the threshold, up
// to `limit` and `maxsing`.
std::int32_t kept_values(const double* sigma, std::int32_t limit) {
  // The result is at least 1, and sigma[0] must be nonzero, which the callers check beforehand.
  // With values 100, 10, 0.001 and a threshold of 1e-4 the ratios are 0.1 and 1e-5, so two are
  // kept.
  std::int32_t r = 1;
  while (r < limit && r < kalddata.maxsing && std::fabs(sigma[r] / sigma[0]) >= kalddata.eigthresh)
    ++r;
  return r;
}

// Asks the stop file; true when the user wants the program to stop.
bool stop_requested() {
  stopress_(0);
  return sstop == 1 || sstop == 2;
}

// Predicted outputs after the upgrade and the objective functions of the trial.
WeightTrialResult evaluate(const WeightFactorInputs& in, WeightFactorWork& work,
                           const Columns& cols, double mu0, bool prior_list) {
  KaldData& d = kalddata;
  const std::int32_t n = count_of(cols);
  // With prior_list the Jacobian product stops at row nobs, and the rows after it get their change
  // from the element list below.
  const std::int32_t rows = prior_list ? d.nobs : d.nxrow;
  for (std::int32_t i = 1; i <= d.nxrow; ++i) work.predicted(i) = in.modval(i);
  for (std::int32_t k = 1; k <= n; ++k) {
    const double u = work.upgrade(k);
    d.istart_c = 1;
    for (std::int32_t i = 1; i <= rows; ++i) work.predicted(i) += jacobian(i, cols[k]) * u;
  }
  if (prior_list) {
    for (std::int32_t e = 1; e <= d.npr_nonzero; ++e) {
      if (!d.iestrans.contains(d.ixpc(e))) continue;
      const std::int32_t v = d.iestrans(d.ixpc(e));
      const std::int32_t row = d.ixpr(e);
      // The row test keeps the list from adding to a row that the Jacobian product has already
      // covered, and the test on v keeps the index within the upgrade vector.
      if (v < 1 || v > n || row <= rows || row > d.nxrow) continue;
      work.predicted(row) += work.upgrade(v) * d.xpval(e);
    }
  }
  WeightTrialResult r;
  double unused = 0.0;
  const auto predicted = span_of(work.predicted, d.nxrow);
  const auto observed = span_of(d.oval, d.nxrow);
  const auto groups = span_of(d.nobgnm, d.nxrow);
  const auto flags = span_of(in.regflags, d.nobsgp);
  // phi uses the trial weights left in work.weights, so set_trial_weights must have run for this
  // mu. The second call uses the unscaled owght instead.
  objclc_(1, r.phi, d.nxrow, d.nprior, d.nobs, predicted, observed, span_of(work.weights, d.nxrow),
          groups, d.nobsgp, flags, unused);
  objclc_(888888, r.phir, d.nxrow, d.nprior, d.nobs, predicted, observed, span_of(d.owght, d.nxrow),
          groups, d.nobsgp, flags, r.phim);
  // The regularisation weights in owght already contain mu0^2, so dividing by it makes phir
  // independent of the factor. With mu0 = 2, a sum of 12 becomes 3.
  r.phir /= mu0 * mu0;
  return r;
}

// The scaling starts from owght, not from the weights of the last trial, so trials do not
// accumulate. With mu0 = 2 and mu = 6, s is 9 and a regularisation weight of 4 becomes 36.
void set_trial_weights(const WeightFactorInputs& in, KaldArray<double>& w, double s) {
  for (std::int32_t i = 1; i <= kalddata.nxrow; ++i)
    w(i) = regularisation_row(in, i) ? kalddata.owght(i) * s : kalddata.owght(i);
}

WeightTrialResult outcome(WeightTrialOutcome o) {
  WeightTrialResult r;
  r.outcome = o;
  return r;
}

// The vectors that are wanted overwrite a: with jobu "O" the left ones in its columns, with jobvt
// "O" the transposed right ones in its rows. The one-element dummies stand for the arrays LAPACK
// does not reference, and the last two arguments are the Fortran string lengths.
int lapack_svd(const char* jobu, const char* jobvt, std::int32_t m, std::int32_t n,
               KaldMatrix<double>& a, double* sigma, WeightFactorWork& work) {
  const int lda = std::max(a.rows(), 1);
  const int one = 1;
  const int lwork = work.svd_work.size();
  double dummy = 0.0;
  int info = 0;
  dgesvd_(jobu, jobvt, &m, &n, a.data(), &lda, sigma, &dummy, &one, &dummy, &one,
          work.svd_work.data(), &lwork, &info, 1, 1);
  return info;
}

int svd_work_size(int m, int n) {
  if (m < 1 || n < 1) return 1;
  // lwork = -1 asks LAPACK for the best work size without computing anything. Both job variants
  // used in this code are asked, and the larger answer counts.
  int lwork = -1;
  double query = 0.0;
  double dummy = 0.0;
  const int one = 1;
  int info = 0;
  dgesvd_("O", "N", &m, &n, &dummy, &m, &dummy, &dummy, &one, &dummy, &one, &query, &lwork, &info,
          1, 1);
  int size = static_cast<int>(query);
  dgesvd_("N", "O", &m, &n, &dummy, &m, &dummy, &dummy, &one, &dummy, &one, &query, &lwork, &info,
          1, 1);
  return std::max({size, static_cast<int>(query), 5 * std::min(m, n) + std::max(m, n)});
}

// The outputs of a search; false when it ended without a factor (stop request or failure).
bool take_result(const WeightSearchResult& r, std::int32_t& ifail, double& wfnew,
                 std::int32_t& nsing, std::int32_t& instability) {
  // nsing and instability are set however the search ended, but wfnew keeps its old value after a
  // stop or failure. A stop leaves ifail at 0, so the caller cannot tell it from ifail alone.
  nsing = r.nsing;
  instability = r.instability;
  if (r.end == WeightSearchEnd::failed) ifail = 1;
  if (r.end == WeightSearchEnd::stopped || r.end == WeightSearchEnd::failed) return false;
  wfnew = r.mu;
  return true;
}

}  // namespace

bool allocate_weight_factor_work(WeightFactorWork& work, std::int32_t nxrow, std::int32_t nespar,
                                 std::int32_t svdmode) {
  // Mode 2 places the weighted Jacobian, with nxrow rows, in work.matrix; the other modes need
  // only the square normal matrix.
  const int rows = svdmode == 2 ? std::max(nxrow, nespar) : nespar;
  const int lwork = std::max(svd_work_size(nespar, nespar), svd_work_size(nxrow, nespar));
  return work.weights.allocate(nxrow) && work.predicted.allocate(nxrow) &&
         work.scaling.allocate(nespar) && work.upgrade.allocate(nespar) &&
         work.gradient.allocate(nespar) && work.matrix.allocate(rows, nespar) &&
         work.normal_m.allocate(nespar, nespar) && work.gradient_m.allocate(nespar) &&
         work.gradient_r.allocate(nespar) && work.diagonal_m.allocate(nespar) &&
         work.diagonal_r.allocate(nespar) && work.svd_work.allocate(lwork) &&
         work.lsqr_v.allocate(nespar) && work.lsqr_w.allocate(nespar);
}

void optwt_(std::int32_t& ifail, const WeightSearchSettings& search,
            const WeightFactorInputs& inputs, std::int32_t reuse_permitted,
            RegularisationPart& regularisation, WeightFactorWork& work, double& wfnew,
            std::int32_t& nsing, std::int32_t& instability, std::int32_t& combined) {
  KaldData& d = kalddata;
  ifail = 0;
  combined = 0;
  nsing = 0;
  instability = 0;
  const double mu0 = search.mu0;
  // Without a stored matrix the ratio of factors must be 1, so the factor it was formed with
  // starts as mu0.
  if (regularisation.formed == 0) regularisation.wf_formed = mu0;
  // With no weight on a measurement row there is nothing to balance the regularisation against, so
  // the factor stays at mu0 and no matrix is combined.
  if (!any_measurement_weight(inputs)) {
    wfnew = mu0;
    return;
  }
  const Columns cols = participating_columns(inputs);
  const std::int32_t n = count_of(cols);

  // Measurement part.
  for (std::int32_t i = 1; i <= d.nxrow; ++i)
    work.weights(i) = regularisation_row(inputs, i) ? 0.0 : d.owght(i);
  // The compressed products stop at the last measurement row. With the full matrix the zero
  // weights set above exclude the regularisation rows.
  const std::int32_t measurement_end = compressed() ? inputs.last_measurement_row : d.nxrow;
  if (!weighted_products(cols, 1, measurement_end, work.weights, inputs.modval, &work.normal_m,
                         work.gradient_m, work.diagonal_m)) {
    ifail = 1;
    return;
  }

  // Regularisation part; a stored matrix follows the weights by the squared ratio of factors.
  for (std::int32_t i = 1; i <= d.nxrow; ++i)
    work.weights(i) = regularisation_row(inputs, i) ? d.owght(i) : 0.0;
  const std::int32_t regularisation_start = compressed() ? inputs.first_regularisation_row : 1;
  const bool reuse =
      regularisation.formed != 0 && reuse_permitted != 0 && d.linreg != 0 && d.iregadj == 0;
  if (reuse) {
    // The stored matrix was built with weights containing wf_formed^2. Formed at 2 and needed at
    // 3, it is multiplied by 1.5^2 = 2.25. The gradient and the diagonal are not kept and are
    // recomputed below.
    const double ratio = mu0 / regularisation.wf_formed;
    for (std::int32_t l = 1; l <= n; ++l)
      for (std::int32_t k = 1; k <= l; ++k) regularisation.normal(k, l) *= ratio * ratio;
  }
  if (!weighted_products(cols, regularisation_start, d.nxrow, work.weights, inputs.modval,
                         reuse ? nullptr : &regularisation.normal, work.gradient_r,
                         work.diagonal_r)) {
    ifail = 1;
    return;
  }
  // Set only after both products succeeded, so a failed first call does not mark the matrix as
  // usable.
  regularisation.formed = 1;
  regularisation.wf_formed = mu0;

  const bool bounds = d.iboundscale != 0;
  const weight_trial trial = [&](double mu, double lambda) -> WeightTrialResult {
    const double s = (mu / mu0) * (mu / mu0);
    set_trial_weights(inputs, work.weights, s);
    KaldArray<double>& f = work.scaling;
    double fmax = 0.0;
    for (std::int32_t k = 1; k <= n; ++k) {
      // The split into two parts pays off here: the diagonal for any mu is diagonal_r * s +
      // diagonal_m, without touching the Jacobian. A parameter with no sensitivity gets f = 0.
      const double sum = work.diagonal_r(k) * s + work.diagonal_m(k);
      f(k) = sum > 0.0 ? 1.0 / std::sqrt(sum) : 0.0;
      fmax = std::max(fmax, f(k));
    }
    if (fmax == 0.0) return outcome(WeightTrialOutcome::previous_and_return);
    // Scaling of rows and columns: by f with Cholesky, by the bound scale factors with SVD.
    const auto factor = [&](std::int32_t k) {
      if (d.svdmode == 0) return f(k);
      return bounds ? inputs.boundscale(k) : 1.0;
    };
    for (std::int32_t k = 1; k <= n; ++k)
      work.gradient(k) = (work.gradient_r(k) * s + work.gradient_m(k)) * factor(k);
    KaldMatrix<double>& a = work.matrix;
    for (std::int32_t l = 1; l <= n; ++l)
      for (std::int32_t k = 1; k <= l; ++k)
        a(k, l) = (regularisation.normal(k, l) * s + work.normal_m(k, l)) * factor(k) * factor(l);
    mirror(a, n);
    if (lambda != 0.0) {
      // In unscaled terms lambda is multiplied by 1 / fmax^2, the smallest positive diagonal
      // element. For diagonals 100 and 4, f is 0.1 and 0.5; lambda = 2 gives damping 8 and scaled
      // diagonals 1.08 and 3.
      const double damping = lambda / (fmax * fmax);
      for (std::int32_t k = 1; k <= n; ++k) {
        if (d.svdmode == 0) {
          // The scaled diagonal is 1 by construction and is written exactly. A parameter with f =
          // 0 also gets 1 here, so it does not make the matrix singular, and its upgrade comes out
          // as 0.
          a(k, k) = 1.0 + damping * f(k) * f(k);
        } else {
          a(k, k) += bounds ? damping * inputs.boundscale(k) * inputs.boundscale(k) : damping;
        }
      }
    }
    if (d.svdmode == 0) {
      std::int32_t info = 0;
      // dpofa_ replaces the upper triangle by its Cholesky factor and reports a nonzero info when
      // the matrix is not positive definite. dposl_ then overwrites the gradient with the scaled
      // solution.
      dpofa_(a.data(), a.rows(), n, info);
      if (info != 0) return outcome(WeightTrialOutcome::singular);
      dposl_(a.data(), a.rows(), n, work.gradient.data());
      for (std::int32_t k = 1; k <= n; ++k) work.upgrade(k) = f(k) * work.gradient(k);
    } else {
      // The upgrade array holds the singular values for now. They are used up one by one as the
      // coefficient of the same index replaces them.
      double* sigma = work.upgrade.data();
      if (lapack_svd("O", "N", n, n, a, sigma, work) != 0)
        return outcome(WeightTrialOutcome::singular);
      if (sigma[0] <= 0.0) return outcome(WeightTrialOutcome::previous_and_end);
      const std::int32_t r = kept_values(sigma, n);
      // u = U_r diag(1/sigma) U_r^T g, U in the matrix.
      for (std::int32_t j = 1; j <= r; ++j) {
        double t = 0.0;
        for (std::int32_t i = 1; i <= n; ++i) t += a(i, j) * work.gradient(i);
        work.upgrade(j) = t / sigma[j - 1];
      }
      for (std::int32_t i = 1; i <= n; ++i) {
        double t = 0.0;
        for (std::int32_t j = 1; j <= r; ++j) t += a(i, j) * work.upgrade(j);
        // The result goes to gradient first, because the sums still read the coefficients in
        // upgrade.
        work.gradient(i) = bounds ? t * inputs.boundscale(i) : t;
      }
      for (std::int32_t i = 1; i <= n; ++i) work.upgrade(i) = work.gradient(i);
    }
    if (stop_requested()) return outcome(WeightTrialOutcome::stop);
    return evaluate(inputs, work, cols, mu0, false);
  };

  const WeightSearchResult r = search_weight_factor(search, trial);
  if (!take_result(r, ifail, wfnew, nsing, instability)) return;
  // The matrix is combined only for a factor that was found below the upper limit; otherwise
  // normal_m keeps the measurement part alone and combined stays 0.
  if (r.end != WeightSearchEnd::found || at_upper_factor(wfnew, search.wfmax)) return;
  const double s = (wfnew / mu0) * (wfnew / mu0);
  // From here normal_m is the full normal matrix at wfnew, undamped and unscaled. The
  // regularisation matrix itself is left at mu0, in agreement with wf_formed.
  for (std::int32_t l = 1; l <= n; ++l)
    for (std::int32_t k = 1; k <= l; ++k) work.normal_m(k, l) += regularisation.normal(k, l) * s;
  mirror(work.normal_m, n);
  combined = 1;
}

void optwt_sl_(std::int32_t& ifail, const WeightSearchSettings& search,
               const WeightFactorInputs& inputs, WeightFactorWork& work, double& wfnew,
               std::int32_t& nsing, std::int32_t& instability) {
  KaldData& d = kalddata;
  ifail = 0;
  nsing = 0;
  instability = 0;
  const double mu0 = search.mu0;
  if (!any_measurement_weight(inputs)) {
    wfnew = mu0;
    return;
  }
  const Columns cols = participating_columns(inputs);
  const std::int32_t n = count_of(cols);
  const bool bounds = d.iboundscale != 0;
  const bool prior_list = d.pr_index == 1;
  rebuild_column_variable_map();
  const auto bound_factor = [&](std::int32_t k) { return bounds ? inputs.boundscale(k) : 1.0; };

  // Scale factors 1/d_k of the trial weights in work.scaling: point when one is positive,
  // failure when a compressed product fails, previous_and_return when none is.
  const auto scale_factors = [&](const KaldArray<double>& w) -> WeightTrialOutcome {
    // The sums run over the trial weights, so the factors belong to one mu and must be recomputed
    // in the next trial.
    KaldArray<double>& sc = work.scaling;
    bool positive = false;
    for (std::int32_t k = 1; k <= n; ++k) {
      double sum = 0.0;
      if (compressed()) {
        std::int32_t fail = 0;
        d.istart_c = 1;
        single_vector_mul2_(fail, d.ncompdim, 1, d.nxrow, d.xc, d.ixc, cols[k], w, sum);
        if (fail != 0) return WeightTrialOutcome::failure;
      } else {
        const std::int32_t ck = cols[k];
        for (std::int32_t i = 1; i <= d.nxrow; ++i) sum += d.x(i, ck) * d.x(i, ck) * w(i);
      }
      sc(k) = sum > 0.0 ? 1.0 / std::sqrt(sum) : 0.0;
      positive = positive || sc(k) > 0.0;
    }
    return positive ? WeightTrialOutcome::point : WeightTrialOutcome::previous_and_return;
  };

  const weight_trial trial = [&](double mu, double lambda) -> WeightTrialResult {
    const double s = (mu / mu0) * (mu / mu0);
    set_trial_weights(inputs, work.weights, s);
    KaldArray<double>& w = work.weights;
    KaldArray<double>& u = work.upgrade;

    if (d.lsqrmode != 0) {
      // The damped system of the Cholesky trial, lambda / S_max^2 added to J'QJ; with bound
      // scaling the damping moves into rows below the Jacobian.
      double damping = 0.0;
      // Scale factors are needed here only to turn lambda into the damping term, so an undamped
      // trial skips them.
      if (lambda != 0.0) {
        const WeightTrialOutcome scaled = scale_factors(w);
        if (scaled != WeightTrialOutcome::point) return outcome(scaled);
        double scmax = 0.0;
        for (std::int32_t k = 1; k <= n; ++k) scmax = std::max(scmax, work.scaling(k));
        damping = lambda / (scmax * scmax);
      }
      // With bound scaling, n rows are added below the Jacobian to carry the damping; their
      // right-hand side stays zero from the initialisation of rhs.
      const std::int32_t rows = bounds ? d.nxrow + n : d.nxrow;
      std::vector<double> rhs(static_cast<std::size_t>(std::max(rows, 1)), 0.0);
      for (std::int32_t i = 1; i <= d.nxrow; ++i)
        rhs[static_cast<std::size_t>(i - 1)] = std::sqrt(w(i)) * (d.oval(i) - inputs.modval(i));
      std::vector<double> b(static_cast<std::size_t>(std::max(n, 0)));
      for (std::int32_t k = 1; k <= n; ++k) b[static_cast<std::size_t>(k - 1)] = bound_factor(k);
      const lsqr_product product = bounds ? bounds_scaled_cprod(b, damping) : cprod_;
      std::int32_t iw = 0;
      std::int32_t istop = 0, itn = 0;
      double anorm = 0, acond = 0, rnorm = 0, arnorm = 0, xnorm = 0;
      // LSQR adds the square of its damping argument to the normal matrix, hence the square root.
      // With bound scaling the argument is 0, because the product function already includes the
      // damping and would otherwise be joined by a second one.
      lsqr_(rows, n, product, bounds ? 0.0 : std::sqrt(damping), false, 1, d.nxrow, &iw, w.data(),
            rhs.data(), work.lsqr_v.data(), work.lsqr_w.data(), u.data(), nullptr, d.lsqr_atol,
            d.lsqr_btol, d.lsqr_conlim, d.lsqr_itnlim, 0, istop, itn, anorm, acond, rnorm, arnorm,
            xnorm, 0);
      // The solver worked with variables divided by the bound factors, so the solution is
      // multiplied back before evaluate uses it.
      for (std::int32_t k = 1; k <= n; ++k) u(k) *= bound_factor(k);
    } else {
      KaldArray<double>& sc = work.scaling;
      if (d.svdmode == 0) {
        const WeightTrialOutcome scaled = scale_factors(w);
        if (scaled != WeightTrialOutcome::point) return outcome(scaled);
      } else {
        // Outside mode 0 the factors are 1, so scmax below is 1 and the damping equals lambda.
        for (std::int32_t k = 1; k <= n; ++k) sc(k) = 1.0;
      }
      const auto factor = [&](std::int32_t k) {
        if (d.svdmode == 0) return sc(k);
        return bound_factor(k);
      };
      for (std::int32_t k = 1; k <= n; ++k) {
        double g = 0.0;
        if (compressed()) {
          std::int32_t fail = 0;
          d.istart_c = 1;
          single_vector_mul1_(fail, d.ncompdim, 1, d.nxrow, d.xc, d.ixc, cols[k], w, d.oval,
                              inputs.modval, g);
          if (fail != 0) return outcome(WeightTrialOutcome::failure);
        } else {
          for (std::int32_t i = 1; i <= d.nxrow; ++i)
            g += d.x(i, cols[k]) * w(i) * (d.oval(i) - inputs.modval(i));
        }
        work.gradient(k) = g * factor(k);
      }
      KaldMatrix<double>& a = work.matrix;
      // Modes other than 2 solve the normal equations by Cholesky; mode 2 avoids forming them and
      // decomposes the weighted Jacobian.
      if (d.svdmode != 2) {
        for (std::int32_t k = 1; k <= n; ++k) {
          d.istart_c = 1;
          for (std::int32_t l = k; l <= n; ++l) {
            double sum = 0.0;
            if (compressed()) {
              std::int32_t fail = 0;
              dual_vector_mul_(fail, d.ncompdim, 1, d.nxrow, d.xc, d.ixc, w, cols[k], cols[l], sum);
              if (fail != 0) return outcome(WeightTrialOutcome::failure);
              d.istart_c = d.ifound_c;
            } else {
              for (std::int32_t i = 1; i <= d.nxrow; ++i)
                sum += d.x(i, cols[k]) * d.x(i, cols[l]) * w(i);
            }
            a(k, l) = sum * factor(k) * factor(l);
          }
        }
        mirror(a, n);
        if (lambda != 0.0) {
          double scmax = 0.0;
          for (std::int32_t k = 1; k <= n; ++k) scmax = std::max(scmax, std::fabs(sc(k)));
          const double damping = lambda / (scmax * scmax);
          for (std::int32_t k = 1; k <= n; ++k) {
            if (d.svdmode == 0) {
              a(k, k) = 1.0 + damping * sc(k) * sc(k);
            } else {
              a(k, k) += damping * bound_factor(k) * bound_factor(k);
            }
          }
        }
        std::int32_t info = 0;
        dpofa_(a.data(), a.rows(), n, info);
        if (info != 0) return outcome(WeightTrialOutcome::singular);
        dposl_(a.data(), a.rows(), n, work.gradient.data());
        for (std::int32_t k = 1; k <= n; ++k) u(k) = work.gradient(k) * factor(k);
      } else {
        // Weighted Jacobian, its right singular vectors and u = V_r diag(1/sigma^2) V_r^T g.
        KaldArray<double>& column = work.predicted;
        // work.predicted is free as a scratch column at this point, since evaluate refills it from
        // modval before use.
        for (std::int32_t k = 1; k <= n; ++k) {
          if (compressed()) {
            d.istart_c = 1;
            get_vector_(d.ncompdim, d.nxrow, d.xc, d.ixc, column, cols[k]);
          } else {
            for (std::int32_t i = 1; i <= d.nxrow; ++i) column(i) = d.x(i, cols[k]);
          }
          for (std::int32_t i = 1; i <= d.nxrow; ++i)
            a(i, k) = std::sqrt(w(i)) * column(i) * bound_factor(k);
        }
        const std::int32_t count = std::min(d.nxrow, n);
        double* sigma = sc.data();
        if (lapack_svd("N", "O", d.nxrow, n, a, sigma, work) != 0) {
          for (std::int32_t j = 0; j < count; ++j) sigma[j] = 0.0;
        } else {
          // The squares of the Jacobian's singular values are the eigenvalues of the normal
          // matrix, so the threshold in kept_values applies to squares. Values 10 and 0.1 become
          // 100 and 0.01, a ratio of 1e-4.
          for (std::int32_t j = 0; j < count; ++j) sigma[j] *= sigma[j];
        }
        if (lambda != 0.0) {
          for (std::int32_t j = 1; j <= count; ++j)
            sigma[j - 1] += lambda * bound_factor(j) * bound_factor(j);
        }
        if (count < 1 || sigma[0] <= 0.0) return outcome(WeightTrialOutcome::previous_and_end);
        const std::int32_t r = kept_values(sigma, count);
        // Row j of the matrix now holds the j-th right singular vector, so the index order is a(j,
        // k). Each sigma is replaced by its coefficient only after its last use as a divisor.
        for (std::int32_t j = 1; j <= r; ++j) {
          double t = 0.0;
          for (std::int32_t k = 1; k <= n; ++k) t += a(j, k) * work.gradient(k);
          sigma[j - 1] = t / sigma[j - 1];
        }
        for (std::int32_t k = 1; k <= n; ++k) {
          double t = 0.0;
          for (std::int32_t j = 1; j <= r; ++j) t += a(j, k) * sigma[j - 1];
          u(k) = t * bound_factor(k);
        }
      }
    }
    // The stop file is asked once the system has been solved, so a stop request skips the
    // prediction and ends the search.
    if (stop_requested()) return outcome(WeightTrialOutcome::stop);
    return evaluate(inputs, work, cols, mu0, prior_list);
  };

  // The returned flag is not needed, since nothing follows that depends on a factor having been
  // found.
  take_result(search_weight_factor(search, trial), ifail, wfnew, nsing, instability);
}

}  // namespace kald
