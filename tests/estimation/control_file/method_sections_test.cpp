#include "method_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "section_reading_fixture.h"

namespace kald::testing {
namespace {

// The optional sections as the frame dispatches them, from the first header on (already in
// `kalddata.cline`); returns the flag.
std::int32_t read_optional_sections(ControlFile& file) {
  std::int32_t ifail = 0;
  for (;;) {
    // Taken anew on each pass, because a reader replaces the contents of cline. The loop ends at
    // the first header that none of the prefixes match.
    const std::string_view line = kalddata.cline.view();
    if (line.starts_with("* aut")) {
      read_aui_section(ifail, file);
    } else if (line.starts_with("* singular")) {
      read_svd_section(ifail, file);
    } else if (line.starts_with("* lsqr")) {
      read_lsqr_section(ifail, file);
    } else if (line.starts_with("* sens")) {
      read_sensitivity_reuse_section(ifail, file);
    } else {
      break;
    }
    // Stops at the first refusal, so that a later section cannot replace its message.
    if (ifail != 0) return ifail;
  }
  // Stands outside the loop: this section comes after the others, and a method section following
  // it would not be dispatched. The whole header has to match here, not just its beginning.
  if (kalddata.cline == "* svd assist") read_svd_assist_section(ifail, file);
  return ifail;
}

struct SectionCase {
  const char* what;
  Lines section;  // inserted after line 10 of R, so that its header is line 11
  std::function<void()> setup;
  const char* message;  // empty: accepted
};

class MethodSectionCase : public SectionReadingTest,
                          public ::testing::WithParamInterface<SectionCase> {};

TEST_P(MethodSectionCase, GivesTheExpectedOutcome) {
  const SectionCase& c = GetParam();
  // Sets modes that earlier parts of a control file would have set, so it has to run before the
  // sections are read.
  if (c.setup) c.setup();
  open_case_at_line(with_lines_after(reference_lines(), 10, c.section), 11);
  const std::int32_t ifail = read_optional_sections(file_);
  if (std::string(c.message).empty()) {
    EXPECT_EQ(ifail, 0) << message();
    // Success also means that the readers consumed exactly their own lines and stopped at the
    // parameter groups header.
    EXPECT_TRUE(kalddata.cline.view().starts_with("* parameter gro")) << kalddata.cline.str();
  } else {
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(message(), c.message);
  }
}

void with_doaui(const char* word) { kalddata.doaui = word; }

const SectionCase section_cases[] = {
    {"lsqr_then_svd",
     {"* lsqr", "1", "-1 -1 -1 100", "0", "* singular", "1", "5 1e-7", "0"},
     {},
     "LSQR must not be activated if singular value decomposition is also activated."},
    {"svd_then_lsqr",
     {"* singular", "1", "5 1e-7", "0", "* lsqr", "1", "-1 -1 -1 100", "0"},
     {},
     "LSQR must not be activated if singular value decomposition is also activated."},
    {"svd_off_then_lsqr",
     {"* singular", "0", "5 1e-7", "0", "* lsqr", "1", "1e-8 1e-8 1e8 100", "0"},
     {},
     ""},
    {"itnlim_zero",
     {"* lsqr", "1", "-1 -1 -1 0", "0"},
     {},
     "LSQR_ITNLIM must be positive at line 13 of file case.kld."},
    {"lsqrmode_two",
     {"* lsqr", "2", "0 0 0 1", "0"},
     {},
     "LSQRMODE must be \"0\" or \"1\" at line 12 of file case.kld."},
    {"lsqr_with_aui",
     {"* lsqr", "1", "0 0 0 1", "0"},
     [] { with_doaui("aui"); },
     "If LSQR is activated automatic user intervention must be de-activated."},
    {"lsqr_in_prediction",
     {"* lsqr", "1", "0 0 0 1", "0"},
     [] { kalddata.kaldmode = 2; },
     "LSQR must not be activated if KALD is run in \"predictive analysis\" mode."},
    {"lsqr_line2_short",
     {"* lsqr", "1", "0 0 0", "0"},
     {},
     "Insufficient entries on line 13 of file case.kld."},
    {"svdmode_three",
     {"* singular", "3", "5 1e-7", "0"},
     {},
     "SVDMODE must be \"0\", \"1\" or \"2\" at line 12 of file case.kld."},
    {"svd_with_auid",
     {"* singular", "1", "5 1e-7", "0"},
     [] { with_doaui("auid"); },
     "If singular value decomposition is activated automatic user intervention must be "
     "de-activated."},
    {"svd_off_with_aui", {"* singular", "0", "5 1e-7", "0"}, [] { with_doaui("aui"); }, ""},
    {"svd_in_prediction",
     {"* singular", "2", "5 1e-7", "0"},
     [] { kalddata.kaldmode = 2; },
     "Singular value decomposition must not be activated if KALD is run in \"predictive "
     "analysis\" mode."},
    {"eigthresh_one_accepted", {"* singular", "1", "5 1.0", "0"}, {}, ""},
    {"itnlim_one_accepted", {"* lsqr", "1", "0 0 0 1", "0"}, {}, ""},
    {"svda_scaladj_four_accepted", {"* svd assist", "base.kld", "base.jco", "0 4"}, {}, ""},
    {"svda_scaladj_minus_four_accepted", {"* svd assist", "base.kld", "base.jco", "0 -4"}, {}, ""},
    {"eigthresh_above_one",
     {"* singular", "1", "5 1.0000001", "0"},
     {},
     "EIGTHRESH must be (significantly) less than 1 at line 13 of file case.kld."},
    {"maxsing_zero",
     {"* singular", "1", "0 1e-7", "0"},
     {},
     "Illegal entry on line 13 of file case.kld. Check with TIRSOK."},
    {"maxsing_not_integer",
     {"* singular", "1", "5.0 1e-7", "0"},
     {},
     "Illegal entry on line 13 of file case.kld. Check with TIRSOK."},
    {"svd_ends_early",
     {"* singular", "1"},
     {},
     "Illegal entry on line 13 of file case.kld. Check with TIRSOK."},
    {"line_of_a_tab_only",
     {"* singular", "\t", "5 1e-7", "0"},
     {},
     "Insufficient entries on line 12 of file case.kld."},
    {"svda_empty_quoted_name",
     {"* svd assist", "\"\"", "base.jco"},
     {},
     "Insufficient entries on line 12 of file case.kld."},
    {"aui_line1_short",
     {"* automatic user intervention", "5 1 0.9", "5.0 0 3", "0.8 0.99 2"},
     {},
     "Insufficient entries on line 12 of file case.kld."},
    {"aui_real_for_integer",
     {"* aut", "5 1 0.9 0", "5.0 0.5 3", "0.8 0.99 2"},
     {},
     "Illegal entry on line 13 of file case.kld. Check with TIRSOK."},
    {"sens_zero_maxreuse",
     {"* sens", "0.15 0", "2 1.0 no"},
     {},
     "Illegal entry on line 12 of file case.kld. Check with TIRSOK."},
    {"sens_negative_threshold",
     {"* sens", "-0.1 -1", "2 1.0 no"},
     {},
     "Illegal entry on line 12 of file case.kld. Check with TIRSOK."},
    {"sens_calcint_one",
     {"* sens", "0.1 -1", "1 1.0 no"},
     {},
     "Illegal entry on line 13 of file case.kld. Check with TIRSOK."},
    {"sens_bad_piexclude",
     {"* sens", "0.1 -1", "2 1.0 maybe"},
     {},
     "Illegal entry on line 13 of file case.kld. Check with TIRSOK."},
    {"sens_line2_short",
     {"* sens", "0.1 -1", "2 1.0"},
     {},
     "Insufficient entries on line 13 of file case.kld."},
    {"svda_par_excl_outside_pareto",
     {"* svd assist", "base.kld", "base.jco", "0 0 0 1 1"},
     {},
     "SVDA_PAR_EXCL must not be set to 1 or -1 at line 14 of file case.kld unless KALD is run "
     "in \"pareto\" mode."},
    {"svda_par_excl_in_pareto",
     {"* svd assist", "base.kld", "base.jco", "0 0 0 1 1"},
     [] { kalddata.kaldmode = 4; },
     ""},
    {"svda_par_excl_with_extsuper",
     {"* svd assist", "base.kld", "base.jco", "0 0 1 0 -1"},
     [] { kalddata.kaldmode = 4; },
     "SVDA_PAR_EXCL must not be set to 1 or -1 at line 14 of file case.kld if SVDA_EXTSUPER is "
     "set to 1."},
    {"svda_par_excl_two",
     {"* svd assist", "base.kld", "base.jco", "0 0 0 0 2"},
     {},
     "SVDA_PAR_EXCL variable must be supplied as 0, 1 or -1 at line 14 of file case.kld."},
    {"svda_scaladj_five",
     {"* svd assist", "base.kld", "base.jco", "1 5"},
     {},
     "Absolute Value of SVDA_SCALADJ variable must be less four or less at line 14 of file "
     "case.kld."},
    {"svda_mulbpa_two",
     {"* svd assist", "base.kld", "base.jco", "2"},
     {},
     "Value of SVDA_MULBPA variable must be \"0\" or \"1\" at line 14 of file case.kld."},
    {"svda_extsuper_four",
     {"* svd assist", "base.kld", "base.jco", "0 0 4"},
     {},
     "SVDA_EXTSUPER variable must be supplied as 0, 1, 2, -2 or 3 at line 14 of file case.kld."},
    {"svda_extsuper_unreadable",
     {"* svd assist", "base.kld", "base.jco", "0 0 x"},
     {},
     "Cannot read value for SVDA_EXTSUPER variable from line 14 of file case.kld."},
    {"svda_supdercalc_two",
     {"* svd assist", "base.kld", "base.jco", "0 0 0 2"},
     {},
     "SVDA_SUPDERCALC variable must be supplied as 0 or 1 at line 14 of file case.kld."},
    {"svda_supdercalc_with_extsuper",
     {"* svd assist", "base.kld", "base.jco", "0 0 1 1"},
     {},
     "If SVDA_EXTSUPER is supplied as 1 on line 14 of file case.kld then SVDA_SUPDERCALC must be "
     "supplied as 0."},
    {"svda_header_misplaced",
     {"* svd assist", "base.kld", "base.jco", "* parameter data"},
     {},
     "\"Parameter groups\" header or SVDA control variables expected at line 14 of file "
     "case.kld."},
    {"svda_no_header_after_variables",
     {"* svd assist", "base.kld", "base.jco", "0", "0"},
     {},
     "\"Parameter groups\" header expected at line 15 of file case.kld."},
};

// The what text becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sections, MethodSectionCase, ::testing::ValuesIn(section_cases),
                         [](const auto& info) { return std::string(info.param.what); });

class MethodSections : public SectionReadingTest {
 protected:
  std::int32_t read_with(const Lines& section) {
    open_case_at_line(with_lines_after(reference_lines(), 10, section), 11);
    return read_optional_sections(file_);
  }
};

TEST_F(MethodSections, LeavesEveryVariableAtItsInitialValueWithoutSections) {
  // No reader runs here, so the values below are those that kalddata holds before any section is
  // read.
  EXPECT_EQ(read_with({}), 0);
  const KaldData& d = kalddata;
  EXPECT_EQ(d.auisect, 0);
  EXPECT_EQ(d.svda, 0);
  EXPECT_EQ(d.svdmode, 0);
  EXPECT_EQ(d.lsqrmode, 0);
  EXPECT_EQ(d.maxaui, 2147483647);
  EXPECT_EQ(d.senmaxreuse, -999);
  EXPECT_EQ(d.senpiexclude, "yes");
  // The single-precision initial value, not the decimal 0.15.
  EXPECT_EQ(d.senrelthresh, 0.15000000596046448);
}

TEST_F(MethodSections, StoresEveryValueOfTheSections) {
  // Three sections in a row, which also shows that each reader hands over to the next. The numbers
  // mostly differ within a line, so swapped fields would show up.
  ASSERT_EQ(read_with({"* aut", "5 2 0.85 1", "4.0 1 2", "0.7 0.98 3", "* lsqr", "1",
                       "-1 -1 -1 100", "7", "* sens", "0 -1", "2 1.0 NO"}),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.auisect, 1);
  EXPECT_EQ(d.maxaui, 5);
  EXPECT_EQ(d.auistartopt, 2);
  EXPECT_EQ(d.noauiphirat, 0.85);
  EXPECT_EQ(d.auirestitn, 1);
  EXPECT_EQ(d.auisensrat, 4.0);
  EXPECT_EQ(d.auiholdmaxchg, 1);
  EXPECT_EQ(d.auinumfree, 2);
  EXPECT_EQ(d.auiphiratsuf, 0.7);
  EXPECT_EQ(d.auiphirataccept, 0.98);
  EXPECT_EQ(d.nauinoaccept, 3);
  EXPECT_EQ(d.lsqrmode, 1);
  // The three tolerances are given as -1 and stored as 0.
  EXPECT_EQ(d.lsqr_atol, 0.0);
  EXPECT_EQ(d.lsqr_btol, 0.0);
  EXPECT_EQ(d.lsqr_conlim, 0.0);
  EXPECT_EQ(d.lsqr_itnlim, 100);
  // The file gives 7; the switch is stored as 1.
  EXPECT_EQ(d.lsqrwrite, 1);
  // Zero is a valid threshold, whereas the table above has -0.1 refused.
  EXPECT_EQ(d.senrelthresh, 0.0);
  EXPECT_EQ(d.senmaxreuse, -1);
  EXPECT_EQ(d.senallcalcint, 2);
  EXPECT_EQ(d.senpredweight, 1.0);
  EXPECT_EQ(d.senpiexclude, "no");
}

TEST_F(MethodSections, StoresSingularValueSettingsAndTheWriteSwitch) {
  ASSERT_EQ(read_with({"* singular", "2", "12 5e-7", "-3"}), 0) << message();
  EXPECT_EQ(kalddata.svdmode, 2);
  EXPECT_EQ(kalddata.maxsing, 12);
  EXPECT_EQ(kalddata.eigthresh, 5e-7);
  // A negative entry counts as off: -3 is stored as 0.
  EXPECT_EQ(kalddata.eigwrite, 0);
}

TEST_F(MethodSections, TakesTheFirstThreeLettersOfThePriorExclusionWord) {
  // YESTERDAY is put in lower case and cut to "yes". The word "maybe" in the table above gives
  // "may" and is refused.
  ASSERT_EQ(read_with({"* sens", "0.2 5", "3 -1 YESTERDAY"}), 0) << message();
  EXPECT_EQ(kalddata.senpiexclude, "yes");
}

TEST_F(MethodSections, ReadsSvdAssistFilesWithTheirCaseAndBlanks) {
  // File names keep their capitals, unlike the headers and keywords, and the quotes let a name
  // contain a blank.
  ASSERT_EQ(read_with({"* svd assist", "Base.kld", "\"my base.jco\"", "1 3 1"}), 0) << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.svda, 1);
  EXPECT_EQ(d.basekaldfile, "Base.kld");
  EXPECT_EQ(d.basejacfile, "my base.jco");
  EXPECT_EQ(d.svda_mulbpa, 1);
  EXPECT_EQ(d.svda_scaladj, 0);  // cleared by SVDA_EXTSUPER 1
  EXPECT_EQ(d.svda_extsuper, 1);
  // The variables line ends after three values, so this one and the next stay 0.
  EXPECT_EQ(d.svda_supdercalc, 0);
  EXPECT_EQ(d.svda_par_excl, 0);
}

TEST_F(MethodSections, ReadsNoSvdAssistVariablesBeforeAMixedCaseGroupsHeader) {
  Lines lines = with_lines_after(reference_lines(), 10, {"* svd assist", "b.kld", "b.jco"});
  lines[13] = "* Parameter Groups";
  open_case_at(lines, "* svd assist");
  ASSERT_EQ(read_optional_sections(file_), 0) << message();
  EXPECT_EQ(kalddata.svda_mulbpa, 0);
  EXPECT_EQ(kalddata.svda_scaladj, 0);
  EXPECT_EQ(kalddata.svda_extsuper, 0);
  EXPECT_EQ(kalddata.svda_supdercalc, 0);
  EXPECT_EQ(kalddata.svda_par_excl, 0);
}

TEST_F(MethodSections, ExternalDerivativesSwitchOnSuperParameterDerivatives) {
  kalddata.jacfile = 1;
  // The line gives no SVDA_SUPDERCALC, yet it ends up as 1 because jacfile is 1. SVDA_EXTSUPER 2
  // leaves the scaling choice at 2, whereas 1 would clear it.
  ASSERT_EQ(read_with({"* svd assist", "b.kld", "b.jco", "0 2 2"}), 0) << message();
  EXPECT_EQ(kalddata.svda_scaladj, 2);
  EXPECT_EQ(kalddata.svda_extsuper, 2);
  EXPECT_EQ(kalddata.svda_supdercalc, 1);
}

TEST_F(MethodSections, ReadsASectionTwiceAndKeepsTheSecond) {
  // The loop dispatches on the header alone and does not remember earlier sections, so a repeated
  // one simply overwrites the values.
  ASSERT_EQ(read_with({"* singular", "1", "5 1e-7", "0", "* singular", "2", "7 1e-6", "1"}), 0)
      << message();
  EXPECT_EQ(kalddata.svdmode, 2);
  EXPECT_EQ(kalddata.maxsing, 7);
  EXPECT_EQ(kalddata.eigwrite, 1);
}

TEST_F(MethodSections, CountsCommentLinesInLineNumbers) {
  EXPECT_EQ(read_with({"* lsqr", "# mode", "1", "", "-1 -1 -1 0", "0"}), 1);
  EXPECT_EQ(message(), "LSQR_ITNLIM must be positive at line 15 of file case.kld.");
}

// Groups: 1 "obsgp" (o1, o2), 2 "cov" with a covariance matrix; rows 1..3 observations, row 4
// prior information. `third_row_group` puts o3 into a group.
void covariance_case(std::int32_t third_row_group, std::int32_t nprior = 1) {
  KaldData& d = kalddata;
  d.nobsgp = 2;
  d.nobs = 3;
  d.nprior = nprior;
  // With nprior 0 there are 3 rows, and the fourth element of nobgnm set below lies beyond them.
  d.nxrow = d.nobs + d.nprior;
  d.dosenreuse = "senreuse";
  d.maxcompdim = 0;
  ASSERT_TRUE(kald_allocate(d.covind, 1, 2, 0));
  // A non-zero entry marks a group as having a covariance matrix, here group 2.
  d.covind(2) = 1;
  ASSERT_TRUE(kald_allocate(d.nobgnm, 1, 4, 1));
  d.nobgnm(3) = third_row_group;
  d.nobgnm(4) = 2;
}

TEST_F(MethodSections, AllowsSensitivityReuseWithCovarianceOnPriorInformationOnly) {
  // Puts o3 into group 1, so that group 2 contains nothing but the prior item in row 4.
  covariance_case(1);
  std::int32_t ifail = -1;
  check_senreuse_covariance(ifail);
  EXPECT_EQ(ifail, 0);
}

TEST_F(MethodSections, RefusesSensitivityReuseWithCovarianceOnObservations) {
  const std::string refused =
      "Sensitivity re-use functionality must not be activated if observation covariance "
      "matrices are assigned in KALD control file to observation groups which are not "
      "exclusively prior information.";
  // Puts o3 into group 2, which then mixes an observation with prior information.
  covariance_case(2);
  std::int32_t ifail = -1;
  check_senreuse_covariance(ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), refused);

  // The tables have to be cleared before covariance_case() allocates them a second time.
  kald_data_reset();
  // Without prior information group 2 has no row at all. It does not count as exclusively prior
  // information and is refused like a mixed group.
  covariance_case(1, 0);
  check_senreuse_covariance(ifail);
  EXPECT_EQ(ifail, 1) << "no prior information at all";
  EXPECT_EQ(message(), refused);
}

TEST_F(MethodSections, ChecksCovarianceOnlyForUncompressedSensitivityReuse) {
  // The same layout that is refused in the test before. It passes here first because re-use is
  // off, then because maxcompdim is above 0.
  covariance_case(2);
  kalddata.dosenreuse = "nosenreuse";
  std::int32_t ifail = -1;
  check_senreuse_covariance(ifail);
  EXPECT_EQ(ifail, 0);
  kalddata.dosenreuse = "senreuse";
  kalddata.maxcompdim = 2;
  check_senreuse_covariance(ifail);
  EXPECT_EQ(ifail, 0);
}

}  // namespace
}  // namespace kald::testing
