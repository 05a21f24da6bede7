#include "run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "estimation_fixture.h"
#include "kalddata.h"
#include "straight_line_fixture.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

class RunRecordTest : public WorkingFolderTest {
 protected:
  // Reads the case changed by `edit`, with the settings stored as the driver stores them.
  void read(const Edit& edit = {}) {
    Lines lines = straight_line_case();
    if (edit) edit(lines);
    ASSERT_EQ(write_and_read_case(lines, "case.kld", 0, 0), 0) << message();
    normalise_recorded_settings(kalddata);
    values_ = run_record_values(kalddata);
  }

  // The opening part written to case.rec, as lines.
  Lines opening_part() {
    EXPECT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
    int ifail = -1;
    wrtall_(ifail, values_);
    EXPECT_EQ(ifail, 0) << message();
    kald_units().close(kalddata.irec);
    return read_lines("case.rec");
  }

  RunRecordValues values_;
};

// True when `wanted` appear in `lines` in this order (others may come between).
::testing::AssertionResult in_order(const Lines& lines, const Lines& wanted) {
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    if (at == lines.size())
      return ::testing::AssertionFailure() << "missing or out of order: [" << w << "]";
    ++at;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(RunRecordTest, OpeningPartOfTheStraightLineCase) {
  read();
  const Lines lines = opening_part();
  EXPECT_EQ(read_file("case.rec"),
            read_file(std::string(SUITE_TEST_DIR) + "/run_record/opening_part.rec"));
  EXPECT_TRUE(in_order(
      lines,
      {"    Parameter estimation mode",
       "    Number of parameters                           :     2", "    sh model.sh",
       "    (Parameter values written using double precision protocol.)",
       " g1           relative    1.0000E-02   none       always_2        na         na",
       " a            none              relative    1.00000       -10.0000        10.0000    ",
       "  y1                      2.10000          1.000       obsgp       ",
       "    Initial lambda                                               :  0.0000    ",
       "    central derivatives                                          : na" +
           std::string(18, ' '),
       "    Iteration at which to first consider derivatives switch      : na",
       "    Relative phi reduction indicating convergence                : 0.10000E-01",
       "    Number of phi values required within this range              :   3",
       "    Save best JCO file                                           : yes"}));
  EXPECT_FALSE(has_line(lines, " Jacobian compression:-"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], "");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_NE(lines[lines.size() - 3], "");
}

TEST_F(RunRecordTest, SolverPriorInformationAndLimitSections) {
  read([](Lines& l) {
    l[3] = "2 5 1 1 1";
    l[5] = "0.0 -3.0 0.3 0.03 1";
    l[6] = "absparmax(2)=0.5 absparmax(7)=2.0 5.0 5.0 0.001";
    l.insert(l.begin() + 10, {"* singular value decomposition", "2", "2 5e-7", "0"});
    l.push_back("* prior information");
    l.push_back("pi1 1.0 * a + 2.0 * b = 3.0 1.0 obsgp");
  });
  const Lines lines = opening_part();
  EXPECT_TRUE(in_order(
      lines,
      {"    Perform SVD on XtQX or Q^(1/2)X               : Q^(1/2)X",
       "    Max. number of singular values to employ      : 2",
       "    Ratio of lowest/highest singular value        :  5.000000E-07",
       "    Record eigenvectors in SVD file               : no",
       "                  pi1      1.00000       *       a             +",
       "                           2.00000       *       b             =     3.00000       1.000",
       " pi1                          obsgp",
       "    Lambda adjustment factor                                     : iteration-dependent",
       "    Value of variable governing adjustment                       : -3.0000    ",
       "    Absolute parameter change limit (2)                          : 0.50000",
       "    Absolute parameter change limit (7)                          :  2.0000"}));
  const auto limits = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("    Absolute parameter change limit");
  });
  EXPECT_EQ(limits, 2);
}

// A settings line: the label from column 5, ": " in columns 66 and 67, then the value.
std::string at66(const std::string& label, const std::string& value) {
  std::string line = "    " + label;
  line.resize(65, ' ');
  return line + ": " + value;
}

struct SettingCase {
  std::string what;
  Edit edit;
  std::function<void(KaldData&, RunRecordValues&)> adjust;
  std::string line;
};

TEST_F(RunRecordTest, SettingLinesFollowTheirConditions) {
  const Edit split = set_line(12, "g1 relative 0.01 0.0 always_3 2.0 parabolic 1.0e-3 0.5 smaller");
  const std::vector<SettingCase> cases = {
      {"split switch below one",
       both(split, set_line(8, "0.1 1 0.5")),
       {},
       "    New-to-old phi to commence split slope deriv analysis        :0.50000"},
      {"split switch above one",
       both(split, set_line(8, "0.1 1 1.5")),
       {},
       "    New-to-old phi to commence split slope deriv analysis        : 1.5000"},
      {"split table",
       both(split, set_line(8, "0.1 1 1.5")),
       {},
       " g1           1.0000E-03            0.5000            use_smaller"},
      {"switching group", set_line(12, "g1 relative 0.01 0.0 switch 2.0 parabolic"),
       [](KaldData& d, RunRecordValues&) { d.noptswitch = 0; },
       "    Iteration at which to first consider derivatives switch      :   1"},
      {"switching group threshold",
       set_line(12, "g1 relative 0.01 0.0 switch 2.0 parabolic"),
       {},
       "    central derivatives                                          : 0.10000" +
           std::string(13, ' ')},
      {"pareto with iterations",
       {},
       [](KaldData& d, RunRecordValues&) {
         d.kaldmode = 4;
         d.noptmax = 20;
       },
       "    Maximum number of optimisation iterations                    : na"},
      {"pareto without iterations",
       {},
       [](KaldData& d, RunRecordValues&) {
         d.kaldmode = 4;
         d.noptmax = 0;
       },
       "    Maximum number of optimisation iterations                    :   0"},
      {"pareto mode first",
       {},
       [](KaldData& d, RunRecordValues& v) {
         d.kaldmode = 4;
         v.regularisation = 1;
         v.prediction_group = 1;
       },
       "    Pareto mode"},
      {"stop flag",
       {},
       [](KaldData& d, RunRecordValues&) { d.ifinstopflag = 1; },
       "    Maximum number of optimisation iterations                    :   0"},
      {"only the Jacobian",
       {},
       [](KaldData& d, RunRecordValues&) { d.noptmax = -1; },
       "    Maximum number of optimisation iterations                    :  -1 (only compute "
       "Jacobian)"},
      {"factor limit",
       {},
       [](KaldData&, RunRecordValues& v) { v.factor_limited = 1; },
       "    Maximum  factor  parameter change (factor-limited changes)   :  5.0000"},
      {"glue",
       {},
       [](KaldData& d, RunRecordValues&) { d.iboundstick = 3; },
       "    Number of iterations at bound before glue applied            :  3"},
      {"glue over-ridden",
       {},
       [](KaldData& d, RunRecordValues& v) {
         d.iboundstick = 3;
         v.covariance_assigned = 1;
       },
       "    to at least some observations."},
      {"increment bound",
       {},
       [](KaldData& d, RunRecordValues& v) {
         d.derinclb(1) = 1e-3;
         v.increment_bound = {1};
       },
       " g1           relative    1.0000E-02  1.0000E-03  always_2        na         na"},
      {"targets by group",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.regularisation = 1;
         v.targets_by_group = 1;
         d.obgnme(1) = "abcdefghijkl";
         d.gtarg(1) = 2.5;
       },
       "    Target measurement objective function for group \"abcdefghijkl:  2.5000    "},
      {"targets by group heading",
       {},
       [](KaldData&, RunRecordValues& v) {
         v.regularisation = 1;
         v.targets_by_group = 1;
       },
       "    Target measurement objective function value                  : set by group"},
      {"sharp cutoff",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.regularisation = 1;
         d.iregadj = 5;
         d.regweightrat = -50.0;
       },
       "    Maximum-to-minimum adjusted weight ratio                     : 50.000"},
      {"prediction search",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.prediction_group = 1;
         d.npredmaxmin = -1;
         d.nsearch = 1;
       },
       "    Use line search for calculating parameter upgrade?           : no"},
      {"first absolute limit",
       {},
       [](KaldData& d, RunRecordValues&) { d.absparmax(1) = 0.25; },
       at66("Absolute parameter change limit (1)", "0.25000")},
      {"one iteration at bound sticks",
       {},
       [](KaldData& d, RunRecordValues&) { d.iboundstick = 1; },
       at66("Allow parameters to stick to their bounds", "yes")},
      {"abandonment at the last iteration",
       {},
       [](KaldData& d, RunRecordValues&) { d.phiabandon(d.phiabandon.upper()) = 5.0; },
       at66("Objective function abandonment active ", "yes")},
      {"hold parameters that move most",
       {},
       [](KaldData& d, RunRecordValues&) {
         d.maxaui = 2;
         d.doaui = "aui";
         d.auiholdmaxchg = 1;
       },
       at66("Preferentially hold parameters which move maximum amount", "yes")},
      {"predictive sensitivity weight below one",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.prediction_group = 1;
         d.dosenreuse = "senreuse";
         d.senpredweight = 0.25;
       },
       at66("Weight to apply to predictive sensitivities: ", "0.50000")},
      {"line search of two runs",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.prediction_group = 1;
         d.nsearch = 2;
       },
       at66("Use line search for calculating parameter upgrade?", "yes")},
      {"target ratio below one",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.regularisation = 1;
         d.fracphim = 0.5;
       },
       at66("Target/current measurement objective function ratio", "0.50000    ")},
      {"zero weight ratio is logarithmic",
       {},
       [](KaldData& d, RunRecordValues& v) {
         v.regularisation = 1;
         d.iregadj = 4;
         d.regweightrat = 0.0;
       },
       at66("Maximum-to-minimum adjustment type", "log")},
      {"one reported observation",
       {},
       [](KaldData& d, RunRecordValues&) {
         d.kaldmode = 4;
         d.nobs_report = 1;
         ASSERT_TRUE(kald_allocate(d.iobs_report, 1, 1, 2));
       },
       at66("Reported observation", "y2")},
      {"prediction switch",
       {},
       [](KaldData&, RunRecordValues& v) { v.prediction_group = 1; },
       "    central derivatives                                          :   na" +
           std::string(16, ' ')},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset_estimation_state();
    read(c.edit);
    if (c.adjust) c.adjust(kalddata, values_);
    const Lines lines = opening_part();
    EXPECT_TRUE(has_line(lines, c.line)) << "[" << c.line << "]";
  }
}

TEST_F(RunRecordTest, SplitSlopeAndGlueLinesAbsentUnlessAsked) {
  read();
  const Lines lines = opening_part();
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.starts_with("    New-to-old phi")) << line;
    EXPECT_FALSE(line.starts_with("    Number of iterations at bound")) << line;
    EXPECT_FALSE(line.starts_with("    Objective function termination limit")) << line;
  }
}

TEST_F(RunRecordTest, ParameterFileSuiteEndsWithRunResults) {
  read();
  kalddata.noptmax = -3;
  kalddata.parfilebase = "pv";
  kalddata.parfile_start = 5;
  kalddata.parfile_end = 12;
  kalddata.run_results_file = "suite.rrf";
  const Lines lines = opening_part();
  ASSERT_GE(lines.size(), 7u);
  const Lines tail(lines.end() - 7, lines.end());
  EXPECT_EQ(
      tail,
      (Lines{"    Parameter value files suite : pv*.par", "    Starting index              : 5",
             "    Finishing index             : 12", "    Run results file            : suite.rrf",
             "", "", " RUN RESULTS FOLLOW:-"}));
}

TEST_F(RunRecordTest, CovarianceGroupsShowTheirMatrix) {
  read([](Lines& l) {
    l[3] = "2 5 1 1 1";
    l[13] = "a log factor 1.0 0.1 10.0 g1 1.0 0.0";
    l.push_back("* prior information");
    l.push_back("pi1 1.0 * log(a) = 0.0 1.0 obsgp");
  });
  ASSERT_TRUE(assign_covariance_matrix(16, 0.5));
  const Lines lines = opening_part();
  EXPECT_TRUE(has_line(lines,
                       "                  pi1      1.00000       *   log[a]            =     "
                       "0.00000      Cov. Mat."));
  EXPECT_TRUE(has_line(
      lines,
      " a            log               factor      1.00000       0.100000        10.0000    "));
  EXPECT_TRUE(
      has_line(lines, "  y1                      2.10000         Cov. Mat.    obsgp       "));
  const auto at = std::find(lines.begin(), lines.end(),
                            " Covariance matrix for observation group \"obsgp\" ---->");
  ASSERT_NE(at, lines.end());
  ASSERT_GE(lines.end() - at, 33);
  for (int row = 0; row < 16; ++row) {
    const std::string& first = *(at + 1 + 2 * row);
    const std::string& second = *(at + 2 + 2 * row);
    EXPECT_EQ(first.size(), 9u * 13u - 1u);
    EXPECT_EQ(second.size(), 7u * 13u - 1u);
  }
}

TEST_F(RunRecordTest, CompressionSectionHoldsTwoLinesWithoutJacobianFile) {
  read();
  kalddata.maxcompdim = 1000;
  const Lines lines = opening_part();
  EXPECT_TRUE(in_order(lines, {" Jacobian compression:-", "",
                               "    Maximum compressed Jacobian elements           : 1000",
                               "    Non-zero finite-diff derivatives threshold     : 0.000", "", "",
                               " Model command line(s):-"}));
}

TEST_F(RunRecordTest, FailedWriteGivesMessage26) {
  read();
  ASSERT_EQ(kald_units().open(kalddata.irec, "/dev/full", FileAction::write), 0);
  int ifail = 0;
  wrtall_(ifail, values_);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(trim_right(kalddata.errmsg.view()), "Cannot write data to run record file.");
}

TEST_F(RunRecordTest, RecordIsOpenedAndWrittenFromTheSettings) {
  ASSERT_EQ(write_and_read_case(straight_line_case(), "case.kld", 0, 0), 0) << message();
  case_block() = "case";
  int ifail = -1;
  open_record_with_opening_part(ifail);
  EXPECT_EQ(ifail, 0) << message();
  kald_units().close(kalddata.irec);
  EXPECT_EQ(read_file("case.rec"),
            read_file(std::string(SUITE_TEST_DIR) + "/run_record/opening_part.rec"));
}

TEST_F(RunRecordTest, RecordThatCannotBeOpenedGivesMessage6) {
  ASSERT_EQ(write_and_read_case(straight_line_case(), "case.kld", 0, 0), 0) << message();
  case_block() = "case";
  std::filesystem::create_directory("case.rec");
  write_lines("case.rec/kept", {"x"});
  int ifail = 0;
  open_record_with_opening_part(ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot open file case.rec for output.");
}

}  // namespace
}  // namespace kald::testing
