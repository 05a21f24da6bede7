/*
 * Feeds hand-written run results files to read_rrf_obs_ and checks the model outputs it returns or
 * the exact message it leaves in kalddata.errmsg. Two helpers build the text, a header and any
 * number of run records, so that each line has a known number that the error messages can be
 * checked against. The fixture's read() writes the lines to x.rrf, calls the reader and passes
 * back its ifail. The last test deals with kald_files_close_, which closes the program's own units
 * and leaves others alone.
 */
#include "run_results_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimation_files_fixture.h"
#include "file_closing.h"

namespace kald::testing {
namespace {

using Lines = std::vector<std::string>;

// A run results file of the case p1, p2 / o1, o2, o3 with the given run records.
Lines results_file(const std::vector<Lines>& records, const Lines& header_counts = {"2 3"}) {
  Lines lines = {"* case dimensions",
                 header_counts[0],
                 "* parameters",
                 "p1",
                 "p2",
                 "* observations",
                 "o1",
                 "o2",
                 "o3"};
  for (const Lines& record : records) lines.insert(lines.end(), record.begin(), record.end());
  return lines;
}

Lines record(const std::string& p1, const std::string& p2, const Lines& outputs) {
  Lines lines = {
      "* parameter set index", "1", "* model run status", "ok", "* parameter values", p1, p2,
      "* model output values"};
  lines.insert(lines.end(), outputs.begin(), outputs.end());
  return lines;
}

class RunResultsReaderTest : public EstimationFilesTest {
 protected:
  void SetUp() override {
    EstimationFilesTest::SetUp();
    const char* parameters[] = {"p1", "p2"};
    const char* observations[] = {"o1", "o2", "o3"};
    ASSERT_TRUE(kald_allocate(apar_, 1, 2));
    ASSERT_TRUE(kald_allocate(pval_, 1, 2));
    ASSERT_TRUE(kald_allocate(aobs_, 1, 3));
    // Starts at 0, which differs from the outputs that the tests look for, so a value that was not
    // read shows up.
    ASSERT_TRUE(kald_allocate(modval_, 1, 3, 0.0));
    for (int i = 1; i <= 2; ++i) apar_(i) = parameters[i - 1];
    for (int i = 1; i <= 3; ++i) aobs_(i) = observations[i - 1];
    pval_(1) = 1.0;
    pval_(2) = 2.0;
  }

  int read(const Lines& lines) {
    std::ofstream out("x.rrf");
    for (const std::string& line : lines) out << line << '\n';
    // The stream has to be closed before the reader opens the same file, or lines could still sit
    // in its buffer.
    out.close();
    // -1 is neither success (0) nor refusal (1), so the reader has to set the result itself.
    std::int32_t ifail = -1;
    read_rrf_obs_(ifail, 2, 3, apar_, pval_, aobs_, modval_, "x.rrf");
    // Holds after success and failure alike, since tests of both kinds come through here; a unit
    // left open would get in the way of the next read.
    EXPECT_FALSE(kald_units().is_open(10)) << "the file is closed again";
    return ifail;
  }

  KaldArray<Text12> apar_;
  KaldArray<double> pval_;
  KaldArray<Text20> aobs_;
  KaldArray<double> modval_;
};

TEST_F(RunResultsReaderTest, TakesTheOutputsOfTheFirstMatchingRecord) {
  // The first record is off in p1. The second matches within the tolerance, 1.000001 against 1.0,
  // and is taken although the third matches exactly; that one would give 1 for each output.
  Lines lines = results_file({record("1.5", "2.0", {"7", "8", "9"}),
                              record("1.000001", "2.0", {"4", "5.5", "-6e2"}),
                              record("1.0", "2.0", {"1", "1", "1"})});
  // The opening heading is accepted in upper case.
  lines[0] = "* CASE DIMENSIONS";
  EXPECT_EQ(read(lines), 0) << kalddata.errmsg.str();
  EXPECT_EQ(modval_(1), 4.0);
  EXPECT_EQ(modval_(2), 5.5);
  EXPECT_EQ(modval_(3), -600.0);
}

// 1.00020002 lies within 1e-4 x 2.0002 of 1 but not within the single-precision factor.
TEST_F(RunResultsReaderTest, MatchesWithinTheRelativeToleranceOnly) {
  // The cases fit a limit of 1e-4 times the sum of the two magnitudes. For 1.0002 the difference
  // 2e-4 is below 2.0002e-4, while for 1.0003 it is 3e-4 against 2.0003e-4. Because the limit is
  // relative, 0 matches only 0: even 1e-30 is far above 1e-34.
  const struct {
    double initial;
    const char* in_file;
    bool matches;
  } cases[] = {
      {0.0, "0", true},           {0.0, "1.0e-30", false}, {1.0, "1.0002", true},
      {1.0, "1.0003", false},     {-5.0, "-5.0004", true}, {-5.0, "5.0", false},
      {1.0, "1.00020002", false},
  };
  for (const auto& c : cases) {
    // Only p1 varies; p2 is 2.0 in both places, so p1 alone decides the match.
    pval_(1) = c.initial;
    const int ifail = read(results_file({record(c.in_file, "2.0", {"1", "2", "3"})}));
    EXPECT_EQ(ifail == 0, c.matches) << c.in_file;
    if (!c.matches) {
      EXPECT_EQ(kalddata.errmsg.str(),
                "Parameter set corresponding to initial KALD parameter set not found in file "
                "x.rrf. Hence KALD cannot read outcomes of initial model run from this file.");
    }
  }
}

TEST_F(RunResultsReaderTest, RefusesFilesThatDoNotFitTheCase) {
  const Lines good = results_file({record("1.0", "2.0", {"1", "2", "3"})});
  // Line numbers count from 1 as in the messages, hence the - 1 for the vector index.
  auto with = [&](int line, const std::string& text) {
    Lines lines = good;
    lines[static_cast<std::size_t>(line - 1)] = text;
    return lines;
  };
  const struct {
    Lines lines;
    const char* message;
  } cases[] = {
      {with(1, "* case dims"), "Line 1 of file x.rrf expected to be \"* case dimensions\"."},
      {with(2, "3 3"), "Run results file is not compatible with KALD control file."},
      {with(2, "2"), "Error reading line 2 of file x.rrf."},
      {with(5, "p3"),
       "Run results file is not compatible with KALD control file - parameter mismatch at line 5 "
       "of file x.rrf."},
      {with(8, "O2X"),
       "Run results file is not compatible with KALD control file - observation mismatch at "
       "line 8 of file x.rrf."},
      {with(7, ""), "Error reading line 7 of file x.rrf."},
      {Lines(good.begin(), good.begin() + 5),
       "Unexpected end encountered to file x.rrf while reading header to this file."},
      {with(10, "* PARAMETER SET INDEX"),
       "\"* parameter set index\" expected at line 10 of file x.rrf."},
      {with(14, "* parameter value"), "Line 14 of file x.rrf should be \"* parameter values\"."},
      {with(17, "* model outputs"), "Line 17 of file x.rrf should be \"* model output values\"."},
      {with(15, "one"), "Error reading line 15 of file x.rrf."},
      {with(19, "-1.1e300"),
       "A matching initial parameter set was found in file x.rrf. However at least one model "
       "output value (see line 19 of this file) indicates model run failure."},
      {Lines(good.begin(), good.begin() + 9),
       "Parameter set corresponding to initial KALD parameter set not found in file x.rrf. Hence "
       "KALD cannot read outcomes of initial model run from this file."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.lines), 1) << c.message;
    EXPECT_EQ(kalddata.errmsg.str(), c.message);
  }
}

TEST_F(RunResultsReaderTest, ComparesNamesCutToTheirWidth) {
  // These names fill their types exactly, 12 and 20 characters. The file's longer names agree once
  // cut to that width, and the parameter name also differs in case.
  apar_(2) = "abcdefghijkl";
  aobs_(3) = "abcdefghijklmnopqrst";
  Lines lines = results_file({record("1.0", "2.0", {"1", "2", "3"})});
  lines[4] = "ABCDEFGHIJKLmore";
  lines[8] = "abcdefghijklmnopqrstu";
  EXPECT_EQ(read(lines), 0) << kalddata.errmsg.str();
  EXPECT_EQ(modval_(3), 3.0);
}

TEST_F(RunResultsReaderTest, ReadsNoValuesOfARecordThatDiffersEarly) {
  // The unreadable second value of a record that already failed on p1 is passed over.
  EXPECT_EQ(read(results_file(
                {record("9.0", "two", {"a", "b", "c"}), record("1.0", "2.0", {"1", "2", "3"})})),
            0)
      << kalddata.errmsg.str();
  EXPECT_EQ(modval_(3), 3.0);
}

TEST_F(RunResultsReaderTest, RefusesAMissingFile) {
  std::int32_t ifail = -1;
  // Calls the reader directly because read() would create its file first.
  read_rrf_obs_(ifail, 2, 3, apar_, pval_, aobs_, modval_, "none.rrf");
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(kalddata.errmsg.str(), "Cannot open file none.rrf.");
}

TEST_F(RunResultsReaderTest, ClosingFilesClosesOnlyTheOpenUnits) {
  UnitTable& units = kald_units();
  ASSERT_EQ(units.open(kalddata.irec, "run.rec", FileAction::write), 0);
  ASSERT_EQ(units.write_line(kalddata.irec, "record"), 0);
  ASSERT_EQ(units.open(60, "other.txt", FileAction::write), 0);
  kald_files_close_();
  // Closing also brings the buffered line to disk, which the later look at run.rec relies on.
  EXPECT_FALSE(units.is_open(kalddata.irec));
  EXPECT_TRUE(units.is_open(60)) << "a unit that is not one of the program's files stays open";
  EXPECT_EQ(read_file("run.rec"), "record\n");
  // A second call finds the units already closed and has to pass without trouble.
  kald_files_close_();
}

}  // namespace
}  // namespace kald::testing
