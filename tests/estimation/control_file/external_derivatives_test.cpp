/*
 * Checks two readers that work in sequence: read_derivatives_command_line takes a command and a
 * file name from the control file, and read_deriv_int_file_ reads the interface file of that name.
 * Both work on the global kalddata, where jacfile decides whether the section is wanted at all.
 * For the second reader, interface_case() fills the parameter and observation tables,
 * read_interface() writes deriv.int and reads it, and the tests compare the di_ fields or the
 * error message. The tables must be filled before the read, because the names in the interface
 * file are looked up in them.
 */
#include "external_derivatives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "section_reading_fixture.h"

namespace kald::testing {
namespace {

class ExternalDerivatives : public SectionReadingTest {};

// R with JACFILE 1 and the derivatives section before "* model command line" (line 22).
Lines with_derivatives_section(const Lines& section) {
  Lines lines = with_lines_after(reference_lines(), 21, section);
  lines[4] = "1 1 single point 1 1 0";
  return lines;
}

TEST_F(ExternalDerivatives, IgnoresTheSectionWithoutExternalDerivatives) {
  open_case_at_line(with_lines_after(reference_lines(), 21, {"* derivatives command line"}), 21);
  std::int32_t ifail = -1;
  read_derivatives_command_line(ifail, file_);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(file_.line_number(), 21);
  EXPECT_TRUE(kalddata.comjac.blank());
}

TEST_F(ExternalDerivatives, ReadsTheCommandAndTheQuotedFileName) {
  kalddata.jacfile = 1;
  // The command has 9 + 250 = 259 characters. The reader drops the two leading blanks and keeps
  // the first 200 characters, that is "deriv.sh " and 191 times x.
  const std::string long_command = "deriv.sh " + std::string(250, 'x');
  open_case_at_line(
      with_derivatives_section({"* derivatives command line", "  " + long_command + " # note",
                                "\"My Derivs.dat\" extra"}),
      21);
  std::int32_t ifail = -1;
  read_derivatives_command_line(ifail, file_);
  ASSERT_EQ(ifail, 0) << message();
  EXPECT_EQ(kalddata.comjac.view(), std::string_view(long_command).substr(0, 200));
  // The quotes keep the blank and the capitals of the name together, and the word after the
  // closing quote is ignored.
  EXPECT_EQ(kalddata.extderfle, "My Derivs.dat");
}

TEST_F(ExternalDerivatives, RefusesExternalDerivativesWithoutTheSection) {
  kalddata.jacfile = 1;
  open_case_at_line(reference_lines(), 21);
  std::int32_t ifail = -1;
  read_derivatives_command_line(ifail, file_);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(),
            "Cannot find \"derivatives command line\" section header in KALD control file "
            "case.kld.");
}

// The tables of R with JACFILE 2 (every DERCOM 0) and three parameters: p1 (none), p2 (log),
// p3 tied to p1; observations o1-o3 and the prior item pi1.
void interface_case() {
  // A reference, so the assignments below fill the global tables that the reader uses. The
  // function has to return void because it uses the ASSERT macros.
  KaldData& d = kalddata;
  d.jacfile = 2;
  d.npar = 3;
  d.nobs = 3;
  d.nprior = 1;
  // Rows 1 to nobs are observations and the prior items follow, so nxrow is 3 + 1 = 4 and pi1 sits
  // in row 4.
  d.nxrow = 4;
  ASSERT_TRUE(kald_allocate(d.apar, 1, 3));
  d.apar(1) = "p1";
  d.apar(2) = "p2";
  d.apar(3) = "p3";
  ASSERT_TRUE(kald_allocate(d.itrans, 1, 3, 0));
  // Transformation codes: 0 is none, 1 is log, and a tied parameter holds minus its parent's
  // number, so -1 ties p3 to p1. Some cases below use -1000000 for a fixed parameter.
  d.itrans(2) = 1;
  d.itrans(3) = -1;
  ASSERT_TRUE(kald_allocate(d.dercom, 1, 3, 0));
  ASSERT_TRUE(kald_allocate(d.aobs, 1, 4));
  d.aobs(1) = "o1";
  d.aobs(2) = "o2";
  d.aobs(3) = "o3";
  d.aobs(4) = "pi1";
  d.extderfle = "deriv.int";
}

Lines interface_lines(const std::string& counts = "3 3", const std::string& parameters = "p1 p2 p3",
                      const std::string& dependents = "o1 o2 o3") {
  return {"# header", "",           "derivs.dat", "0",          counts,    "ROW/DEP",
          "text",     "parameters", parameters,   "dependents", dependents};
}

// Needs interface_case() first, since the reader opens the file named in kalddata.extderfle. The
// -1 makes sure that a result of 0 was set by the reader.
std::int32_t read_interface(const Lines& lines) {
  write_lines("deriv.int", lines);
  std::int32_t ifail = -1;
  read_deriv_int_file_(ifail, 20);
  return ifail;
}

TEST_F(ExternalDerivatives, ReadsTheInterfaceFile) {
  interface_case();
  kalddata.dercom(2) = 1;  // p2 is not cited: its derivatives come from finite differences
  Lines lines = interface_lines("3 3", "p1 'P3'", "o1 o2 o3");
  // The two counts may stand on separate lines: "3," gives NDEP and the inserted "   2" gives
  // NPAR.
  lines[4] = "3,";
  lines.insert(lines.begin() + 5, "   2");
  ASSERT_EQ(read_interface(lines), 0) << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.di_derfile, "deriv.int");
  // The reader replaces the interface file's name in extderfle with the DERFILE entry and keeps
  // the old name in di_derfile.
  EXPECT_EQ(d.extderfle, "derivs.dat");
  EXPECT_EQ(d.di_nskip, 0);
  EXPECT_EQ(d.di_ndep, 3);
  EXPECT_EQ(d.di_npar, 2);
  EXPECT_EQ(d.di_orientation, "row/dep");
  EXPECT_EQ(d.di_derformat, "text");
  EXPECT_EQ(d.di_par(1), 1);
  // 'P3' is found as p3, so quotes are removed and case does not matter.
  EXPECT_EQ(d.di_par(2), 3);
  EXPECT_EQ(d.di_ies(1), 1);
  EXPECT_EQ(d.di_ies(2), 2);  // p3 is tied: only p1 and p2 count
  // The entry of p1 is 1 because p3 is tied to it; p3 is nobody's parent and gets 0.
  EXPECT_EQ(d.di_parent(1), 1);
  EXPECT_EQ(d.di_parent(2), 0);
  EXPECT_EQ(d.di_obs(1), 1);
  EXPECT_EQ(d.di_obs(3), 3);
  EXPECT_FALSE(kald_units().is_open(20));
}

TEST_F(ExternalDerivatives, ReadsNamesOverSeveralLines) {
  interface_case();
  Lines lines = interface_lines("3 3", "p1,", "o3");
  // After the insertions the parameter names are spread over "p1,", an empty line and "p2 p3", and
  // the dependents over "o1 o2" and "o3". The reader has to go on until it has as many names as
  // the counts announce.
  lines.insert(lines.begin() + 9, "");
  lines.insert(lines.begin() + 10, "p2 p3");
  lines.insert(lines.end() - 1, "o1 o2");
  ASSERT_EQ(read_interface(lines), 0) << message();
  EXPECT_EQ(kalddata.di_par(3), 3);
  EXPECT_EQ(kalddata.di_obs(1), 1);
  EXPECT_EQ(kalddata.di_obs(3), 3);
}

// One refused interface file. The default lines and tables are valid, so the fault comes from
// edit, setup or both; either may be left empty.
struct InterfaceCase {
  const char* what;
  std::function<void(Lines&)> edit;
  std::function<void()> setup;
  const char* message;
};

class InterfaceFileRefusal : public SectionReadingTest,
                             public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(InterfaceFileRefusal, NamesTheFault) {
  interface_case();
  // The setup changes tables that interface_case() allocates and fills, so it has to run second.
  // Calling an empty std::function would throw, hence the test before each call.
  if (GetParam().setup) GetParam().setup();
  Lines lines = interface_lines();
  if (GetParam().edit) GetParam().edit(lines);
  EXPECT_EQ(read_interface(lines), 1);
  EXPECT_EQ(message(), GetParam().message);
}

// Takes the line number counted from 1, unlike the lambdas below, which index from 0. The text is
// captured by value because the returned function runs long after this call has ended.
std::function<void(Lines&)> set_line(int n, std::string text) {
  return [n, text](Lines& lines) { lines[static_cast<std::size_t>(n - 1)] = text; };
}

// Some cases probe column limits: after 21 times x, "param" starts in column 22 and is not seen,
// and of "     row/dep" the first ten columns hold just "     row/d". A comment is accepted ahead
// of DERFILE but not in the place of NSKIP. The item pi1 is refused as a dependent because its row
// 4 lies beyond the 3 observations.
const InterfaceCase interface_cases[] = {
    {"parameter_names_heading",
     set_line(8, "names"),
     {},
     "Error reading JUPITER derivatives interface file deriv.int; trying to read parameter "
     "names."},
    {"parameter_word_beyond_the_heading_field",
     set_line(8, std::string(21, 'x') + "param"),
     {},
     "Error reading JUPITER derivatives interface file deriv.int; trying to read parameter "
     "names."},
    {"dependent_names_heading",
     set_line(10, "observations"),
     {},
     "Error reading JUPITER derivatives interface file deriv.int; trying to read dependent "
     "names."},
    {"comment_after_the_first_item",
     set_line(4, "# skip"),
     {},
     "Error reading JUPITER derivatives interface file deriv.int; trying to read NSKIP."},
    {"real_count",
     set_line(5, "3.5 3"),
     {},
     "Error reading JUPITER derivatives interface file deriv.int; trying to read NDEP or NPAR."},
    {"no_dependents",
     set_line(5, "0 3"),
     {},
     "Illegal value supplied for NDEP or NPAR in JUPITER derivatives interface file deriv.int."},
    {"orientation",
     set_line(6, "COL/DEP"),
     {},
     "ORIENTATION variable in JUPITER derivatives interface file deriv.int must be \"ROW/DEP\" "
     "or \"ROW/PAR\"."},
    {"orientation_beyond_ten_columns",
     set_line(6, "     row/dep"),
     {},
     "ORIENTATION variable in JUPITER derivatives interface file deriv.int must be \"ROW/DEP\" "
     "or \"ROW/PAR\"."},
    {"unknown_parameter",
     set_line(9, "p1 p9 p3"),
     {},
     "Unrecognized parameter \"p9\" cited in JUPITER derivatives interface file deriv.int."},
    {"prior_item_as_dependent",
     set_line(11, "o1 o2 pi1"),
     {},
     "Unrecognized dependent (observation) \"pi1\" cited in JUPITER derivatives interface file "
     "deriv.int."},
    {"ends_in_dependent_names",
     set_line(11, "o1 o2"),
     {},
     "Unexpected end encountered to JUPITER derivatives interface file deriv.int; trying to "
     "read dependent names."},
    {"only_comments",
     [](Lines& lines) { lines.resize(2); },
     {},
     "Unexpected end encountered to JUPITER derivatives interface file deriv.int; trying to "
     "read DERFILE."},
    {"tied_without_parent",
     [](Lines& lines) {
       // Cites p3 without its parent p1. The setup gives the uncited p1 a non-zero DERCOM, so that
       // the tie remains the reason for refusal.
       lines[4] = "3 2";
       lines[8] = "p2 p3";
     },
     [] { kalddata.dercom(1) = 1; },
     "Both a tied parameter and its parent parameter must be cited in the JUPITER derivatives "
     "interface file, or neither must be cited."},
    {"parent_without_tied",
     [](Lines& lines) {
       // The reverse: p1 is cited while p3, which is tied to it, is not.
       lines[4] = "3 2";
       lines[8] = "p1 p2";
     },
     {},
     "Both a tied parameter and its parent parameter must be cited in the JUPITER derivatives "
     "interface file, or neither must be cited."},
    {"all_cited_with_dercom",
     {},
     [] { kalddata.dercom(2) = 1; },
     "All dependents (observations) and adjustable parameters in (J_)KALD control file are cited "
     "in JUPITER derivatives interface file. All parameters (except for fixed ones) must "
     "therefore have a DERCOM value of zero."},
    {"all_cited_tied_with_dercom",
     {},
     [] { kalddata.dercom(3) = 1; },
     "All dependents (observations) and adjustable parameters in (J_)KALD control file are cited "
     "in JUPITER derivatives interface file. All parameters (except for fixed ones) must "
     "therefore have a DERCOM value of zero."},
    {"dependents_omitted", set_line(5, "2 3"), [] { kalddata.dercom(1) = 1; },
     "If a JUPITER-protocol external derivatives file is supplied in which some dependents (ie. "
     "observations) are ommitted, then DERCOM must be non-zero for all adjustable parameters."},
    {"dependents_omitted_last_parameter_without_dercom", set_line(5, "2 3"),
     [] {
       // Makes p3 adjustable with DERCOM still 0, while p1 and p2 have 1. The check has to reach
       // the last parameter to refuse this.
       kalddata.itrans(3) = 0;
       kalddata.dercom(1) = 1;
       kalddata.dercom(2) = 1;
     },
     "If a JUPITER-protocol external derivatives file is supplied in which some dependents (ie. "
     "observations) are ommitted, then DERCOM must be non-zero for all adjustable parameters."},
    {"uncited_parameter_without_dercom",
     [](Lines& lines) {
       // Only p2 is cited, so p1 needs a non-zero DERCOM and has 0. Fixing p3 in the setup removes
       // the tie, which would otherwise be in play.
       lines[4] = "3 1";
       lines[8] = "p2";
     },
     [] { kalddata.itrans(3) = -1000000; },
     "Parameter \"p1\" is not cited in JUPITER derivatives interface file and must thus have a "
     "non-zero DERCOM value."},
    {"cited_parameter_with_dercom",
     [](Lines& lines) {
       lines[4] = "3 1";
       lines[8] = "p2";
     },
     [] {
       kalddata.itrans(3) = -1000000;
       // The uncited p1 correctly has 1, which leaves the cited p2 as the one parameter that
       // breaks the rule.
       kalddata.dercom(1) = 1;
       kalddata.dercom(2) = 1;
     },
     "All dependents (observations) in (J_)KALD control file are cited in JUPITER derivatives "
     "interface file. Parameter \"p2\" cited in this file must have DERCOM value of zero."},
};

INSTANTIATE_TEST_SUITE_P(Cases, InterfaceFileRefusal, ::testing::ValuesIn(interface_cases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ExternalDerivatives, AcceptsAFixedParameterWithDercomWhenAllAreCited) {
  interface_case();
  kalddata.itrans(3) = -1000000;
  // A fixed parameter has no derivatives to compute, so its DERCOM of 1 does not count against a
  // file that cites all parameters.
  kalddata.dercom(3) = 1;
  EXPECT_EQ(read_interface(interface_lines()), 0) << message();
}

TEST_F(ExternalDerivatives, LooksNamesUpFromTheParameterFoundBefore) {
  // p1 and p3 share a name: after p2 the search goes forwards and finds p3.
  interface_case();
  KaldData& d = kalddata;
  d.apar(3) = "p1";
  d.itrans(3) = 0;
  d.dercom(1) = 1;  // not cited, so its derivatives come from finite differences
  ASSERT_EQ(read_interface(interface_lines("3 2", "p2 p1")), 0) << message();
  // p2 is found at 2 and the search for "p1" goes on from there to 3. A search from the start
  // would give 1.
  EXPECT_EQ(d.di_par(1), 2);
  EXPECT_EQ(d.di_par(2), 3);
  EXPECT_EQ(d.di_ies(2), 3);
}

TEST_F(ExternalDerivatives, RefusesATiedParameterCitedWithoutAParentNumberedAbove9999) {
  // Tie codes are minus the parent's number, which may run to 999999.
  interface_case();
  KaldData& d = kalddata;
  const int npar = 10001;
  d.npar = npar;
  // The tables from interface_case() have three elements, so they are released before being
  // allocated for 10001.
  d.apar.deallocate();
  d.itrans.deallocate();
  d.dercom.deallocate();
  ASSERT_TRUE(kald_allocate(d.apar, 1, npar));
  ASSERT_TRUE(kald_allocate(d.itrans, 1, npar, 0));
  ASSERT_TRUE(kald_allocate(d.dercom, 1, npar, 1));
  for (int p = 1; p <= npar; ++p) d.apar(p) = "p" + std::to_string(p);
  // The code becomes -10000, which is still a tie to p10000 and not the fixed code -1000000.
  // Citing p10001 alone therefore leaves its parent out.
  d.itrans(npar) = -(npar - 1);
  EXPECT_EQ(read_interface(interface_lines("3 1", "p10001")), 1);
  EXPECT_EQ(message(),
            "Both a tied parameter and its parent parameter must be cited in the JUPITER "
            "derivatives interface file, or neither must be cited.");
}

TEST_F(ExternalDerivatives, NamesAMissingInterfaceFileInQuotes) {
  interface_case();
  kalddata.extderfle = "my deriv.int";
  std::int32_t ifail = -1;
  read_deriv_int_file_(ifail, 20);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot open JUPITER derivatives interface file \"my deriv.int\".");
}

}  // namespace
}  // namespace kald::testing
