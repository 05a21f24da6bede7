/*
 * Writes the report of covariance, correlation and eigenvectors for one iteration, and supplies
 * two helpers for column names and eigen-decomposition. wrtmat_ opens the unit, lets a MatrixFile
 * put its sections through a RecordLines, then closes the unit and takes the outcome from that
 * writer. The caller's normal matrix is the working buffer throughout: it is inverted in place,
 * scaled to the covariance, printed, read for the correlations and finally overwritten by the
 * eigenvectors, so these steps cannot change places. Where the matrices cannot or need not be
 * calculated, the report gives the reason instead.
 */
#include "statistical_matrices.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "case_name.h"
#include "cholesky.h"
#include "file_opening.h"
#include "kalddata.h"
#include "lapack.h"
#include "matrix_writers.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "unit_table.h"

namespace kald {

FixedText<12> centred_name(const FixedText<12>& name) {
  const std::size_t length = name.len_trim();
  // A five-character name gets (12 - 5) / 2 = 3 blanks. At length 11 the division would give 0, so
  // the early return agrees with the formula.
  if (length >= 11) return name;
  return FixedText<12>(std::string((12 - length) / 2, ' ') + std::string(name.trimmed()));
}

// An SVD can stand in for an eigen-solver here because a covariance matrix is symmetric and
// positive definite, so its singular values are its eigenvalues. A negative eigenvalue would come
// back as its magnitude.
void ascending_eigen_(std::int32_t n, std::span<double> a, std::int32_t lda,
                      std::span<double> values, std::int32_t& info) {
  info = 0;
  if (n < 1) return;
  const int m = n;
  const int ld = lda;
  const int one = 1;
  double dummy = 0.0;
  double size = 0.0;
  // An lwork of -1 makes the first dgesvd_ call a workspace query: it puts the best length in size
  // and leaves the matrix alone.
  int query = -1;
  dgesvd_("O", "N", &m, &m, a.data(), &ld, values.data(), &dummy, &one, &dummy, &one, &size, &query,
          &info, 1, 1);
  if (info != 0) return;
  // For a square matrix, dgesvd needs at least 5 * m elements of workspace, hence the floor.
  int lwork = std::max(static_cast<int>(size), 5 * m);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgesvd_("O", "N", &m, &m, a.data(), &ld, values.data(), &dummy, &one, &dummy, &one, work.data(),
          &lwork, &info, 1, 1);
  if (info != 0) return;
  // dgesvd returns the values in descending order. Values and vectors must be reversed together,
  // or vector k would no longer belong to value k.
  vector_reverse_(n, values);
  matrix_reverse_(lda, n, n, a);
}

namespace {

// Used for two outcomes: a failed Cholesky factorisation and a diagonal element of the inverse
// that is not positive.
constexpr std::string_view singular =
    "(/,' Cannot evaluate parameter covariance matrix ','as the \"normal matrix\"',/,' for the ',"
    "'current parameter estimation problem is singular.')";
constexpr std::string_view glued_note =
    "(/,1X,'Note that the statistics listed in this file ','are likely to be somewhat in ',/,"
    "' error due to the fact ','that sensitivities for glued parameters have not been ',/,"
    "' calculated since they were glued to their ','respective bounds.')";
constexpr std::string_view covariance_title = "(/,/,' Parameter covariance matrix ----->',/)";
constexpr std::string_view correlation_title =
    "(/,/,' Parameter correlation coefficient ','matrix ----->',/)";
constexpr std::string_view eigen_title =
    "(/,/,' Normalized eigenvectors of covariance ','matrix ----->',/)";
constexpr std::string_view by_noptmax =
    "(' Not requested: NOPTMAX in KALD control file ','set to -2.')";
constexpr std::string_view by_icov = "(' Not requested: ICOV in KALD control file set ','to 0.')";
constexpr std::string_view by_icor = "(' Not requested: ICOR in KALD control file set ','to 0.')";
constexpr std::string_view by_ieig = "(' Not requested: IEIG in KALD control file set ','to 0.')";

class MatrixFile {
 public:
  MatrixFile(const StatisticalMatricesInput& in, RecordLines& out)
      : in_(in),
        out_(out),
        n_(in.order),
        names_(static_cast<std::size_t>(std::max(n_, 0))),
        centred_(names_.size()) {}

  // The tests run from the most general obstacle to the most particular, and the first that
  // applies ends the report after the two heading lines.
  void write() {
    const KaldData& d = kalddata;
    out_.put("(' PARAMETER STATISTICAL MATRICES: CASE ',A)", {case_block().trimmed()});
    out_.put("(/,' OPTIMISATION ITERATION NUMBER',I3)", {in_.iteration});
    if (in_.memsave == 1) {
      out_.put(
          "(/,' Parameter statistical matrices cannot be ','calculated as memory conservation',/,"
          "' is being ','implemented on this run.')");
      return;
    }
    if (d.svdmode != 0 || d.lsqrmode != 0 || in_.regularisation != 0) {
      out_.put(
          "(/,' Parameter statistical matrices are not ','calculated as some form of ',/,"
          "' regularisation ','is being implemented on this run.')");
      // The pointer to the condition number file is given only when regularisation is on without
      // SVD or LSQR.
      if (d.svdmode == 0 && d.lsqrmode == 0) {
        out_.put(
            "(/,' See the condition number (\".CND\") file ','for problem condition numbers.')");
      }
      out_.put("(/,' Use the MUSKARO utility to obtain a ','full posterior covariance matrix.')");
      return;
    }
    // With no matrix requested, the titles are still written, each followed by the reason. NOPTMAX
    // is consulted only here; one switch left on is enough to start the calculation.
    if (in_.icov == 0 && in_.icor == 0 && in_.ieig == 0) {
      const bool noptmax = in_.noptmax == -2;
      out_.put(covariance_title);
      out_.put(noptmax ? by_noptmax : by_icov);
      out_.put(correlation_title);
      out_.put(noptmax ? by_noptmax : by_icor);
      out_.put(eigen_title);
      out_.put(noptmax ? by_noptmax : by_ieig);
      return;
    }
    // Only rows of positive weight count as information. m - n_ later divides the objective
    // function, so 10 weighted rows with 10 parameters must stop here, before a division by zero.
    int m = 0;
    for (int r = 1; r <= d.nxrow; ++r) m += d.owght(r) > 0.0 ? 1 : 0;
    if (m - n_ < 1) {
      out_.put(
          "(/,' Cannot evaluate parameter covariance matrix ','as the number of observations',/,"
          "' and prior ','information items does not exceed the number of ','adjustable ',/,"
          "' parameters.')");
      return;
    }
    if (in_.glued != 0) out_.put(glued_note);
    if (!invert()) {
      out_.put(singular);
      return;
    }
    // Must come before matrices(): it needs the unscaled inverse, and it sets s2_ and the names
    // that the later tables use.
    if (!standard_deviations(m)) return;
    matrices();
    eigenvectors();
  }

 private:
  // One-based access to column-major storage: with n_ = 4, c(2, 3) is element 1 + 2 * 4 = 9.
  double& c(int i, int j) {
    return in_.normal[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n_];
  }

  bool invert() {
    std::int32_t info = 0;
    // A nonzero info means that the matrix is not positive definite, which is how a singular
    // problem is recognised.
    dpofa_(in_.normal.data(), n_, n_, info);
    if (info != 0) return false;
    double det[2] = {0.0, 0.0};
    dpodi_(in_.normal.data(), n_, n_, det, 1);
    // Job 1 asks dpodi_ for the inverse without the determinant and fills the upper triangle only.
    // The lower one is copied from it because later steps read the full matrix.
    for (int j = 1; j <= n_; ++j) {
      for (int i = j + 1; i <= n_; ++i) c(i, j) = c(j, i);
    }
    return true;
  }

  bool standard_deviations(int m) {
    const KaldData& d = kalddata;
    if (in_.icov != 0) {
      out_.put("(/,/,' Parameter standard deviations ----->',/)");
      out_.put("(' Adjustable',T20,'Group',T35,' Current',T52,' Standard')");
      out_.put("(' parameter',T35,' value',T52,' deviation')");
    }
    double phi = 0.0;
    double unused = 0.0;
    const std::size_t rows = static_cast<std::size_t>(d.nxrow);
    // One flag per observation group, whatever the caller passed.
    std::vector<int> flags(in_.regularisation_groups.begin(), in_.regularisation_groups.end());
    flags.resize(static_cast<std::size_t>(std::max(d.nobsgp, 1)), 0);
    objclc_(1, phi, d.nxrow, d.nprior, d.nobs, in_.modelled.first(rows),
            std::span<const double>(d.oval.data(), rows),
            std::span<const double>(d.owght.data(), rows),
            std::span<const int>(d.nobgnm.data(), rows), d.nobsgp, flags, unused);
    if (d.prednoise > 0) phi += in_.prediction_error_phi;
    // The reference variance: an objective function of 12 with 10 weighted rows and 4 parameters
    // gives 12 / 6 = 2.
    s2_ = phi / (m - n_);
    // A perfect fit would make the covariance all zeros and the correlations 0 / 0; the tiny value
    // keeps them defined.
    if (s2_ <= 0.0) s2_ = 1e-20;
    int k = 0;
    for (int j = 1; j <= d.npar && k < n_; ++j) {
      // Parameters with negative itrans have no row in the matrix. With itrans 0, -1, 1, the third
      // parameter is k = 2.
      if (d.itrans(j) < 0) continue;
      ++k;
      if (c(k, k) <= 0.0) {
        out_.put(singular);
        return false;
      }
      names_[static_cast<std::size_t>(k - 1)] = d.apar(j);
      centred_[static_cast<std::size_t>(k - 1)] = centred_name(d.apar(j));
      if (in_.icov == 0) continue;
      const std::int32_t group = d.ipargp(j);
      const std::string group_name =
          d.pargnme.contains(group) ? d.pargnme(group).str() : std::string();
      out_.put("(1X,A,T20,A,T35,1PG13.6,T52,1PG13.6)",
               {d.apar(j).trimmed(), group_name, in_.pval[static_cast<std::size_t>(j - 1)],
                std::sqrt(s2_ * c(k, k))});
    }
    if (in_.icov != 0) {
      out_.put(
          "(/,' Note that if a parameter is log-transformed, the ','standard deviation in the ',/,"
          "' above table refers to the ','log of the parameter. Note also that the objective',/,"
          "' function used in the calculation of the covariance ','matrix (and eigenvalues',/,"
          "' of the covariance matrix) ','was calculated at the end of the previous iteration.')");
    }
    return true;
  }

  void matrix(std::span<const double> values, std::span<const FixedText<12>> heads) {
    // The helpers below write to the unit directly, so an earlier failure must be tested here and
    // a new one handed to out_ by fail().
    if (out_.failed()) return;
    int ifail = 0;
    writhed_(ifail, out_.unit(), 8, n_, heads);
    if (ifail == 0) writarr_(ifail, n_, out_.unit(), 8, n_, values, names_);
    if (ifail != 0) out_.fail();
  }

  void matrices() {
    // Scaled even when the covariance is not printed, since the eigenvalues reported later are
    // those of the scaled matrix.
    for (double& v : in_.normal.first(static_cast<std::size_t>(n_) * n_)) v *= s2_;
    out_.put(covariance_title);
    if (in_.icov != 0) {
      matrix(in_.normal, centred_);
    } else {
      out_.put(by_icov);
    }
    out_.put(correlation_title);
    if (in_.icor == 0) {
      out_.put(by_icor);
      return;
    }
    // A separate array, because the covariance is still needed for the eigenvectors. With c(i, j)
    // = 2 and variances 4 and 9 the coefficient is 2 / 3 / 2 = 0.33.
    std::vector<double> r(static_cast<std::size_t>(n_) * n_);
    for (int j = 1; j <= n_; ++j) {
      for (int i = 1; i <= n_; ++i) {
        r[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n_] =
            c(i, j) / std::sqrt(c(j, j)) / std::sqrt(c(i, i));
      }
    }
    matrix(r, centred_);
  }

  void eigenvectors() {
    out_.put(eigen_title);
    if (in_.ieig == 0) {
      out_.put(by_ieig);
      return;
    }
    std::vector<double> values(static_cast<std::size_t>(n_));
    std::int32_t info = 0;
    ascending_eigen_(n_, in_.normal, n_, values, info);
    if (info != 0) {
      out_.put("(' Eigenvector matrix cannot be computed.')");
    } else {
      std::vector<FixedText<12>> heads(static_cast<std::size_t>(n_));
      for (int k = 1; k <= n_; ++k) {
        std::string number = std::to_string(k);
        number.resize(5, ' ');
        heads[static_cast<std::size_t>(k - 1)] = " Vector_" + number;
      }
      matrix(in_.normal, heads);
      out_.put("(/,/,' Eigenvalues ----->',/)");
      if (!out_.failed()) {
        int ifail = 0;
        writvec_(ifail, out_.unit(), 8, n_, values);
        if (ifail != 0) out_.fail();
      }
    }
    if (in_.glued != 0) out_.put(glued_note);
  }

  const StatisticalMatricesInput& in_;
  RecordLines& out_;
  // Declared before names_ and centred_ because members are initialised in declaration order and
  // their sizes depend on it.
  int n_;
  std::vector<FixedText<12>> names_;
  std::vector<FixedText<12>> centred_;
  double s2_ = 0.0;
};

}  // namespace

void wrtmat_(int& ifail, const StatisticalMatricesInput& in) {
  ifail = 0;
  const std::string name = case_block().str() + ".mtt";
  flenme() = name;
  ffopen_(ifail, in.ignf, "w", name, 6, kalddata.cline.span());
  if (ifail != 0) {
    ifail = 1;
    return;
  }
  RecordLines out(in.ignf);
  MatrixFile(in, out).write();
  // Buffered output may fail only on closing, so the close comes before finish() and counts as a
  // failed write.
  if (kald_units().close(in.ignf) != 0) out.fail();
  ifail = out.finish();
}

}  // namespace kald
