/*
 * Checks the residuals table that reiwrite_ prints, by writing it to a real file and comparing the
 * lines read back. The fixture holds five small rows with their groups; its helper opens the unit,
 * calls the writer and returns the text, so the first two tests differ only in the flags they
 * pass. The third calls the writer directly on a device that takes no data. Closing the unit is
 * the writer's job, on success and on failure alike.
 */
#include "interim_residuals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimation_files_fixture.h"

namespace kald {
namespace {

using testing::read_lines;

// A line with each text starting in its column (1-based).
std::string columns(std::initializer_list<std::pair<int, std::string>> items) {
  std::string line;
  for (const auto& [column, text] : items) {
    // resize pads with blanks up to the column, but it would also cut text already reaching past
    // it, so items must come in rising column order without overlap. {2, "o1"} then {23, "obsgp"}
    // leaves nineteen blanks between the two texts.
    line.resize(static_cast<std::size_t>(column - 1), ' ');
    line += text;
  }
  return line;
}

// Rows: o1, o2 (group obsgp), c1, c2 (group covg, which has a covariance matrix), pi1 (no group).
class InterimResiduals : public testing::EstimationFilesTest {
 protected:
  std::vector<std::string> write(int iteration, int as_given, int numcov, int reg = 0,
                                 int prediction = 0, int leave_out = 0) {
    int ifail = 0;
    ffopen_(ifail, kalddata.ignf, "w", "case.rei", 6, kalddata.cline);
    EXPECT_EQ(ifail, 0);
    reiwrite_(ifail, kalddata.ignf, iteration, reg, 5, prediction, leave_out, 2, numcov, owght_,
              nobgnm_, nobscov_, aobs_, oval_, modval_, obgnme_, covgp_, as_given);
    EXPECT_EQ(ifail, 0);
    EXPECT_FALSE(kald_units().is_open(kalddata.ignf));
    return read_lines("case.rei");
  }

  // The table prints the square root of these: 4.0 shows as 2.000000 and 0.25 as 0.5000000.
  std::vector<double> owght_{4.0, 0.0, 1.0, 1.0, 0.25};
  // Group numbers count from 1 into obgnme_; the row with -1 is printed under pr_info.
  std::vector<int> nobgnm_{1, 1, 2, 2, -1};
  std::vector<int> nobscov_{2};
  std::vector<int> covgp_{2};
  std::vector<FixedText<20>> aobs_{"o1", "o2", "c1", "c2", "pi1"};
  std::vector<double> oval_{10.0, 1.0, 2.0, 3.0, 0.0};
  // Residuals are measured minus modelled: 10.0 - 7.5 = 2.5 for o1, and 0.0 - (-0.001) = 0.001 for
  // pi1.
  std::vector<double> modval_{7.5, 1.0, 2.5, 3.0, -1.0e-3};
  std::vector<FixedText<12>> obgnme_{"obsgp", "covg"};
};

TEST_F(InterimResiduals, WritesHeadingAndRowsInFixedColumns) {
  // With as_given 0 the heading names the iteration before the one passed, so 3 prints as 2; the
  // next test passes 1 and gets 3.
  const auto lines = write(3, 0, 1);
  const std::vector<std::string> expected{
      "",
      " MODEL OUTPUTS AT END OF OPTIMISATION ITERATION NO.   2:-",
      "",
      " Note that model outputs, measurements and residuals are \"rotated\" for those ",
      " observation groups for which a covariance matrix is supplied.",
      "",
      "",
      columns({{2, "Name"},
               {23, "Group"},
               {38, "Measured"},
               {55, "Modelled"},
               {72, "Residual"},
               {89, "Weight"}}),
      columns({{2, "o1"},
               {23, "obsgp"},
               {36, "  10.00000    "},
               {53, "  7.500000    "},
               {70, "  2.500000    "},
               {87, "  2.000000    "}}),
      columns({{2, "o2"},
               {23, "obsgp"},
               {36, "  1.000000    "},
               {53, "  1.000000    "},
               {70, "  0.000000    "},
               {87, "  0.000000    "}}),
      columns({{2, "c1"},
               {23, "covg"},
               {36, "  2.000000    "},
               {53, "  2.500000    "},
               {70, "-0.5000000    "},
               {87, "  Cov. Mat."}}),
      columns({{2, "c2"},
               {23, "covg"},
               {36, "  3.000000    "},
               {53, "  3.000000    "},
               {70, "  0.000000    "},
               {87, "  Cov. Mat."}}),
      columns({{2, "pi1"},
               {23, "pr_info"},
               {36, "  0.000000    "},
               {53, "-1.0000000E-03"},
               {70, " 1.0000000E-03"},
               {87, " 0.5000000    "}}),
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(InterimResiduals, HeadingNotesAndLeftOutPredictionRow) {
  // Row 4, the one left out, is c2. The data rows start at lines[7], so lines[9] is c1.
  auto lines = write(3, 1, 0, 1, 1, 4);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], " MODEL OUTPUTS AT END OF OPTIMISATION ITERATION NO.   3:-");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3],
            " Note that weights have been adjusted in accordance with regularisation target "
            "objective function.");
  EXPECT_EQ(lines.size(), 7u + 4u);  // heading, column heading and four of five rows
  for (const std::string& line : lines) EXPECT_EQ(line.find(" c2 "), std::string::npos);
  // Without a covariance matrix every row shows its weight.
  EXPECT_EQ(lines[9].substr(86), "  1.000000    ");
}

TEST_F(InterimResiduals, FailedWriteClosesUnitAndSetsFlag) {
  // On Linux /dev/full opens normally and fails when data is written out, so the error can only
  // surface inside the writer.
  ASSERT_EQ(kald_units().open(kalddata.ignf, "/dev/full", FileAction::write), 0);
  int ifail = 0;
  reiwrite_(ifail, kalddata.ignf, 1, 0, 5, 0, 0, 2, 1, owght_, nobgnm_, nobscov_, aobs_, oval_,
            modval_, obgnme_, covgp_, 0);
  EXPECT_EQ(ifail, 1);
  EXPECT_FALSE(kald_units().is_open(kalddata.ignf));
}

}  // namespace
}  // namespace kald
