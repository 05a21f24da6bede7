/*
 * Checks that super-parameter derivatives are the base-parameter derivatives times the definition
 * in tbx, and that outputs stored by a base run are reused only while they still apply. The
 * fixture fills the globals kalddata and svd_parm_data and writes base.jco; base_supdercalc_ reads
 * such a file and leaves its products in kalddata.x or, with maxcompdim set, in the compressed
 * arrays. process_base_par_deriv_ turns derivs.dat into k###.jco, which has to exist before
 * base_supdercalc_ is called with 2 as its last argument. State passes between the calls through
 * these globals and files, so the tests change an item and call again, and the order of the
 * changes matters.
 */
#include "super_derivatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "binary_stream.h"
#include "build_variant.h"
#include "compressed_jacobian.h"
#include "kalddata.h"
#include "svd_assist_data.h"
#include "svd_assist_fixture.h"
#include "svd_assist_mode.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::write_lines;

// Base derivative of row r (rows 1-2 observations, row 3 prior information) for column c.
double external_derivative(int r, int c) { return r == 1 && c == 3 ? 0.0 : 1.5 * r - c + 0.25 * r * c; }

// Base parameters b1 (none), b2 (log) and b3 (none); two observations and one prior-information
// row; a super case of two super parameters over the same three rows.
class SuperDerivativesTest : public testing::SvdAssistTest {
 protected:
  void SetUp() override {
    SvdAssistTest::SetUp();
    set_parameters({{"sp1", 10.0}, {"sp2", 11.0}});
    set_base_parameters({{"b1", 0, 1.0}, {"b2", 1, 2.0}, {"b3", 0, 3.0, 0.1, 10.0, 2.0}});
    KaldData& d = kalddata;
    d.nxrow = 3;
    d.nobs = 2;
    d.nespar = 2;
    d.svda_supdercalc = 1;
    d.basejacfile = "base.jco";
    d.basekaldfile = "base.kld";
    d.extderfle = "derivs.dat";
    SvdParmData& s = svd_parm_data;
    s.bnobs = 2;
    s.bnprior = 1;
    s.bnxrow = 3;
    s.bnespar = s.bnstmp = 3;
    // One prior row with entries for three base columns. The temporary Jacobian's header adds this
    // count to the observation entries, 3 * 2 + 3 = 9.
    s.bnpriorcount = 3;
    ASSERT_TRUE(s.colindex.allocate(1, 3) && s.work.allocate(1, 3) && s.tbx.allocate(2, 3));
    // The identity mapping means that no base parameter is frozen; a 0 here drops a column, and
    // the remaining columns are then renumbered without gaps.
    for (int k = 1; k <= 3; ++k) s.colindex(k) = k;
    // Rows are super parameters and columns are the base parameters that are not frozen, numbered
    // through colindex rather than by their place in the base file.
    const double t[2][3] = {{0.6, -0.8, 0.1}, {0.3, 0.2, -0.9}};
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 3; ++k) s.tbx(j, k) = t[j - 1][k - 1];
    write_base_jacobian();
  }

  // The base Jacobian with every entry, the names, the outputs and the parameter items as the
  // base run left them.
  static void write_base_jacobian(double b1_value = 1.0, std::int32_t b2_code = 1) {
    UnitTable& units = kald_units();
    ASSERT_EQ(units.open(60, "base.jco", FileAction::write, FileForm::stream), 0);
    BinaryWriter out(units, 60);
    // The header holds the negated column count, the negated row count and the number of entries
    // that follow.
    out.int32(-3).int32(-3).int32(9);
    // The index runs down the columns from 1, so row 2 of b3 is 2 + (3 - 1) * 3 = 8. Entries that
    // are zero, such as row 1 of b3, are written too.
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 3; ++r) out.int32(r + (c - 1) * 3).real(external_derivative(r, c));
    for (const char* name : {"b1", "b2", "b3"}) out.name(name, 12);
    for (const char* name : {"o1", "o2", "pi1"}) out.name(name, 20);
    // Two reals per row: the first, 101 to 103, is the one get_base_refobs_ hands back; the second
    // differs, so that mixing them up would show.
    for (int r = 1; r <= 3; ++r) out.real(100.0 + r).real(r);
    // Value and transformation code are what the reuse check compares with the current base
    // parameters; the third item is the scale, 2 for b3.
    out.real(b1_value).int32(0).real(1.0).real(0.0);
    out.real(2.0).int32(b2_code).real(1.0).real(0.0);
    out.real(3.0).int32(0).real(2.0).real(0.0);
    ASSERT_FALSE(out.failed());
    units.close(60);
  }

  // Super Jacobian element (r, j) from the base columns that are not frozen.
  static double expected(int r, int j, bool scaled = false) {
    const SvdParmData& s = svd_parm_data;
    double sum = 0.0;
    for (int c = 1; c <= 3; ++c) {
      // c is the column in the base file and in sf, k the column in tbx. They part as soon as an
      // earlier base parameter is frozen.
      const int k = s.colindex(c);
      if (k == 0) continue;
      sum += s.tbx(j, k) * external_derivative(r, c) * (scaled ? s.sf(c) : 1.0);
    }
    return sum;
  }
};

TEST_F(SuperDerivativesTest, SuperJacobianInFullStorage) {
  // The fill of 99 makes an element that is never written, or only added to, fail the comparison.
  ASSERT_TRUE(kalddata.x.allocate(3, 2, 99.0));
  svd_parm_data.colindex(2) = 0;  // b2 frozen since: its column is skipped
  // b3 moves up to the second column of tbx but keeps column 3 of the file. Element (2, 1) is then
  // 0.6 * 2.5 - 0.8 * 1.5 = 0.3 unscaled, and 0.6 * 2.5 * 2 - 0.8 * 1.5 * 0.5 = 2.4 with the scale
  // factors.
  svd_parm_data.colindex(3) = 2;
  svd_parm_data.sf(1) = 2.0;
  svd_parm_data.sf(3) = 0.5;
  for (bool scaled : {false, true}) {
    std::int32_t ifail = -1;
    // The second call works on the x left by the first, so it also shows that old products are
    // replaced and not accumulated.
    base_supdercalc_(ifail, scaled ? 1 : 0, 1);
    ASSERT_EQ(ifail, 0) << message();
    for (int r = 1; r <= 3; ++r)
      for (int j = 1; j <= 2; ++j) EXPECT_NEAR(kalddata.x(r, j), expected(r, j, scaled), 1e-14);
  }
}

TEST_F(SuperDerivativesTest, SuperJacobianInCompressedStorage) {
  KaldData& d = kalddata;
  d.maxcompdim = 20;
  d.ixc_dim = 20;
  ASSERT_TRUE(d.xc.allocate(1, 20, 0.0) && d.ixc.allocate(1, 20, 0) && d.x.allocate(1, 1));
  std::int32_t ifail = -1;
  store_value_(ifail, d.ncompdim, d.xc, d.ixc, 5.0, 2, 2);  // an older element keeps its place
  base_supdercalc_(ifail, 0, 1);
  ASSERT_EQ(ifail, 0) << message();
  for (int r = 1; r <= 3; ++r)
    for (int j = 1; j <= 2; ++j) {
      double value = 0.0;
      get_value_(d.ncompdim, d.xc, d.ixc, value, r, j);
      EXPECT_NEAR(value, expected(r, j), 1e-14);
    }
  // All six products are nonzero, and the one for (2, 2) takes over the slot of the older 5.0
  // instead of adding a seventh.
  EXPECT_EQ(d.ncompdim, 6);

  // Only column 3 of row 1 is derived, and it is zero: no element for row 1 of column 1.
  svd_parm_data.colindex(1) = 0;
  svd_parm_data.colindex(2) = 0;
  svd_parm_data.colindex(3) = 1;
  // Only kalddata is cleared here, so the row count, file name and storage are set again, while
  // the colindex values just assigned stay in force.
  kald_data_reset();
  set_parameters({{"sp1", 10.0}, {"sp2", 11.0}});
  d.nxrow = 3;
  d.maxcompdim = 20;
  d.basejacfile = "base.jco";
  ASSERT_TRUE(d.xc.allocate(1, 20, 0.0) && d.ixc.allocate(1, 20, 0));
  base_supdercalc_(ifail, 0, 1);
  ASSERT_EQ(ifail, 0) << message();
  EXPECT_EQ(d.ncompdim, 4);  // rows 2 and 3 of both super parameters

  // One slot has to stay free beyond the stored elements, so four products do not fit in four
  // slots. Running out of storage returns 1, unlike the refusals in the next test, which return 2.
  d.maxcompdim = 4;  // room for three elements only
  d.ncompdim = 0;
  base_supdercalc_(ifail, 0, 1);
  EXPECT_EQ(ifail, 1);
}

TEST_F(SuperDerivativesTest, SuperJacobianRefusals) {
  ASSERT_TRUE(kalddata.x.allocate(3, 2));
  std::int32_t ifail = 0;
  // The base file has three rows, so a super case of four cannot be filled from it.
  kalddata.nxrow = 4;
  base_supdercalc_(ifail, 0, 1);
  EXPECT_EQ(ifail, 2);
  EXPECT_EQ(message().substr(0, 60),
            "Number of observations plus prior information equations cite");
  kalddata.nxrow = 3;
  // The last argument 2 selects the temporary Jacobian, which no call has produced yet in this
  // test.
  base_supdercalc_(ifail, 0, 2);
  EXPECT_EQ(ifail, 2);
  EXPECT_EQ(message(), "Cannot open unformatted Jacobian matrix file k###.jco.");
  kalddata.svda_extsuper = 1;
  base_supdercalc_(ifail, 0, 1);
  EXPECT_EQ(ifail, 2);
  EXPECT_EQ(message(),
            "External base derivatives cannot be used when super parameters are read from a "
            "definition file (SVDA_EXTSUPER 1).");
}

TEST_F(SuperDerivativesTest, BaseRunOutputsAreReusedOnlyForTheSameBaseValues) {
  KaldArray<double> modval;
  ASSERT_TRUE(modval.allocate(1, 3, 0.0));
  std::int32_t ifail = -1;
  // The difference of 1e-10 vanishes in single precision, where neighbouring values just above 1
  // lie about 1.2e-7 apart, so the outputs still count as belonging to these values.
  svd_parm_data.bpval(1) = 1.0000000001;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 0);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(modval(r), 100.0 + r);

  // The stored codes are 0 and 1; the negative codes of frozen parameters are accepted against
  // either.
  svd_parm_data.bitrans(1) = -1000001;  // frozen since the base run
  svd_parm_data.bitrans(2) = -1000002;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 0);
  svd_parm_data.bitrans(1) = 0;
  // Both parameters are free again, but b2 was logarithmic in the base run and is not now, which
  // is a real mismatch.
  svd_parm_data.bitrans(2) = 0;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 1);
  svd_parm_data.bitrans(2) = 1;

  // A change of 1e-6 is about eight single precision steps at 1, so it survives the rounding and
  // the outputs are refused.
  svd_parm_data.bpval(1) = 1.000001;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 1);

  svd_parm_data.bpval(1) = 1.0;
  // Values and codes agree again here; the switch alone is enough to refuse the stored outputs.
  kalddata.svda_supdercalc = 0;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 1);
}

TEST_F(SuperDerivativesTest, BaseRunOutputsInTheMpiBuildNeedDoublePrecisionAgreement) {
  KaldArray<double> modval;
  ASSERT_TRUE(modval.allocate(1, 3, 0.0));
  set_build_variant(BuildVariant::mpi);
  std::int32_t ifail = -1;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 0);
  // The same value passes in the serial build, where the comparison is made in single precision.
  svd_parm_data.bpval(1) = 1.0000000001;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 1);
  svd_parm_data.bpval(1) = 1.0;
  // A parameter frozen since the base run is refused as well, although the serial build accepts
  // it.
  svd_parm_data.bitrans(2) = -1000002;
  get_base_refobs_(ifail, modval);
  EXPECT_EQ(ifail, 1);
  // The variant is a global setting, so it is put back for later tests. The checks above are
  // EXPECT ones, so a failure among them still reaches this line.
  set_build_variant(BuildVariant::serial);
}

TEST_F(SuperDerivativesTest, SinglePrecisionEquality) {
  EXPECT_TRUE(sequals_(1.0, 1.0000000001));
  EXPECT_FALSE(sequals_(1.0, 1.000001));
  // 8.0e-38 is a nonzero single precision number, so equality near zero is a tolerance, with its
  // limit between this value and 8.3e-38.
  EXPECT_TRUE(sequals_(0.0, 8.0e-38));
  EXPECT_FALSE(sequals_(0.0, 8.3e-38));
  // 1e39 lies above the largest single precision value, about 3.4e38, so even identical arguments
  // do not compare as equal.
  EXPECT_FALSE(sequals_(1e39, 1e39));
  EXPECT_FALSE(sequals_(std::nan(""), 0.0));
}

// Reads the temporary base Jacobian back: header and entries.
std::vector<std::pair<std::int32_t, double>> read_temporary(std::int32_t header[3]) {
  UnitTable& units = kald_units();
  // The ASSERT macros need a function returning void, so a failed open is only recorded here and
  // the reading goes on.
  EXPECT_EQ(units.open(61, "k###.jco", FileAction::read, FileForm::stream), 0);
  BinaryReader in(units, 61);
  in.int32(header[0]).int32(header[1]).int32(header[2]);
  std::vector<std::pair<std::int32_t, double>> entries;
  // Pairs are read until the file ends and not up to the header's count, so surplus entries would
  // show in the size that callers check.
  for (;;) {
    std::int32_t e = 0;
    double v = 0.0;
    in.int32(e).real(v);
    if (in.failed()) break;
    entries.emplace_back(e, v);
  }
  units.close(61);
  return entries;
}

TEST_F(SuperDerivativesTest, ExternalDerivativesBecomeTheTemporaryBaseJacobian) {
  // The second row of derivatives is spread over two lines: values are taken in sequence, and a
  // line end does not end a row.
  write_lines("derivs.dat", {"3 2", "0.5 3.0 1.0", "2.0", "1.5 -4.0"});
  std::int32_t ifail = -1;
  process_base_par_deriv_(ifail);
  ASSERT_EQ(ifail, 0) << message();
  std::int32_t header[3];
  const auto entries = read_temporary(header);
  EXPECT_EQ(header[0], -3);
  EXPECT_EQ(header[1], -3);
  EXPECT_EQ(header[2], 3 * 2 + 3);
  ASSERT_EQ(entries.size(), 9u);
  // Row 1: b1 0.5, b2 log: 2 * 3 * ln 10, b3 scale 2.
  EXPECT_EQ(entries[0], std::make_pair(1, 0.5));
  // Entries are written row by row, although their index counts down the columns: row 1 gives
  // indices 1, 4 and 7 before row 2 starts with 2.
  EXPECT_EQ(entries[1].first, 3 * 1 + 1);
  // This is 2 * 3 * ln 10 = 13.81551056 after rounding to a 4-byte real.
  EXPECT_DOUBLE_EQ(entries[1].second, 13.815510749816895);
  EXPECT_EQ(entries[2], std::make_pair(3 * 2 + 1, 2.0));
  EXPECT_EQ(entries[3], std::make_pair(2, 2.0));
  // The prior-information row comes from the base Jacobian.
  EXPECT_EQ(entries[6], std::make_pair(3, external_derivative(3, 1)));
  EXPECT_EQ(entries[8], std::make_pair(9, external_derivative(3, 3)));
  EXPECT_EQ(svd_parm_data.newbaseder, 1);
}

TEST_F(SuperDerivativesTest, TiedParametersAddToTheirParent) {
  // The code -1 ties b3 to b1, so b3 has no column of its own and two columns remain.
  set_base_parameters({{"b1", 0, 1.0}, {"b2", 1, 2.0}, {"b3", -1, 3.0, 0.1, 10.0, 2.0}});
  svd_parm_data.bnespar = 2;
  svd_parm_data.bnpriorcount = 0;
  UnitTable& units = kald_units();
  ASSERT_EQ(units.open(60, "base.jco", FileAction::write, FileForm::stream), 0);
  BinaryWriter(units, 60).int32(-2).int32(-2).int32(0);
  units.close(60);
  // The file still counts and lists all three base parameters, the tied one included.
  write_lines("derivs.dat", {"3 2 0", "0.5 3.0 1.0", "2.0 0.0 -1.0"});
  std::int32_t ifail = -1;
  process_base_par_deriv_(ifail);
  ASSERT_EQ(ifail, 0) << message();
  std::int32_t header[3];
  const auto entries = read_temporary(header);
  ASSERT_EQ(entries.size(), 4u);
  // The derivative of b3, times its scale 2 and its value 3 over the parent's value 1, is added to
  // that of b1: 0.5 + 6 = 6.5.
  EXPECT_DOUBLE_EQ(entries[0].second, 0.5 + 1.0 * 2.0 * 3.0 / 1.0);
  EXPECT_EQ(entries[2].first, 2);
  EXPECT_DOUBLE_EQ(entries[2].second, 2.0 - 1.0 * 2.0 * 3.0);
}

TEST_F(SuperDerivativesTest, ExternalDerivativesFileFirstLineAndValues) {
  struct Case {
    std::vector<std::string> lines;
    std::string message;
  };
  // An empty message marks a case that must succeed. The third item of the first line may be
  // absent, 0 or a word; 1 asks for compressed storage and is refused, and -1 is a read error.
  const Case cases[] = {
      {{"3 2 0", "1 2 3", "4 5 6"}, ""},
      {{"3 2 dense", "1 2 3", "4 5 6"}, ""},
      {{"3 2 1", "1 2 3", "4 5 6"},
       "Compressed storage not allowed in external base derivatives file derivs.dat."},
      {{"3 2 -1", "1 2 3", "4 5 6"},
       "Error reading first line of base parameter derivatives file derivs.dat."},
      {{"3"}, "Error reading first line of base parameter derivatives file derivs.dat."},
      {{"4 2"},
       "Number of base parameters and/or observations cited in external derivatives file "
       "derivs.dat is not the same as the number of base parameters and observations cited in "
       "file base.kld."},
      {{"3 2", "1 2 3", "4 -1.15e33 6"},
       "Derivative wrt parameter \"b2\" for observation number 2 is out of range in file "
       "derivs.dat."},
      {{"3 2", "1 2 3", "4 x 6"},
       "Error encountered while reading model-calculated base parameter derivatives from file "
       "derivs.dat."},
      {{"3 2", "1 2 3", "4"},
       "Unexpected end encountered to model-calculated base parameter derivatives file "
       "derivs.dat."},
  };
  for (const Case& c : cases) {
    write_lines("derivs.dat", c.lines);
    // Cleared for each case, because a successful one is recognised by a message that is still
    // empty.
    kalddata.errmsg = "";
    std::int32_t ifail = -1;
    process_base_par_deriv_(ifail);
    EXPECT_EQ(ifail, c.message.empty() ? 0 : 1) << c.lines[0];
    EXPECT_EQ(message(), c.message) << c.lines[0];
  }
  kalddata.extderfle = "missing.dat";
  std::int32_t ifail = 0;
  process_base_par_deriv_(ifail);
  EXPECT_EQ(message(),
            "Cannot open file missing.dat to read model-generated base parameter derivatives.");
  // The file name still points to the missing file, so getting this message shows that the setting
  // is checked before the file is opened.
  kalddata.svda_extsuper = 1;
  process_base_par_deriv_(ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(),
            "External base derivatives cannot be used when super parameters are read from a "
            "definition file (SVDA_EXTSUPER 1).");
}

TEST_F(SuperDerivativesTest, UnreadableBaseJacobianAfterItsHeader) {
  UnitTable& units = kald_units();
  ASSERT_EQ(units.open(60, "base.jco", FileAction::write, FileForm::stream), 0);
  // The header agrees with the base case, but the first entry breaks off after its index. The
  // derivatives file is complete, so the failure comes from fetching the prior row.
  BinaryWriter(units, 60).int32(-3).int32(-3).int32(5).int32(1);
  units.close(60);
  write_lines("derivs.dat", {"3 2", "1 2 3", "4 5 6"});
  std::int32_t ifail = -1;
  process_base_par_deriv_(ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(),
            "Error reading unformatted base Jacobian matrix file base.jco. File is incompatible "
            "with base KALD control file base.kld.");
}

// From iteration 2 the driver takes the super Jacobian from the model's base derivatives: the
// temporary base Jacobian made from derivs.dat (b2 log: times 2 ln 10; b3 scale 2; the prior row
// from the base Jacobian), times the definition. A missing derivatives file stops with its own
// message, before the chain rule.
TEST_F(SuperDerivativesTest, SecondIterationTakesTheSuperJacobianFromTheExternalBaseDerivatives) {
  KaldData& d = kalddata;
  d.svda = 1;
  ASSERT_TRUE(d.x.allocate(3, 2, 99.0));
  write_lines("derivs.dat", {"3 2", "0.5 3.0 1.0", "2.0", "1.5 -4.0"});
  DriverState state;
  state.iteration_number = 2;
  // The file holds 4-byte reals.
  const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const double ln10 = std::log(10.0);
  // Rows 1 and 2 are derivs.dat after the log and scale factors, for example -4 * 2 = -8 for b3;
  // row 3 is external_derivative(3, c).
  const double base[3][3] = {
      {0.5, single(6.0 * ln10), 2.0}, {2.0, single(3.0 * ln10), -8.0}, {4.25, 4.0, 3.75}};
  ASSERT_EQ(base_sensitivity_jacobian(state), 0) << message();
  for (int r = 1; r <= 3; ++r)
    for (int j = 1; j <= 2; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= 3; ++k) sum += svd_parm_data.tbx(j, k) * base[r - 1][k - 1];
      EXPECT_NEAR(d.x(r, j), sum, 1e-12) << r << " " << j;
    }

  std::filesystem::remove("derivs.dat");
  d.errmsg = "";
  EXPECT_EQ(base_sensitivity_jacobian(state), 1);
  EXPECT_EQ(message(),
            "Cannot open file derivs.dat to read model-generated base parameter derivatives.");
}

// The first outputs come from a base Jacobian of one row when the super case has that one row
// too; a super case of more rows than the base file runs the model.
TEST_F(SuperDerivativesTest, FirstOutputsFromABaseRunOfOneRow) {
  UnitTable& units = kald_units();
  ASSERT_EQ(units.open(60, "base.jco", FileAction::write, FileForm::stream), 0);
  BinaryWriter out(units, 60);
  // With a single row the entry index equals the column number.
  out.int32(-3).int32(-1).int32(3);
  for (int c = 1; c <= 3; ++c) out.int32(c).real(0.5 * c);
  for (const char* name : {"b1", "b2", "b3"}) out.name(name, 12);
  out.name("o1", 20);
  // 7.25 is the output expected in modval; 7.0 only fills the second item of the row.
  out.real(7.25).real(7.0);
  out.real(1.0).int32(0).real(1.0).real(0.0);
  out.real(2.0).int32(1).real(1.0).real(0.0);
  out.real(3.0).int32(0).real(2.0).real(0.0);
  ASSERT_FALSE(out.failed());
  units.close(60);
  KaldData& d = kalddata;
  d.svda = 1;
  d.noptmax = 1;
  svd_parm_data.bnxrow = 1;
  svd_parm_data.bnobs = 1;
  svd_parm_data.bnprior = 0;
  for (const auto& [rows, taken] : {std::pair{1, true}, std::pair{2, false}}) {
    d.nxrow = rows;
    DriverState state;
    // The fill of -1 shows that modval is left alone when the base run is not taken.
    ASSERT_TRUE(state.modval.allocate(1, rows, -1.0));
    EXPECT_EQ(initial_outputs_from_base_run(state), taken) << rows;
    EXPECT_EQ(state.modval(1), taken ? 7.25 : -1.0) << rows;
  }
}

}  // namespace
}  // namespace kald
