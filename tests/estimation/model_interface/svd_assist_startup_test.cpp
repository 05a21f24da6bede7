/*
 * Runs the start-up of the SVD-assisted estimation on small base cases in a working folder and
 * checks what lands in the global `svd_parm_data`. The usual inputs are the control file lines of
 * `base_case` and the binary Jacobian of `JacobianBytes::standard`; a test varies either of them
 * or a setting in `kalddata`, then calls `start` for the failure code and reads the message
 * separately. Results outlive a call, so the tests that loop over cases free the arrays with
 * `svda_deallocate_` and assign a fresh `SvdParmData` before each start.
 */
#include "svd_assist_startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kalddata.h"
#include "svd_assist_data.h"
#include "svd_assist_fixture.h"
#include "svd_assist_mode.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::Lines;
using testing::SvdAssistTest;
using testing::write_lines;

// The base case: three parameters of one group, four observations weighted 1, 2, 0 and 1.
Lines base_case() {
  return {"kcf",
          "* control data",
          "norestart estimation",
          "3 4 1 0 1",
          "1 1 single point",
          "10.0 2.0 0.3 0.03 10",
          "5.0 5.0 0.001",
          "0.1",
          "30 0.01 3 3 0.01 3",
          "1 1 1",
          "* parameter groups",
          "g1 relative 0.01 0.0 switch 2.0 parabolic",
          "* parameter data",
          "p1 none relative 1.0 0.0 8.0 g1 1.0 0.0",
          "p2 log factor 2.0 0.1 10.0 g1 1.0 0.0",
          "p3 none relative 3.0 1.0 5.0 g1 1.0 0.0",
          "* observation groups",
          "obsgp",
          "* observation data",
          "o1 1.0 1.0 obsgp",
          "o2 2.0 2.0 obsgp",
          "o3 3.0 0.0 obsgp",
          "o4 4.0 1.0 obsgp",
          "* model command line",
          "model.sh",
          "* model input/output",
          "base.tpl \"base in.dat\"",
          "base.ins base.out"};
}

// J(r, c) of the base Jacobian file.
double derivative(int r, int c) { return 10.0 * r + c + 0.5 * c * c; }

// A base Jacobian of `cols` x `rows` entries J(r, c), the parameter names and the rest.
class JacobianBytes {
 public:
  // Values go in as raw machine bytes with nothing between them, so the order of the chained calls
  // is the file layout.
  JacobianBytes& i32(std::int32_t v) { return raw(&v, 4); }
  JacobianBytes& f64(double v) { return raw(&v, 8); }
  // `text` is taken by value because it is resized: a short name is filled with blanks up to
  // `width`, a longer one is cut.
  JacobianBytes& name(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return raw(text.data(), width);
  }
  JacobianBytes& raw(const void* p, std::size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the start-up opens it.
  void write(const std::string& file) const { std::ofstream(file, std::ios::binary) << bytes_; }

  // The counts are written with the sign given, since a positive column count makes the start-up
  // report the old format; the sizes come from their absolute values. `names` and the three
  // closing records do not follow `cols`, so a file with two columns still carries three of each.
  static JacobianBytes standard(int cols = -3, int rows = -4,
                                std::vector<std::string> names = {"p1", "p2", "p3"}) {
    JacobianBytes j;
    j.i32(cols).i32(rows);
    const int nc = std::abs(cols);
    const int nr = std::abs(rows);
    j.i32(nc * nr);
    // An entry is a position and a value, with positions counted from 1 down the columns: for four
    // rows, row 3 of column 2 is 3 + (2 - 1) * 4 = 7. Columns 1 to 3 add 1.5, 4 and 7.5 to 10 * r,
    // so no two entries are equal and a misplaced one shows.
    for (int c = 1; c <= nc; ++c)
      for (int r = 1; r <= nr; ++r) j.i32(r + (c - 1) * nr).f64(derivative(r, c));
    for (const std::string& n : names) j.name(n, 12);
    for (int r = 1; r <= nr; ++r) j.name("o" + std::to_string(r), 20);
    // The second value minus the first is -0.25 in each row, which is the unweighted residual the
    // LSQR test expects.
    for (int r = 1; r <= nr; ++r) j.f64(r + 0.25).f64(r);
    for (int p = 1; p <= 3; ++p) j.f64(1.0).i32(0).f64(1.0).f64(0.0);
    return j;
  }

 private:
  std::string bytes_;
};

// Leaves a super case and a matching base case in place, so `start` succeeds with no further
// setting. Tests override either one after this set-up, mostly by rewriting a file under the same
// name.
class SvdAssistStartupTest : public SvdAssistTest {
 protected:
  void SetUp() override {
    SvdAssistTest::SetUp();
    // The offsets of sp1 and iw_a are not zero, so a lost offset or a counted inverse-weight
    // parameter would change the reference values 1.5, 2 and 0.
    set_parameters({{"sp1", 1.0, 0, 1.0, 0.5}, {"sp2", 2.0}, {"iw_a", 9.0, 0, -1e37, 2.0}});
    kalddata.nxrow = 4;
    kalddata.basekaldfile = "base.kld";
    kalddata.basejacfile = "base.jco";
    write_lines("base.kld", base_case());
    JacobianBytes::standard().write("base.jco");
  }
  // `scaladj` passes through a member because the start-up may change it, and tests read it back.
  // `ifail` begins at -1, so a call that never sets it matches neither 0 nor 1.
  std::int32_t start(std::int32_t scaladj = 0, std::int32_t islave = 0) {
    scaladj_ = scaladj;
    std::int32_t ifail = -1;
    initialise_base_(ifail, scaladj_, islave, 0);
    return ifail;
  }
  // Each call starts again from `base_case`, so edits do not add up between cases. `line` runs
  // from 1 to 28.
  static void edit_base(int line, const std::string& text) {
    Lines lines = base_case();
    lines[static_cast<std::size_t>(line - 1)] = text;
    write_lines("base.kld", lines);
  }

  std::int32_t scaladj_ = 0;
};

TEST_F(SvdAssistStartupTest, LoadsTheWeightedJacobianWithoutRowsOfZeroWeight) {
  ASSERT_EQ(start(), 0) << message();
  const SvdParmData& s = svd_parm_data;
  EXPECT_EQ(s.bnpar, 3);
  EXPECT_EQ(s.bnxrow, 4);
  EXPECT_EQ(s.bnespar, 3);
  EXPECT_EQ(s.bnstmp, 3);
  EXPECT_EQ(s.nuseobs, 3);
  EXPECT_EQ(s.icprior, 0);
  EXPECT_EQ(s.baseparfile, "base.bpa");
  EXPECT_EQ(s.binfle(1), "base in.dat");
  // o3 has weight 0 and gets no row, so the three rows of `tbx` belong to o1, o2 and o4. Row 2,
  // column 1 is 2.0 * (20 + 1 + 0.5) = 43.
  const int used_rows[] = {1, 2, 4};
  const double weights[] = {1.0, 2.0, 1.0};
  for (int c = 1; c <= 3; ++c)
    for (int k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(s.tbx(k + 1, c), weights[k] * derivative(used_rows[k], c)) << k << c;
  // `rowindex` leads from an observation to its row in `tbx`: 0 for the dropped o3, and 3 for o4,
  // which moves up by one.
  EXPECT_EQ(s.rowindex(3), 0);
  EXPECT_EQ(s.rowindex(4), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(s.sval(i), s.bpval(i));
    EXPECT_EQ(s.sf(i), 1.0);
  }
  // Reference super values: value plus offset, inverse-weight parameters left out.
  EXPECT_EQ(s.svalue(1), 1.5);
  EXPECT_EQ(s.svalue(2), 2.0);
  EXPECT_EQ(s.svalue(3), 0.0);
  EXPECT_FALSE(s.bobgnme.allocated());
  EXPECT_FALSE(s.bipargp.allocated());

  // The second call meets arrays that are already freed. It has to be harmless, because the loops
  // in the tests below call it before their first start.
  svda_deallocate_();
  svda_deallocate_();
  EXPECT_FALSE(s.tbx.allocated());
  EXPECT_FALSE(s.rowindex.allocated());
  EXPECT_FALSE(s.bapar.allocated());
}

TEST_F(SvdAssistStartupTest, BoundScalingFactorsScaleTheirColumns) {
  struct bound_case {
    std::int32_t scaladj;
    double sf1;  // p1: bounds 0 to 8
    double sf2;  // p2: log, bounds 0.1 to 10
  };
  // The factors equal a quarter of the bound range: (8 - 0) / 4 = 2 for p1, (5 - 1) / 4 = 1 for p3
  // and, in log10 for codes 4 and -4, (1 - (-1)) / 4 = 0.5 for p2. With a negative code p1's 2 is
  // held at 1 while p2's 0.5 stays.
  for (const bound_case c : {bound_case{3, 2.0, 1.0}, bound_case{-3, 1.0, 1.0},
                             bound_case{4, 2.0, 0.5}, bound_case{-4, 1.0, 0.5}}) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    ASSERT_EQ(start(c.scaladj), 0) << message();
    const SvdParmData& s = svd_parm_data;
    EXPECT_DOUBLE_EQ(s.sf(1), c.sf1) << c.scaladj;
    EXPECT_DOUBLE_EQ(s.sf(2), c.sf2) << c.scaladj;
    EXPECT_DOUBLE_EQ(s.sf(3), 1.0);  // bounds 1 to 5
    EXPECT_DOUBLE_EQ(s.tbx(2, 1), 2.0 * derivative(2, 1) * c.sf1);
    EXPECT_DOUBLE_EQ(s.tbx(2, 2), 2.0 * derivative(2, 2) * c.sf2);
  }
}

// Group-sensitivity scaling makes an untransformed group as sensitive as the largest (1) or the
// mean (2) log-transformed group.
TEST_F(SvdAssistStartupTest, GroupSensitivityScalingEqualisesColumnNorms) {
  Lines lines = base_case();
  lines[3] = "3 4 3 0 1";
  lines[11] = "g1 relative 0.01 0.0 switch 2.0 parabolic";
  // Inserting two lines moves the later ones down, so p2 and p3, at index 14 and 15 in the base
  // case, are replaced at 16 and 17. Each group now holds one parameter, which makes a group's
  // sensitivity the norm of a single column.
  lines.insert(lines.begin() + 12, {"g2 relative 0.01 0.0 switch 2.0 parabolic",
                                    "g3 relative 0.01 0.0 switch 2.0 parabolic"});
  lines[16] = "p2 log factor 2.0 0.1 10.0 g2 1.0 0.0";
  lines[17] = "p3 log relative 3.0 1.0 5.0 g3 1.0 0.0";
  write_lines("base.kld", lines);
  const auto norm = [](int k) {
    double sum = 0.0;
    for (int r = 1; r <= svd_parm_data.nuseobs; ++r) sum += std::pow(svd_parm_data.tbx(r, k), 2);
    return std::sqrt(sum);
  };
  for (const std::int32_t kind : {1, 2}) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    ASSERT_EQ(start(kind), 0) << message();
    // The log-transformed p2 and p3 keep a factor of 1, so their norms can be taken from the
    // finished `tbx` and serve as the target for p1.
    const double n2 = norm(2);
    const double n3 = norm(3);
    const double target = kind == 1 ? std::max(n2, n3) : (n2 + n3) / 2;
    EXPECT_NEAR(norm(1), target, 1e-12 * target) << kind;
    // This value is not used as a multiplier: `sf(2)` stays 1.
    EXPECT_EQ(svd_parm_data.senfactor(2), -1.1e35);
    EXPECT_EQ(svd_parm_data.sf(1), svd_parm_data.senfactor(1));
    EXPECT_EQ(svd_parm_data.sf(2), 1.0);
  }
}

TEST_F(SvdAssistStartupTest, MoreSuperParametersThanUsedRowsCannotProceed) {
  // Three super parameters for three used rows is the limit that still passes. A fourth fails
  // although the base case has four observations, because o3 has weight 0.
  set_parameters({{"sp1"}, {"sp2"}, {"sp3"}});
  ASSERT_EQ(start(), 0) << message();
  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  set_parameters({{"sp1"}, {"sp2"}, {"sp3"}, {"sp4"}});
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(message(),
            "Execution cannot proceed: the requested number of super parameters exceeds the "
            "number of non-zero-weighted, non-regularisation observations plus prior "
            "information.");
}

TEST_F(SvdAssistStartupTest, SlaveReadsOnlyWhatTheTemplateNeeds) {
  Lines lines = base_case();
  // Neither the missing tie line, the unknown observation group nor the absent Jacobian file stops
  // a slave start; `tbx` and `bowght` stay unallocated.
  lines[15] = "p3 tied relative 3.0 1.0 5.0 nogroup 1.0 0.0";  // no tie line follows
  lines[19] = "o1 1.0 1.0 unknown";
  write_lines("b.kl", lines);
  kalddata.basekaldfile = "b.kl";
  kalddata.basejacfile = "missing.jco";
  ASSERT_EQ(start(0, 1), 0) << message();
  const SvdParmData& s = svd_parm_data;
  EXPECT_EQ(s.baseparfile, "b.bpa");
  EXPECT_EQ(s.bitrans(3), -1);
  EXPECT_EQ(s.btpfle(1), "base.tpl");
  EXPECT_FALSE(s.tbx.allocated());
  EXPECT_FALSE(s.bowght.allocated());
  EXPECT_EQ(s.sf(2), 1.0);
  EXPECT_TRUE(s.svalue.allocated());
}

TEST_F(SvdAssistStartupTest, BoundScaleWordsOfTheBaseCase) {
  struct word_case {
    const char* line8;
    std::int32_t ifail;
    std::int32_t biboundscale;
    std::int32_t scaladj;
  };
  // An accepted boundscale turns a `scaladj` of 2 into 4, and case does not matter. A second word
  // is an error even if it repeats the first, and `scaladj` then keeps its 2.
  for (const word_case c :
       {word_case{"0.1 boundscale", 0, 1, 4}, word_case{"0.1 NOBOUNDSCALE", 0, 0, 2},
        word_case{"0.1 boundscale noboundscale", 1, 0, 2},
        word_case{"0.1 boundscale boundscale", 1, 1, 2}}) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    edit_base(8, c.line8);
    EXPECT_EQ(start(2, 1), c.ifail) << c.line8;
    EXPECT_EQ(svd_parm_data.biboundscale, c.biboundscale) << c.line8;
    EXPECT_EQ(scaladj_, c.scaladj) << c.line8;
  }
  EXPECT_EQ(message(), "Error reading base KALD control file base.kld; check it with TIRSOK.");
}

TEST_F(SvdAssistStartupTest, PriorInformationOverContinuationLines) {
  Lines lines = base_case();
  lines[3] = "3 4 1 2 1";
  // A leading & joins a line to the one before, so pi1 reads as one item with value 2.0 and weight
  // 3.0.
  lines.insert(lines.end(), {"* prior information", "pi1 1.0 * p1", "  & = 2.0", "& 3.0", "& obsgp",
                             "pi2 1.0 * p3 = 1.0 0.5 obsgp"});
  write_lines("base.kld", lines);
  JacobianBytes::standard(-3, -6).write("base.jco");
  kalddata.nxrow = 6;
  ASSERT_EQ(start(), 0) << message();
  const SvdParmData& s = svd_parm_data;
  // `bowght` holds squared weights, 3.0 * 3.0 = 9 and 0.5 * 0.5 = 0.25, while the rows of `tbx`
  // are multiplied by the plain weight.
  EXPECT_EQ(s.bowght(5), 9.0);
  EXPECT_EQ(s.bowght(6), 0.25);
  EXPECT_EQ(s.nuseobs, 5);
  EXPECT_EQ(s.bnpriorcount, 6);
  // Without o3 the rows are o1, o2, o4, pi1 and pi2, so Jacobian row 6 lands in row 5.
  EXPECT_DOUBLE_EQ(s.tbx(5, 2), 0.5 * derivative(6, 2));
}

TEST_F(SvdAssistStartupTest, RegularisationPriorLeftOutEverywhere) {
  Lines lines = base_case();
  lines[2] = "norestart regularisation";
  lines[3] = "3 4 1 1 2";
  lines.insert(lines.begin() + 18, "regul1");
  lines.insert(lines.end(), {"* prior information", "pi1 1.0 * p1 = 2.0 1.0 regul1"});
  write_lines("base.kld", lines);
  // The file has a fifth row for pi1, but `nxrow` stays 4: the regularisation item is counted out
  // on both sides.
  JacobianBytes::standard(-3, -5).write("base.jco");
  ASSERT_EQ(start(), 0) << message();
  EXPECT_EQ(svd_parm_data.icprior, 1);
  EXPECT_EQ(svd_parm_data.rowindex.size(), 4);
  EXPECT_EQ(svd_parm_data.nuseobs, 3);
}

// A covariance matrix is allowed only on a group that takes no part in the definition; in a
// base case in regularisation mode a number after the group name is its target, not a matrix.
TEST_F(SvdAssistStartupTest, CovarianceMatricesOnlyOnGroupsLeftOut) {
  struct group_case {
    const char* mode;
    const char* group;
    std::int32_t ifail;
  };
  const group_case cases[] = {{"norestart estimation", "obsgp cov.mat", 1},
                              {"norestart estimation", "obsgp", 0},
                              {"norestart regularisation", "obsgp 1.0", 0},
                              {"norestart regularisation", "obsgp 1.0 cov.mat", 1}};
  for (const group_case& c : cases) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    Lines lines = base_case();
    lines[2] = c.mode;
    lines[17] = c.group;
    write_lines("base.kld", lines);
    ASSERT_EQ(start(), c.ifail) << c.mode << " / " << c.group << ": " << message();
    if (c.ifail == 0) continue;
    EXPECT_EQ(message(),
              "Base KALD control file base.kld cites a non-regularisation observation group that "
              "is assigned a covariance matrix. This is not allowed if SVDA_EXTSUPER is set to 0, "
              "2, -2 or 3.");
  }
}

// SVDA_EXTSUPER 2 reads the observation names and values after the parameter names: the
// right-hand side holds (measured - model) x weight for the used rows 1, 2 and 4.
TEST_F(SvdAssistStartupTest, LsqrDefinitionTakesTheWeightedBaseResiduals) {
  kalddata.svda_extsuper = 2;
  ASSERT_EQ(start(), 0) << message();
  const SvdParmData& s = svd_parm_data;
  // The right-hand side is packed like `tbx`, so its third element belongs to o4. For o2 it is (2
  // - 2.25) * 2 = -0.5.
  ASSERT_EQ(s.bb.size(), 3);
  EXPECT_DOUBLE_EQ(s.bb(1), -0.25 * 1.0);
  EXPECT_DOUBLE_EQ(s.bb(2), -0.25 * 2.0);
  EXPECT_DOUBLE_EQ(s.bb(3), -0.25 * 1.0);
}

TEST_F(SvdAssistStartupTest, RefusesJacobiansThatDoNotFitTheBaseCase) {
  struct jacobian_case {
    JacobianBytes bytes;
    const char* message;
  };
  // Has to outlive `cases`, which keeps bare pointers into it.
  const std::string incompatible =
      "Error reading unformatted base Jacobian matrix file base.jco. File is incompatible with "
      "base KALD control file file base.kld.";
  // Announces 3 x 4 entries and then gives position 13, one past the last valid 12.
  JacobianBytes outside;
  outside.i32(-3).i32(-4).i32(1).i32(13).f64(1.0);
  // In turn: a positive column count, two columns for three parameters, five rows for four
  // observations, the right names in the wrong order, and a position outside the matrix.
  const jacobian_case cases[] = {
      {JacobianBytes::standard(3, -4),
       "Base Jacobian matrix file base.jco uses old format; use FENDRIL utility to translate it "
       "to new format."},
      {JacobianBytes::standard(-2, -4), incompatible.c_str()},
      {JacobianBytes::standard(-3, -5),
       "Base KALD control file base.kld and base Jacobian matrix file base.jco cite different "
       "numbers of observations."},
      {JacobianBytes::standard(-3, -4, {"p1", "p3", "p2"}), incompatible.c_str()},
      {outside, incompatible.c_str()},
  };
  for (const jacobian_case& c : cases) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    c.bytes.write("base.jco");
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(message(), c.message);
  }
  std::filesystem::remove("base.jco");
  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(message(), "Cannot open unformatted Jacobian matrix file base.jco.");
}

TEST_F(SvdAssistStartupTest, RefusesBaseCasesThatCannotBeRead) {
  struct base_case_edit {
    int line;
    const char* text;
    const char* message;
  };
  const std::string read_error =
      "Error reading base KALD control file base.kld; check it with TIRSOK.";
  // Counts of zero or of an absurd size end in the ordinary read error, as do an unknown
  // transformation word and a template line without its input file. An unknown group and a lost
  // section heading have messages of their own.
  const base_case_edit cases[] = {
      {4, "0 4 1 0 1", read_error.c_str()},
      {4, "100000000 4 1 0 1", read_error.c_str()},
      {15, "p2 square factor 2.0 0.1 10.0 g1 1.0 0.0", read_error.c_str()},
      {15, "p2 log factor 2.0 0.1 10.0 g9 1.0 0.0",
       "Parameter \"p2\" is assigned to unknown parameter group \"g9\" in base KALD control file "
       "base.kld."},
      {11, "* parameter grps",
       "Cannot find \"parameter groups\" section of base KALD control file base.kld."},
      {27, "base.tpl", read_error.c_str()},
  };
  for (const base_case_edit& c : cases) {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    edit_base(c.line, c.text);
    EXPECT_EQ(start(), 1) << c.text;
    EXPECT_EQ(message(), c.message);
  }
  kalddata.basekaldfile = "none.kld";
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(message(), "Cannot open base KALD file none.kld.");
}

// SVDA_EXTSUPER 1: the super parameters come from a matrix file whose rows name base
// parameters; a diagonal matrix puts row r into super parameter r.
TEST_F(SvdAssistStartupTest, ReadsTheSuperParameterDefinitionFile) {
  kalddata.svda_extsuper = 1;
  // The header gives four rows, three columns and a code for the layout. File rows are base
  // parameters and columns super parameters, whereas `tbx` has the super parameter first, so the
  // matrix is turned over while it is read.
  write_lines("base.jco", {"4 3 2", "1.0 2.0 3.0", "4.0 5.0", "6.0", "7 8 9", "10 11 12",
                           "* row names", "p3", "p1", "fixedone", "p2"});
  ASSERT_EQ(start(3), 0) << message();
  // The scaling asked for with 3 is switched off when the definition comes from a file.
  EXPECT_EQ(scaladj_, 0);
  const SvdParmData& s = svd_parm_data;
  ASSERT_EQ(s.tbx.rows(), 3);
  // Row 1 names p3 (ordinal 3), row 2 p1 (1), row 4 p2 (2); row 2 runs over two lines.
  EXPECT_EQ(s.tbx(1, 3), 1.0);
  EXPECT_EQ(s.tbx(3, 3), 3.0);
  EXPECT_EQ(s.tbx(1, 1), 4.0);
  EXPECT_EQ(s.tbx(3, 1), 6.0);
  EXPECT_EQ(s.tbx(2, 2), 11.0);
  // The third row names no base parameter; it is read past and marked with 0.
  EXPECT_EQ(s.jindex(3), 0);

  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  // The diagonal form has one number per row. Its fourth belongs to p4, which the base case lacks,
  // and elements off the diagonal become 0.
  write_lines("base.jco", {"4 4 -1", "1.5", "2.5", "3.5", "4.5", "* row and column names", "p1",
                           "p2", "p3", "p4"});
  ASSERT_EQ(start(), 0) << message();
  EXPECT_EQ(svd_parm_data.tbx(1, 1), 1.5);
  EXPECT_EQ(svd_parm_data.tbx(2, 2), 2.5);
  EXPECT_EQ(svd_parm_data.tbx(3, 3), 3.5);
  EXPECT_EQ(svd_parm_data.tbx(1, 2), 0.0);

  svda_deallocate_();
  svd_parm_data = SvdParmData{};
  // A surplus row such as p9 is tolerated, but a base parameter without a row is not.
  write_lines("base.jco", {"3 3 2", "1 2 3", "1 2 3", "1 2 3", "* row names", "p1", "p2", "p9"});
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(message(),
            "Base parameter name \"p3\" not cited as a matrix row in super parameter file "
            "base.jco.");
}

// A fresh start defines the super parameters (and writes their template); every restart switch
// (/r, /j, /s, /d) takes the definition as it stands and only counts its definition call.
TEST_F(SvdAssistStartupTest, RestartKeepsTheSuperParameterDefinition) {
  kalddata.svda = 1;
  for (const std::int32_t restart : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(restart);
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    // A template left by the round before would make the existence check below meaningless.
    std::filesystem::remove("veltra.tpl");
    kalddata.restart = restart;
    ASSERT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
    DriverState state;
    EXPECT_EQ(start_svd_assist(state), 0) << message();
    static_cast<void>(kald_units().close(kalddata.irec));
    EXPECT_EQ(svd_parm_data.base_call, 1);
    EXPECT_EQ(svd_parm_data.svda_qorparset, restart == 0 ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists("veltra.tpl"), restart == 0);
  }
  // `kalddata` outlives the test, so the switches are put back for whatever runs next.
  kalddata.restart = 0;
  kalddata.svda = 0;
}

}  // namespace
}  // namespace kald
