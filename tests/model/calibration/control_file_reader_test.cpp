// The calibration control file reader, "veska.in" and the template file checks.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "control_file.h"
#include "fixture_k.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

// The order is that of q50, q55 and q59 in the control file. The three values differ, so a check
// that obs[2] holds 0.0361 also shows that the observations kept their order.
const double kObserved[3] = {0.036, 0.0361, 0.0362};

struct read_result {
  int16_t status = 0;
  std::string out;
};

class ControlFileReaderTest : public ::testing::Test {
 protected:
  // The text goes to case.kld whatever argument is given; the argument changes only the name
  // handed to the reader. The bare name is found only while folder.path() is the working
  // directory.
  read_result read(const std::string& text, const char* argument = "case.kld") {
    write_file(folder.path() / "case.kld", text);
    std::vector<std::string> words{"veska", "-slm", argument};
    std::vector<char*> argv;
    // The loop takes references because argv must point into the strings held by words; a copy per
    // pass would leave dangling pointers. The closing null is not part of the argument count,
    // hence 3 for four entries.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // A fresh record keeps the results of an earlier read in the same test out of the checks, such
    // as svdmode 2 when the second file has no such section.
    kcf = KALDControlFile{};
    ::testing::internal::CaptureStdout();
    read_result r;
    r.status = ReadKALDControlFileData(kcf, 3, argv.data());
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  // The edit changes the first match only, and a pattern that is not found leaves the text as it
  // was, so `from` must match the control file letter for letter, blanks included.
  std::string kld(const std::string& from = "", const std::string& to = "") {
    return fixture_k::control_file(kObserved, from, to);
  }

  working_folder folder;
  KALDControlFile kcf;
};

TEST_F(ControlFileReaderTest, ReadsEveryFieldOfTheControlFileAndWritesTheParameterList) {
  // The argument has no extension while the file on disk is case.kld, so success here means that
  // the reader added .kld itself.
  ASSERT_EQ(read(kld(), "case").status, 0);
  EXPECT_EQ(kcf.first_line, "kcf");
  EXPECT_EQ(kcf.rstfle, "norestart");
  EXPECT_EQ(kcf.kaldmode, "estimation");
  EXPECT_EQ(kcf.npar + kcf.nobs + kcf.npargp + kcf.nprior + kcf.nobsgp, 1 + 3 + 1 + 0 + 1);
  EXPECT_EQ(kcf.ntplfle + kcf.ninsfle, 2);
  EXPECT_EQ(kcf.precis + "/" + kcf.dpoint, "single/point");
  EXPECT_EQ(kcf.rlambda1, 10.0);
  EXPECT_EQ(kcf.rlamfac, 2.0);
  EXPECT_EQ(kcf.phiratsuf, 0.3);
  EXPECT_EQ(kcf.numlam, 10);
  EXPECT_EQ(kcf.facorig, 0.001);
  EXPECT_EQ(kcf.phiredswh, 0.1);
  EXPECT_EQ(kcf.reserved_word, "noaui");
  EXPECT_EQ(kcf.noptmax, 10);
  EXPECT_EQ(kcf.relparstp, 0.005);
  EXPECT_EQ(kcf.nrelpar, 3);
  EXPECT_EQ(kcf.icov + kcf.icor + kcf.ieig, 3);
  EXPECT_EQ(kcf.method + kcf.full_update + kcf.cyclic_columns, 0);
  EXPECT_EQ(kcf.repulsion_distance, 0.0);
  EXPECT_EQ(kcf.project_file, "plane.prj");
  // The tables are indexed from 1 to match the counts: with npargp 1 the only group is entry 1,
  // and q59, the third observation, is obs[3].
  EXPECT_EQ(kcf.groups[1].pargpnme, "rain");
  EXPECT_EQ(kcf.groups[1].derinc, 0.01);
  EXPECT_EQ(kcf.groups[1].forcen, "always_2");
  EXPECT_EQ(kcf.groups[1].dermthd, "parabolic");
  const ParameterEntry& ri = kcf.params[1];
  EXPECT_EQ(ri.parnme + ri.partrans + ri.pargp, "rinonerain");
  EXPECT_EQ(ri.parval, 20.0);
  EXPECT_EQ(ri.parlbnd, 10.0);
  EXPECT_EQ(ri.parubnd, 100.0);
  // The value 20 lies strictly between the bounds 10 and 100, so neither flag is set.
  EXPECT_EQ(ri.at_upper + ri.at_lower, 0);
  EXPECT_EQ(kcf.obsgroups[1].obgnme, "flow");
  EXPECT_EQ(kcf.obs[3].obsnme, "q59");
  // The file holds the value as %.10E, which can round a number near 0.036 by up to 5e-13; the
  // tolerance lies just above that.
  EXPECT_NEAR(kcf.obs[2].obsval, 0.0361, 1e-12);
  EXPECT_EQ(kcf.obs[2].obgnme, "flow");
  EXPECT_EQ(kcf.prerun_command + " " + kcf.postrun_command, "none ./post.sh");
  EXPECT_EQ(kcf.templates[1].tempfle + " " + kcf.templates[1].infle, "plane.tpl plane.in");
  EXPECT_EQ(kcf.instructions[1].insfle + " " + kcf.instructions[1].outfle, "plane.ins plane.hyd");
  EXPECT_EQ(kcf.wfinit, 0.0);
  // Reading the control file also writes this list: the number of parameters, then one line for
  // each with its name in brackets and its number format. The project's REPLACE_PARAMS card names
  // the same file.
  EXPECT_EQ(read_file(folder.path() / "veska.in"), "1\n[ri] \"%16.8lf\"\n");

  FileWrite fw;
  std::vector<std::string> words{"veska", "-slm", "../case.kld"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  ASSERT_EQ(FilesNamesForWrite(argv, fw), 0);
  EXPECT_EQ(fw.rec_name, ".rec");
}

TEST_F(ControlFileReaderTest, ReadsEachItemIntoItsOwnField) {
  // Every item differs from its neighbours, so two reads taken in the wrong order show.
  std::string text = fixture_c::replaced(
      kld(),
      "norestart estimation\n1 3 1 0 1\n1 1 single point 1 0 0\n10.0 2.0 0.3 0.01 10\n"
      "5.0 5.0 0.001 0\n0.1 noaui\n10 0.005 3 3 0.005 3\n1 1 1\n0 0 0.0 0 0.0\n",
      "restart estimation\n1 3 1 0 1\n1 1 double nopoint 2 3 4\n10.5 2.5 0.35 0.015 11\n"
      "5.5 6.5 0.002 7\n0.15 aui\n12 0.006 4 5 0.007 6\n8 9 10\n1 1 0.75 2 0.125\n");
  // Each edit works on the result of the one before. A pattern that no longer matched would leave
  // the old values in place, and the checks below would then fail.
  text = fixture_c::replaced(text, "rain relative 0.01 0.0 always_2 2.0 parabolic",
                             "rain absolute 0.02 0.001 switch 2.5 outside_pts");
  text = fixture_c::replaced(text, "ri none relative 20.0 10.0 100.0 rain 1.0 0.0 1",
                             "ri none factor 20.0 10.0 100.0 rain 1.5 0.25 2");
  // The pattern runs over the line end: the weight that is followed by q59 belongs to q55, so the
  // second observation alone gets 0.5 and the third keeps 1.0.
  text = fixture_c::replaced(text, " 1.0 flow\nq59", " 0.5 flow\nq59");
  ASSERT_EQ(read(text).status, 0);
  EXPECT_EQ(kcf.rstfle, "restart");
  EXPECT_EQ(kcf.precis + "/" + kcf.dpoint, "double/nopoint");
  EXPECT_EQ(kcf.numcom, 2);
  EXPECT_EQ(kcf.jacfile, 3);
  EXPECT_EQ(kcf.messfile, 4);
  EXPECT_EQ(kcf.rlambda1, 10.5);
  EXPECT_EQ(kcf.rlamfac, 2.5);
  EXPECT_EQ(kcf.phiratsuf, 0.35);
  EXPECT_EQ(kcf.phiredlam, 0.015);
  EXPECT_EQ(kcf.numlam, 11);
  EXPECT_EQ(kcf.relparmax, 5.5);
  EXPECT_EQ(kcf.facparmax, 6.5);
  EXPECT_EQ(kcf.facorig, 0.002);
  EXPECT_EQ(kcf.reserved_integer, 7);
  EXPECT_EQ(kcf.phiredswh, 0.15);
  EXPECT_EQ(kcf.reserved_word, "aui");
  EXPECT_EQ(kcf.noptmax, 12);
  EXPECT_EQ(kcf.phiredstp, 0.006);
  EXPECT_EQ(kcf.nphistp, 4);
  EXPECT_EQ(kcf.nphinored, 5);
  EXPECT_EQ(kcf.relparstp, 0.007);
  EXPECT_EQ(kcf.nrelpar, 6);
  EXPECT_EQ(kcf.icov, 8);
  EXPECT_EQ(kcf.icor, 9);
  EXPECT_EQ(kcf.ieig, 10);
  EXPECT_EQ(kcf.method, 1);
  EXPECT_EQ(kcf.full_update, 1);
  EXPECT_EQ(kcf.full_update_threshold, 0.75);
  EXPECT_EQ(kcf.cyclic_columns, 2);
  EXPECT_EQ(kcf.repulsion_distance, 0.125);
  // The project name follows the numeric lines, so it comes out right only if the reader took
  // exactly the items before it.
  EXPECT_EQ(kcf.project_file, "plane.prj");
  const ParameterGroupEntry& g = kcf.groups[1];
  EXPECT_EQ(g.inctyp + " " + g.forcen + " " + g.dermthd, "absolute switch outside_pts");
  EXPECT_EQ(g.derinc, 0.02);
  EXPECT_EQ(g.derinclb, 0.001);
  EXPECT_EQ(g.derincmul, 2.5);
  const ParameterEntry& p = kcf.params[1];
  EXPECT_EQ(p.parchglim, "factor");
  EXPECT_EQ(p.scale, 1.5);
  EXPECT_EQ(p.offset, 0.25);
  EXPECT_EQ(p.dercom, 2);
  EXPECT_EQ(kcf.obs[2].weight, 0.5);
  EXPECT_EQ(kcf.obs[3].weight, 1.0);
}

TEST_F(ControlFileReaderTest, RecognisesTheSingularValueSectionOnlyWithOneBlank) {
  const std::string groups = "* parameter groups\n";
  // The edit swallows the group heading, so the replacement has to put it back after the new
  // section.
  ASSERT_EQ(read(kld(groups, "* singular value decomposition\n2 5 5e-7 1\n" + groups)).status, 0);
  EXPECT_EQ(kcf.svdmode, 2);
  EXPECT_EQ(kcf.maxsing, 5);
  EXPECT_EQ(kcf.eigthresh, 5e-7);
  EXPECT_EQ(kcf.groups[1].pargpnme, "rain");

  // This time the line with two blanks stands in place of the group heading. The reader takes it
  // as that heading, finds "rain" on the next line and leaves svdmode at 0.
  ASSERT_EQ(read(kld(groups, "*  singular value decomposition\n")).status, 0);
  EXPECT_EQ(kcf.svdmode, 0);
  EXPECT_EQ(kcf.groups[1].pargpnme, "rain");
}

TEST_F(ControlFileReaderTest, ReadsSignedPriorFactorsAndKeepsTenNames) {
  ASSERT_EQ(read(kld("1 3 1 0 1", "1 3 1 2 1")).status, 1);  // both items missing
  // Builds twelve terms named a to l. The "*" of term n stands in column 7 + 8 * (n - 1), which is
  // 95 for the twelfth, so all of them fall within the 99 characters in which terms are counted.
  std::string twelve = "p12 1 * a";
  for (char c = 'b'; c <= 'l'; ++c) twelve += std::string(" + 1 * ") + c;
  twelve += " = 1 1 g\n";
  const std::string text = kld("1 3 1 0 1", "1 3 1 2 1") +
                           "a_label_of_twenty_six_chr 1.0 * k1 - 2.0 * log(k2) + 1.0 * k3 = 1 1 g\n" + twelve;
  ASSERT_EQ(read(text).status, 0);
  const PriorInfoEntry& p = kcf.prior[1];
  ASSERT_EQ(p.nterms, 3);
  EXPECT_EQ(p.factors[1], 1.0);
  // The minus sign between two terms goes into the factor that follows it: "- 2.0 * log(k2)" is
  // held as -2.0, and the name is kept as k2 without its log( ).
  EXPECT_EQ(p.factors[2], -2.0);
  EXPECT_EQ(p.factors[3], 1.0);
  EXPECT_EQ(p.term_names[1] + p.term_names[2] + p.term_names[3], "k1k2k3");
  EXPECT_EQ(p.pival, 1.0);
  EXPECT_EQ(p.obgnme, "g");
  EXPECT_EQ(p.pilbl, "a_label_of_twenty_six_c");  // cut to 23 characters
  const PriorInfoEntry& q = kcf.prior[2];
  EXPECT_EQ(q.nterms, 12);
  // Twelve factors and the unused entry 0 make 13. The tenth name, j, is in entry 10 although the
  // item has more terms than that.
  EXPECT_EQ(q.factors.size(), 13u);
  EXPECT_EQ(q.term_names[10], "j");
  EXPECT_EQ(q.pilbl, "p12");
}

TEST_F(ControlFileReaderTest, RefusesBadItemsNamingTheFileAndLine) {
  struct refusal {
    std::string text;
    std::string message;
  };
  // Zero has no logarithm, so a log parameter cannot start from it.
  const std::string log_zero = kld("ri none relative 20.0", "ri log relative 0.0");
  const refusal cases[] = {
      {log_zero, "\nThe log transformed parameter ri has an input value less than zero!"
                 "\nProgram terminating.\n"},
      {kld("10.0 2.0 0.3", "10.0 two 0.3"),
       "Error reading KALD control file case.kld near line 6.\n"},
      {kld().substr(0, kld().find("q59")), "Error reading KALD control file case.kld near line 22.\n"},
      {kld("100.0 rain", "100.0 snow"),
       "\nParameter ri names the parameter group snow, which the control file does not list.\n"},
      // A file that ends before its last names, or with a prior section it does not hold.
      {kld().substr(0, kld().find("plane.ins")),
       "Error reading KALD control file case.kld near line 27.\n"},
      {kld("1 3 1 0 1", "1 3 1 1 1").substr(0, kld().size() - 1),
       "Error reading KALD control file case.kld near line 28.\n"},
      {kld("1 3 1 0 1", "-1 3 1 0 1"), "Error reading KALD control file case.kld near line 4.\n"},
      {kld("1 3 1 0 1", "1 3 1 1 1") + "pi1 1.0 k1 * k2 = 1 1 g\n", "Error reading prior information"},
      // NOPTMAX below -1 names no run; a cyclic count or a table count that no file could
      // hold would size a table; a count the file does not live up to ends at its last entry.
      {kld("10 0.005 3 3", "-2 0.005 3 3"),
       "Error reading KALD control file case.kld near line 9.\n"},
      {kld("0 0 0.0 0 0.0", "0 0 0.0 10000001 0.0"),
       "Error reading KALD control file case.kld near line 11.\n"},
      {kld("1 3 1 0 1", "1 3 1 0 9223372036854775807"),
       "Error reading KALD control file case.kld near line 4.\n"},
      {kld("1 3 1 0 1", "9999999 3 1 0 1"),
       "Error reading KALD control file case.kld near line 18.\n"},
      // Terms are counted in the first 99 characters of the item's line: a second term whose
      // "*" stands in column 100 is not counted, and its factor is then read as PIVAL.
      {kld("1 3 1 0 1", "1 3 1 1 1") + "pi1 1.0 * " + std::string(82, 'k') +
           " + 1.0 * ri = 1 1 g\n",
       "Error reading KALD control file case.kld near line 29.\n"},
  };
  for (const refusal& c : cases) {
    const read_result r = read(c.text);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the message
    // tells which case it was. The output is compared whole, so extra text would fail too.
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, c.message);
  }
}

TEST_F(ControlFileReaderTest, CountsPriorTermsInTheFirst99CharactersOfTheLine) {
  const std::string name(81, 'k');  // the second "*" stands in column 99
  // The label, factor and first "*" with their blanks take 10 characters and the name 81, which
  // makes 91; the eight characters of " + 1.0 *" end in column 99. One more character in the name
  // and the second term is no longer counted.
  const std::string line = "pi1 1.0 * " + name + " + 1.0 * ri = 1 1 g\n";
  ASSERT_EQ(read(kld("1 3 1 0 1", "1 3 1 1 1") + line).status, 0);
  EXPECT_EQ(kcf.prior[1].nterms, 2);
  EXPECT_EQ(kcf.prior[1].term_names[1], name);
  EXPECT_EQ(kcf.prior[1].term_names[2], "ri");
}

TEST_F(ControlFileReaderTest, ReadsTheRegularisationSectionAfterThePriorItems) {
  const std::string section = "* regularisation\n1.5 1.6 0.1 2.0 1e-10 1e10 1.3 0.01\n";
  // With prior items the section follows the last of them; without, it follows the prior heading
  // directly. Both places must be recognised, so the loop reads both texts.
  const std::string with_prior =
      kld("1 3 1 0 1", "1 3 1 1 1") + "pi1 1.0 * ri = 20 1 flow\n" + section;
  for (const std::string& text : {kld() + section, with_prior}) {
    ASSERT_EQ(read(text).status, 0);
    EXPECT_EQ(kcf.phimlim, 1.5);
    EXPECT_EQ(kcf.phimaccept, 1.6);
    EXPECT_EQ(kcf.fracphim, 0.1);
    EXPECT_EQ(kcf.wfinit, 2.0);
    // The file has no item for wfcurrent: it starts out equal to wfinit, and the next number in
    // the line, 1e-10, is already wfmin.
    EXPECT_EQ(kcf.wfcurrent, 2.0);
    EXPECT_EQ(kcf.wfmin, 1e-10);
    EXPECT_EQ(kcf.wfmax, 1e10);
    EXPECT_EQ(kcf.wffac, 1.3);
    EXPECT_EQ(kcf.wftol, 0.01);
  }
  // The record still holds the last text read, the one with a prior item, so this shows that the
  // section did not disturb the item before it.
  EXPECT_EQ(kcf.prior[1].pival, 20.0);
}

TEST_F(ControlFileReaderTest, AControlFileThatCannotBeOpenedLeavesAnEmptyParameterList) {
  std::vector<std::string> words{"veska", "-slm", "absent"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStderr();
  // The call is made directly because read() captures standard output, while this message goes to
  // standard error.
  EXPECT_EQ(ReadKALDControlFileData(kcf, 3, argv.data()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot open absent.kld \n");
  // The list is created even though there are no parameters to write, so its existence alone does
  // not tell that a control file was read.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "veska.in"));
  EXPECT_EQ(read_file(folder.path() / "veska.in"), "");
}

TEST_F(ControlFileReaderTest, FixedAndTiedParametersMayNameGroupNone) {
  const std::string params =
      "rain 1.0 0.0 1\n"
      "kf fixed relative 5.0 1.0 10.0 none 1.0 0.0 1\n"
      "kt tied relative 2.0 1.0 10.0 none 1.0 0.0 1\n"
      "kt ri\n";
  // The pattern is the tail of ri's line, not the group line, which goes on with "relative". The
  // count of parameters is raised to 3 to match the two added lines.
  const std::string text =
      fixture_c::replaced(kld("1 3 1 0 1", "3 3 1 0 1"), "rain 1.0 0.0 1\n", params);
  ASSERT_EQ(read(text).status, 0);
  EXPECT_EQ(kcf.params[2].pargp, "none");
  // The line "kt ri" comes after all parameter lines and names the parameter that kt is tied to.
  // The next check finds "flow" where it belongs, so that line was consumed as well.
  EXPECT_EQ(kcf.params[3].partied, "ri");
  EXPECT_EQ(kcf.obsgroups[1].obgnme, "flow");
  // Fixed and tied parameters are listed too, in the order of the control file, because the model
  // needs a value for each name.
  EXPECT_EQ(read_file(folder.path() / "veska.in"),
            "3\n[ri] \"%16.8lf\"\n[kf] \"%16.8lf\"\n[kt] \"%16.8lf\"\n");
  // An adjustable parameter takes its derivative settings from its group, which must be listed.
  const read_result r = read(fixture_c::replaced(text, "kf fixed", "kf none"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "\nParameter kf names the parameter group none, which the control file does not "
            "list.\n");
}

TEST_F(ControlFileReaderTest, LogParametersAreHeldAsLogarithmsAndBoundFlagsFollowTheValue) {
  // The start 100 equals the upper bound. It is held as log10(100) = 2 and the lower bound 10 as
  // 1, so value and bounds are compared on the same scale and at_upper is set.
  ASSERT_EQ(read(kld("ri none relative 20.0 10.0 100.0", "ri log relative 100.0 10.0 100.0")).status, 0);
  EXPECT_DOUBLE_EQ(kcf.params[1].parval, 2.0);
  EXPECT_DOUBLE_EQ(kcf.params[1].parlbnd, 1.0);
  EXPECT_EQ(kcf.params[1].at_upper, 1);
  EXPECT_EQ(kcf.params[1].at_lower, 0);
  // Values between 0 and 1 are positive: their logarithms are negative.
  ASSERT_EQ(read(kld("ri none relative 20.0 10.0 100.0", "ri log relative 0.5 0.25 0.5")).status, 0);
  EXPECT_DOUBLE_EQ(kcf.params[1].parval, std::log10(0.5));
  EXPECT_DOUBLE_EQ(kcf.params[1].parlbnd, std::log10(0.25));
  EXPECT_DOUBLE_EQ(kcf.params[1].parubnd, std::log10(0.5));
  EXPECT_EQ(kcf.params[1].at_upper, 1);
  // With value and both bounds at 20 the two flags are set together; they do not exclude each
  // other.
  ASSERT_EQ(read(kld("20.0 10.0 100.0", "20.0 20.0 20.0")).status, 0);
  EXPECT_EQ(kcf.params[1].at_upper + kcf.params[1].at_lower, 2);
}

// The first line gives a keyword and the delimiter, and the names between pairs of delimiters are
// matched to parameters with the blanks around them ignored. The first text has seven delimiters
// after that line, which make three tags; the last one has no partner.
TEST_F(ControlFileReaderTest, TemplateScanCountsTagsAndRefusesBadFiles) {
  KALDControlFile k = fixture_c::record_r();
  // The record starts with one parameter. The table grows to three entries for two parameters
  // because entry 0 is unused.
  k.params.resize(3);
  k.npar = 2;
  k.params[2].parnme = "KS";
  k.ntplfle = 1;
  k.templates.resize(2);
  k.templates[1].tempfle = "t.tpl";
  struct scan {
    std::string text;
    int16_t status;
    int64_t tags;
    std::string out;
  };
  const scan cases[] = {
      {"ktf #\n#ri#  #  ks #\n# RI  #\n#", 0, 3, ""},
      {"xtf $\n$ri$\n", 1, 0, "\nt.tpl is not a valid KALD template file.\n\n"},
      {"jtf %\n" + std::string(10001, '%'), 1, 0, "\nt.tpl holds more than 10000 delimiters.\n\n"},
  };
  for (const scan& c : cases) {
    write_file(folder.path() / "t.tpl", c.text);
    FileWrite2 tpl;
    ASSERT_EQ(OpenKALDTemplateFiles(k, tpl), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadKALDTemplateFiles(k, tpl), c.status);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    // The file was opened before the scan, so it has to be closed after a refused scan as well.
    // Closing also clears the handle, which the next check relies on.
    CloseKALDTemplateFiles(k, tpl);
    EXPECT_EQ(tpl.files[1], nullptr);
    // The tag table is checked only after a successful scan. The record is shared by all cases, so
    // after a refusal it may still hold tags of an earlier one.
    if (c.status != 0) continue;
    const TemplateFileEntry& t = k.templates[1];
    ASSERT_EQ(t.ntags, c.tags);
    EXPECT_EQ(t.delimiter_pos.size(), 7u);
    EXPECT_EQ(t.tag_params[1], 1);  // ri
    EXPECT_EQ(t.tag_params[2], 2);  // ks matches KS in upper case
    EXPECT_EQ(t.tag_params[3], 1);  // RI matches ri in lower case
  }
  // A tag that names no parameter records 0.
  write_file(folder.path() / "t.tpl", "ktf #\n#nothing#\n");
  {
    FileWrite2 tpl;
    ASSERT_EQ(OpenKALDTemplateFiles(k, tpl), 0);
    EXPECT_EQ(ReadKALDTemplateFiles(k, tpl), 0);
    CloseKALDTemplateFiles(k, tpl);
    ASSERT_EQ(k.templates[1].ntags, 1);
    EXPECT_EQ(k.templates[1].tag_params[1], 0);
  }
  k.templates[1].tempfle = "missing.tpl";
  FileWrite2 tpl;
  EXPECT_EQ(OpenKALDTemplateFiles(k, tpl), 1);
  // Twenty-five files are the most a calibration may name.
  k.ntplfle = 25;
  // Entries 1 to 25 need a table of 26. All of them name the same file, which is then open 25
  // times.
  k.templates.assign(26, TemplateFileEntry{});
  for (int64_t i = 1; i <= 25; ++i) k.templates[i].tempfle = "t.tpl";
  EXPECT_EQ(OpenKALDTemplateFiles(k, tpl), 0);
  EXPECT_NE(tpl.files[25], nullptr);
  CloseKALDTemplateFiles(k, tpl);
  k.ntplfle = 26;
  ::testing::internal::CaptureStdout();
  // The count must be refused before the names are used: the table still ends at entry 25, so
  // there is no entry 26 to read.
  EXPECT_EQ(OpenKALDTemplateFiles(k, tpl), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nCurrently, slm_rvq does not support more than 25 template files.\n"
            "Please modify and recompile the code to accomodate the unusually large number of "
            "template files.\n\n");
  // The refused count still reaches the closing at the end; it must not index past the table.
  k.ntplfle = 10000000;
  EXPECT_EQ(CloseKALDTemplateFiles(k, tpl), 0);
}

}  // namespace

namespace {

// Method 0 gives one sentence, method 1 adds the cyclic columns and, with full updating on, the
// threshold. Method 2 writes no text under the heading, even with full updating on.
TEST(WriteInitRecFileInfoTest, NamesTheMethodAndItsSecantSettings) {
  struct method_case {
    int64_t method;
    int64_t full_update;
    std::string algorithm;  // text between the ALGORITHM heading and the control data
  };
  const method_case cases[] = {
      {0, 0, "The LM method is employed for this case."},
      {1, 0,
       "The SLM method is employed for this case.\n\nThe number of columns used for cyclic "
       "updating with the SLM method for this case is: 2."},
      {1, 1,
       "The SLM method is employed for this case.\n\nThe number of columns used for cyclic "
       "updating with the SLM method for this case is: 2.\n\nFull updating of the model "
       "sensitivity matrix was activated with the SLM method for this case.\n\nThe threshold "
       "value (i.e., the ratio of the current to the previous objective function value) "
       "specified to activate a full update with the SLM method for this case is 0.500000."},
      {2, 1, ""},
  };
  std::string words[] = {"veska", "-slm", "my.kld"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  for (const method_case& c : cases) {
    KALDControlFile k = fixture_c::record_r();
    k.method = c.method;
    k.full_update = c.full_update;
    k.full_update_threshold = 0.5;
    k.cyclic_columns = 2;
    k.nadj = 1;
    // A temporary file is removed by the system when it is closed, so no case leaves anything
    // behind for the next.
    std::FILE* rec = std::tmpfile();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(WriteInitRecFileInfo(argv, k, rec), 0);
    // C requires a repositioning between writing and reading on the same stream; it also takes the
    // reading back to the start.
    std::rewind(rec);
    std::string text;
    // The character is held as an int so that EOF stays distinct from every byte value.
    for (int ch = std::fgetc(rec); ch != EOF; ch = std::fgetc(rec)) text.push_back(static_cast<char>(ch));
    std::fclose(rec);
    const std::string head = "Input control file case name: my.kld\n\n\nALGORITHM \n\n";
    const std::size_t start = text.find(head);
    const std::size_t end = text.find("\n\n\nCONTROL DATA INPUT");
    // Both positions enter the subtraction below, so a missing heading has to stop the test here.
    // For method 2 the end directly follows the heading and the text between them is empty.
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(text.substr(start + head.size(), end - start - head.size()), c.algorithm);
    EXPECT_EQ(text.substr(text.size() - 4), "1\n\n\n");
  }
}

}  // namespace
