/*
 * Checks the library's matrix, sorting and random number routines, mostly through properties that
 * must hold, such as a product giving back the original matrix or a solution giving back its
 * right-hand side. Arrays count from 1, and the matrix class below owns one such allocation for
 * the length of a scope. Several routines overwrite their input with factors, so the tests keep an
 * untouched copy to check against.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calibration_core.h"

namespace {

using rows_t = std::vector<std::vector<double>>;

// A matrix of the library's layout filled from rows, released at the end of its scope.
class matrix {
 public:
  matrix(int64_t rows, int64_t cols) : rows_(rows), cols_(cols), m_(dmatrix(1, rows, 1, cols)) {
    // Every element is set here, so no test depends on what the allocation happened to contain.
    for (int64_t i = 1; i <= rows; ++i) {
      for (int64_t j = 1; j <= cols; ++j) m_[i][j] = 0.0;
    }
  }
  // The column count comes from the first row, so there must be at least one row and none may be
  // shorter than the first. The source counts from 0 and the matrix from 1.
  explicit matrix(const rows_t& rows)
      : matrix(static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows[0].size())) {
    for (int64_t i = 1; i <= rows_; ++i) {
      for (int64_t j = 1; j <= cols_; ++j) m_[i][j] = rows[i - 1][j - 1];
    }
  }
  // The block is released with the same bounds it was allocated with.
  ~matrix() { free_dmatrix(m_, 1, rows_, 1, cols_); }
  // A copy would hold the same pointer, and the block would be freed twice.
  matrix(const matrix&) = delete;
  matrix& operator=(const matrix&) = delete;
  double** get() { return m_; }
  double* operator[](int64_t i) { return m_[i]; }

 private:
  int64_t rows_;
  int64_t cols_;
  double** m_;
};

// Each diagonal element exceeds the sum of the others in its row (4 against 1.5, 3 against 1.2, 2
// against 0.7), so the matrix is positive definite and has both an inverse and a Cholesky factor.
const rows_t kSymmetric = {{4.0, 1.0, 0.5}, {1.0, 3.0, 0.2}, {0.5, 0.2, 2.0}};

TEST(OneBasedLibrary, MatrixRowsShareOneContiguousBlock) {
  matrix m(3, 4);
  // Rows of four elements follow each other without a gap, so row 2 starts 4 elements after row 1
  // and row 3 starts 8 after it.
  EXPECT_EQ(m[2], m[1] + 4);
  EXPECT_EQ(m[3], m[1] + 8);
  double* v = dvector(1, 5);
  v[1] = 1.0;
  v[5] = 5.0;  // element 0 and 1..nh are all within the block
  v[0] = 0.0;
  free_dvector(v, 1, 5);
}

TEST(OneBasedLibrary, InverseTimesMatrixIsIdentity) {
  matrix a(kSymmetric), copy(kSymmetric), inverse(3, 3), product(3, 3);
  int16_t singular = 0;
  // The inversion works on the copy, as it may overwrite its input; the product below needs the
  // matrix as it was.
  dinverse2(copy.get(), 3, inverse.get(), singular);
  ASSERT_EQ(singular, 0);
  dmmult(a.get(), 3, 3, inverse.get(), 3, 3, product.get());
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-14);
  }
}

TEST(OneBasedLibrary, CholeskySolveReproducesRightHandSide) {
  matrix a(kSymmetric), original(kSymmetric);
  double p[4] = {}, b[4] = {0.0, 1.0, -2.0, 3.0}, x[4] = {}, y[4] = {};
  // The factor is stored within the matrix itself and its diagonal goes to p, so the solver needs
  // both, and the check must use the original.
  choldc(a.get(), 3, p);
  cholsl(a.get(), 3, p, b, x);
  dmvmult(original.get(), 3, 3, x, 3, y);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(y[i], b[i], 1e-14);
}

TEST(OneBasedLibrary, LuSolveAndRefinementReproduceRightHandSide) {
  // The first diagonal element is 0, so elimination can start only after a row exchange; indx
  // records the exchanges for the solver.
  matrix a(rows_t{{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 1.0}}),
      lu(rows_t{{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 1.0}});
  int64_t indx[4] = {};
  double d = 0.0;
  int16_t singular = 0;
  ludcmp(lu.get(), 3, indx, d, singular);
  ASSERT_EQ(singular, 0);
  const double b[4] = {0.0, 3.0, 2.0, 4.0};
  double x[4] = {0.0, 3.0, 2.0, 4.0};
  // The right-hand side goes in through x and the solution, here 1, 1, 1, replaces it; b keeps the
  // original for the refinement and the check.
  lubksb(lu.get(), 3, indx, x);
  x[2] += 1e-6;  // a perturbed solution is pulled back by one refinement step
  // Refinement takes the residual from the unfactored matrix and solves for the correction with
  // the factors, so it needs both.
  mprove(a.get(), lu.get(), 3, indx, b, x);
  double y[4] = {};
  dmvmult(a.get(), 3, 3, x, 3, y);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(y[i], b[i], 1e-13);
}

TEST(OneBasedLibrary, ZeroRowIsReportedAndLeavesEverythingUntouched) {
  matrix a(rows_t{{1.0, 2.0}, {0.0, 0.0}});
  int64_t indx[3] = {};
  double d = 0.0;
  int16_t singular = 0;
  ludcmp(a.get(), 2, indx, d, singular);
  // The zero row is found before any elimination, which is why the first row still holds its
  // input.
  EXPECT_EQ(singular, 1);
  EXPECT_EQ(a[1][1], 1.0);
  EXPECT_EQ(a[1][2], 2.0);

  matrix s(rows_t{{1.0, 2.0}, {0.0, 0.0}}), b(rows_t{{1.0}, {1.0}}), c(rows_t{{7.0}, {7.0}});
  dinverse_mult(s.get(), 2, b.get(), 1, c.get());
  // The combined routine reports nothing here; the result keeping its 7s is how the caller can
  // tell that no solution was written.
  EXPECT_EQ(c[1][1], 7.0);
  EXPECT_EQ(c[2][1], 7.0);
}

TEST(OneBasedLibrary, ZeroPivotWithoutZeroRowIsReplacedByTiny) {
  matrix a(rows_t{{1.0, 1.0}, {1.0, 1.0}});
  int64_t indx[3] = {};
  double d = 0.0;
  int16_t singular = 0;
  ludcmp(a.get(), 2, indx, d, singular);
  EXPECT_EQ(singular, 0);
  // Elimination leaves 1 - 1 · 1 = 0 as the second pivot, and the tiny value stands in so that
  // later divisions stay finite. The singular flag stays 0, as it answers only to a zero row here.
  EXPECT_EQ(a[2][2], 1.0e-20);
}

TEST(OneBasedLibrary, JacobiGivesOrthonormalEigenvectorsSortedDescending) {
  matrix a(kSymmetric), original(kSymmetric), v(3, 3);
  double d[4] = {};
  int64_t rotations = 0;
  jacobi(a.get(), 3, d, v.get(), rotations);
  // Jacobi gives the eigenvalues in no set order; sorting moves the columns of v along with them,
  // so each vector stays with its value.
  eigsrt(d, v.get(), 3);
  EXPECT_GT(rotations, 0);
  EXPECT_GE(d[1], d[2]);
  EXPECT_GE(d[2], d[3]);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double av = 0.0, vtv = 0.0;
      for (int k = 1; k <= 3; ++k) {
        av += original[i][k] * v[k][j];
        vtv += v[k][i] * v[k][j];
      }
      EXPECT_NEAR(av, v[i][j] * d[j], 1e-12);       // A·V = V·D
      EXPECT_NEAR(vtv, i == j ? 1.0 : 0.0, 1e-12);  // VᵀV = I
    }
  }
}

TEST(OneBasedLibrary, JacobiOfDiagonalMatrixMakesNoRotation) {
  matrix a(rows_t{{2.0, 0.0}, {0.0, 5.0}}), v(2, 2);
  double d[3] = {};
  // Starting at -1 shows that the routine itself writes the 0.
  int64_t rotations = -1;
  jacobi(a.get(), 2, d, v.get(), rotations);
  EXPECT_EQ(rotations, 0);
  // The values stay in diagonal order, 2 before 5, because nothing has sorted them, and the
  // vectors are the identity.
  EXPECT_EQ(d[1], 2.0);
  EXPECT_EQ(d[2], 5.0);
  EXPECT_EQ(v[1][1], 1.0);
  EXPECT_EQ(v[1][2], 0.0);
  EXPECT_EQ(v[2][2], 1.0);
}

TEST(OneBasedLibrary, EigsrtKeepsValueVectorPairsWithEqualValues) {
  matrix v(rows_t{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}});
  double d[4] = {0.0, 1.0, 3.0, 3.0};
  eigsrt(d, v.get(), 2);  // only the first two columns take part
  // Of the first two values, 1 and 3, the larger moves to the front and column 2, holding 2 and 5,
  // moves with it. The third value and column stay out of it.
  EXPECT_EQ(d[1], 3.0);
  EXPECT_EQ(v[1][1], 2.0);
  EXPECT_EQ(v[2][1], 5.0);
  EXPECT_EQ(v[1][2], 1.0);
}

TEST(OneBasedLibrary, SvdReassemblesMatrixAndSolvesLeastSquares) {
  const rows_t rows = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.5}, {-1.0, 0.5}};
  matrix u(rows), original(rows), v(2, 2);
  double w[3] = {};
  // The matrix goes in through u and is replaced by the factor U, so the sums below compare with
  // the separate original.
  dsvdcmp(u.get(), 4, 2, w, v.get());
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 2; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= 2; ++k) sum += u[i][k] * w[k] * v[j][k];
      EXPECT_NEAR(sum, original[i][j], 1e-13);  // U·W·Vᵀ = A
    }
  }
  EXPECT_GT(w[1], 0.0);
  EXPECT_GT(w[2], 0.0);
  // An exactly consistent system is solved exactly.
  const double b[5] = {0.0, 1.0 * 2 - 2.0, 3.0 * 2 - 4.0, 5.0 * 2 - 6.5, -1.0 * 2 - 0.5};
  double x[3] = {};
  // The right-hand side is built from the solution (2, -1); its third entry, for example, is 5 · 2
  // - 6.5 = 3.5.
  dsvbksb(u.get(), w, v.get(), 4, 2, b, x);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  EXPECT_NEAR(x[2], -1.0, 1e-12);
}

TEST(OneBasedLibrary, SvdFactorsAreOrthonormalAndReassembleAnyScale) {
  // A zero below a non-zero column, rank-deficient matrices (the U column of a zero singular
  // value must stay a unit vector) and entries far below 1, where convergence is judged
  // against the matrix's own norm.
  const struct {
    const char* name;
    rows_t rows;
  } cases[] = {
      {"zero at the foot of a column", {{2.0, 1.0, 0.0}, {1.0, 3.0, 1.0}, {0.0, 1.0, 4.0}}},
      {"rank two", {{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {1.0, 0.0, 1.0}}},
      {"zero last column", {{1.0, 2.0, 0.0}, {3.0, 4.0, 0.0}, {5.0, 6.0, 0.0}}},
      {"scaled by 1e-20", {{1e-20, 2e-20, 0.0}, {3e-20, 4e-20, 1e-20}, {0.0, 5e-20, 2e-20}}},
  };
  for (const auto& c : cases) {
    matrix u(c.rows), v(3, 3);
    double w[4] = {};
    dsvdcmp(u.get(), 3, 3, w, v.get());
    double largest = 0.0;
    for (const auto& row : c.rows) {
      for (const double x : row) largest = std::fmax(largest, std::fabs(x));
    }
    for (int i = 1; i <= 3; ++i) {
      EXPECT_GE(w[i], 0.0) << c.name;
      for (int j = 1; j <= 3; ++j) {
        double a = 0.0, utu = 0.0, vtv = 0.0;
        for (int k = 1; k <= 3; ++k) {
          a += u[i][k] * w[k] * v[j][k];
          utu += u[k][i] * u[k][j];
          vtv += v[k][i] * v[k][j];
        }
        // The tolerance grows with the matrix. For entries near 1e-20 a fixed 1e-13 would accept
        // any small result, whereas here it is 1e-13 · 5e-20 = 5e-33.
        EXPECT_NEAR(a, c.rows[i - 1][j - 1], 1e-13 * largest) << c.name;
        // The columns of U and V have unit length whatever the scale of the matrix, so a fixed
        // tolerance fits here.
        EXPECT_NEAR(utu, i == j ? 1.0 : 0.0, 1e-13) << c.name;
        EXPECT_NEAR(vtv, i == j ? 1.0 : 0.0, 1e-13) << c.name;
      }
    }
  }
}

TEST(OneBasedLibrary, MatrixOperationsCoverEveryElement) {
  matrix a(rows_t{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}}), b(rows_t{{1.0, 0.0}, {0.0, 2.0}, {1.0, 1.0}});
  // The transpose of a 2 by 3 matrix needs 3 rows and 2 columns, while the product of 2 by 3 and 3
  // by 2 is 2 by 2.
  matrix t(3, 2), scaled(2, 3), sum(2, 3), product(2, 2);
  dmtranspose(a.get(), 2, 3, t.get());
  dmsmy(a.get(), 2, 3, -2.0, scaled.get());
  dmadd(a.get(), 2, 3, scaled.get(), sum.get());
  dmmult(a.get(), 2, 3, b.get(), 3, 2, product.get());
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(t[j][i], a[i][j]);
      EXPECT_EQ(scaled[i][j], -2.0 * a[i][j]);
      // Adding a matrix to -2 times itself leaves its negative, exactly so for these small whole
      // numbers.
      EXPECT_EQ(sum[i][j], -a[i][j]);
    }
  }
  // Row 1 times column 1 is 1 · 1 + 2 · 0 + 3 · 1 = 4.
  EXPECT_EQ(product[1][1], 4.0);
  EXPECT_EQ(product[1][2], 7.0);
  EXPECT_EQ(product[2][1], 10.0);
  EXPECT_EQ(product[2][2], 16.0);
}

TEST(OneBasedLibrary, SvdBacksubstitutionOmitsZeroSingularValue) {
  matrix u(rows_t{{1.0, 0.0}, {0.0, 1.0}}), v(rows_t{{1.0, 0.0}, {0.0, 1.0}});
  const double w[3] = {0.0, 2.0, 0.0};
  const double b[3] = {0.0, 4.0, 9.0};
  double x[3] = {};
  dsvbksb(u.get(), w, v.get(), 2, 2, b, x);
  // The first unknown is 4 / 2 = 2. The second would be 9 / 0, so its term is left out and the
  // unknown becomes 0.
  EXPECT_EQ(x[1], 2.0);
  EXPECT_EQ(x[2], 0.0);
}

TEST(OneBasedLibrary, ScalarHelpersMatchReferences) {
  EXPECT_DOUBLE_EQ(dpythag(3.0, 4.0), 5.0);
  EXPECT_DOUBLE_EQ(dpythag(-4.0, 3.0), 5.0);
  EXPECT_EQ(dpythag(0.0, 0.0), 0.0);
  // Squaring 1e300 directly would overflow to infinity, so the helper has to scale before it
  // squares.
  EXPECT_DOUBLE_EQ(dpythag(1e300, 1e300), std::sqrt(2.0) * 1e300);
  for (const double x : {0.5, 1.0, 2.5, 7.0, 30.0}) EXPECT_NEAR(gammln(x), std::lgamma(x), 1e-9);
}

TEST(OneBasedLibrary, IndexxSortsWithTiesAndLongRuns) {
  std::vector<double> values = {0.0};
  int64_t seed = -7;
  // 200 draws fall on the 20 whole numbers from 0 to 19, so equal values are certain to occur.
  for (int i = 0; i < 200; ++i) values.push_back(std::floor(ran1(&seed) * 20.0));
  std::vector<int64_t> index(values.size());
  indexx(200, values.data(), index.data());
  std::vector<int> seen(values.size(), 0);
  for (int i = 1; i <= 200; ++i) {
    ASSERT_GE(index[i], 1);
    ASSERT_LE(index[i], 200);
    ++seen[index[i]];
    if (i > 1) {
      // Only the index is sorted; the values stay in place and are read through it, and neighbours
      // may be equal.
      EXPECT_LE(values[index[i - 1]], values[index[i]]);
    }
  }
  // Each position must appear exactly once, since an index that repeated one entry could still
  // pass the order check.
  for (int i = 1; i <= 200; ++i) EXPECT_EQ(seen[i], 1);
}

TEST(OneBasedLibrary, Ran1ReachesKnownSeedAndRepeatsFromSameNegativeSeed) {
  ran1_generator g;
  int64_t seed = -1;
  std::vector<double> first;
  for (int i = 0; i < 9960; ++i) {
    const double u = g.next(&seed);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    if (i < 5) first.push_back(u);
  }
  // Seed -1 starts the sequence at 1. The 8 warm-up steps, 32 table entries and 9960 draws make
  // 10000 steps, after which the minimal standard generator is known to stand at this value.
  EXPECT_EQ(seed, 1043618065);
  int64_t again = -1;
  // A negative seed starts the same instance over, so its first draws return in spite of all the
  // draws made before.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g.next(&again), first[i]);
  // Instances do not share state: the process-wide generator starts its own sequence.
  int64_t shared = -1;
  EXPECT_EQ(ran1(&shared), first[0]);
}

TEST(OneBasedLibrary, Ran1ShufflesTheMinimalStandardSequence) {
  // Worked out apart from the library: 8 warm-up steps from seed 1, a 32-entry table filled
  // from its last entry down, each output the table entry chosen by the previous one / 67108864.
  ran1_generator g;
  int64_t seed = -1;
  const struct {
    double value;
    int64_t seed;
  } expected[] = {{0.41599935685098144, 530511967},
                  {0.09196489075755929, 2110010672},
                  {0.7564104859514211, 1551901393}};
  for (const auto& e : expected) {
    EXPECT_DOUBLE_EQ(g.next(&seed), e.value);
    // The seed moves on one step per draw, but the number returned comes from the table, so the
    // two are checked separately.
    EXPECT_EQ(seed, e.seed);
  }
}

TEST(OneBasedLibraryDeathTest, FailuresEndTheProcessWithStatusOne) {
  matrix a(2, 3), b(2, 2), c(2, 2);
  // The statement runs in a child process, so its exit does not end the test program, and the
  // pattern is matched against the child's error output.
  EXPECT_EXIT(dmmult(a.get(), 2, 3, b.get(), 2, 2, c.get()), ::testing::ExitedWithCode(1),
              "^a_cols <> b_rows \\(3,2\\): dmmult\n$");
  // The second pivot would be 1 - 2 · 2 = -3, which has no real square root, so the factorisation
  // must stop.
  matrix indefinite(rows_t{{1.0, 2.0}, {2.0, 1.0}});
  double p[3] = {};
  EXPECT_EXIT(
      choldc(indefinite.get(), 2, p), ::testing::ExitedWithCode(1),
      "^Numerical Recipes run-time error...\ncholdc failed\n...now exiting to system...\n$");
}

}  // namespace
