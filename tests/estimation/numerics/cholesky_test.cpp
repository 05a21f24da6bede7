/*
 * Checks the routines that factor a symmetric positive definite matrix, estimate its condition,
 * solve with it and form its determinant and inverse, first on cases worked out by hand and then
 * against LAPACK. Matrices are stored by columns and only the upper triangle takes part. The calls
 * work in place: dpofa_ or dpoco_ replaces the matrix by its factor, dposl_ solves from that
 * factor, and dpodi_ can overwrite it with the inverse. A solve therefore has to come before the
 * inverse.
 */
#include "cholesky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dense_reference.h"
#include "lapack.h"

namespace kald {
namespace {

using test::Dense;

TEST(CholeskyTest, ConditionEstimateOfSmallCases) {
  Dense d(2, 2);
  d(1, 1) = 1.0;
  d(2, 2) = 100.0;
  double rcond = -1.0;
  std::int32_t info = -1;
  double z[2];
  // The condition number is 100 / 1, so the exact reciprocal is 0.01. The expected value lies
  // slightly above it because the norm of the inverse is estimated from below.
  dpoco_(d.data(), 2, 2, rcond, z, info);
  EXPECT_EQ(info, 0);
  EXPECT_DOUBLE_EQ(rcond, 0.010098990100989899);

  double one_by_one = 7.0;
  dpoco_(&one_by_one, 1, 1, rcond, z, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(rcond, 1.0, 1e-15);

  // Order 0 must not read the null matrix; it still replaces the -1.0 by 0 and reports success.
  rcond = -1.0;
  dpoco_(nullptr, 1, 0, rcond, z, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(rcond, 0.0);
}

TEST(CholeskyTest, FailingMinorLeavesPartialFactorAndNeverTouchesLowerTriangle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // By columns: a(1,1) = 4, a(2,1) = NaN, a(1,2) = 2, a(2,2) = 1. The factor starts with 2 and 2 /
  // 2 = 1, which leaves 1 - 1 * 1 = 0 for the second pivot. That is not positive, so info is 2 and
  // a[3] keeps its input.
  double a[4] = {4.0, nan, 2.0, 1.0};
  std::int32_t info = 0;
  dpofa_(a, 2, 2, info);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(a[0], 2.0);
  EXPECT_EQ(a[2], 1.0);
  EXPECT_EQ(a[3], 1.0);
  EXPECT_TRUE(std::isnan(a[1]));

  double rcond = -5.0;
  double z[2];
  double b[4] = {4.0, nan, 2.0, 1.0};
  dpoco_(b, 2, 2, rcond, z, info);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(rcond, -5.0);
}

TEST(CholeskyTest, DeterminantAndInverseByJob) {
  double a = 4.0;
  std::int32_t info = 0;
  dpofa_(&a, 1, 1, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a, 2.0);
  double det[2] = {-1.0, -1.0};
  double factor = a;
  // The tens digit of the job asks for the determinant, the units digit for the inverse. Job 10
  // gives 2 * 2 = 4 as 4.0 * 10^0 and leaves the factor alone.
  dpodi_(&factor, 1, 1, det, 10);
  EXPECT_EQ(factor, 2.0);
  EXPECT_EQ(det[0], 4.0);
  EXPECT_EQ(det[1], 0.0);
  det[0] = det[1] = -1.0;
  dpodi_(&factor, 1, 1, det, 1);
  EXPECT_EQ(factor, 0.25);
  EXPECT_EQ(det[0], -1.0);
  factor = 2.0;
  dpodi_(&factor, 1, 1, det, 11);
  EXPECT_EQ(factor, 0.25);
  EXPECT_EQ(det[0], 4.0);

  // The determinant 0.25 * 1e-6 = 2.5e-7 comes back as mantissa 2.5 and exponent -7.
  double d[4] = {0.25, 0.0, 0.0, 1e-6};
  dpofa_(d, 2, 2, info);
  ASSERT_EQ(info, 0);
  dpodi_(d, 2, 2, det, 10);
  EXPECT_NEAR(det[0], 2.5, 1e-12);
  EXPECT_EQ(det[1], -7.0);

  dpodi_(nullptr, 1, 0, det, 10);
  EXPECT_EQ(det[0], 1.0);
  EXPECT_EQ(det[1], 0.0);
}

double relative_difference(const Dense& a, const Dense& b) {
  double scale = 0.0;
  for (double v : b.v) scale = std::fmax(scale, std::fabs(v));
  return test::max_abs_difference(a, b) / scale;
}

// Keeps the upper triangle only.
Dense upper(const Dense& a) {
  Dense u(a.rows, a.cols);
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= j; ++i) u(i, j) = a(i, j);
  return u;
}

TEST(CholeskyTest, AgreesWithLapackOnRandomMatricesOfOrderSix) {
  const int n = 6;
  const int lda = 8;  // a leading dimension above the order
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    const Dense s = test::random_spd(n, seed);
    Dense a(lda, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) a(i, j) = s(i, j);

    // LAPACK reference: factor, solution and inverse.
    Dense ref = s;
    int info = 0;
    dpotrf_("U", &n, ref.data(), &n, &info, 1);
    ASSERT_EQ(info, 0);
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = 1.0 + i;
    std::vector<double> ref_x = b;
    const int nrhs = 1;
    dpotrs_("U", &n, &nrhs, ref.data(), &n, ref_x.data(), &n, &info, 1);
    Dense ref_inv = ref;
    dpotri_("U", &n, ref_inv.data(), &n, &info, 1);

    double rcond = 0.0;
    std::vector<double> z(n);
    std::int32_t kinfo = -1;
    dpoco_(a.data(), lda, n, rcond, z.data(), kinfo);
    ASSERT_EQ(kinfo, 0);
    Dense factor(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) factor(i, j) = a(i, j);
    EXPECT_LT(relative_difference(upper(factor), upper(ref)), 1e-12);

    std::vector<double> x = b;
    // Must precede dpodi_, which replaces the factor in a by the inverse.
    dposl_(a.data(), lda, n, x.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], ref_x[i], 1e-12 * std::fabs(ref_x[i]) + 1e-13);

    double det[2];
    dpodi_(a.data(), lda, n, det, 11);
    Dense inv(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) inv(i, j) = a(i, j);
    EXPECT_LT(relative_difference(upper(inv), upper(ref_inv)), 1e-12);

    // The estimate never exceeds the true reciprocal 1-norm condition number.
    Dense full_inv(n, n);
    // dpodi_ forms only the upper triangle, so the lower one is mirrored before the column sums
    // are taken.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) full_inv(i, j) = i <= j ? inv(i, j) : inv(j, i);
    double norm_a = 0.0;
    double norm_inv = 0.0;
    for (int j = 1; j <= n; ++j) {
      double ca = 0.0;
      double ci = 0.0;
      for (int i = 1; i <= n; ++i) {
        ca += std::fabs(s(i, j));
        ci += std::fabs(full_inv(i, j));
      }
      norm_a = std::fmax(norm_a, ca);
      norm_inv = std::fmax(norm_inv, ci);
    }
    // The estimated norm of the inverse is at most the true one, so rcond may lie above the true
    // reciprocal but not below it, apart from rounding.
    EXPECT_GE(rcond, (1.0 / (norm_a * norm_inv)) * (1.0 - 1e-12));
    // The determinant is the product of the eigenvalues: compare with det of the factor.
    double det_ref = 1.0;
    for (int i = 1; i <= n; ++i) det_ref *= ref(i, i) * ref(i, i);
    EXPECT_NEAR(det[0] * std::pow(10.0, det[1]), det_ref, 1e-10 * det_ref);
    EXPECT_GE(det[0], 1.0);
    EXPECT_LT(det[0], 10.0);
  }
}

}  // namespace
}  // namespace kald
