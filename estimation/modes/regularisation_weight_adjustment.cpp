/*
 * Rebalances the weights of regularisation rows between iterations, in place in the shared owght
 * array. IREGADJ below 4 goes through per-group sums and one multiplier per group; 4 and 5 replace
 * each weight using the singular vectors of the weighted measurement Jacobian. Both paths read
 * rows through one helper that hides how the Jacobian is stored. The reference weights must be
 * taken first, while owght still holds its starting values, and are later matched to rows purely
 * by their order among the regularisation rows. The enhancement also resets the weight factor in
 * the driver state.
 */
#include "regularisation_weight_adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "build_variant.h"
#include "compressed_jacobian.h"
#include "kalddata.h"
#include "lapack.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr double largest_ratio_later = 10.0;
// Cut-off on the ratio of the largest singular value to the current one for IREGADJ 4; its square,
// 1e7, scales the penalty for the part of a row outside the kept directions.
constexpr double kept_inverse_ratio = 3162.2776601683795;  // sqrt(1e7)

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

// The upper bound is applied last, so it wins if the two bounds ever cross.
double factor_within_bounds(double factor) {
  return std::min(kalddata.wfmax, std::max(kalddata.wfmin, factor));
}

double squared_norm(const std::vector<double>& v) {
  double s = 0.0;
  for (const double e : v) s += e * e;
  return s;
}

}  // namespace

bool is_regularisation_row(const DriverState& state, std::int32_t r) {
  const KaldData& d = kalddata;
  // A row without a group entry counts as an ordinary row, and so does a group number outside the
  // flag list.
  if (!d.nobgnm.contains(r)) return false;
  const std::int32_t g = d.nobgnm(r);
  return g >= 1 && at(g) < state.regularisation_group_flag.size() &&
         state.regularisation_group_flag[at(g)] != 0;
}

void jacobian_row(std::int32_t r, std::vector<double>& row) {
  const KaldData& d = kalddata;
  // The row starts as zeros, so a column or a whole row absent from the store reads as zero
  // sensitivity.
  row.assign(static_cast<std::size_t>(std::max(0, d.nespar)), 0.0);
  if (d.maxcompdim <= 1) {
    if (!d.x.allocated() || r > d.x.rows()) return;
    for (std::int32_t j = 1; j <= d.nespar && j <= d.x.cols(); ++j) row[at(j)] = d.x(r, j);
    return;
  }
  // Prior-information rows may be held as row, column and value triplets; this scans the entire
  // list for each call, so the cost grows with its length.
  if (r > d.nobs && d.pr_index == 1) {
    for (std::int32_t k = 1; k <= d.npr_nonzero; ++k) {
      if (d.ixpr(k) == r && d.ixpc(k) >= 1 && d.ixpc(k) <= d.nespar)
        row[at(d.ixpc(k))] = d.xpval(k);
    }
    return;
  }
  for (std::int32_t j = 1; j <= d.nespar; ++j) {
    double v = 0.0;
    get_value_(d.ncompdim, d.xc, d.ixc, v, r, j);
    row[at(j)] = v;
  }
}

void store_reference_weights(DriverState& state) {
  const KaldData& d = kalddata;
  state.reg_row_reference_weight.clear();
  state.last_recalc_weight_factor = 1.0;
  // Below IREGADJ 3 the list stays empty, and the size tests of its users then skip it.
  if (d.iregadj < 3) return;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (!is_regularisation_row(state, r)) continue;
    const double w = d.owght(r);
    // Zero weights are pushed too, because the position in the list is the only link back to the
    // row.
    state.reg_row_reference_weight.push_back(d.iregadj == 3 ? (w > 0.0 ? std::sqrt(w) : 0.0) : w);
  }
  if (d.iregadj != 3) return;
  double sum = 0.0;
  std::int32_t count = 0;
  for (const double v : state.reg_row_reference_weight) {
    if (v <= 0.0) continue;
    sum += v;
    ++count;
  }
  if (sum <= 0.0) return;
  // Control-file weights 1, 9 and 0 have roots 1, 3 and 0; the positive ones sum to 4 over 2 rows,
  // so the factor 0.5 gives 0.5, 1.5 and 0.
  for (double& v : state.reg_row_reference_weight) v *= count / sum;
}

// Sums a strength for each group, then multiplies the weights of the weaker groups so that their
// sums rise towards the strongest. The ratio array serves three purposes in turn: -1 marks a group
// that takes no part, then it holds the sum, then the multiplier for the squared weights. A group
// whose sum is zero keeps its weights apart from the IREGADJ 3 reference factors.
std::int32_t adjust_regularisation_groups(DriverState& state) {
  KaldData& d = kalddata;
  std::vector<double>& ratio = state.reg_group_adjust_ratio;
  ratio.assign(static_cast<std::size_t>(std::max(0, d.nobsgp)), -1.0);
  std::vector<double> row;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (!is_regularisation_row(state, r)) continue;
    double& sum = ratio[at(d.nobgnm(r))];
    if (sum < 0.0) sum = 0.0;
    const double w = d.owght(r);
    if (!(w > 0.0)) continue;
    if (d.iregadj == 2) {
      sum += std::sqrt(w);
    } else {
      jacobian_row(r, row);
      // This is the length of the Jacobian row times the root of its weight, so insensitive rows
      // add little however large their weight.
      sum += std::sqrt(w * squared_norm(row));
    }
  }
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    // A regularisation group without rows moves from -1 to 0, so it still gets its record line.
    if (state.regularisation_group_flag[at(g)] != 0 && ratio[at(g)] < 0.0) ratio[at(g)] = 0.0;
  }
  std::int32_t reference = 0;
  double largest = 0.0;
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (state.regularisation_group_flag[at(g)] == 0) continue;
    if (reference == 0) reference = g;
    if (ratio[at(g)] > largest) {
      largest = ratio[at(g)];
      reference = g;
    }
  }
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (state.regularisation_group_flag[at(g)] == 0 || !(ratio[at(g)] > 0.0)) continue;
    const double v = ratio[at(g)] / largest;
    // Weights act squared, hence the squared ratio: sums 8 and 2 give v = 0.25 and a multiplier of
    // 16, which lifts the weaker sum to 8. A vanishing ratio leaves the group alone instead of
    // producing a huge multiplier.
    double r = v > 1.0e-30 ? 1.0 / (v * v) : 1.0;
    // From the second iteration one step is capped at 10, so the recorded ratio cannot exceed its
    // root, about 3.16.
    if (state.iteration_number > 1) r = std::min(r, largest_ratio_later);
    ratio[at(g)] = r;
  }
  std::int32_t count = 0;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (!is_regularisation_row(state, r)) continue;
    const std::int32_t g = d.nobgnm(r);
    if (g != reference && ratio[at(g)] > 0.0) d.owght(r) *= ratio[at(g)];
    // The counter must advance for each regularisation row, in the same order as when the
    // references were stored.
    if (d.iregadj == 3 && at(++count) < state.reg_row_reference_weight.size()) {
      d.owght(r) *= state.reg_row_reference_weight[at(count)];
    }
  }
  DriverLines lines;
  lines.record_text("");
  lines.record_text("    Regularisation weights adjustment....");
  lines.record_text("    Group Name    Weights adjustment ratio from previous iteration");
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
    if (ratio[at(g)] < 0.0) continue;
    lines.record("(T6,A,T20,1PG13.6)", {d.obgnme(g), std::sqrt(ratio[at(g)])});
  }
  return lines.finish();
}

bool subspace_enhancement_due(const DriverState& state) {
  const KaldData& d = kalddata;
  // The interval is tested before the remainder, which avoids a division by zero. An interval of 3
  // makes iterations 1, 4 and 7 due.
  return (d.iregadj == 4 || d.iregadj == 5) && d.noptregadj >= 1 &&
         (state.iteration_number - 1) % d.noptregadj == 0;
}

// Decomposes the weighted measurement rows, measures how far each regularisation row lies along
// the well-determined directions, and turns that into a weight. The weights are then compressed to
// the spread set by regweightrat and scaled to a fixed sum.
std::int32_t enhance_regularisation_subspace(DriverState& state) {
  KaldData& d = kalddata;
  if (!subspace_enhancement_due(state)) return 0;
  // The MPI build's own wording of the line.
  const std::string_view undertaking =
      is_mpi_build() ? "    Undertaking Tikhonov regularisation subspace enhancment...."
                     : "    Undertaking Tikhonov regularisation subspace enhancement....";
  DriverLines lines;
  lines.record_text("");
  lines.record_text(undertaking);
  lines.screen_text("");
  lines.screen_text(undertaking);
  if (lines.finish() != 0) return 2;
  (void)kald_units().flush(d.irec);

  std::vector<std::int32_t> measurement;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (is_regularisation_row(state, r)) {
      d.owght(r) = 0.0;
    } else {
      measurement.push_back(r);
    }
  }
  const int m = static_cast<int>(measurement.size());
  const int n = std::max(0, d.nespar);
  const int k = std::min(m, n);
  // The LAPACK minimum workspace plus 30 percent: 100 rows and 20 columns give max(160, 100) =
  // 160, hence 208.
  const float need = 1.3f * static_cast<float>(std::max(std::max(m, n) + 3 * k, 5 * k));
  const int lwork = std::max(1, static_cast<int>(std::lround(need)));
  std::vector<double> a;
  std::vector<double> work;
  std::vector<double> sigma;
  try {
    a.assign(static_cast<std::size_t>(std::max(1, m)) * static_cast<std::size_t>(std::max(1, n)),
             0.0);
    work.assign(static_cast<std::size_t>(lwork), 0.0);
    sigma.assign(static_cast<std::size_t>(std::max(1, k)), 0.0);
  } catch (const std::bad_alloc&) {
    d.errmsg =
        "Cannot allocate temporary memory required for Tikhonov regularisation subspace "
        "enhancement.";
    return 1;
  }
  std::vector<double> row;
  for (int i = 0; i < m; ++i) {
    const std::int32_t r = measurement[static_cast<std::size_t>(i)];
    jacobian_row(r, row);
    // Rows are scaled by the root of their weight, and the matrix is filled column by column as
    // LAPACK expects.
    const double s = d.owght(r) > 0.0 ? std::sqrt(d.owght(r)) : 0.0;
    for (int j = 0; j < n; ++j)
      a[static_cast<std::size_t>(j) * m + i] = s * row[static_cast<std::size_t>(j)];
  }
  if (k > 0) {
    int info = 0;
    const int lda = std::max(1, m);
    const int one = 1;
    double unused = 0.0;
    // No left vectors are wanted and the right ones overwrite A, so the two dummy arrays of
    // leading dimension 1 are not referenced.
    dgesvd_("N", "O", &m, &n, a.data(), &lda, sigma.data(), &unused, &one, &unused, &one,
            work.data(), &lwork, &info, 1, 1);
    if (info != 0) {
      d.errmsg =
          "Singular value decomposition failed in Tikhonov regularisation subspace "
          "enhancement.";
      return 1;
    }
  }
  // V^T(b, j) now sits in row b of A.
  const auto vt = [&](int b, int j) { return a[static_cast<std::size_t>(j) * m + b]; };

  double largest_norm = -1.0e200;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (!is_regularisation_row(state, r)) continue;
    jacobian_row(r, row);
    largest_norm = std::max(largest_norm, squared_norm(row));
  }
  std::vector<double> weight;
  std::vector<std::int32_t> rows;
  double largest = -1.0e200;
  double smallest = 1.0e200;
  std::size_t o = 0;
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (!is_regularisation_row(state, r)) continue;
    ++o;
    rows.push_back(r);
    jacobian_row(r, row);
    const double norm2 = squared_norm(row);
    double w = 0.0;
    // Rows that are zero, or negligible beside the longest one, get weight zero, which also avoids
    // dividing by their norm.
    if (!(largest_norm * 1.0e-30 > norm2) && norm2 > 0.0) {
      const double norm = std::sqrt(norm2);
      double f = 0.0;
      double s = 0.0;
      for (int b = 0; b < k; ++b) {
        const double wb = sigma[static_cast<std::size_t>(b)] / sigma[0];
        // Singular values come in descending order, so the loop can stop at the first one too
        // small. The negated test also stops on the NaN that arises when the largest is zero.
        if (!(std::fabs(wb) >= 1.0e-200)) break;
        const double vb = 1.0 / wb;
        if (d.iregadj == 4 ? vb >= kept_inverse_ratio : vb >= d.regsingthresh) break;
        double q = 0.0;
        for (int j = 0; j < n; ++j) q += row[static_cast<std::size_t>(j)] * vt(b, j);
        const double p = q / norm;
        // p is the cosine between the row and this direction, so f grows to the fraction of the
        // row inside the kept subspace.
        f += p * p;
        s += (vb * p) * (vb * p);
      }
      if (d.iregadj == 5) {
        w = f >= 0.5 ? 1.0 : d.regweightrat * d.regweightrat;
      } else {
        const double kk = 1.0 - f;
        // For IREGADJ 4, cosines 0.6 and 0.8 on directions with inverse ratios 1 and 10 give 0.36
        // + 64 = 64.36, with nothing left outside the kept space.
        if (kk > 0.0) s += kk * kk * kept_inverse_ratio * kept_inverse_ratio;
        w = s;
      }
      // A row given zero weight in the control file stays switched off.
      if (o <= state.reg_row_reference_weight.size() &&
          state.reg_row_reference_weight[o - 1] == 0.0)
        w = 0.0;
    }
    weight.push_back(w);
    largest = std::max(largest, w);
    if (w > 0.0) smallest = std::min(smallest, w);
  }
  const double big = std::sqrt(std::max(largest, 0.0));
  const double small = std::sqrt(smallest);
  double total = 0.0;
  for (double& w : weight) {
    if (!(w > 0.0)) continue;
    // Nearly equal weights are all set to 1, since both mappings below divide by the spread.
    if (std::fabs(big / small - 1.0) < 0.001) {
      w = 1.0;
    } else if (d.regweightrat > 0.0) {
      // Linear mapping of the roots: the smallest stays and the largest becomes regweightrat times
      // it. With roots from 2 to 10 and a ratio of 4, c is 0.75 and a root of 6 becomes 5.
      const double c = (d.regweightrat * small - small) / (big - small);
      const double root = small + c * (std::sqrt(w) - small);
      w = root * root;
    } else {
      // The same end points on a logarithmic scale: with a ratio of -4, roots 1, 10 and 100 become
      // 1, 2 and 4.
      const double v = small * std::fabs(d.regweightrat);
      const double e = (std::log(v) - std::log(small)) / (std::log(big) - std::log(small));
      const double root =
          std::exp(std::log(small) + (std::log(std::sqrt(w)) - std::log(small)) * e);
      w = root * root;
    }
    total += w;
  }
  // The new weights sum to the stored factor, which is 1 at the first enhancement; if all are zero
  // the scale is harmless.
  const double scale = total != 0.0 ? state.last_recalc_weight_factor / total : 1.0;
  for (std::size_t i = 0; i < rows.size(); ++i) d.owght(rows[i]) = weight[i] * scale;

  lines.record_text("    Regularisation weights have been re-calculated.");
  lines.screen_text("    Regularisation weights have been re-calculated.");
  lines.screen_text("");
  if (lines.finish() != 0) return 2;
  (void)kald_units().flush(d.irec);
  // The factor in force must be saved before its reset, because the next enhancement scales its
  // weights to this value.
  state.last_recalc_weight_factor = state.reg_weight_factor;
  state.reg_weight_factor = factor_within_bounds(1.0);
  return 0;
}

}  // namespace kald
