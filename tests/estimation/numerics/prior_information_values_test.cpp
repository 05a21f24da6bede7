/*
 * Checks prrclc_, which fills each prior row of an output vector with the sum of its coefficients
 * times parameter values or their base 10 logarithms. The coefficients can come from a full
 * matrix, a list of non-zero entries or compressed storage, and fields of the global kalddata
 * select the form. The fixture sets up one small problem; each test alters part of it, runs
 * compute() and compares the output rows by hand-worked sums or against another form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "compressed_jacobian.h"
#include "covariance_rotation.h"
#include "kalddata.h"

namespace kald {
namespace {

// One observation row, then prior rows 2 and 3; parameters p1 (none), p2 (log), p3 (fixed,
// no column), p4 (none, held).
class PriorInformationValues : public ::testing::Test {
 protected:
  // kalddata is global, so it is reset before and after each test; otherwise a storage form
  // selected by one test would carry over to the next.
  void SetUp() override {
    kald_data_reset();
    // Elements not assigned here are taken as zero; the later count of four stored coefficients
    // depends on it.
    x_.allocate(3, 3);
    x_(2, 1) = 2.0;  // row 2: 2 p1 + log10(p2)
    x_(2, 2) = 1.0;
    // Columns skip the fixed p3, so column 3 belongs to p4, the fourth parameter.
    x_(3, 3) = -1.0;  // row 3: -p4 (held) + 0.5 log10(p2)
    x_(3, 2) = 0.5;
  }
  void TearDown() override { kald_data_reset(); }

  int compute(std::vector<int> listed = {}) {
    int ifail = -1;
    prrclc_(ifail, 4, 1, 3, 3, pval_, itrans_, out_, x_, kalddata.cline, scale_,
            static_cast<int>(listed.size()), listed);
    return ifail;
  }

  KaldMatrix<double> x_;
  std::vector<double> pval_{3.0, 100.0, 55.0, 4.0};
  std::vector<int> itrans_{0, 1, -1000000, -2000000};
  std::vector<double> scale_{1.0, 1.0, 1.0, 1.0};
  std::vector<double> out_{-7.0, -7.0, -7.0};
};

TEST_F(PriorInformationValues, SumsCoefficientsTimesValuesOrTheirLogs) {
  EXPECT_EQ(compute(), 0);
  // Row 2 is 2 x 3 + log10(100) = 8.
  EXPECT_DOUBLE_EQ(out_[1], 8.0);
  EXPECT_DOUBLE_EQ(out_[2], -4.0 + 1.0);
  EXPECT_EQ(out_[0], -7.0);  // the model output row is not touched
  itrans_[3] = -1999999;     // held log-transformed parameter
  EXPECT_EQ(compute(), 0);
  EXPECT_DOUBLE_EQ(out_[2], -std::log10(4.0) + 1.0);
  pval_[1] = 0.01;  // a log-transformed value below 1 has a negative logarithm
  EXPECT_EQ(compute(), 0);
  EXPECT_DOUBLE_EQ(out_[1], 6.0 - 2.0);
  EXPECT_DOUBLE_EQ(out_[2], -std::log10(4.0) - 1.0);
}

TEST_F(PriorInformationValues, LogOfNonPositiveValueFailsOnlyUnderNonZeroCoefficient) {
  pval_[1] = 0.0;
  EXPECT_EQ(compute(), 1);
  EXPECT_EQ(kalddata.errmsg.str(),
            "Cannot take log of zero or negative parameter value. Check dataset using TIRSOK.");
  // Once both coefficients of p2 are zero its logarithm is not needed, so the value 0 is accepted
  // and row 2 is just 2 x 3.
  x_(2, 2) = 0.0;
  x_(3, 2) = 0.0;
  EXPECT_EQ(compute(), 0);
  EXPECT_DOUBLE_EQ(out_[1], 6.0);
}

TEST_F(PriorInformationValues, InverseWeightParameterCountsOnlyInListedRows) {
  scale_[0] = -1.0e37;
  EXPECT_EQ(compute(), 0);
  // Row 2 is not listed, so the p1 part of 6 is dropped and log10(100) = 2 remains. Listing the
  // row brings back 8; the list need not be in ascending order.
  EXPECT_DOUBLE_EQ(out_[1], 2.0);
  EXPECT_EQ(compute({3, 2}), 0);
  EXPECT_DOUBLE_EQ(out_[1], 8.0);
}

TEST_F(PriorInformationValues, SparseListGivesTheSameValues) {
  kalddata.pr_index = 1;
  kalddata.npr_nonzero = 4;
  kalddata.ixpr.allocate(4);
  kalddata.ixpc.allocate(4);
  kalddata.xpval.allocate(4);
  kalddata.ies2ipar.allocate(3);
  kalddata.ies2ipar(1) = 1;
  kalddata.ies2ipar(2) = 2;
  // Maps coefficient column 3 to parameter 4, as p3 has no column.
  kalddata.ies2ipar(3) = 4;
  const int rows[] = {2, 2, 3, 3}, cols[] = {1, 2, 2, 3};
  const double values[] = {2.0, 1.0, 0.5, -1.0};
  for (int k = 1; k <= 4; ++k) {
    kalddata.ixpr(k) = rows[k - 1];
    kalddata.ixpc(k) = cols[k - 1];
    kalddata.xpval(k) = values[k - 1];
  }
  // The full matrix would give 2 for row 2 under this scale, so the 8 expected below also shows
  // that the list was used.
  scale_[0] = -1.0e37;  // no inverse-weight rule in this form
  EXPECT_EQ(compute(), 0);
  EXPECT_DOUBLE_EQ(out_[1], 8.0);
  EXPECT_DOUBLE_EQ(out_[2], -3.0);
}

TEST_F(PriorInformationValues, CompressedStorageGivesTheSameValuesAsFullStorage) {
  ASSERT_EQ(compute(), 0);
  const std::vector<double> full = out_;

  kalddata.maxcompdim = 100;
  kalddata.nxrow = 3;
  kalddata.xc.allocate(100);
  kalddata.ixc.allocate(100);
  for (int col = 1; col <= 3; ++col) {
    for (int row = 1; row <= 3; ++row) {
      if (x_(row, col) == 0.0) continue;
      std::int32_t ifail = 0;
      store_value_(ifail, kalddata.ncompdim, kalddata.xc, kalddata.ixc, x_(row, col), row, col);
      ASSERT_EQ(ifail, 0);
      x_(row, col) = 0.0;  // only the compressed copy is left to read
    }
  }
  ASSERT_EQ(kalddata.ncompdim, 4);
  // Any capacity above 1 means compressed storage, the smallest one included.
  for (const std::int32_t capacity : {100, 2}) {
    // A capacity of 2 is less than the four values held; the arrays keep their 100 elements, and
    // only the field that selects the form changes.
    kalddata.maxcompdim = capacity;
    out_.assign(3, -7.0);
    EXPECT_EQ(compute(), 0);
    EXPECT_DOUBLE_EQ(out_[1], full[1]) << capacity;
    EXPECT_DOUBLE_EQ(out_[2], full[2]) << capacity;
  }
}

}  // namespace
}  // namespace kald
