#include "super_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "binary_stream.h"
#include "dense_reference.h"
#include "kalddata.h"
#include "lapack.h"
#include "svd_assist_data.h"
#include "svd_assist_fixture.h"
#include "unit_table.h"

namespace kald {
namespace {

using test::Dense;
using testing::read_lines;

// Derivative of observation r with respect to base column c.
double base_derivative(int r, int c) {
  return 10.0 * r + c + 0.5 * c * c + (r == 2 && c == 3 ? 7.0 : 0);
}

// The base case of three adjustable parameters (p2 log-transformed) and p4 tied to p2; four
// observations weighted 1, 2, 0 and 1, so that rows 1, 2 and 4 are used; super parameters sp1
// and sp2 and one inverse-weight parameter.
class SuperParameterTest : public testing::SvdAssistTest {
 protected:
  const double weight[5] = {0.0, 1.0, 2.0, 0.0, 1.0};

  void SetUp() override {
    SvdAssistTest::SetUp();
    set_parameters({{"sp1", 10.0}, {"sp2", 12.0}, {"iw_a", 9.0, 0, -1e37, 2.0}});
    kalddata.basejacfile = "base.jco";
    kalddata.basekaldfile = "base.kld";
    ASSERT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
  }
  void TearDown() override {
    kald_units().close_all();
    SvdAssistTest::TearDown();
  }

  void prepare(int extsuper, double p3_start = 3.0) {
    kalddata.svda_extsuper = extsuper;
    set_base_parameters({{"p1", 0, 1.0, 0.0, 8.0},
                         {"p2", 1, 2.0, 0.1, 10.0},
                         {"p3", 0, p3_start, 1.0, 5.0},
                         {"p4", -2, 4.0, 0.1, 20.0}});
    SvdParmData& s = svd_parm_data;
    s.bnobs = s.bnxrow = 4;
    s.bnespar = s.bnstmp = 3;
    s.nuseobs = 3;
    s.baseparfile = "base.bpa";
    s.svda_save = 0;
    ASSERT_TRUE(s.bowght.allocate(1, 4) && s.rowindex.allocate(1, 4, 0) &&
                s.colindex.allocate(1, 3) && s.svalue.allocate(1, 3, 0.0));
    int used = 0;
    for (int r = 1; r <= 4; ++r) {
      s.bowght(r) = weight[r];
      if (weight[r] > 0.0) s.rowindex(r) = ++used;
    }
    for (int k = 1; k <= 3; ++k) s.colindex(k) = k;
    for (int j = 1; j <= 3; ++j) s.svalue(j) = kalddata.pval(j) + kalddata.offset(j);
    s.ldtbx = 3;
    s.blwork = extsuper == 3 ? 24 : 18;
    ASSERT_TRUE(s.tbx.allocate(3, 3) && s.work.allocate(1, s.blwork) && s.sss.allocate(1, 3));
    const Dense q = weighted_jacobian({1, 2, 3});
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 3; ++r) s.tbx(r, c) = q(r, c);
    ASSERT_TRUE(s.uu.allocate(1, 3) && s.ww.allocate(1, 3) && s.vv.allocate(1, 3) &&
                s.xx.allocate(1, 3) && s.bb.allocate(1, 3) && s.eigmat.allocate(3, 3) &&
                s.eigmat1.allocate(3, 3) && s.rr.allocate(1, 3 + 9 / 2));
    s.bb(1) = 0.5;
    s.bb(2) = -1.0;
    s.bb(3) = 2.0;
    write_base_jacobian();
  }

  // Q^1/2 X over the used rows for the given base columns.
  Dense weighted_jacobian(const std::vector<int>& columns) const {
    Dense q(3, static_cast<int>(columns.size()));
    const int rows[3] = {1, 2, 4};
    for (std::size_t c = 0; c < columns.size(); ++c)
      for (int i = 0; i < 3; ++i)
        q(i + 1, static_cast<int>(c) + 1) =
            std::sqrt(weight[rows[i]]) * base_derivative(rows[i], columns[c]);
    return q;
  }

  static void write_base_jacobian() {
    UnitTable& units = kald_units();
    ASSERT_EQ(units.open(60, "base.jco", FileAction::write, FileForm::stream), 0);
    BinaryWriter out(units, 60);
    out.int32(-3).int32(-4).int32(12);
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 4; ++r) out.int32(r + (c - 1) * 4).real(base_derivative(r, c));
    ASSERT_FALSE(out.failed());
    units.close(60);
  }

  // A four-row Jacobian of the three base columns holding only the given (index, value) entries.
  static void write_sparse_jacobian(const std::string& file,
                                    const std::vector<std::pair<int, double>>& entries) {
    UnitTable& units = kald_units();
    ASSERT_EQ(units.open(60, file, FileAction::write, FileForm::stream), 0);
    BinaryWriter out(units, 60);
    out.int32(-3).int32(-4).int32(static_cast<std::int32_t>(entries.size()));
    for (const auto& [e, value] : entries) out.int32(e).real(value);
    ASSERT_FALSE(out.failed());
    units.close(60);
  }

  static std::int32_t define(std::int32_t imode = 0, std::int32_t scaladj = 0) {
    std::int32_t ifail = -1;
    base_pardef_(ifail, kalddata.irec, imode, 1, -1, scaladj);
    return ifail;
  }

  // Rows 1..n of tbx over `cols` columns against the rows of `vt`, up to sign.
  static void expect_rows_match(const Dense& vt, int n, int cols) {
    const KaldMatrix<double>& t = svd_parm_data.tbx;
    for (int k = 1; k <= n; ++k) {
      double dot = 0.0;
      for (int c = 1; c <= cols; ++c) dot += t(k, c) * vt(k, c);
      const double sign = dot < 0.0 ? -1.0 : 1.0;
      for (int c = 1; c <= cols; ++c) EXPECT_NEAR(t(k, c), sign * vt(k, c), 1e-12) << k << c;
    }
  }
  static void expect_orthonormal_rows(int n, int cols) {
    const KaldMatrix<double>& t = svd_parm_data.tbx;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b) {
        double dot = 0.0;
        for (int c = 1; c <= cols; ++c) dot += t(a, c) * t(b, c);
        EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12) << a << b;
      }
  }
};

TEST_F(SuperParameterTest, DefinitionsFromTheWeightedBaseJacobian) {
  prepare(0);
  const Dense q = weighted_jacobian({1, 2, 3});
  ASSERT_EQ(define(), 0) << message();
  std::vector<double> sigma;
  Dense vt(3, 3);
  test::dgesvd_reference(q, sigma, vt);
  expect_orthonormal_rows(3, 3);
  expect_rows_match(vt, 3, 3);
  EXPECT_EQ(svd_parm_data.svda_qorparset, 1);
  EXPECT_EQ(svd_parm_data.last_nregadjpar, 1);

  // Eigenvectors of X^T Q X, largest eigenvalue first.
  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  prepare(3);
  ASSERT_EQ(define(), 0) << message();
  Dense xtx = test::multiply(q, q, true);
  std::vector<double> eig(3);
  const int n = 3;
  int lwork = 64;
  std::vector<double> work(64);
  int info = 0;
  dsyev_("V", "U", &n, xtx.data(), &n, eig.data(), work.data(), &lwork, &info, 1, 1);
  Dense by_rows(3, 3);
  for (int k = 1; k <= 3; ++k)
    for (int c = 1; c <= 3; ++c) by_rows(k, c) = xtx(c, 4 - k);
  expect_rows_match(by_rows, 3, 3);

  // LSQR directions: orthonormalised, or raw with the first along A^T b.
  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  prepare(-2);
  ASSERT_EQ(define(), 0) << message();
  expect_orthonormal_rows(3, 3);
  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  prepare(2);
  ASSERT_EQ(define(), 0) << message();
  std::vector<double> atb(3, 0.0);
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 3; ++r) atb[c - 1] += q(r, c) * svd_parm_data.bb(r);
  const double len = std::sqrt(atb[0] * atb[0] + atb[1] * atb[1] + atb[2] * atb[2]);
  for (int c = 1; c <= 3; ++c) EXPECT_NEAR(svd_parm_data.tbx(1, c), atb[c - 1] / len, 1e-12);
}

TEST_F(SuperParameterTest, BaseValuesFollowTheSuperParameters) {
  prepare(0);
  ASSERT_EQ(define(), 0);
  const SvdParmData& s = svd_parm_data;
  const double t11 = s.tbx(1, 1);
  const double t12 = s.tbx(1, 2);
  const double t13 = s.tbx(1, 3);
  kalddata.pval(1) += 0.5;
  ASSERT_EQ(define(), 0);
  EXPECT_NEAR(s.bpval(1), 1.0 + 0.5 * t11, 1e-12);
  EXPECT_NEAR(s.bpval(2), std::pow(10.0, std::log10(2.0) + 0.5 * t12), 1e-12);
  EXPECT_NEAR(s.bpval(3), 3.0 + 0.5 * t13, 1e-12);
  EXPECT_NEAR(s.bpval(4), s.bpval(2) * 2.0, 1e-12);  // the tie keeps its start ratio
  EXPECT_DOUBLE_EQ(s.sval(1), s.bpval(1));
  EXPECT_DOUBLE_EQ(s.svalue(1), 10.5);

  // A move that takes p3 just past its bound: it is held there and frozen.
  kalddata.pval(1) += (5.01 - s.sval(3)) / t13;
  ASSERT_EQ(define(), 0) << message();
  EXPECT_EQ(s.bpval(3), 5.0);
  EXPECT_EQ(s.bitrans(3), -1000001);
  EXPECT_LE(s.bpval(1), 8.0);
  EXPECT_GE(s.bpval(1), 0.0);
}

TEST_F(SuperParameterTest, SmallSuperParameterValuesGetAnOffset) {
  prepare(0);
  kalddata.pval(1) = 5.999;
  kalddata.pval(2) = 6.0;
  ASSERT_EQ(define(), 0);
  EXPECT_DOUBLE_EQ(kalddata.pval(1), 15.999);
  EXPECT_DOUBLE_EQ(kalddata.offset(1), -10.0);
  EXPECT_DOUBLE_EQ(svd_parm_data.svalue(1), 5.999);
  EXPECT_EQ(kalddata.pval(2), 6.0);
  kald_units().close(kalddata.irec);
  const std::vector<std::string> rec = read_lines("case.rec");
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0], "");
  EXPECT_EQ(rec[1], "    Offset for super parameter \"sp1\" increased by 10.");
}

TEST_F(SuperParameterTest, ParameterStartingAtABoundIsFrozenAndTheDefinitionRebuilt) {
  prepare(0, 5.0);
  ASSERT_EQ(define(), 0) << message();
  const SvdParmData& s = svd_parm_data;
  EXPECT_EQ(s.bnstmp, 2);
  EXPECT_EQ(s.bitrans(3), -1000001);
  EXPECT_EQ(s.colindex(3), 0);
  std::vector<double> sigma;
  Dense vt(2, 2);
  test::dgesvd_reference(weighted_jacobian({1, 2}), sigma, vt);
  expect_rows_match(vt, 2, 2);
  EXPECT_EQ(s.svda_qorparset, 1);
  const std::vector<std::string> tpl = read_lines("veltra.tpl");
  ASSERT_GE(tpl.size(), 3u);
  EXPECT_EQ(tpl[2], "           4           2           2           0");

  // imode 1 computes and saves the base values only.
  std::filesystem::remove("veltra.tpl");
  svd_parm_data.svda_save = 1;
  const double t11 = s.tbx(1, 1);
  kalddata.pval(1) += 0.25;
  ASSERT_EQ(define(1), 0) << message();
  EXPECT_NEAR(s.bpval(1), s.sval(1) + 0.25 * t11, 1e-12);
  EXPECT_EQ(s.tbx(1, 1), t11);
  EXPECT_EQ(s.svalue(1), 10.0);
  EXPECT_EQ(s.svda_save, 0);
  EXPECT_TRUE(std::filesystem::exists("base.bpa"));
  EXPECT_FALSE(std::filesystem::exists("veltra.tpl"));
}

// p3 starts at its bound, so the first call rebuilds from a file that lists only two non-zero
// derivatives: 3 for observation 1 on p1 and 4 for observation 4 on p2 (both rows weighted 1).
// With scale factors 2 and 0.5 the weighted matrix over the used rows is diag(6, 2) in rows 1
// and 3: the first super parameter lies along p1, the second along p2, whatever tbx held before.
TEST_F(SuperParameterTest, RebuildStartsFromZeroAndScalesEachColumnBeforeDecomposing) {
  prepare(0, 5.0);
  write_sparse_jacobian("base.jco", {{1, 3.0}, {4 + 4, 4.0}, {2 + 8, 9.0}});
  SvdParmData& s = svd_parm_data;
  s.sf(1) = 2.0;
  s.sf(2) = 0.5;
  ASSERT_EQ(define(0, 3), 0) << message();
  ASSERT_EQ(s.bnstmp, 2);
  EXPECT_NEAR(std::fabs(s.tbx(1, 1)), 1.0, 1e-14);
  EXPECT_NEAR(s.tbx(1, 2), 0.0, 1e-14);
  EXPECT_NEAR(s.tbx(2, 1), 0.0, 1e-14);
  EXPECT_NEAR(std::fabs(s.tbx(2, 2)), 1.0, 1e-14);
  EXPECT_DOUBLE_EQ(s.sss(1), 6.0);
  EXPECT_DOUBLE_EQ(s.sss(2), 2.0);

  // Each base move is the super move times the coefficient times the scale factor.
  const double sign1 = s.tbx(1, 1);
  const double sign2 = s.tbx(2, 2);
  kalddata.pval(1) += 0.25;
  kalddata.pval(2) += 0.5;
  ASSERT_EQ(define(0, 3), 0) << message();
  EXPECT_NEAR(s.bpval(1), 1.0 + 0.25 * sign1 * 2.0, 1e-14);
  EXPECT_NEAR(s.bpval(2), 2.0 * std::pow(10.0, 0.5 * sign2 * 0.5), 1e-13);
  EXPECT_DOUBLE_EQ(s.bpval(3), 5.0);
  EXPECT_NEAR(s.bpval(4), 2.0 * s.bpval(2), 1e-13);
}

// A definition read from a file loses the columns of the parameters frozen in a call, the
// others moving left in order. p1 freezes at its lower bound, p2 and p3 at their upper ones.
TEST_F(SuperParameterTest, DefinitionFromAFileDropsTheColumnsOfFrozenParameters) {
  struct Case {
    bool freeze[3];
    std::vector<int> kept;  // the old columns left, in order
  };
  const Case cases[] = {{{false, true, false}, {1, 3}},
                        {{true, false, true}, {2}},
                        {{true, true, false}, {3}},
                        {{false, false, true}, {1, 2}}};
  const double at_bound[3] = {0.0, 10.0, 5.0};
  for (const Case& c : cases) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    prepare(1);
    SvdParmData& s = svd_parm_data;
    ASSERT_TRUE(s.jindex.allocate(1, 3, 0));
    for (int col = 1; col <= 3; ++col)
      for (int j = 1; j <= 3; ++j) s.tbx(j, col) = 10.0 * col + j;
    for (int i = 0; i < 3; ++i)
      if (c.freeze[i]) s.sval(i + 1) = s.bpval(i + 1) = at_bound[i];
    ASSERT_EQ(define(), 0) << message();
    const int left = static_cast<int>(c.kept.size());
    EXPECT_EQ(s.bnstmp, left);
    EXPECT_EQ(s.bitrans(2), c.freeze[1] ? -1000002 : 1);
    // Super parameters beyond the columns left (of the two that are not inverse-weight
    // parameters) lose their coefficients.
    for (int col = 1; col <= left; ++col)
      for (int j = 1; j <= 3; ++j) {
        const double kept = 10.0 * c.kept[static_cast<std::size_t>(col - 1)] + j;
        EXPECT_EQ(s.tbx(j, col), j > left && j <= 2 ? 0.0 : kept)
            << left << " columns, column " << col << " row " << j;
      }
  }

  // Freezing the last free parameter leaves nothing to define.
  kalddata.pval(1) += 1.0;
  svd_parm_data.tbx(1, 1) = svd_parm_data.tbx(1, 2) = 100.0;
  EXPECT_EQ(define(), 1);
  EXPECT_EQ(message(),
            "Cannot define any super parameters as all model parameters are fixed, tied or at "
            "their bounds");
}

TEST_F(SuperParameterTest, NothingLeftToDefine) {
  prepare(0, 5.0);
  svd_parm_data.sval(1) = svd_parm_data.bpval(1) = 8.0;
  svd_parm_data.sval(2) = svd_parm_data.bpval(2) = 0.1;
  EXPECT_EQ(define(), 1);
  EXPECT_EQ(message(),
            "Cannot define any super parameters as all model parameters are fixed, tied or at "
            "their bounds");
}

}  // namespace
}  // namespace kald
