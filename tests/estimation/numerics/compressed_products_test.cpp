/*
 * Compares products over a compressed Jacobian with plain sums over a dense copy of it. SetUp
 * draws the matrix and the vectors, a fill method writes the matrix into the global kalddata in
 * one of two layouts, and the check methods read it back and form the products. Because kalddata
 * is shared by the whole program, it is reset before and after each test. The remaining tests
 * cover a full store, an empty column, the clearing of rows and calls that the easy-access layout
 * refuses.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <vector>

#include "compressed_jacobian.h"
#include "dense_reference.h"
#include "kalddata.h"

namespace kald {
namespace {

using test::Dense;

constexpr int nobs = 10;
constexpr int nprior = 2;
constexpr int nrow = nobs + nprior;
constexpr int ncol = 4;

// A 12 x 4 Jacobian, a third of its elements zero, rows 11 and 12 prior information, held in
// the general compressed layout, with weights and residual vectors for the products.
class CompressedProductsTest : public ::testing::Test {
 protected:
  Dense dense{nrow, ncol};
  KaldArray<double> w, obs, mod, y, colvec;

  void SetUp() override {
    kald_data_reset();
    kalddata.nobs = nobs;
    kalddata.nprior = nprior;
    kalddata.nxrow = nrow;
    kalddata.nespar = ncol;
    // A fixed seed gives the same matrix each time, so running SetUp again also restores a column
    // that a test has set to zero.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int j = 1; j <= ncol; ++j)
      for (int i = 1; i <= nrow; ++i) dense(i, j) = random() % 3 == 0 ? 0.0 : value(random);
    // A test may call SetUp again on the same fixture, so arrays from the earlier run are released
    // first.
    for (auto* v : {&w, &obs, &mod, &y, &colvec}) v->deallocate();
    ASSERT_TRUE(w.allocate(nrow) && obs.allocate(nrow) && mod.allocate(nrow) && y.allocate(nrow) &&
                colvec.allocate(nrow));
    for (int i = 1; i <= nrow; ++i) {
      // Weights run from 1.5 to 12.5: positive, as the square root in the third product needs, and
      // all different, so a weight taken from the wrong row shows up.
      w(i) = 0.5 + i;
      obs(i) = value(random);
      mod(i) = value(random);
      y(i) = value(random);
    }
  }
  void TearDown() override { kald_data_reset(); }

  // Stores the non-zero elements in a shuffled order.
  void fill_general(int capacity) {
    kalddata.maxcompdim = capacity;
    // This layout keeps one index for each stored value, so both arrays get the same length.
    kalddata.ixc_dim = capacity;
    ASSERT_TRUE(kald_allocate(kalddata.xc, 1, capacity, 0.0));
    ASSERT_TRUE(kald_allocate(kalddata.ixc, 1, capacity, 0));
    std::vector<std::pair<int, int>> order;
    for (int j = 1; j <= ncol; ++j)
      for (int i = 1; i <= nrow; ++i)
        if (dense(i, j) != 0.0) order.emplace_back(i, j);
    // Elements arrive in no row or column order, so the result cannot depend on the caller storing
    // them in sequence.
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    for (const auto& [i, j] : order) {
      std::int32_t ifail = -1;
      store_value_(ifail, kalddata.ncompdim, kalddata.xc, kalddata.ixc, dense(i, j), i, j);
      ASSERT_EQ(ifail, 0);
    }
  }

  // The easy-access layout with the prior rows in the separate list.
  void fill_easy() {
    kalddata.compress_easy = 1;
    // Positions follow from the layout itself here, so ixc is only a token array.
    kalddata.ixc_dim = 2;
    ASSERT_TRUE(kald_allocate(kalddata.ixc, 1, 2, 0));
    ASSERT_TRUE(kald_allocate(kalddata.pi_par, 1, ncol, 0));
    ASSERT_TRUE(kald_allocate(kalddata.ixpr, 1, nprior * ncol, 0));
    ASSERT_TRUE(kald_allocate(kalddata.ixpc, 1, nprior * ncol, 0));
    ASSERT_TRUE(kald_allocate(kalddata.xpval, 1, nprior * ncol, 0.0));
    ASSERT_TRUE(kald_allocate(kalddata.xc, 1, nrow * ncol, 0.0));
    int k = 0;
    int slot = 0;
    for (int j = 1; j <= ncol; ++j) {
      // Counts the prior elements stored before column j, whose block in xc thus starts at (j - 1)
      // * nobs + pi_par(j) + 1. With two such elements in column 1, column 2 starts at 10 + 2 + 1
      // = 13.
      kalddata.pi_par(j) = k;
      // Observation zeros are stored as well, which keeps row i at a fixed offset within its
      // column; only prior zeros are left out.
      for (int i = 1; i <= nobs; ++i) kalddata.xc(++slot) = dense(i, j);
      for (int i = nobs + 1; i <= nrow; ++i) {
        if (dense(i, j) == 0.0) continue;
        ++k;
        kalddata.ixpr(k) = i;
        kalddata.ixpc(k) = j;
        kalddata.xpval(k) = dense(i, j);
        kalddata.xc(++slot) = dense(i, j);
      }
    }
    kalddata.npr_nonzero = k;
    kalddata.ncompdim = slot;
    kalddata.maxcompdim = nrow * ncol;
  }

  // Every product against its dense sum over a table of row ranges.
  void check_products() {
    // The ranges cover all rows, each kind of row alone, a part of the observations, a stretch
    // across the boundary at row 10, a single row and an empty range, whose sums must be 0.
    const int ranges[][2] = {{1, nrow}, {1, nobs}, {nobs + 1, nrow}, {3, 7}, {4, 11},
                             {12, 12},  {6, 5}};
    for (const auto& range : ranges) {
      const int r1 = range[0];
      const int r2 = range[1];
      for (int a = 1; a <= ncol; ++a) {
        double d1 = 0.0, d2 = 0.0, d3 = 0.0;
        for (int i = r1; i <= r2; ++i) {
          d1 += dense(i, a) * w(i) * (obs(i) - mod(i));
          d2 += dense(i, a) * dense(i, a) * w(i);
          d3 += dense(i, a) * y(i) * std::sqrt(w(i));
        }
        std::int32_t ifail = -1;
        // A value no sum is expected to give, so a routine that returns without setting the result
        // is noticed, even on the empty range.
        double result = 99.0;
        kalddata.istart_c = 1;
        single_vector_mul1_(ifail, kalddata.ncompdim, r1, r2, kalddata.xc, kalddata.ixc, a, w, obs,
                            mod, result);
        EXPECT_EQ(ifail, 0);
        EXPECT_NEAR(result, d1, 1e-13) << r1 << ".." << r2 << " col " << a;
        single_vector_mul2_(ifail, kalddata.ncompdim, r1, r2, kalddata.xc, kalddata.ixc, a, w,
                            result);
        EXPECT_NEAR(result, d2, 1e-13) << r1 << ".." << r2 << " col " << a;
        // In the easy-access layout the third product is compared only on ranges that end within
        // the observations.
        if (kalddata.compress_easy == 0 || r2 <= nobs) {
          // Continues from the position left in ifound_c instead of from 1, so the hand-over
          // between products on one column is tested too.
          kalddata.istart_c = kalddata.ifound_c;
          single_vector_mul3_(ifail, kalddata.ncompdim, r1, r2, kalddata.xc, kalddata.ixc, a, w, y,
                              result);
          EXPECT_NEAR(result, d3, 1e-13) << r1 << ".." << r2 << " col " << a;
        }
        // The product is symmetric in its two columns, so pairs with b below a would repeat
        // earlier ones; b = a must agree with d2.
        for (int b = a; b <= ncol; ++b) {
          double dd = 0.0;
          for (int i = r1; i <= r2; ++i) dd += dense(i, a) * dense(i, b) * w(i);
          dual_vector_mul_(ifail, kalddata.ncompdim, r1, r2, kalddata.xc, kalddata.ixc, w, a, b,
                           result);
          EXPECT_EQ(ifail, 0);
          EXPECT_NEAR(result, dd, 1e-13) << r1 << ".." << r2 << " cols " << a << "," << b;
        }
      }
    }
  }

  void check_columns() {
    for (int j = 1; j <= ncol; ++j) {
      for (int nr : {nrow, nobs, 5}) {
        kalddata.istart_c = 1;
        get_vector_(kalddata.ncompdim, nr, kalddata.xc, kalddata.ixc, colvec, j);
        for (int i = 1; i <= nr; ++i) EXPECT_EQ(colvec(i), dense(i, j)) << i << "," << j;
      }
      for (int i = 1; i <= nrow; ++i) {
        double value = -1.0;
        get_value_(kalddata.ncompdim, kalddata.xc, kalddata.ixc, value, i, j);
        // The easy-access layout reads prior information only through the list.
        EXPECT_EQ(value, kalddata.compress_easy == 1 && i > nobs ? 0.0 : dense(i, j));
      }
    }
  }
};

TEST_F(CompressedProductsTest, GeneralLayoutMatchesDenseSums) {
  fill_general(nrow * ncol);
  check_columns();
  check_products();
}

TEST_F(CompressedProductsTest, EasyAccessLayoutMatchesDenseSums) {
  fill_easy();
  check_columns();
  check_products();
}

TEST_F(CompressedProductsTest, FullStoreLeavesNoRoomForTheProducts) {
  fill_general(nrow * ncol);
  // The arrays keep their 48 places; only the limit drops to the number stored. Each product must
  // then report 1, and ifail is cleared between calls so that an earlier 1 cannot pass for a new
  // one.
  kalddata.maxcompdim = kalddata.ncompdim;
  std::int32_t ifail = 0;
  double result = 0.0;
  dual_vector_mul_(ifail, kalddata.ncompdim, 1, nrow, kalddata.xc, kalddata.ixc, w, 1, 2, result);
  EXPECT_EQ(ifail, 1);
  ifail = 0;
  single_vector_mul1_(ifail, kalddata.ncompdim, 1, nrow, kalddata.xc, kalddata.ixc, 1, w, obs, mod,
                      result);
  EXPECT_EQ(ifail, 1);
  ifail = 0;
  single_vector_mul2_(ifail, kalddata.ncompdim, 1, nrow, kalddata.xc, kalddata.ixc, 1, w, result);
  EXPECT_EQ(ifail, 1);
  ifail = 0;
  single_vector_mul3_(ifail, kalddata.ncompdim, 1, nrow, kalddata.xc, kalddata.ixc, 1, w, y,
                      result);
  EXPECT_EQ(ifail, 1);
}

TEST_F(CompressedProductsTest, EmptyColumnAndClearingOfObservationRows) {
  for (bool easy : {false, true}) {
    kald_data_reset();
    SetUp();
    for (int i = 1; i <= nrow; ++i) dense(i, 3) = 0.0;
    if (easy) {
      fill_easy();
    } else {
      fill_general(nrow * ncol);
    }
    // Filled with 7 so that the zeros of the empty column must have been written by get_vector_.
    for (int i = 1; i <= nrow; ++i) colvec(i) = 7.0;
    get_vector_(kalddata.ncompdim, nrow, kalddata.xc, kalddata.ixc, colvec, 3);
    for (int i = 1; i <= nrow; ++i) EXPECT_EQ(colvec(i), 0.0);

    // Clearing sets values to zero in place: the element count stays the same and the prior rows
    // keep their values.
    const int stored = kalddata.ncompdim;
    std::int32_t ifail = -1;
    zero_matrix_(ifail, kalddata.ncompdim, kalddata.xc, kalddata.ixc, nobs);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(kalddata.ncompdim, stored);
    for (int j = 1; j <= ncol; ++j) {
      get_vector_(kalddata.ncompdim, nrow, kalddata.xc, kalddata.ixc, colvec, j);
      for (int i = 1; i <= nrow; ++i) EXPECT_EQ(colvec(i), i <= nobs ? 0.0 : dense(i, j));
    }
  }
}

using CompressedProductsDeathTest = CompressedProductsTest;

TEST_F(CompressedProductsDeathTest, IllegalEasyAccessCallsEndTheProgramWithFailure) {
  fill_easy();
  // Each statement below runs in a child process, so neither the redirected output nor the exit
  // affects the test program itself.
  std::int32_t ifail = 0;
  // The message goes to the screen; send it to the error stream where the death test reads.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        store_value_(ifail, kalddata.ncompdim, kalddata.xc, kalddata.ixc, 1.0, nobs + 1, 1);
      },
      ::testing::ExitedWithCode(1), "^ ILLEGAL CALL TO STORE_VALUE\n$");
  // Asks to clear 12 rows, two more than the observations.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        zero_matrix_(ifail, kalddata.ncompdim, kalddata.xc, kalddata.ixc, nrow);
      },
      ::testing::ExitedWithCode(1), "^ ILLEGAL CALL TO ZERO_MATRIX\n$");
}

}  // namespace
}  // namespace kald
