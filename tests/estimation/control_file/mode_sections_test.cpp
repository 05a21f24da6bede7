/*
 * Runs read_mode_section over small control files and checks how the regularisation, predictive
 * analysis and Pareto sections are accepted, refused and stored. For a read, the test sets
 * kalddata.kaldmode, fills the parameter and observation tables through r2_tables, opens a base
 * case with the mode section appended, and calls the reader. The mode_cases table compares the
 * status and the full message, while the ModeSections tests compare the values left in kalddata.
 * Since kalddata is shared, a test that reads twice calls kald_data_reset and closes file_ between
 * the two reads.
 */
#include "mode_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "section_reading_fixture.h"

namespace kald::testing {
namespace {

// Values of kaldmode, which decides the section that is read. One table case uses mode 1, where a
// regularisation section holding "garbage" is accepted because it is not looked at.
constexpr std::int32_t prediction = 2;
constexpr std::int32_t regularisation = 3;
constexpr std::int32_t pareto = 4;

// What the sections before the mode section leave in `kalddata` for R2 with a second group
// `second` holding o3: parameter group g1 with FORCEN `forcen` over p1 (none) and p2 (log),
// both with DERCOM 1; groups "obsgp" (o1, o2) and `second` (o3); every weight 1.
void r2_tables(std::int32_t forcen = 2, const char* second = "obsgp2") {
  // The ASSERT_TRUE macros return from the enclosing function when they fail, which compiles only
  // in a function returning void. That is why this helper has no status of its own.
  KaldData& d = kalddata;
  d.npar = 2;
  d.npargp = 1;
  d.nobs = 3;
  d.nprior = 0;
  d.nxrow = 3;
  d.nobsgp = 2;
  ASSERT_TRUE(kald_allocate(d.pargnme, 1, 1, Text12{"g1"}));
  ASSERT_TRUE(kald_allocate(d.forcen, 1, 1, forcen));
  ASSERT_TRUE(kald_allocate(d.apar, 1, 2));
  d.apar(1) = "p1";
  d.apar(2) = "p2";
  // The fill value 0 means no transformation and covers p1, so only the log code 1 of p2 has to be
  // set. A case may put -1000000 here to make a parameter fixed.
  ASSERT_TRUE(kald_allocate(d.itrans, 1, 2, 0));
  d.itrans(2) = 1;
  ASSERT_TRUE(kald_allocate(d.ipargp, 1, 2, 1));
  ASSERT_TRUE(kald_allocate(d.dercom, 1, 2, 1));
  ASSERT_TRUE(kald_allocate(d.obgnme, 1, 2));
  d.obgnme(1) = "obsgp";
  d.obgnme(2) = second;
  // Zero means that the group has no covariance matrix. A Pareto case sets the second entry to 1
  // to show that a matrix makes zero weights acceptable.
  ASSERT_TRUE(kald_allocate(d.covind, 1, 2, 0));
  ASSERT_TRUE(kald_allocate(d.aobs, 1, 3));
  d.aobs(1) = "o1";
  d.aobs(2) = "o2";
  d.aobs(3) = "o3";
  ASSERT_TRUE(kald_allocate(d.oval, 1, 3, 1.0));
  ASSERT_TRUE(kald_allocate(d.owght, 1, 3, 1.0));
  // Gives the group index of an observation. All three start in group 1 and o3 then moves to group
  // 2, as its single member. The Pareto cases on empty and zero-weighted groups depend on this,
  // because changing o3 alone changes the whole group.
  ASSERT_TRUE(kald_allocate(d.nobgnm, 1, 3, 1));
  d.nobgnm(3) = 2;
}

// One run of the reader. `what` becomes part of the GoogleTest name, so it must be unique and made
// of letters, digits and underscores. `setup` may be empty; otherwise it alters the tables that
// r2_tables has just filled.
struct ModeCase {
  const char* what;
  std::int32_t mode;
  Lines section;  // the header and its lines, after the last line of R (26) or R2 (27)
  std::function<void()> setup;
  const char* message;  // empty: accepted
};

class ModeSectionCase : public SectionReadingTest,
                        public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSectionCase, GivesTheExpectedOutcome) {
  const ModeCase& c = GetParam();
  kalddata.kaldmode = c.mode;
  r2_tables();
  // Must follow r2_tables, which would otherwise overwrite the change, and must precede the read.
  // The setups index arrays that have no elements until r2_tables allocates them.
  if (c.setup) c.setup();
  const Lines base = c.mode == regularisation ? reference_lines() : reference2_lines("obsgp2");
  // Inserting after the last line of the base appends the section. An empty section leaves the
  // base unchanged, which is how the cases with a missing header are made.
  open_case(with_lines_after(base, static_cast<int>(base.size()), c.section));
  // Starting from -1, which is neither success nor refusal, makes the checks below fail if the
  // reader returns without setting the status.
  std::int32_t ifail = -1;
  read_mode_section(ifail, file_);
  if (std::string(c.message).empty()) {
    EXPECT_EQ(ifail, 0) << message();
  } else {
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(message(), c.message);
  }
}

Lines regularisation_section(const char* line1, const char* line2 = "1.0 1e-10 1e10",
                             const char* line3 = "1.3 0.01") {
  return {"* regularisation", line1, line2, line3};
}

Lines pareto_section(Lines lines) {
  lines.insert(lines.begin(), "* pareto");
  return lines;
}

// Shared by the cases whose first regularisation line holds a word that is unknown or out of
// place, such as "nocg" directly after FRACPHIM with no memsave word between them.
const char* const illegal_28 = "Illegal entry on line 28 of file case.kld. Check with TIRSOK.";

const ModeCase mode_cases[] = {
    {"phimlim_above_1_2_phimaccept",
     regularisation,
     regularisation_section("130 100"),
     {},
     "PHIMLIM cannot be greater than 1.2 times PHIMACCEPT at line 28 of file case.kld."},
    {"phimlim_within_1_2", regularisation, regularisation_section("100 105"), {}, ""},
    {"phimlim_zero",
     regularisation,
     regularisation_section("0 105"),
     {},
     "PHIMLIM and PHIMACCEPT must be positive on line 28 of file case.kld."},
    {"cg_solver",
     regularisation,
     regularisation_section("100 105 0.5 memsave cg"),
     {},
     "Use of the CG solver is no longer supported by KALD: error occurs at line 28 of file "
     "case.kld."},
    {"nocg_right_after_fracphim",
     regularisation,
     regularisation_section("100 105 0.5 nocg"),
     {},
     illegal_28},
    {"solver_word_unknown",
     regularisation,
     regularisation_section("100 105 memsave fast"),
     {},
     illegal_28},
    {"fracphim_one",
     regularisation,
     regularisation_section("100 105 1.0"),
     {},
     "FRACPHIM must be less than one at line 28 of file case.kld."},
    {"fracphim_word", regularisation, regularisation_section("100 105 half"), {}, illegal_28},
    {"line1_short",
     regularisation,
     regularisation_section("100"),
     {},
     "Insufficient entries on line 28 of file case.kld."},
    {"reg2measrat_unreadable",
     regularisation,
     regularisation_section("100 105 reg2measrat=x"),
     {},
     "Cannot read value of REG2MEASRAT variable on line 28 of file case.kld."},
    {"linreg_word_unknown",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10 maybe"),
     {},
     "Illegal entry on line 29 of file case.kld. Check with TIRSOK."},
    {"iregadj_six",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 6"),
     {},
     "IREGADJ must be 0, 1, 2, 3, 4 or 5 at line 30 of file case.kld."},
    {"iregadj_negative",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 -1"),
     {},
     "IREGADJ must be 0, 1, 2, 3, 4 or 5 at line 30 of file case.kld."},
    {"iregadj_4_one_entry",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 4 2"),
     {},
     "If IREGADJ is set to 4, two entries must follow its value on line 30 of file case.kld."},
    {"iregadj_5_two_entries",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 5 2 50"),
     {},
     "If IREGADJ is set to 5, three entries must follow its value on line 30 of file case.kld."},
    {"noptregadj_zero",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 4 0 50"),
     {},
     "NOPTREGADJ must be greater than zero at line 30 of file case.kld."},
    {"regweightrat_below_one",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 4 2 0.5"),
     {},
     "Illegal value supplied for REGWEIGHTRAT regularisation control variable."},
    {"regsingthresh_one",
     regularisation,
     regularisation_section("100 105", "1 1e-10 1e10", "1.3 0.01 5 2 50 1.0"),
     {},
     "Illegal value supplied for REGSINGTHRESH at line 30 of file case.kld."},
    {"regularisation_header_missing",
     regularisation,
     {},
     {},
     "Cannot find \"regularisation\" section header in KALD control file case.kld."},
    {"estimation_never_reads_regularisation", 1, regularisation_section("garbage"), {}, ""},
    {"prediction_line3_three_items",
     prediction,
     {"* predictive analysis", "1", "1e10 1e10 1e10", "0 0.005 1", "0 0.05", "4 0 0.005 4"},
     {},
     "Insufficient entries on line 31 of file case.kld."},
    {"prediction_prednoise_two",
     prediction,
     {"* predictive analysis", "1 2", "1e10 1e10 1e10", "0 0.005", "0 0.05", "4 0 0.005 4"},
     {},
     "Illegal entry on line 29 of file case.kld. Check with TIRSOK."},
    {"prediction_line5_short",
     prediction,
     {"* predictive analysis", "1", "1e10 1e10 1e10", "0 0.005", "0 0.05", "4 0 0.005"},
     {},
     "Insufficient entries on line 33 of file case.kld."},
    {"pareto_switch", pareto, pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "0"}),
     [] { kalddata.forcen(1) = 1; },
     "Parameter group \"g1\" has a FORCEN setting of \"switch\". Derivative increment switching "
     "is not allowed when KALD is run in PARETO mode."},
    {"pareto_switch_5", pareto, pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "0"}),
     [] { kalddata.forcen(1) = 4; },
     "Parameter group \"g1\" has a FORCEN setting of \"switch_5\". Derivative increment "
     "switching is not allowed when KALD is run in PARETO mode."},
    {"pareto_switch_without_finite_differences", pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "0"}),
     [] {
       // The same FORCEN value is refused in "pareto_switch". It passes here because no adjustable
       // parameter of g1 uses finite differences any more: p1 gets DERCOM 0, and p2, whose DERCOM
       // is still 1, becomes fixed. Both changes are needed, since either parameter left as it was
       // would bring the refusal back.
       kalddata.forcen(1) = 1;
       kalddata.dercom(1) = 0;
       kalddata.itrans(2) = -1000000;  // a fixed parameter does not count
     },
     ""},
    {"pareto_zero_weights", pareto, pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "0"}),
     [] { kalddata.owght(3) = 0.0; },
     "Observation group \"obsgp2\" cited at line 29 of file case.kld has no non-zero-weighted "
     "members. It must not be used for Pareto weights adjustment."},
    {"pareto_zero_weights_with_covariance", pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "0"}),
     [] {
       // o3 is the only member of obsgp2, so this leaves the group with no non-zero weight, as in
       // the refused case "pareto_zero_weights".
       kalddata.owght(3) = 0.0;
       // Index 2 is obsgp2. With a covariance matrix the group is accepted in spite of its zero
       // weight.
       kalddata.covind(2) = 1;
     },
     ""},
    {"pareto_group_without_members", pareto, pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "0"}),
     [] { kalddata.nobgnm(3) = 1; },
     "Observation group \"obsgp2\" cited at line 29 of file case.kld has no members. It must not "
     "be used for Pareto weights adjustment."},
    {"pareto_group_line_with_second_word",
     pareto,
     pareto_section({"obsgp2 extra", "0 1 4", "0 1 0", "0", "0"}),
     {},
     "Unknown observation group \"obsgp2 extra\" at line 29 of file case.kld."},
    {"pareto_quoted_group_in_capitals",
     pareto,
     pareto_section({"\"OBSGP2\"", "0 1 4", "0 1 0", "0", "0"}),
     {},
     ""},
    {"pareto_start_above_final",
     pareto,
     pareto_section({"obsgp2", "2 1 4", "0 1 0", "0", "0"}),
     {},
     "Illegal entry on line 30 of file case.kld. Check with TIRSOK."},
    {"pareto_no_increments",
     pareto,
     pareto_section({"obsgp2", "0 1 0", "0 1 0", "0", "0"}),
     {},
     "Illegal entry on line 30 of file case.kld. Check with TIRSOK."},
    {"pareto_no_general_iterations",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 0 0", "0", "0"}),
     {},
     "Illegal entry on line 31 of file case.kld. Check with TIRSOK."},
    {"pareto_alt_term_two",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "2", "0"}),
     {},
     "Illegal entry on line 32 of file case.kld. Check with TIRSOK."},
    {"pareto_threshold_side_unknown",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "1", "o1 beside 5.0 2", "0"}),
     {},
     "Illegal entry on line 33 of file case.kld. Check with TIRSOK."},
    {"pareto_threshold_item_unknown",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "1", "ox above 5.0 2", "0"}),
     {},
     "Unknown observation/prior information item \"ox\" at line 33 of file case.kld."},
    {"pareto_threshold_line_short",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "1", "o1 above 5.0", "0"}),
     {},
     "Insufficient entries on line 33 of file case.kld."},
    {"pareto_report_line_short",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "3", "o1,o3"}),
     {},
     "Insufficient entries on line 34 of file case.kld."},
    {"pareto_report_name_unknown",
     pareto,
     pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "2", "o1 o9"}),
     {},
     "Unknown observation/prior information item \"o9\" at line 34 of file case.kld."},
    {"pareto_header_missing",
     pareto,
     {},
     {},
     "Cannot find \"pareto\" section header in KALD control file case.kld."},
};

// The name generator labels a case with its `what` text, so a failure shows the case by name and
// not by its position in the table.
INSTANTIATE_TEST_SUITE_P(Sections, ModeSectionCase, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// Fixture for tests that look at stored values. Unlike the table test, read_with hands the status
// back, so that a test can assert on it first and then check kalddata.
class ModeSections : public SectionReadingTest {
 protected:
  // Reads the section of `mode` placed after the last line of R (regularisation) or R2.
  std::int32_t read_with(std::int32_t mode, const Lines& section) {
    kalddata.kaldmode = mode;
    r2_tables(2);
    const Lines base = mode == regularisation ? reference_lines() : reference2_lines("obsgp2");
    // The base is chosen as in ModeSectionCase, so messages carry the same line numbers: 28 for
    // the first regularisation line and 29 for the first line of the other two sections.
    open_case(with_lines_after(base, static_cast<int>(base.size()), section));
    std::int32_t ifail = -1;
    read_mode_section(ifail, file_);
    return ifail;
  }
};

// The third item is a memsave word and not a number, which shows that FRACPHIM may be left out
// without shifting the word after it. Keywords are matched without regard to case.
TEST_F(ModeSections, StoresRegularisationSettingsAfterAMemsaveWord) {
  ASSERT_EQ(read_with(regularisation,
                      regularisation_section("100 105 NOMEMSAVE", "2.0 1e-9 1e9 linreg nocontinue",
                                             "1.3 0.01 5 2 -50 0.5")),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.phimlim, 100.0);
  EXPECT_EQ(d.phimaccept, 105.0);
  // Three states are told apart: 0 for "nomemsave", 1 for "memsave" and -1 when neither word is
  // given.
  EXPECT_EQ(d.memsave, 0);
  // The value held when no usable FRACPHIM was supplied. A negative entry gives the same result,
  // as the test with "100 105 -2" shows.
  EXPECT_EQ(d.fracphim, -1e30);
  EXPECT_EQ(d.wfinit, 2.0);
  EXPECT_EQ(d.wfmin, 1e-9);
  EXPECT_EQ(d.wfmax, 1e9);
  EXPECT_EQ(d.linreg, 1);
  EXPECT_EQ(d.regcontinue, 0);
  EXPECT_EQ(d.wffac, 1.3);
  EXPECT_EQ(d.wftol, 0.01);
  EXPECT_EQ(d.iregadj, 5);
  EXPECT_EQ(d.noptregadj, 2);
  EXPECT_EQ(d.regweightrat, 50.0);  // made positive for IREGADJ 5
  EXPECT_EQ(d.regsingthresh, 0.5);
}

// The keyword variable stands between PHIMLIM and PHIMACCEPT, with blanks around its equals sign.
// It has to be taken out of the line before the other items are counted; otherwise 0.5 would not
// be found as FRACPHIM. "nocg" is accepted here because it follows a memsave word.
TEST_F(ModeSections, StoresFracphimAndMemsaveAndTheKeywordVariable) {
  ASSERT_EQ(read_with(regularisation,
                      regularisation_section("100 reg2measrat = 0.25 105 0.5 memsave nocg",
                                             "1 1e-10 1e10 continue", "1.3 0.01 4 3 -50")),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.reg2measrat, 0.25);
  EXPECT_EQ(d.fracphim, 0.5);
  EXPECT_EQ(d.memsave, 1);
  EXPECT_EQ(d.conjgrad, 0);
  // "continue" is given without "linreg" before it, so either word may come first on the line.
  EXPECT_EQ(d.regcontinue, 1);
  EXPECT_EQ(d.iregadj, 4);
  EXPECT_EQ(d.regweightrat, -50.0);  // keeps its sign for IREGADJ 4
}

// With just two items on the third line IREGADJ is taken as 0, so none of the entries that depend
// on it are asked for.
TEST_F(ModeSections, TwoItemAdjustmentLineTurnsWeightAdjustmentOff) {
  ASSERT_EQ(read_with(regularisation, regularisation_section("100 105 -2")), 0) << message();
  EXPECT_EQ(kalddata.iregadj, 0);
  EXPECT_EQ(kalddata.fracphim, -1e30);
  EXPECT_EQ(kalddata.memsave, -1);
}

TEST_F(ModeSections, AppliesTheSinglePrecisionFactorToPhimaccept) {
  // 1.2f x 100 is 120.0000048: the decimal factor would refuse 120.000004.
  EXPECT_EQ(read_with(regularisation, regularisation_section("120.000004 100")), 0) << message();
  // Clears what the first read stored, and closing the file lets the next read_with open a new
  // case. The second result then owes nothing to the first.
  kald_data_reset();
  file_.close();
  // 120.000005 lies just above the limit of about 120.0000048 and is refused. Together with the
  // accepted 120.000004 it pins the factor to single precision, so computing it in double
  // precision would break this test.
  EXPECT_EQ(read_with(regularisation, regularisation_section("120.000005 100")), 1);
  // The initial REGSINGTHRESH is the single-precision 1.0e-4.
  EXPECT_EQ(kalddata.regsingthresh, 9.999999747378752e-05);
}

// The figures 130 and 100, refused in the case table, are accepted in this build. The keyword
// variable is not recognised either, so "reg2measrat=0.5" is treated as an ordinary item and
// refused as an illegal entry. The variant is set once and has to hold across kald_data_reset.
TEST_F(ModeSections, MpiBuildHasNoReg2measratAndNoPhimlimLimit) {
  set_build_variant(BuildVariant::mpi);
  EXPECT_EQ(read_with(regularisation, regularisation_section("130 100")), 0) << message();
  EXPECT_EQ(kalddata.phimlim, 130.0);
  kald_data_reset();
  file_.close();
  EXPECT_EQ(read_with(regularisation, regularisation_section("100 105 reg2measrat=0.5")), 1);
  EXPECT_EQ(message(), "Illegal entry on line 28 of file case.kld. Check with TIRSOK.");
}

// The optional last three items of the third line are corrected and not refused: -1 becomes 1.0,
// 0.5 becomes 2.0 and 0 becomes 1.
TEST_F(ModeSections, RaisesLineSearchSettingsToTheirMinimums) {
  ASSERT_EQ(read_with(prediction, {"* predictive analysis", "1", "1e10 1e10 1e10",
                                   "0 0.005 -1 0.5 0", "0 0.05", "4 0 0.005 4"}),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.npredmaxmin, 1);
  EXPECT_EQ(d.prednoise, 0);
  EXPECT_EQ(d.pd0, 1e10);
  EXPECT_EQ(d.initschfac, 1.0);
  EXPECT_EQ(d.mulschfac, 2.0);
  EXPECT_EQ(d.nsearch, 1);
}

// Checks the boundaries themselves. An initial factor of 0 and a multiplier of 1.0 are still
// replaced, by 1.0 and 2.0, while a search count of 2 is kept.
TEST_F(ModeSections, RaisesLineSearchSettingsAtTheirLimits) {
  ASSERT_EQ(read_with(prediction, {"* predictive analysis", "1", "1e10 1e10 1e10",
                                   "0 0.005 0 1.0 2", "0 0.05", "4 0 0.005 4"}),
            0)
      << message();
  EXPECT_EQ(kalddata.initschfac, 1.0);
  EXPECT_EQ(kalddata.mulschfac, 2.0);
  EXPECT_EQ(kalddata.nsearch, 2);
}

// The entries all differ, so two values stored in each other's place would be noticed. The line
// search settings lie above their minimums and must come through unchanged.
TEST_F(ModeSections, StoresEveryPredictiveAnalysisValue) {
  ASSERT_EQ(read_with(prediction, {"* predictive analysis", "-1 1", "10 20 30", "0.1 0.2 1.5 3 5",
                                   "0.3 0.4", "6 0.5 0.6 7"}),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.npredmaxmin, -1);
  EXPECT_EQ(d.prednoise, 1);
  EXPECT_EQ(d.pd0, 10.0);
  EXPECT_EQ(d.pd1, 20.0);
  EXPECT_EQ(d.pd2, 30.0);
  EXPECT_EQ(d.abspredlam, 0.1);
  EXPECT_EQ(d.relpredlam, 0.2);
  EXPECT_EQ(d.initschfac, 1.5);
  EXPECT_EQ(d.mulschfac, 3.0);
  EXPECT_EQ(d.nsearch, 5);
  EXPECT_EQ(d.abspredswh, 0.3);
  EXPECT_EQ(d.relpredswh, 0.4);
  EXPECT_EQ(d.nprednored, 6);
  EXPECT_EQ(d.abspredstp, 0.5);
  EXPECT_EQ(d.relpredstp, 0.6);
  EXPECT_EQ(d.npredstp, 7);
}

// Names are stored as 1-based positions in the tables of r2_tables: obsgp2 becomes 2 and o3
// becomes 3.
TEST_F(ModeSections, ReadsTheParetoSettings) {
  ASSERT_EQ(read_with(pareto, pareto_section({"obsgp2", "0 1 4", "0 1 0", "0", "1", "o3"})), 0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.par_nobgnm, 2);
  EXPECT_EQ(d.par_wtfac_start, 0.0);
  EXPECT_EQ(d.par_wtfac_fin, 1.0);
  EXPECT_EQ(d.num_wtfac_inc, 4);
  EXPECT_EQ(d.num_iter_start, 0);
  EXPECT_EQ(d.num_iter_gen, 1);
  EXPECT_EQ(d.num_iter_fin, 0);
  EXPECT_EQ(d.alt_term, 0);
  // A fatal check, because the next line reads an element that exists only if the count is right.
  ASSERT_EQ(d.nobs_report, 1);
  EXPECT_EQ(d.iobs_report(1), 3);
}

// Only the fourth and fifth items are examined. A sixth is passed over, whereas an unknown word in
// fourth place is refused by the case "linreg_word_unknown".
TEST_F(ModeSections, IgnoresItemsAfterTheTwoRegularisationWords) {
  ASSERT_EQ(
      read_with(regularisation, regularisation_section(
                                    "100 105", "1.0 1e-10 1e10 linreg continue other", "1.3 0.01")),
      0)
      << message();
  EXPECT_EQ(kalddata.linreg, 1);
  EXPECT_EQ(kalddata.regcontinue, 1);
}

// A termination flag of 1 makes the reader take the threshold line before the report count. Quotes
// and capitals do not matter when 'O2' and ABOVE are matched. The report list may be split by
// commas or blanks, keeps the order given (3, 1, 2), and ends after the stated three names, so
// "extra" is ignored.
TEST_F(ModeSections, ReadsTheParetoTerminationThresholdAndReportList) {
  ASSERT_EQ(read_with(pareto, pareto_section({"obsgp2", "0.5 2 3", "1 2 3", "1", "'O2' ABOVE 5.5 2",
                                              "3", "o3, o1,o2 extra"})),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.alt_term, 1);
  EXPECT_EQ(d.nobs_term, 2);
  EXPECT_EQ(d.n_above_below, 1);
  EXPECT_EQ(d.obs_thresh, 5.5);
  EXPECT_EQ(d.num_iter_thresh, 2);
  ASSERT_EQ(d.nobs_report, 3);
  EXPECT_EQ(d.iobs_report(1), 3);
  EXPECT_EQ(d.iobs_report(2), 1);
  EXPECT_EQ(d.iobs_report(3), 2);
}

}  // namespace
}  // namespace kald::testing
