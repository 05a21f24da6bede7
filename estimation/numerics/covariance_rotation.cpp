/*
 * Applies the transformation of each covariance matrix to the observation rows of its group, or
 * undoes it, and evaluates linear combinations of parameter values into output rows. rotate_ does
 * the arithmetic, while rotate_covariance_outputs and unrotated_jacobian go through the covariance
 * matrices in kalddata and hand it one vector or a whole Jacobian. Positive modes multiply by the
 * transpose of T and negative ones by T, so one undoes the other only when T is orthogonal.
 * prrclc_ is separate, but it also reads kalddata and moves the search position kept there.
 */
#include "covariance_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "compressed_jacobian.h"
#include "kalddata.h"
#include "numbered_messages.h"

namespace kald {

namespace {

std::size_t cm(int row, int col, int ld) {
  return static_cast<std::size_t>(col - 1) * static_cast<std::size_t>(ld) +
         static_cast<std::size_t>(row - 1);
}

// work := T'v (transposed) or Tv
void multiply(bool transposed, int ldt, int n, std::span<const double> t, const double* v,
              std::span<double> work) {
  for (int i = 1; i <= n; ++i) {
    double u = 0.0;
    // work must be separate from v, because later sums still need the old elements.
    for (int k = 1; k <= n; ++k) u += (transposed ? t[cm(k, i, ldt)] : t[cm(i, k, ldt)]) * v[k - 1];
    work[static_cast<std::size_t>(i - 1)] = u;
  }
}

}  // namespace

void rotate_(int mode, int ldt, int n, int ldx, int ncolx, int first_row, std::span<const double> t,
             std::span<double> v, std::span<double> x, std::span<double> work, int g,
             std::span<const int> group_of_row) {
  if (n < 1) return;
  if (mode == 1 || mode == -1) {
    multiply(mode == 1, ldt, n, t, v.data(), work);
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = work[static_cast<std::size_t>(i)];
    return;
  }
  if (mode != 2 && mode != -2) return;
  // Rows without a group number are not searched, even when x has more rows.
  const int last_row = std::min(ldx, static_cast<int>(group_of_row.size()));
  std::vector<int> members;
  members.reserve(static_cast<std::size_t>(n));
  // Gathers the first n rows of the group, which need not be adjacent: groups 5, 7, 5 with g = 5
  // and n = 2 give rows 1 and 3, and row 2 is left alone.
  for (int row = first_row; row <= last_row && static_cast<int>(members.size()) < n; ++row)
    if (row >= 1 && group_of_row[static_cast<std::size_t>(row - 1)] == g) members.push_back(row);
  if (static_cast<int>(members.size()) < n) return;  // not the group the caller described
  for (int col = 1; col <= ncolx; ++col) {
    double* xc = x.data() + cm(1, col, ldx);
    for (int i = 1; i <= n; ++i) {
      double u = 0.0;
      for (int k = 1; k <= n; ++k) {
        const double tki = mode == 2 ? t[cm(k, i, ldt)] : t[cm(i, k, ldt)];
        u += tki * xc[members[static_cast<std::size_t>(k - 1)] - 1];
      }
      work[static_cast<std::size_t>(i - 1)] = u;
    }
    // Written back only once the column is finished, as each new element depends on the old values
    // of the whole group.
    for (int k = 1; k <= n; ++k)
      xc[members[static_cast<std::size_t>(k - 1)] - 1] = work[static_cast<std::size_t>(k - 1)];
  }
}

namespace {

constexpr int held_plain = -2'000'000;
constexpr int held_log = -1'999'999;

bool owns_column(int code) { return code == 0 || code == 1 || code < -1'000'001; }

// Adds coefficient times the parameter's value (or its log10); false for a log of a value <= 0.
bool add_term(double& sum, double coefficient, int code, double value) {
  // The held codes named above contribute as their active counterparts do. For code 1, a
  // coefficient of 2 and a value of 100 add 4. Other codes add nothing and still return true.
  if (code == 0 || code == held_plain) {
    sum += coefficient * value;
  } else if (code == 1 || code == held_log) {
    if (value <= 0.0) return false;
    sum += coefficient * std::log10(value);
  }
  return true;
}

void fail_log_of_non_positive(int& ifail, std::span<char> cline) {
  stperr_(4, 0, "", 0, "", cline);
  ifail = 1;
}

}  // namespace

void prrclc_(int& ifail, int npar, int first, int last, int nespar, std::span<const double> pval,
             std::span<const int> itrans, std::span<double> output, const KaldMatrix<double>& x,
             std::span<char> cline, std::span<const double> scale, int nlisted,
             std::span<const int> listed) {
  ifail = 0;
  const auto at = [](int i) { return static_cast<std::size_t>(i - 1); };
  if (kalddata.pr_index == 1) {
    // first is exclusive: 10 and 12 clear rows 11 and 12. Clearing is needed because the stored
    // elements below are added in whatever order they come, so their rows should lie in this
    // range.
    for (int r = first + 1; r <= last; ++r) output[at(r)] = 0.0;
    for (int k = 1; k <= kalddata.npr_nonzero; ++k) {
      const double coefficient = kalddata.xpval(k);
      if (coefficient == 0.0) continue;
      const int p = kalddata.ies2ipar(kalddata.ixpc(k));
      const int row = kalddata.ixpr(k);
      if (!add_term(output[at(row)], coefficient, itrans[at(p)], pval[at(p)])) {
        fail_log_of_non_positive(ifail, cline);
        return;
      }
    }
    return;
  }
  const bool compressed = kalddata.maxcompdim > 1;
  // The compressed search resumes from this shared position, so it is reset before the sweep over
  // ascending rows and columns.
  kalddata.istart_c = 1;
  // A negative count is treated as an empty list.
  const std::span<const int> listed_rows =
      listed.first(static_cast<std::size_t>(std::max(nlisted, 0)));
  for (int r = first + 1; r <= last; ++r) {
    const bool is_listed =
        std::find(listed_rows.begin(), listed_rows.end(), r) != listed_rows.end();
    double sum = 0.0;
    int column = 0;
    for (int p = 1; p <= npar && column < nespar; ++p) {
      const int code = itrans[at(p)];
      if (!owns_column(code)) continue;
      // Counted before the skips below, so that column stays in step with the Jacobian even when
      // the parameter is passed over.
      ++column;
      // A scale below this limit leaves the parameter out, except in listed rows, which use the
      // full sum.
      if (!is_listed && scale[at(p)] < -1.0e35) continue;
      double coefficient = 0.0;
      if (compressed) {
        get_value_(kalddata.ncompdim, kalddata.xc, kalddata.ixc, coefficient, r, column);
        kalddata.istart_c = kalddata.ifound_c;  // the row's next element lies further on
      } else {
        coefficient = x(r, column);
      }
      if (coefficient == 0.0) continue;
      if (!add_term(sum, coefficient, code, pval[at(p)])) {
        fail_log_of_non_positive(ifail, cline);
        return;
      }
    }
    // Reached only if each logarithm was valid; on failure this row keeps its old value while
    // earlier rows are already new.
    output[at(r)] = sum;
  }
}

void rotate_covariance_outputs(KaldArray<double>& outputs, bool back) {
  const KaldData& d = kalddata;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    // Groups without observations or without a stored matrix have nothing to rotate.
    if (!d.nobscov.contains(c) || d.nobscov(c) <= 0 || !d.covar.contains(c)) continue;
    const Square_dmatrix& m = d.covar(c);
    const std::int32_t n = m.order;
    std::vector<double> work(static_cast<std::size_t>(n));
    // The outputs are passed as a matrix of one column. The argument for v is empty because modes
    // 2 and -2 do not read it.
    rotate_(back ? -2 : 2, n, n, d.nxrow, 1, 1, {m.values.data(), static_cast<std::size_t>(n) * n},
            {}, {outputs.data(), static_cast<std::size_t>(std::min(d.nxrow, outputs.size()))}, work,
            d.covgp(c), {d.nobgnm.data(), static_cast<std::size_t>(d.nxrow)});
  }
}

KaldArray<double> unrotated_rows(const KaldArray<double>& rows) {
  // The work is done on a copy, so the caller's rows stay rotated.
  KaldArray<double> copy = rows;
  rotate_covariance_outputs(copy, true);
  return copy;
}

KaldMatrix<double> unrotated_jacobian(const KaldMatrix<double>& x) {
  const KaldData& d = kalddata;
  KaldMatrix<double> copy = x;
  if (d.numcov <= 0 || !copy.allocated()) return copy;
  const auto rows = static_cast<std::size_t>(copy.rows());
  // Limits the search to rows present in both the Jacobian and the group list. With 12 rows and
  // nxrow 10, rows 11 and 12 are left as they are. The clamp to 0 stops a negative nxrow from
  // becoming a huge unsigned size.
  const std::size_t group_rows = std::min(rows, static_cast<std::size_t>(std::max(0, d.nxrow)));
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    if (!d.nobscov.contains(c) || d.nobscov(c) <= 0 || !d.covar.contains(c)) continue;
    const Square_dmatrix& m = d.covar(c);
    const std::int32_t n = m.order;
    std::vector<double> work(static_cast<std::size_t>(n));
    // The leading dimension is that of the copy, not nxrow, because the columns are spaced by its
    // own row count.
    rotate_(-2, n, n, copy.rows(), copy.cols(), 1,
            {m.values.data(), static_cast<std::size_t>(n) * n}, {},
            {copy.data(), rows * static_cast<std::size_t>(copy.cols())}, work, d.covgp(c),
            {d.nobgnm.data(), group_rows});
  }
  return copy;
}

}  // namespace kald
