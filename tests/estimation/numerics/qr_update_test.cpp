/*
 * Checks a QR factorisation and the routines that update it when a column or row is inserted or
 * removed, or a rank-one matrix is added. Factors owns Q, the packed R and the work vectors, and
 * measures how far Q is from orthonormal and QR from a given matrix. Small cases are compared with
 * hand-worked values and random ones with LAPACK. The update tests factor a starting matrix, apply
 * one routine, and compare the product with the changed matrix built separately.
 */
#include "qr_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_reference.h"
#include "lapack.h"

namespace kald {
namespace {

using test::Dense;

// A factorisation with room for one more row and column than it starts with.
struct Factors {
  // These are the sizes the error measures loop over. The update routines cannot change them, so a
  // test must set m or n itself after an update and before measuring.
  int m;
  int n;
  // The leading dimension stays at the starting rows plus one, so a row can be added without
  // moving the columns of Q.
  int ldq;
  Dense q;
  std::vector<double> r;
  std::vector<double> u, v, w, s, z;
  Factors(int rows, int cols)
      : m(rows),
        n(cols),
        ldq(rows + 1),
        q(rows + 1, cols + 1),
        r(static_cast<std::size_t>((cols + 1) * (cols + 2) / 2)),
        u(rows + 1),
        v(rows + 1),
        w(cols + 1),
        s(cols + 1),
        z(rows + 1) {}
  // R is stored by columns, upper triangle only, and indices count from 1. Element (2, 3) is at 1
  // + 3 x 2 / 2 = 4; anything below the diagonal reads as 0.
  double rr(int i, int j) const { return i <= j ? r[(i - 1) + j * (j - 1) / 2] : 0.0; }
  int factorise(const Dense& a) {
    // Starting from -1 means success is reported only if the routine really writes 0.
    std::int32_t ifail = -1;
    qrfact_(a.rows, a.cols, a.data(), a.rows, q.data(), ldq, r.data(), u.data(), w.data(), s.data(),
            v.data(), ifail);
    return ifail;
  }
  // Largest element of Q^T Q - I.
  double orthogonality_error() const {
    double e = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double d = 0.0;
        for (int k = 1; k <= m; ++k) d += q(k, i) * q(k, j);
        e = std::fmax(e, std::fabs(d - (i == j ? 1.0 : 0.0)));
      }
    return e;
  }
  // Largest element of QR - A.
  double residual(const Dense& a) const {
    double e = 0.0;
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) {
        double d = 0.0;
        // R is upper triangular, so column j of the product needs only the first j columns of Q.
        for (int k = 1; k <= j; ++k) d += q(i, k) * rr(k, j);
        e = std::fmax(e, std::fabs(d - a(i, j)));
      }
    return e;
  }
};

TEST(QrUpdateTest, FactorsSmallHandMadeCases) {
  Dense a(3, 2);
  a(1, 1) = 1.0;
  a(1, 2) = 1.0;
  a(2, 2) = 1.0;
  Factors f(3, 2);
  ASSERT_EQ(f.factorise(a), 0);
  EXPECT_EQ(f.q(1, 1), 1.0);
  EXPECT_EQ(f.q(2, 2), 1.0);
  EXPECT_EQ(f.q(3, 1) + f.q(2, 1) + f.q(1, 2) + f.q(3, 2), 0.0);
  EXPECT_EQ(f.r[0], 1.0);
  EXPECT_EQ(f.r[1], 1.0);
  EXPECT_EQ(f.r[2], 1.0);

  // A repeated column: zero diagonal, a unit vector orthogonal to the first column.
  a(2, 2) = 0.0;
  Factors g(3, 2);
  ASSERT_EQ(g.factorise(a), 0);
  EXPECT_EQ(g.r[1], 1.0);
  EXPECT_EQ(g.r[2], 0.0);
  EXPECT_EQ(g.q(1, 2), 0.0);
  EXPECT_EQ(g.q(2, 2), 1.0);
  EXPECT_EQ(g.q(3, 2), 0.0);

  // A zero column.
  Dense zero(3, 2);
  zero(1, 2) = 2.0;
  Factors h(3, 2);
  ASSERT_EQ(h.factorise(zero), 0);
  EXPECT_EQ(h.r[0], 0.0);
  // The direction for a zero column is arbitrary, so only its unit length and its orthogonality to
  // the other column are tested.
  EXPECT_NEAR(std::hypot(h.q(1, 1), h.q(2, 1), h.q(3, 1)), 1.0, 1e-15);
  EXPECT_LT(h.orthogonality_error(), 1e-15);
  EXPECT_LT(h.residual(zero), 1e-15);

  // Two rows, three columns: a1 = (1, 2), a2 = (3, 1), a3 = (2, 5). By hand q1 = (1, 2)/√5,
  // q2 = (2, -1)/√5, R = [√5 √5 12/√5; 0 √5 -1/√5; 0 0 0]; the third column lies in the span of
  // the first two and gets a zero direction.
  Dense wide(2, 3);
  const double cols[3][2] = {{1.0, 2.0}, {3.0, 1.0}, {2.0, 5.0}};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 2; ++i) wide(i, j) = cols[j - 1][i - 1];
  Factors k(2, 3);
  ASSERT_EQ(k.factorise(wide), 0);
  const double root5 = std::sqrt(5.0);
  // Packed order is r11, r12, r22, r13, r23, r33. For example r13 = (1 x 2 + 2 x 5) / √5 = 12/√5.
  const double r_expected[6] = {root5, root5, root5, 12.0 / root5, -1.0 / root5, 0.0};
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(k.r[p], r_expected[p], 1e-14) << p;
  EXPECT_NEAR(k.q(1, 2), 2.0 / root5, 1e-15);
  EXPECT_NEAR(k.q(2, 2), -1.0 / root5, 1e-15);
  // This zero column is why orthogonality_error() is not used here: the third diagonal element of
  // Q^T Q would be 0, giving an error of 1.
  EXPECT_EQ(k.q(1, 3), 0.0);
  EXPECT_EQ(k.q(2, 3), 0.0);
}

TEST(QrUpdateTest, ReflectionAndSquareOrthogonalisation) {
  double x = -3.0;
  double y = 4.0;
  double c = 0.0;
  double sn = 0.0;
  // The length takes the sign of x: c = -3 / -5 = 0.6 and sn = 4 / -5 = -0.8. Then c x + sn y =
  // -1.8 - 3.2 = -5, and sn x - c y = -2.4 x -1 - 2.4 = 0.
  crflct_(x, y, c, sn);
  EXPECT_DOUBLE_EQ(x, -5.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_DOUBLE_EQ(c, 0.6);
  EXPECT_DOUBLE_EQ(sn, -0.8);

  // With m = n the columns span the space: nothing is left.
  Dense a = test::random_dense(3, 3, 4);
  Factors f(3, 3);
  ASSERT_EQ(f.factorise(a), 0);
  std::vector<double> v = {0.3, -0.2, 0.9}, s(3), u(3), w(3);
  double rho = -1.0;
  std::int32_t ifail = -1;
  ortcol_(3, 3, f.q.data(), f.ldq, v.data(), s.data(), rho, u.data(), w.data(), ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(rho, 0.0);
  for (double e : v) EXPECT_EQ(e, 0.0);

  // arflct_ walks a packed row (steps 1, 2, 3, ...) and a plain vector alike.
  std::vector<double> packed = {1.0, 2.0, 0.0, 3.0, 0.0, 0.0, 4.0};
  std::vector<double> plain = {0.0, 0.0, 0.0};
  // With c = 0 and s = 1 the reflection swaps the two vectors. Each integer pair gives the growth
  // of the step and then the first step, so 1, 1 visits packed elements 0, 1 and 3 and 0, 1 visits
  // neighbours. The 4 at index 6 lies beyond the count of three.
  arflct_(0.0, 1.0, 3, packed.data(), 1, 1, plain.data(), 0, 1);
  EXPECT_EQ(plain[0], 1.0);
  EXPECT_EQ(plain[1], 2.0);
  EXPECT_EQ(plain[2], 3.0);
}

TEST(QrUpdateTest, RandomFactorsAgreeWithLapack) {
  const int m = 8;
  const int n = 5;
  for (std::uint32_t seed = 11; seed <= 14; ++seed) {
    const Dense a = test::random_dense(m, n, seed);
    Factors f(m, n);
    ASSERT_EQ(f.factorise(a), 0);
    EXPECT_LT(f.orthogonality_error(), 1e-12);
    EXPECT_LT(f.residual(a), 1e-12);

    Dense ref = a;
    std::vector<double> tau(n);
    int info = 0;
    int lwork = 64 * n;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgeqrf_(&m, &n, ref.data(), &m, tau.data(), work.data(), &lwork, &info);
    // R has to be copied out now, because dorgqr_ overwrites the same array with Q.
    Dense ref_r(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= j; ++i) ref_r(i, j) = ref(i, j);
    dorgqr_(&m, &n, &n, ref.data(), &m, tau.data(), work.data(), &lwork, &info);
    for (int k = 1; k <= n; ++k) {
      // For independent columns QR is unique only up to the sign of each column of Q together with
      // the matching row of R. Comparing the diagonals finds that sign, which is then applied to
      // both.
      const double sign = (f.rr(k, k) * ref_r(k, k) < 0.0) ? -1.0 : 1.0;
      for (int i = 1; i <= m; ++i) EXPECT_NEAR(f.q(i, k), sign * ref(i, k), 1e-12);
      for (int j = k; j <= n; ++j) EXPECT_NEAR(f.rr(k, j), sign * ref_r(k, j), 1e-12);
    }
  }
}

TEST(QrUpdateTest, UpdatesKeepAnOrthonormalFactorisationOfTheChangedMatrix) {
  const int m = 8;
  const int n = 5;
  const Dense a = test::random_dense(m, n, 21);
  const Dense extra = test::random_dense(m + 1, 2, 22);
  std::int32_t ifail = -1;

  {  // Column 3 inserted into the factors of the other four.
    Dense four(m, n - 1);
    for (int j = 1, c = 1; j <= n; ++j)
      if (j != 3) {
        for (int i = 1; i <= m; ++i) four(i, c) = a(i, j);
        ++c;
      }
    Factors f(m, n - 1);
    ASSERT_EQ(f.factorise(four), 0);
    for (int i = 1; i <= m; ++i) f.v[i - 1] = a(i, 3);
    // The column count passed is the one after insertion, five, although the factors still hold
    // four. delcol_ below takes the count before removal instead.
    inscol_(m, n, f.q.data(), f.ldq, f.r.data(), 3, f.v.data(), f.u.data(), f.w.data(), f.s.data(),
            ifail);
    ASSERT_EQ(ifail, 0);
    f.n = n;
    EXPECT_LT(f.orthogonality_error(), 1e-12);
    EXPECT_LT(f.residual(a), 1e-12);
  }
  {  // Column 2 removed.
    Factors f(m, n);
    ASSERT_EQ(f.factorise(a), 0);
    delcol_(m, n, f.q.data(), f.ldq, f.r.data(), 2, f.u.data());
    // The removed column is handed back in u, rebuilt from the factors, hence the tolerance.
    for (int i = 1; i <= m; ++i) EXPECT_NEAR(f.u[i - 1], a(i, 2), 1e-12);
    Dense changed(m, n - 1);
    for (int j = 1, c = 1; j <= n; ++j)
      if (j != 2) {
        for (int i = 1; i <= m; ++i) changed(i, c) = a(i, j);
        ++c;
      }
    f.n = n - 1;
    EXPECT_LT(f.orthogonality_error(), 1e-12);
    EXPECT_LT(f.residual(changed), 1e-12);
  }
  {  // A row inserted at position 4.
    Factors f(m, n);
    ASSERT_EQ(f.factorise(a), 0);
    std::vector<double> row(n);
    for (int j = 1; j <= n; ++j) row[j - 1] = extra(j, 1);
    // As with inscol_, the size passed already includes the new row; delrow_ takes the size before
    // removal.
    insrow_(m + 1, n, f.q.data(), f.ldq, f.r.data(), 4, row.data(), f.u.data());
    Dense changed(m + 1, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m + 1; ++i)
        changed(i, j) = i < 4 ? a(i, j) : (i == 4 ? extra(j, 1) : a(i - 1, j));
    f.m = m + 1;
    EXPECT_LT(f.orthogonality_error(), 1e-12);
    EXPECT_LT(f.residual(changed), 1e-12);
  }
  {  // Row 6 removed.
    Factors f(m, n);
    ASSERT_EQ(f.factorise(a), 0);
    delrow_(m, n, f.q.data(), f.ldq, f.r.data(), 6, f.s.data(), f.u.data(), f.w.data(), f.z.data(),
            ifail);
    ASSERT_EQ(ifail, 0);
    // The removed row comes back in s, which has one element per column.
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(f.s[j - 1], a(6, j), 1e-12);
    Dense changed(m - 1, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m - 1; ++i) changed(i, j) = a(i < 6 ? i : i + 1, j);
    f.m = m - 1;
    EXPECT_LT(f.orthogonality_error(), 1e-12);
    EXPECT_LT(f.residual(changed), 1e-12);
  }
  {  // A + y x^T.
    Factors f(m, n);
    ASSERT_EQ(f.factorise(a), 0);
    std::vector<double> x(n), y(m);
    for (int j = 1; j <= n; ++j) x[j - 1] = extra(j, 2);
    for (int i = 1; i <= m; ++i) y[i - 1] = extra(i, 1);
    // The expected matrix is built before the call, so it does not depend on what rank1_ leaves in
    // x and y.
    Dense changed = a;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m; ++i) changed(i, j) += y[i - 1] * x[j - 1];
    rank1_(m, n, f.q.data(), f.ldq, f.r.data(), x.data(), y.data(), f.u.data(), f.w.data(),
           f.s.data(), f.z.data(), ifail);
    ASSERT_EQ(ifail, 0);
    EXPECT_LT(f.orthogonality_error(), 1e-12);
    EXPECT_LT(f.residual(changed), 1e-12);
  }
}

}  // namespace
}  // namespace kald
