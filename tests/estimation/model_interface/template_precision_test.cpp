/*
 * Checks that `round_to_template_precision` replaces parameter values and bounds by the numbers
 * their template fields can hold. The fixture fills the arrays in the global `kalddata` and the
 * field widths in `tables_`; a test adjusts single elements, calls the function and reads the
 * arrays back, since they are changed in place.
 */
#include "template_precision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "estimation_fixture.h"
#include "kalddata.h"

namespace kald::testing {
namespace {

// iw_g has the same numbers as a, so its name is all that can exempt it from rounding.
class TemplatePrecision : public WorkingFolderTest {
 protected:
  // Parameters a, b, c, iw_g with value, bounds and field width each.
  void SetUp() override {
    WorkingFolderTest::SetUp();
    // A fatal failure in the base set-up only leaves that function, so it has to be checked for
    // here.
    if (HasFatalFailure()) return;
    KaldData& d = kalddata;
    d.npar = 4;
    d.precis = 1;
    d.nopnt = 0;
    ASSERT_TRUE(d.apar.allocate(1, 4));
    ASSERT_TRUE(d.itrans.allocate(1, 4, 0));
    ASSERT_TRUE(d.pval.allocate(1, 4, 1.23456789));
    ASSERT_TRUE(d.parlbnd.allocate(1, 4, -9.87654321));
    ASSERT_TRUE(d.parubnd.allocate(1, 4, 9.87654321));
    ASSERT_TRUE(d.scale.allocate(1, 4, 1.0));
    ASSERT_TRUE(d.offset.allocate(1, 4, 0.0));
    ASSERT_TRUE(tables_.tplwidth.allocate(1, 4, 6));
    ASSERT_TRUE(tables_.tplword.allocate(1, 4));
    d.apar(1) = "a";
    d.apar(2) = "b";
    d.apar(3) = "c";
    d.apar(4) = "iw_g";
  }
  template_tables tables_;
};

TEST_F(TemplatePrecision, ValueAndBoundsBecomeWhatTheFieldHolds) {
  KaldData& d = kalddata;
  d.scale(2) = 2.0;
  d.offset(2) = 1.0;
  d.itrans(3) = -1000000;
  ASSERT_EQ(round_to_template_precision(tables_), 0) << message();
  // Six characters hold 1.2346, but a minus sign costs a digit: -9.87654321 becomes -9.877.
  EXPECT_DOUBLE_EQ(d.pval(1), 1.2346);
  EXPECT_DOUBLE_EQ(d.parlbnd(1), -9.877);
  EXPECT_DOUBLE_EQ(d.parubnd(1), 9.8765);
  // The model sees 2 x value + 1 = 3.46913578, written 3.4691.
  EXPECT_DOUBLE_EQ(d.pval(2), (3.4691 - 1.0) / 2.0);
  // 2 x 9.87654321 + 1 = 20.75308642, which six characters hold as 20.753.
  EXPECT_DOUBLE_EQ(d.parubnd(2), (20.753 - 1.0) / 2.0);
  // Fixed and inverse-weight parameters are left as they are.
  EXPECT_EQ(d.pval(3), 1.23456789);
  EXPECT_EQ(d.pval(4), 1.23456789);
  EXPECT_EQ(d.parlbnd(4), -9.87654321);

  // What a field holds exactly is held again: a second rounding changes nothing.
  const double kept[3] = {d.pval(2), d.parlbnd(2), d.parubnd(2)};
  ASSERT_EQ(round_to_template_precision(tables_), 0);
  EXPECT_EQ(d.pval(2), kept[0]);
  EXPECT_EQ(d.parlbnd(2), kept[1]);
  EXPECT_EQ(d.parubnd(2), kept[2]);
}

TEST_F(TemplatePrecision, FirstFailingWriteStopsWithItsMessage) {
  KaldData& d = kalddata;
  const struct {
    std::string what;
    // With `precis` 0 the limit is that of single precision, about 3.4e38, so 1e40 fails however
    // wide the field is.
    int precis;
    double value;
    double upper;
    int width;
    std::string message;
  } rows[] = {
      {"bound beyond single precision", 0, 1.0, 1e40, 13,
       "Error writing parameter `b` lower or upper bound: exponent too large or small for single "
       "precision protocol."},
      {"value too wide for its field", 1, 123456.0, 1e6, 3,
       "Error writing parameter `b` to model input file(s). Template field width too small to "
       "represent current value; Number too large to fit, or too small to be represented with "
       "any precision."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    d.precis = row.precis;
    // The round before has rounded this value in place, so it is set again to show that a is
    // processed before b fails.
    d.pval(1) = 1.23456789;
    d.pval(2) = row.value;
    d.parubnd(2) = row.upper;
    tables_.tplwidth(2) = row.width;
    EXPECT_EQ(round_to_template_precision(tables_), 1);
    EXPECT_EQ(message(), row.message);
    EXPECT_NEAR(d.pval(1), 1.2346, 1e-6) << "the parameter before keeps its rounded value";
  }
}

}  // namespace
}  // namespace kald::testing
