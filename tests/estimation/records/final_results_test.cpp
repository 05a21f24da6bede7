#include "final_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "edit_format.h"
#include "estimation_fixture.h"
#include "file_opening.h"
#include "jacobian_file.h"
#include "kalddata.h"
#include "straight_line_fixture.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// Pearson's correlation coefficient of two equally long series.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0, saa = 0, sbb = 0, sab = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
  for (std::size_t i = 0; i < a.size(); ++i) {
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
    sab += (a[i] - ma) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

// The straight line at its least-squares optimum a = 1.99, b = 0.05.
class FinalResultsTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    read_optimum(straight_line_case());
    in_.iteration = 2;
    in_.phi = 0.107;
    in_.lower = lower_;
    in_.upper = upper_;
    in_.saved_normal = saved_;
    in_.saved_ld = 2;
    in_.normal_work = work_;
    in_.work_ld = 2;
    in_.regularisation_groups = flags_;
  }

  // The straight line with one prior item, pi1: a = 2.0 in group obsgp, modelled as 1.99.
  void read_optimum_with_prior_item() {
    reset_estimation_state();
    Lines lines = straight_line_case();
    lines[3] = "2 5 1 1 1";
    lines.push_back("* prior information");
    lines.push_back("pi1 1.0 * a = 2.0 1.0 obsgp");
    read_optimum(lines);
    kalddata.modval_o(6) = 1.99;
  }

  // Reads the case and sets the optimum a = 1.99, b = 0.05 with its modelled values.
  void read_optimum(const Lines& lines) {
    ASSERT_EQ(write_and_read_case(lines, "case.kld", 0, 0), 0) << message();
    case_block() = "case";
    KaldData& d = kalddata;
    if (!d.pval_o.allocated()) {
      ASSERT_TRUE(d.pval_o.allocate(1, d.npar));
    }
    if (!d.modval_o.allocated()) {
      ASSERT_TRUE(d.modval_o.allocate(1, d.nxrow));
    }
    d.pval_o(1) = 1.99;
    d.pval_o(2) = 0.05;
    for (int r = 1; r <= d.nobs; ++r) d.modval_o(r) = 1.99 * r + 0.05;
  }

  Lines results(int expected = 0) {
    EXPECT_EQ(kald_units().open(kalddata.irec, "case.rec", FileAction::write), 0);
    int ifail = -1;
    wrtfin_(ifail, in_);
    EXPECT_EQ(ifail, expected) << message();
    kald_units().close(kalddata.irec);
    return read_lines("case.rec");
  }

  // case.jco of the Jacobian `rows` ([x, 1] by default) through the Jacobian file writer.
  void write_jacobian(const std::vector<std::array<double, 2>>& rows = {
                          {1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}, {4.0, 1.0}, {5.0, 1.0}}) {
    KaldData& d = kalddata;
    ASSERT_TRUE(d.x.allocated());
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
      d.x(r, 1) = rows[static_cast<std::size_t>(r - 1)][0];
      d.x(r, 2) = rows[static_cast<std::size_t>(r - 1)][1];
    }
    int ifail = 0;
    ffopen_(ifail, -d.irsf, "w", "case.jco", 25, d.cline.span());
    ASSERT_EQ(ifail, 0);
    const auto span_of = [](auto& a) {
      return std::span(a.data(), static_cast<std::size_t>(a.size()));
    };
    jcowrite_(d.npar, d.nespar, d.nxrow, d.irsf, d.x, span_of(d.itrans), span_of(d.apar),
              span_of(d.aobs), span_of(d.modval_o), span_of(d.oval), span_of(d.pval),
              span_of(d.scale), span_of(d.offset));
    // The sensitivities must come from the file.
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) d.x(r, 1) = d.x(r, 2) = 0.0;
    in_.optimal_jacobian = 1;
    in_.jacobian_file = "case.jco";
  }

  std::vector<double> lower_ = std::vector<double>(2);
  std::vector<double> upper_ = std::vector<double>(2);
  std::vector<double> saved_ = {55.0, 15.0, 15.0, 5.0};
  std::vector<double> work_ = {-1e30, 0.0, 0.0, 0.0};
  std::vector<int> flags_ = {0};
  FinalResultsInput in_;
};

TEST_F(FinalResultsTest, WorkedExampleOfTheStraightLine) {
  const Lines lines = results();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], std::string(29, ' ') + "OPTIMISATION RESULTS");
  EXPECT_EQ(lines[5], " Parameters ----->");
  for (const std::string line :
       {"  a               1.99000            1.79997           2.18003    ",
        "  b              5.000000E-02      -0.580272          0.680272    ",
        "   Sum of squared weighted residuals (ie phi)                =  0.1070    ",
        "   Correlation coefficient                                   =  0.99865    ",
        "      Maximum weighted residual [observation \"y3\"]                   =  0.1800    ",
        "      Standard variance of weighted residuals                        =  3.5667E-02",
        "   AIC   =  -13.22182    ", "   AICC  =   10.77818    ", "   BIC   =  -14.39351    ",
        "   KIC   =  -11.29682    ", "                   a            b      ",
        " a              3.5667E-03  -1.0700E-02", " a               1.000      -0.9045    ",
        "                6.0294E-04   4.2197E-02"}) {
    EXPECT_TRUE(has_line(lines, line)) << "[" << line << "]";
  }
  // Limits: value -/+ t sqrt(s2 C(k, k)) with C = N^-1 by direct inversion and s2 = phi / 3.
  const double s2 = 0.107 / 3.0;
  const double t = student_t95(3);
  EXPECT_NEAR(upper_[0], 1.99 + t * std::sqrt(s2 * 5.0 / 50.0), 1e-12);
  EXPECT_NEAR(upper_[1], 0.05 + t * std::sqrt(s2 * 55.0 / 50.0), 1e-12);
  // The eigenvalues, smallest first, are those of s2 N^-1.
  const double tr = s2 * 60.0 / 50.0;
  const double det = s2 * s2 / 50.0;
  EXPECT_NEAR(work_[0] * work_[0] + work_[1] * work_[1], 1.0, 1e-12);  // a unit eigenvector
  const double small = tr / 2.0 - std::sqrt(tr * tr / 4.0 - det);
  EXPECT_NEAR(lower_[0], small, 1e-15);
  EXPECT_TRUE(has_line(lines, edit_text("(14X,1X,1PG11.4,1X,1X,1PG11.4)", {small, tr - small})));
  const Lines res = read_lines("case.res");
  ASSERT_EQ(res.size(), 6u);
  EXPECT_EQ(res[0].find("Name"), 1u);
  EXPECT_EQ(res[0].find("Natural_weight"), 171u);
  EXPECT_EQ(res[1],
            " y1                   obsgp          2.100000         2.040000        6.0000000E-02 "
            "    1.000000         2.100000         2.040000        6.0000000E-02    0.1888562    "
            "     5.295034    ");
  EXPECT_EQ(read_lines("case.seo").size(), 1u);
}

TEST(StudentT, InterpolatesTheSinglePrecisionTable) {
  EXPECT_EQ(student_t95(3), 3.1819999217987061);
  EXPECT_EQ(student_t95(30), 2.0420000553131104);
  EXPECT_EQ(student_t95(31), 2.039900040626526);
  EXPECT_EQ(student_t95(50), 2.010499954223633);
  EXPECT_EQ(student_t95(90), 1.9900000095367432);
  EXPECT_EQ(student_t95(120), 1.9800000190734863);
  EXPECT_EQ(student_t95(121), 1.9600000381469727);
}

TEST_F(FinalResultsTest, NoRedundancyListsEveryParameter) {
  for (int r = 3; r <= 5; ++r) kalddata.owght(r) = 0.0;
  const Lines lines = results();
  const auto at = std::find(lines.begin(), lines.end(),
                            " Covariance matrix and parameter confidence intervals cannot be "
                            "determined:-");
  ASSERT_NE(at, lines.end());
  ASSERT_GE(lines.end() - at, 8);
  EXPECT_EQ(*(at + 1), " No redundancy in non-zero-weighted observations plus prior information.");
  EXPECT_EQ(*(at + 4), " Parameters ----->");
  EXPECT_EQ(*(at + 6), " Parameter      Estimated value");
  EXPECT_EQ(*(at + 7), "  a               1.99000    ");
  const Lines res = read_lines("case.res");
  EXPECT_EQ(res[3].substr(154),
            "     na          "
            "     na       ");
  EXPECT_TRUE(has_line(lines, " Covariance and other statistical matrices cannot be determined:-"));
}

TEST_F(FinalResultsTest, NoIterationsMeansNoJacobian) {
  in_.iteration = 0;
  const Lines lines = results();
  EXPECT_TRUE(
      has_line(lines, " No optimisation iterations carried out so Jacobian never calculated."));
}

TEST_F(FinalResultsTest, WideLogLimitsStopAtTheLargestValue) {
  kalddata.itrans(1) = 1;
  kalddata.ieig = 0;  // the eigenvalues would take the place of the lower limits
  for (double& v : saved_) v *= 1e-8;
  results();
  EXPECT_DOUBLE_EQ(lower_[0], 1.99 / 1e300);
  EXPECT_EQ(upper_[0], 1e300);
}

TEST_F(FinalResultsTest, BlankOutputStemWritesNoParameterFile) {
  kalddata.jup_par_files = 1;
  results();
  EXPECT_FALSE(std::filesystem::exists("._pc"));
  EXPECT_FALSE(std::filesystem::exists("case._pc"));
}

TEST_F(FinalResultsTest, OptimalJacobianGivesObservationAndCompositeSensitivities) {
  write_jacobian();
  ASSERT_EQ(kald_units().open(kalddata.isns, "case.sen", FileAction::write), 0);
  results();
  kald_units().close(kalddata.isns);
  const Lines seo = read_lines("case.seo");
  ASSERT_EQ(seo.size(), 6u);
  EXPECT_EQ(
      seo[1],
      " y1                    obsgp          2.100000          2.040000         0.7071068    ");
  const Lines sen = read_lines("case.sen");
  EXPECT_EQ(sen, (Lines{"", "", "", std::string(24, ' ') + "COMPLETION OF OPTIMISATION PROCESS", "",
                        " Composite sensitivities for all observations/prior info ----->", "",
                        " Number of observations with non-zero weight =     5",
                        " Parameter name    Group          Current value    Sensitivity",
                        "   a               g1               1.99000          1.48324    ",
                        "   b               g1              5.000000E-02     0.447214    "}));
}

// With one row the file's positions 1 and 2 are the row's two columns.
TEST_F(FinalResultsTest, OptimalJacobianOfOneRowFillsItsColumns) {
  reset_estimation_state();
  Lines lines = straight_line_case();
  lines[3] = "2 1 1 0 1";
  for (const char* row : {"y2 3.9 1.0 obsgp", "y3 6.2 1.0 obsgp", "y4 7.8 1.0 obsgp",
                          "y5 10.1 1.0 obsgp"}) {
    const auto at = std::find(lines.begin(), lines.end(), row);
    ASSERT_NE(at, lines.end());
    lines.erase(at);
  }
  read_optimum(lines);
  write_jacobian({{3.0, 4.0}});
  ASSERT_EQ(kald_units().open(kalddata.isns, "case.sen", FileAction::write), 0);
  results();
  kald_units().close(kalddata.isns);
  EXPECT_EQ(kalddata.x(1, 1), 3.0);
  EXPECT_EQ(kalddata.x(1, 2), 4.0);
}

TEST_F(FinalResultsTest, CorruptJacobianPositionsAreRefused) {
  for (const std::int32_t bad : {0, 11}) {
    SCOPED_TRACE(bad);
    std::ofstream out("case.jco", std::ios::binary);
    const std::int32_t head[3] = {-2, -5, 1};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(&bad), sizeof bad);
    const double value = 1.0;
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
    out.close();
    in_.optimal_jacobian = 1;
    in_.jacobian_file = "case.jco";
    const Lines lines = results(2);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(message(),
              "Error reading Jacobian matrix corresponding to optimised parameters from file "
              "case.jco.");
  }
}

TEST_F(FinalResultsTest, ZeroObjectiveFunctionMakesCriteriaIndeterminate) {
  in_.phi = 0.0;
  // Modelled values equal to the measured ones: phi of the final parameters is 0 too.
  for (int r = 1; r <= 5; ++r) kalddata.modval_o(r) = kalddata.oval(r);
  kalddata.ieig = 0;  // the eigenvalues would take the place of the lower limits
  const Lines lines = results();
  for (const std::string line : {"   AIC   = indeterminate", "   AICC  = indeterminate",
                                 "   BIC   = indeterminate", "   KIC   = indeterminate"}) {
    EXPECT_TRUE(has_line(lines, line)) << line;
  }
  // The variance of unit weight stops at 1e-50: the covariance is 1e-50 N^-1 and the limits
  // close on the values.
  EXPECT_DOUBLE_EQ(lower_[0], 1.99);
  EXPECT_DOUBLE_EQ(upper_[0], 1.99);
  EXPECT_TRUE(has_line(lines, " a              1.0000E-51  -3.0000E-51")) << "covariance row";
}

// c is tied to a and d is fixed: each is listed under its own heading with its value.
TEST_F(FinalResultsTest, TiedAndFixedParametersAreListedUnderTheirHeadings) {
  reset_estimation_state();
  Lines lines = straight_line_case();
  lines[3] = "4 5 1 0 1";
  const auto b_line =
      std::find(lines.begin(), lines.end(), "b none relative 1.0 -10.0 10.0 g1 1.0 0.0");
  ASSERT_NE(b_line, lines.end());
  lines.insert(b_line + 1, {"c tied relative 0.5 -10.0 10.0 g1 1.0 0.0",
                            "d fixed relative 3.0 -10.0 10.0 g1 1.0 0.0", "c a"});
  read_optimum(lines);
  kalddata.pval_o(3) = 0.995;
  kalddata.pval_o(4) = 3.0;
  const Lines record = results();
  const auto tied = std::find(record.begin(), record.end(), " Tied parameters ----->");
  ASSERT_NE(tied, record.end());
  ASSERT_GE(record.end() - tied, 4);
  ASSERT_GE(tied - record.begin(), 3);
  EXPECT_EQ(*(tied - 2), "");  // two empty lines before the heading
  EXPECT_EQ(*(tied - 1), "");
  EXPECT_NE(*(tied - 3), "");
  EXPECT_EQ(*(tied + 1), "");
  EXPECT_EQ(*(tied + 2), " Parameter      Estimated value");
  EXPECT_EQ(*(tied + 3), "  c              0.995000    ");
  const auto fixed = std::find(tied, record.end(), " Fixed parameters ----->");
  ASSERT_NE(fixed, record.end());
  ASSERT_GE(record.end() - fixed, 4);
  EXPECT_EQ(fixed - tied, 6);
  EXPECT_EQ(*(fixed + 2), " Parameter      Fixed value");
  EXPECT_EQ(*(fixed + 3), "  d               3.00000    ");
}

TEST_F(FinalResultsTest, UngroupedPriorInformationIsNeverRegularisation) {
  read_optimum_with_prior_item();
  KaldData& d = kalddata;
  d.nobgnm(6) = -1;
  in_.regularisation = 1;
  in_.some_regularisation = 1;
  in_.weight_factor = 1.0;
  const Lines record = results();
  // R over all six rows: the ungrouped prior item counts as a measurement row.
  EXPECT_TRUE(has_line(record, edit_text("('   Correlation coefficient',T62,'= ',1PG12.5)",
                                         {correlation({2.1, 3.9, 6.2, 7.8, 10.1, 2.0},
                                                      {2.04, 4.03, 6.02, 8.01, 10.0, 1.99})})));
  const Lines res = read_lines("case.res");
  ASSERT_EQ(res.size(), 7u);
  EXPECT_EQ(res[6].substr(1, 7), "pi1    ");
  EXPECT_EQ(res[6].find("na"), std::string::npos);
}

TEST_F(FinalResultsTest, ParetoModeWritesOnlyItsSummary) {
  kalddata.kaldmode = 4;
  const Lines lines = results();
  EXPECT_EQ(lines, (Lines{"", "", std::string(29, ' ') + "OPTIMISATION RESULTS", "",
                          " Objective functions defining Pareto front are stored in file case.pod",
                          " This file can be imported into any plotting or spreadsheet package.",
                          "", " Pareto parameter data are stored in binary file case.ppd"}));
}

TEST_F(FinalResultsTest, ResidualsFileThatCannotBeOpenedGivesMessage6) {
  std::filesystem::create_directory("case.res");
  write_lines("case.res/kept", {"x"});
  results(1);
  EXPECT_EQ(message(), "Cannot open file case.res for output.");
}

TEST_F(FinalResultsTest, CovarianceGroupRowsAreTurnedBackAndNamedRotated) {
  KaldData& d = kalddata;
  // M = 2 I for the five observations of obsgp: the driver holds M^T times the values.
  ASSERT_TRUE(assign_covariance_matrix(5, 0.0));
  for (int i = 1; i <= 5; ++i) d.covar(1).values(i, i) = 2.0;
  for (int r = 1; r <= 5; ++r) {
    d.oval(r) /= 2.0;
    d.modval_o(r) /= 2.0;
  }
  in_.covariance_groups = 1;
  const Lines record = results();
  const auto y1 = std::find_if(record.begin(), record.end(),
                               [](const std::string& l) { return l.starts_with(" y1 "); });
  ASSERT_NE(y1, record.end());
  EXPECT_EQ(y1->substr(0, 77),
            " y1                     2.10000        2.04000       6.000000E-02   Cov. Mat.");
  const Lines res = read_lines("case.res");
  ASSERT_EQ(res.size(), 6u);
  EXPECT_EQ(
      res[1].substr(0, 100),
      " y1                   obsgp          2.100000         2.040000        6.0000000E-02     "
      "Cov. Mat.   ");
  const Lines rsr = read_lines("case.rsr");
  ASSERT_EQ(rsr.size(), 6u);
  EXPECT_EQ(rsr[0], res[0]);
  EXPECT_EQ(rsr[1].substr(0, 45), " y1_r                 obsgp          1.050000");
  EXPECT_DOUBLE_EQ(d.oval(1), 1.05);  // the driver's values are back
  EXPECT_TRUE(has_line(record, "   All residuals (rotated as necessary):-"));
}

// The ._pc line of a parameter, field by field: 1X, the name in 12 columns, itrans in I15,
// then G15.7 fields for the lower limit, value, upper limit, standard deviation and bounds
// with 6X, 16X, 6X, 16X, 5X and 5X before them.
std::string pc_line(const std::string& name, int itrans, const std::string& lower,
                    const std::string& value, const std::string& upper, const std::string& sd,
                    const std::string& low_bound, const std::string& up_bound) {
  std::string name12 = name;
  name12.resize(12, ' ');
  std::string trans = std::to_string(itrans);
  trans.insert(0, 15 - trans.size(), ' ');
  return " " + name12 + trans + std::string(6, ' ') + lower + std::string(16, ' ') + value +
         std::string(6, ' ') + upper + std::string(16, ' ') + sd + std::string(5, ' ') + low_bound +
         std::string(5, ' ') + up_bound;
}

TEST_F(FinalResultsTest, InterfaceFilesHoldLimitsAndMatrices) {
  kalddata.jup_par_files = 1;
  kalddata.j_outnam = "jout";
  ASSERT_EQ(kald_units().open(kalddata.j_ss, "jout._ss", FileAction::write), 0);
  results();
  kald_units().close(kalddata.j_ss);
  EXPECT_EQ(read_lines("jout._ss"), Lines{" STANDARD ERROR OF REGRESSION =  3.5666667E-02"});
  const Lines pc = read_lines("jout._pc");
  ASSERT_EQ(pc.size(), 3u);
  EXPECT_TRUE(pc[0].starts_with(" \"PARAMETER NAME\" \"LOG TRANSFORM\" "));
  // s2 = 0.107 / 3 and C(1, 1) = 0.1: sd = 0.05972158, t = 3.182, limits 1.99 -/+ t sd.
  EXPECT_EQ(pc[1], pc_line("a", 0, "   1.799966    ", "   1.990000    ", "   2.180034    ",
                           "  0.5972158E-01", "  -10.00000    ", "   10.00000    "));
  const Lines mv = read_lines("jout._mv");
  ASSERT_EQ(mv.size(), 3u);
  EXPECT_EQ(mv[0], " \"a           \" \"b           \" ");
  EXPECT_EQ(mv[1], "  3.5666667E-03 -1.0700000E-02");  // s2 N^-1, N^-1 = [5 -15; -15 55] / 50
  const Lines mc = read_lines("jout._mc");
  ASSERT_EQ(mc.size(), 3u);
  EXPECT_EQ(mc[2], " -0.9045340       1.000000    ");  // -0.3 / sqrt(0.1 x 1.1), 1
}

// a is log-transformed: its ._pc lines are in log10 space, then a native table gives its limits
// and, for its spread, (10^g - 1) 10^(2 log10 a + g) with g = 2.3 sd^2.
TEST_F(FinalResultsTest, LogTransformedParameterHasANativeTableInTheParameterFile) {
  KaldData& d = kalddata;
  d.itrans(1) = 1;
  d.parlbnd(1) = 0.1;
  d.parubnd(1) = 100.0;
  d.ieig = 0;
  d.jup_par_files = 1;
  d.j_outnam = "jout";
  ASSERT_EQ(kald_units().open(d.j_ss, "jout._ss", FileAction::write), 0);
  results();
  kald_units().close(d.j_ss);
  const Lines pc = read_lines("jout._pc");
  ASSERT_EQ(pc.size(), 6u);
  // log10 1.99 = 0.2988531, sd = 0.05972158 in log10 space, limits 0.2988531 -/+ 3.182 sd.
  EXPECT_EQ(pc[1], pc_line("a", 1, "  0.1088190    ", "  0.2988531    ", "  0.4888871    ",
                           "  0.5972158E-01", "  -1.000000    ", "   2.000000    "));
  EXPECT_EQ(pc[3],
            " \"TABLE IN NATIVE SPACE, NOTE: TRANSFORMED STD DEV =  (10.**((2.3*SD*SD)+"
            "(2.*LOG10(PARAMETER VALUE)))) *  (10.**(2.3*SD*SD))-1.)\"");
  // Native: limits 10^(log10 1.99 -/+ 3.182 sd); spread (10^g - 1) 1.99^2 10^g = 0.07695266.
  EXPECT_EQ(pc[4], pc_line("a", 1, "   1.284751    ", "   1.990000    ", "   3.082387    ",
                           "  0.7695266E-01", "  0.1000000    ", "   100.0000    "));
  EXPECT_EQ(pc[5], pc[2]);  // b is not transformed
}

TEST_F(FinalResultsTest, UngroupedPriorContributionIsListedOnlyWhenThereIsSome) {
  // One prior item, a = 2.0 with weight 1, against a = 1.99: w r^2 = 1e-4.
  for (const bool ungrouped : {true, false}) {
    SCOPED_TRACE(ungrouped);
    read_optimum_with_prior_item();
    KaldData& d = kalddata;
    d.verboserec = 1;
    if (ungrouped) d.nobgnm(6) = -1;
    const Lines record = results();
    // The verbose record lists the prior item under its own heading.
    EXPECT_TRUE(std::any_of(record.begin(), record.end(),
                            [](const std::string& l) { return l.starts_with(" pi1 "); }));
    const std::string title = "   Contribution to phi from ungrouped prior information";
    const auto line = std::find_if(record.begin(), record.end(),
                                   [&](const std::string& l) { return l.starts_with(title); });
    ASSERT_EQ(line != record.end(), ungrouped);
    if (ungrouped) {
      EXPECT_NEAR(std::stod(line->substr(line->find('=') + 1)), 1.0e-4, 1e-9);
    }
  }
}

}  // namespace
}  // namespace kald::testing

namespace kald::testing {
namespace {

// The first parameter is not adjustable: the heading and the listing must still see it.
TEST_F(FinalResultsTest, FirstParameterTiedOrFixedIsListedUnderItsHeading) {
  struct Row {
    std::string parameter;
    std::string tie;  // the tied-parameter line, or empty
    std::string heading;
    std::string listed;
  };
  for (const Row& row :
       {Row{"c tied relative 0.5 -10.0 10.0 g1 1.0 0.0", "c a", " Tied parameters ----->",
            "  c              0.995000    "},
        Row{"d fixed relative 3.0 -10.0 10.0 g1 1.0 0.0", "", " Fixed parameters ----->",
            "  d               3.00000    "}}) {
    SCOPED_TRACE(row.heading);
    reset_estimation_state();
    Lines lines = straight_line_case();
    lines[3] = "3 5 1 0 1";
    const auto a_line =
        std::find(lines.begin(), lines.end(), "a none relative 1.0 -10.0 10.0 g1 1.0 0.0");
    ASSERT_NE(a_line, lines.end());
    const auto b_line = lines.insert(a_line, row.parameter) + 2;
    if (!row.tie.empty()) lines.insert(b_line + 1, row.tie);
    read_optimum(lines);
    KaldData& d = kalddata;
    d.pval_o(1) = row.tie.empty() ? 3.0 : 0.995;
    d.pval_o(2) = 1.99;
    d.pval_o(3) = 0.05;
    lower_.assign(3, 0.0);
    upper_.assign(3, 0.0);
    in_.lower = lower_;
    in_.upper = upper_;
    const Lines record = results();
    EXPECT_TRUE(has_line(record, " Adjustable parameters ----->"));
    EXPECT_FALSE(has_line(record, " Parameters ----->"));
    const auto at = std::find(record.begin(), record.end(), row.heading);
    ASSERT_NE(at, record.end());
    ASSERT_GE(record.end() - at, 4);
    EXPECT_EQ(*(at + 3), row.listed);
  }
}

// n - k = 2 (four weighted observations, two parameters): the AICC term 2(k+1)(k+2)/(n-k-2)
// has no value.
TEST_F(FinalResultsTest, AiccIsIndeterminateWhenObservationsExceedParametersByTwo) {
  kalddata.owght(5) = 0.0;
  const Lines record = results();
  EXPECT_TRUE(has_line(record, "   AICC  = indeterminate"));
  const auto aic = std::find_if(record.begin(), record.end(),
                                [](const std::string& l) { return l.starts_with("   AIC   = "); });
  ASSERT_NE(aic, record.end());
  EXPECT_EQ(aic->find("indeterminate"), std::string::npos);
  // Without covariance groups no rotated residual file is written.
  EXPECT_FALSE(std::filesystem::exists("case.rsr"));
}

// Without a covariance matrix the ._pc file still lists every adjustable parameter, "na" in
// place of the limits and the standard deviation.
TEST_F(FinalResultsTest, ParameterFileWithoutLimitsListsEveryAdjustableParameter) {
  for (int r = 3; r <= 5; ++r) kalddata.owght(r) = 0.0;
  kalddata.jup_par_files = 1;
  kalddata.j_outnam = "jout";
  ASSERT_EQ(kald_units().open(kalddata.j_ss, "jout._ss", FileAction::write), 0);
  results();
  kald_units().close(kalddata.j_ss);
  const Lines pc = read_lines("jout._pc");
  ASSERT_GE(pc.size(), 3u);
  const std::string na = std::string(9, ' ') + "    na";
  EXPECT_EQ(pc[1], pc_line("a", 0, na, "   1.990000    ", na, na, "  -10.00000    ",
                           "   10.00000    "));
  EXPECT_EQ(pc[2], pc_line("b", 0, na, "  0.5000000E-01", na, na, "  -10.00000    ",
                           "   10.00000    "));
}

// A compressed store of capacity 2 holds one element, dy1/da = 3: the composite sensitivity of
// a is sqrt(1 x 3^2) / 5 = 0.6 and that of b is 0.
TEST_F(FinalResultsTest, CompressedJacobianOfCapacityTwoGivesTheCompositeSensitivities) {
  KaldData& d = kalddata;
  d.maxcompdim = 2;
  d.compress_easy = 0;
  d.ncompdim = 0;
  d.xc.deallocate();
  d.ixc.deallocate();
  ASSERT_TRUE(kald_allocate(d.xc, 1, 2, 0.0));
  ASSERT_TRUE(kald_allocate(d.ixc, 1, 2, 0));
  {
    std::ofstream out("case.jco", std::ios::binary);
    const std::int32_t head[4] = {-2, -5, 1, 1};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    const double value = 3.0;
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
  }
  in_.optimal_jacobian = 1;
  in_.jacobian_file = "case.jco";
  ASSERT_EQ(kald_units().open(d.isns, "case.sen", FileAction::write), 0);
  results();
  kald_units().close(d.isns);
  const Lines sen = read_lines("case.sen");
  const auto sensitivity = [&](const std::string& start) {
    const auto at = std::find_if(sen.begin(), sen.end(),
                                 [&](const std::string& l) { return l.starts_with(start); });
    return at == sen.end() || at->size() < 52 ? -1.0 : std::stod(at->substr(51));
  };
  EXPECT_NEAR(sensitivity("   a "), 0.6, 1e-6);
  EXPECT_EQ(sensitivity("   b "), 0.0);
}

// Prior items pi1 (a = 2.0) of weight w and pi2 (b = 0.0) of weight 0, either ungrouped: the
// first alone, both, or the last alone. Only pi1 can count: its sensitivities are
// sqrt(w^2 x 1^2) / 1 for a and 0 for b.
TEST_F(FinalResultsTest, UngroupedPriorSensitivitiesCountOnlyItemsOfNonZeroWeight) {
  struct Row {
    double w;
    bool pi1_ungrouped;
    bool pi2_ungrouped;
  };
  for (const auto [w, pi1_ungrouped, pi2_ungrouped] :
       {Row{0.0, true, false}, Row{1.0, true, true}, Row{0.0, false, true}}) {
    SCOPED_TRACE(std::to_string(w) + (pi1_ungrouped ? " pi1" : "") + (pi2_ungrouped ? " pi2" : ""));
    reset_estimation_state();
    Lines lines = straight_line_case();
    lines[3] = "2 5 1 2 1";
    lines.push_back("* prior information");
    lines.push_back("pi1 1.0 * a = 2.0 " + std::to_string(w) + " obsgp");
    lines.push_back("pi2 1.0 * b = 0.0 0.0 obsgp");
    read_optimum(lines);
    KaldData& d = kalddata;
    d.modval_o(6) = 1.99;
    d.modval_o(7) = 0.05;
    if (pi1_ungrouped) d.nobgnm(6) = -1;
    if (pi2_ungrouped) d.nobgnm(7) = -1;
    d.verboserec = 1;
    d.x(6, 1) = d.x(7, 2) = 1.0;
    d.x(6, 2) = d.x(7, 1) = 0.0;
    write_jacobian();
    ASSERT_EQ(kald_units().open(d.isns, "case.sen", FileAction::write), 0);
    const Lines record = results();
    kald_units().close(d.isns);
    // The ungrouped items have a residual set of their own.
    const auto at =
        std::find(record.begin(), record.end(), "   Ungrouped prior information residuals:-");
    ASSERT_NE(at, record.end());
    ASSERT_NE(at + 1, record.end());
    EXPECT_EQ(*(at + 1), "      Number of residuals with non-zero weight" + std::string(23, ' ') +
                             "=     " + (w > 0.0 ? "1" : "0"));
    const Lines sen = read_lines("case.sen");
    const auto heading = std::find(
        sen.begin(), sen.end(), " Composite sensitivities for ungrouped prior information ----->");
    ASSERT_NE(heading, sen.end());
    ASSERT_GE(sen.end() - heading, 6);
    if (w == 0.0) {
      EXPECT_EQ(*(heading + 2), " No ungrouped prior information items with non-zero weight.");
      continue;
    }
    EXPECT_EQ(*(heading + 2), " Number of observations with non-zero weight =     1");
    EXPECT_TRUE((heading + 4)->starts_with("   a "));
    EXPECT_NEAR(std::stod((heading + 4)->substr(51)), w, 1e-6);
    EXPECT_TRUE((heading + 5)->starts_with("   b "));
    EXPECT_EQ(std::stod((heading + 5)->substr(51)), 0.0);
  }
}

// Nine parameters: each covariance row takes a line of eight values and a line of one.
TEST_F(FinalResultsTest, CovarianceRowsOfNineParametersWrapAfterEightValues) {
  reset_estimation_state();
  read_optimum(nine_parameter_case());
  KaldData& d = kalddata;
  d.ieig = 0;
  for (int j = 1; j <= 9; ++j) d.pval_o(j) = 1.0;
  // Residuals -/+0.1: phi = 0.12, s2 = 0.12 / 3; the normal matrix is I, the covariance s2 I.
  for (int r = 1; r <= 12; ++r) d.modval_o(r) = 1.0 + (r % 2 == 0 ? 0.1 : -0.1);
  in_.phi = 0.12;
  std::vector<double> normal(81, 0.0);
  for (int j = 0; j < 9; ++j) normal[static_cast<std::size_t>(j * 10)] = 1.0;
  std::vector<double> work(81, 0.0);
  work[0] = -1e30;
  lower_.assign(9, 0.0);
  upper_.assign(9, 0.0);
  in_.lower = lower_;
  in_.upper = upper_;
  in_.saved_normal = normal;
  in_.saved_ld = 9;
  in_.normal_work = work;
  in_.work_ld = 9;
  const Lines record = results();
  expect_row_wrapped_after_eight(record, "4.0000E-02");
}

}  // namespace
}  // namespace kald::testing

namespace kald::testing {
namespace {

// In predictive analysis the group "predict" has no residual set of its own, and with only one
// other group that group's set would repeat the set of all residuals.
TEST_F(FinalResultsTest, PredictiveAnalysisListsGroupResidualsOnlyBesideASecondGroup) {
  // The group "predict" is listed second, or first.
  for (const auto& [two_groups, predict_first] :
       {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(::testing::Message() << two_groups << predict_first);
    reset_estimation_state();
    Lines lines = straight_line_case();
    lines[3] = two_groups ? "2 6 1 0 3" : "2 6 1 0 2";
    auto at = std::find(lines.begin(), lines.end(), "obsgp");
    ASSERT_NE(at, lines.end());
    at = lines.insert(predict_first ? at : at + 1, "predict");
    if (two_groups) lines.insert(predict_first ? at + 2 : at + 1, "other");
    at = std::find(lines.begin(), lines.end(), "y5 10.1 1.0 obsgp");
    ASSERT_NE(at, lines.end());
    if (two_groups) *at = "y5 10.1 1.0 other";
    lines.insert(at + 1, "y6 20.0 0.0 predict");
    read_optimum(lines);
    KaldData& d = kalddata;
    d.modval_o(6) = 19.0;
    d.owght(6) = 1.0;  // weighted or not, the prediction is no residual
    d.verboserec = 1;
    in_.prediction_group = predict_first ? 1 : 2;
    in_.prediction_weight = 1.0;
    const Lines record = results();
    const auto all = std::find(record.begin(), record.end(), "   All residuals:-");
    ASSERT_LT(all + 1, record.end());
    EXPECT_EQ(*(all + 1), "      Number of residuals with non-zero weight" + std::string(23, ' ') +
                              "=     5");
    EXPECT_FALSE(has_line(record, "   Residuals for observation group \"predict\":-"));
    EXPECT_EQ(has_line(record, "   Residuals for observation group \"obsgp\":-"), two_groups);
    EXPECT_EQ(has_line(record, "   Residuals for observation group \"other\":-"), two_groups);
  }
}

}  // namespace
}  // namespace kald::testing

namespace kald::testing {
namespace {

// Residual statistics on the straight line with measured values 1..5 and modelled values that
// leave the exact residuals e = (0.25, -0.5, 0.25, -0.5, 0): y1 and y3 share the largest, y2 and y4
// the smallest.
class ResidualAnalysisTest : public FinalResultsTest {
 protected:
  // `groups` 2 puts y4 and y5 into a second group "other".
  void read_residuals(int groups = 1) {
    reset_estimation_state();
    Lines lines = straight_line_case();
    if (groups == 2) {
      lines[3] = "2 5 1 0 2";
      auto at = std::find(lines.begin(), lines.end(), "obsgp");
      ASSERT_NE(at, lines.end());
      lines.insert(at + 1, "other");
      for (const char* row : {"y4 7.8 1.0 ", "y5 10.1 1.0 "}) {
        at = std::find(lines.begin(), lines.end(), std::string(row) + "obsgp");
        ASSERT_NE(at, lines.end());
        *at = std::string(row) + "other";
      }
    }
    read_optimum(lines);
    KaldData& d = kalddata;
    const double modelled[] = {0.75, 2.5, 2.75, 4.5, 5.0};
    for (int r = 1; r <= 5; ++r) {
      d.oval(r) = r;
      d.modval_o(r) = modelled[r - 1];
    }
  }

  // The `count` lines after the first line `heading` of the record.
  static Lines after(const Lines& record, const std::string& heading, std::size_t count) {
    const auto at = std::find(record.begin(), record.end(), heading);
    EXPECT_NE(at, record.end()) << heading;
    if (record.end() - at <= static_cast<std::ptrdiff_t>(count)) return {};
    return Lines(at + 1, at + 1 + static_cast<std::ptrdiff_t>(count));
  }

  // A statistic line: its label up to column 69, "= ", then the value in 11 columns.
  static std::string stat(const std::string& label, double value) {
    return label + std::string(69 - label.size(), ' ') + "= " + edit_text("(1PG11.4)", {value});
  }
  static std::string largest(const std::string& row, double value) {
    return stat("      Maximum weighted residual [observation \"" + row + "\"]", value);
  }
  static std::string smallest(const std::string& row, double value) {
    return stat("      Minimum weighted residual [observation \"" + row + "\"]", value);
  }
  static std::string count(int m) {
    return "      Number of residuals with non-zero weight" + std::string(23, ' ') + "=" +
           edit_text("(I6)", {m});
  }
};

// All five rows: mean (0.25 - 0.5 + 0.25 - 0.5 + 0) / 5 = -0.1; SS = 2 (0.0625 + 0.25) = 0.625
// over m - nespar = 3 degrees of freedom: 0.208333, whose root is 0.456435.
TEST_F(ResidualAnalysisTest, FirstRowReachingAnExtremeIsNamed) {
  read_residuals();
  const Lines set = after(results(), "   All residuals:-", 6);
  EXPECT_EQ(set, (Lines{count(5), stat("      Mean value of non-zero weighted residuals", -0.1),
                        largest("y1", 0.25), smallest("y2", -0.5),
                        stat("      Standard variance of weighted residuals", 0.625 / 3.0),
                        stat("      Standard error of weighted residuals", 0.456435)}));
}

// With fewer degrees of freedom than one the variance divides by the number of rows instead.
TEST_F(ResidualAnalysisTest, VarianceDividesByTheRowsWhenTheDegreesOfFreedomFallBelowOne) {
  struct Case {
    int weighted;     // rows y1.. with weight 1, the rest 0
    double variance;  // worked out below
  };
  // m = 3: SS = 0.0625 + 0.25 + 0.0625 = 0.375 over m - nespar = 1.
  // m = 2: SS = 0.0625 + 0.25 = 0.3125 over m = 2 (m - nespar = 0).
  // m = 1: SS = 0.0625 over m = 1 (m - nespar = -1).
  for (const Case c : {Case{3, 0.375}, Case{2, 0.15625}, Case{1, 0.0625}}) {
    SCOPED_TRACE(c.weighted);
    read_residuals();
    for (int r = c.weighted + 1; r <= 5; ++r) kalddata.owght(r) = 0.0;
    const Lines set = after(results(), "   All residuals:-", 6);
    ASSERT_EQ(set.size(), 6u);
    EXPECT_EQ(set[0], count(c.weighted));
    EXPECT_EQ(set[4], stat("      Standard variance of weighted residuals", c.variance));
    EXPECT_EQ(set[5], stat("      Standard error of weighted residuals", std::sqrt(c.variance)));
  }
}

// A group's "variance" divides its sum of squares by its own rows, without the parameters:
// obsgp (y1-y3) 0.375 / 3 = 0.125 and other (y4, y5) 0.25 / 2 = 0.125, roots 0.353553.
TEST_F(ResidualAnalysisTest, GroupVarianceDividesByTheGroupsRows) {
  read_residuals(2);
  const Lines record = results();
  EXPECT_EQ(after(record, "   Residuals for observation group \"obsgp\":-", 6),
            (Lines{count(3), stat("      Mean value of non-zero weighted residuals", 0.0),
                   largest("y1", 0.25), smallest("y2", -0.5),
                   stat("      \"Variance\" of weighted residuals", 0.125),
                   stat("      \"Standard error\" of weighted residuals", 0.353553)}));
  EXPECT_EQ(after(record, "   Residuals for observation group \"other\":-", 6),
            (Lines{count(2), stat("      Mean value of non-zero weighted residuals", -0.25),
                   largest("y5", 0.0), smallest("y4", -0.5),
                   stat("      \"Variance\" of weighted residuals", 0.125),
                   stat("      \"Standard error\" of weighted residuals", 0.353553)}));
  // The set of all rows keeps its degrees of freedom: 0.625 / 3.
  EXPECT_EQ(after(record, "   All residuals:-", 5)[4],
            stat("      Standard variance of weighted residuals", 0.625 / 3.0));
}

// The coefficient needs spread in both the weighted measured and the weighted modelled values.
TEST_F(ResidualAnalysisTest, CorrelationNeedsSpreadOnBothSides) {
  const std::string cannot = "   Correlation coefficient cannot be calculated.";
  struct Case {
    const char* what;
    double measured;  // every measured value, or 0 to keep 1..5
    double modelled;  // every modelled value, or 0 to keep the fixture's
    bool weighted;
  };
  for (const Case c : {Case{"Saa = 0", 3.0, 0.0, true}, Case{"Sbb = 0", 0.0, 3.0, true},
                       Case{"no rows", 0.0, 0.0, false}}) {
    SCOPED_TRACE(c.what);
    read_residuals();
    for (int r = 1; r <= 5; ++r) {
      if (c.measured != 0.0) kalddata.oval(r) = c.measured;
      if (c.modelled != 0.0) kalddata.modval_o(r) = c.modelled;
      if (!c.weighted) kalddata.owght(r) = 0.0;
    }
    const Lines record = results();
    EXPECT_EQ(after(record, " Correlation Coefficient ----->", 2), (Lines{"", cannot}));
  }
  // Spread on both sides: a = 1..5 (mean 3), b = 0.75, 2.5, 2.75, 4.5, 5 (mean 3.1);
  // Saa = 10, Sbb = 5.5225 + 0.36 + 0.1225 + 1.96 + 3.61 = 11.575,
  // Sab = 2 * 2.35 + 1 * 0.6 + 0 + 1 * 1.4 + 2 * 1.9 = 10.5: R = 10.5 / sqrt(115.75) = 0.975953.
  read_residuals();
  EXPECT_EQ(after(results(), " Correlation Coefficient ----->", 2),
            (Lines{"", "   Correlation coefficient" + std::string(35, ' ') + "= " +
                           edit_text("(1PG12.5)", {0.975953})}));
}

}  // namespace
}  // namespace kald::testing

namespace kald::testing {
namespace {

// The straight line with its prior item pi1 (a = 2.0, weight 1, modelled 1.99): six weighted
// rows, so df = 6 - 2 = 4 and phi = 0.107 + 1e-4. N = [55 15; 15 5] + [1 0; 0 0] = [56 15; 15 5],
// det 55, N^-1 = [5 -15; -15 56] / 55.
TEST_F(FinalResultsTest, PriorInformationCountsAmongTheDegreesOfFreedom) {
  read_optimum_with_prior_item();
  saved_ = {56.0, 15.0, 15.0, 5.0};
  in_.saved_normal = saved_;
  in_.phi = 0.1071;
  kalddata.ieig = 0;  // the eigenvalues would take the place of the lower limits
  kalddata.jup_par_files = 1;
  kalddata.j_outnam = "jout";
  ASSERT_EQ(kald_units().open(kalddata.j_ss, "jout._ss", FileAction::write), 0);
  const Lines record = results();
  kald_units().close(kalddata.j_ss);
  const double phi = 0.1071;
  const double s2 = phi / 4.0;
  const double t4 = static_cast<double>(2.776f);
  EXPECT_NEAR(lower_[0], 1.99 - t4 * std::sqrt(s2 * 5.0 / 55.0), 1e-12);
  EXPECT_NEAR(upper_[1], 0.05 + t4 * std::sqrt(s2 * 56.0 / 55.0), 1e-12);
  EXPECT_EQ(read_lines("jout._ss"),
            Lines{edit_text("(' STANDARD ERROR OF REGRESSION = ',1PG14.7)", {s2})});
  // With prior information the objective function takes its long form.
  EXPECT_TRUE(has_line(record,
                       "   Sum of squared weighted residuals (ie phi)                = "
                       " 0.10710    "));
  EXPECT_TRUE(has_line(record,
                       "   Contribution to phi from observation group \"obsgp\"        = "
                       " 0.10710    "));
  const double n = 6.0;
  const double l = std::log(phi / n);
  const double aic = 6.0 + n * l;
  for (const auto& [label, value] :
       {std::pair{"AIC ", aic}, std::pair{"AICC", aic + 24.0 / 2.0},
        std::pair{"BIC ", n * l + 3.0 * std::log(n)},
        std::pair{"KIC ", std::log(55.0) + 4.0 * l - 2.0 * 1.8378770942368803}}) {
    EXPECT_TRUE(has_line(record, edit_text("('   ',A,'  = ',1PG14.7)", {label, value}))) << label;
  }
  EXPECT_TRUE(has_line(
      record, "      Number of residuals with non-zero weight" + std::string(23, ' ') + "=     6"));
  EXPECT_TRUE(has_line(record, edit_text("('      Standard variance of weighted residuals',T70,"
                                         "'= ',1PG11.4)",
                                         {s2})));
}

// pi1 (a = 2.0, weight 1, modelled 1.99) in the regularisation group "regul", weight factor 2:
// the regularisation objective function is 1e-4 / 2 / 2, and pi1 takes no part in the standard
// error, the correlation coefficient or the sd fields of ".res".
class RegularisedFinalResultsTest : public FinalResultsTest {
 protected:
  void read_regularised() {
    reset_estimation_state();
    Lines lines = straight_line_case();
    lines[3] = "2 5 1 1 2";
    const auto at = std::find(lines.begin(), lines.end(), "obsgp");
    ASSERT_NE(at, lines.end());
    lines.insert(at + 1, "regul");
    lines.push_back("* prior information");
    lines.push_back("pi1 1.0 * a = 2.0 1.0 regul");
    read_optimum(lines);
    kalddata.modval_o(6) = 1.99;
    flags_ = {0, 1};
    in_.regularisation_groups = flags_;
    in_.regularisation = 1;
    in_.some_regularisation = 1;
    in_.weight_factor = 2.0;
    in_.phi_measured = 0.107;
  }
};

TEST_F(RegularisedFinalResultsTest, WeightFactorNotesFollowTheTargetAndTheLowerLimit) {
  const std::string missed =
      " Note that the target measurement objective function was not achieved.";
  const std::string reduce = " Consider reducing regularisation weight factor lower limit.";
  struct Row {
    double phimaccept;
    double wfmin;
    bool missed;
    bool reduce;
  };
  for (const Row row : {Row{0.2, 2.0, false, false}, Row{0.107, 2.0, false, false},
                        Row{0.1, 1.0, true, false}, Row{0.1, 2.0, true, true}}) {
    SCOPED_TRACE(::testing::Message() << row.phimaccept << " " << row.wfmin);
    read_regularised();
    kalddata.phimaccept = row.phimaccept;
    kalddata.wfmin = row.wfmin;
    const Lines record = results();
    EXPECT_TRUE(has_line(record, " Optimised regularisation weight factor =  2.0000    "));
    EXPECT_EQ(has_line(record, missed), row.missed);
    EXPECT_EQ(has_line(record, reduce), row.reduce);
  }
}

TEST_F(RegularisedFinalResultsTest, RegularisationRowsStayOutOfTheMeasurementStatistics) {
  read_regularised();
  const Lines record = results();
  for (const std::string line :
       {" Note that these sensitivities include effects of regularisation observations.",
        "   Optimised measurement objective function                  =  0.10700    ",
        "   Optimised regularisation weight factor                    =   2.0000    ",
        "   Optimised regularisation objective function               =  2.50000E-05",
        "   (Includes measurement observations only.)"}) {
    EXPECT_TRUE(has_line(record, line)) << "[" << line << "]";
  }
  // R over the five observations alone.
  EXPECT_TRUE(has_line(record, edit_text("('   Correlation coefficient',T62,'= ',1PG12.5)",
                                         {correlation({2.1, 3.9, 6.2, 7.8, 10.1},
                                                      {2.04, 4.03, 6.02, 8.01, 10.0})})));
  // se = sqrt(0.107 / 3) over the observations: y1's sd field is se / 1 and its natural weight
  // 1 / se; pi1 has "na" in both.
  const Lines res = read_lines("case.res");
  ASSERT_EQ(res.size(), 7u);
  EXPECT_EQ(res[1].substr(154), " 0.1888562         5.295034    ");
  EXPECT_EQ(res[6].substr(154),
            "     na          "
            "     na       ");
}

// The prediction y6 (group "predict", modelled 19.0) with prediction weight 3 and predictive
// noise: it counts only in the composite sensitivities of its group, and the predictive-error
// contribution 0.5 joins phi in the variance of unit weight.
TEST_F(FinalResultsTest, PredictionCountsOnlyInTheSensitivitiesOfItsGroup) {
  for (const double pd1 : {0.1, 0.607}) {
    SCOPED_TRACE(pd1);
    reset_estimation_state();
    Lines lines = straight_line_case();
    lines[3] = "2 6 1 0 2";
    auto at = std::find(lines.begin(), lines.end(), "obsgp");
    ASSERT_NE(at, lines.end());
    lines.insert(at + 1, "predict");
    at = std::find(lines.begin(), lines.end(), "y5 10.1 1.0 obsgp");
    ASSERT_NE(at, lines.end());
    lines.insert(at + 1, "y6 20.0 0.0 predict");
    read_optimum(lines);
    // The last pass overwrote both matrices.
    saved_ = {55.0, 15.0, 15.0, 5.0};
    work_ = {-1e30, 0.0, 0.0, 0.0};
    in_.saved_normal = saved_;
    in_.normal_work = work_;
    KaldData& d = kalddata;
    d.modval_o(6) = 19.0;
    d.prednoise = 1;
    d.pd1 = pd1;
    d.ieig = 0;  // the eigenvalues would take the place of the lower limits
    in_.phi = 0.607;
    in_.prediction_group = 2;
    in_.prediction_weight = 3.0;
    in_.predictive_error = 1.25;
    in_.predictive_error_phi = 0.5;
    write_jacobian({{1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}, {4.0, 1.0}, {5.0, 1.0}, {6.0, 1.0}});
    ASSERT_EQ(kald_units().open(d.isns, "case.sen", FileAction::write), 0);
    const Lines record = results();
    kald_units().close(d.isns);
    EXPECT_EQ(d.owght(6), 0.0);
    const Lines sen = read_lines("case.sen");
    const auto predict =
        std::find(sen.begin(), sen.end(),
                  " Composite sensitivities for observation group \"predict\" ----->");
    ASSERT_NE(predict, sen.end());
    ASSERT_GE(sen.end() - predict, 6);
    // sqrt(3^2 x 6^2) / 1 and sqrt(3^2 x 1^2) / 1.
    EXPECT_EQ(*(predict + 2), " Number of observations with non-zero weight =     1");
    EXPECT_EQ((predict + 4)->substr(51), "  18.0000    ");
    EXPECT_EQ((predict + 5)->substr(51), "  3.00000    ");
    const auto all = std::find(sen.begin(), sen.end(),
                               " Composite sensitivities for all observations/prior info ----->");
    ASSERT_NE(all, sen.end());
    ASSERT_GE(sen.end() - all, 6);
    EXPECT_EQ(*(all + 2), " Number of observations with non-zero weight =     5");
    EXPECT_EQ((all + 4)->substr(51), "  1.48324    ");  // sqrt(55) / 5, as without the prediction
    EXPECT_TRUE(has_line(sen,
                         " is ignored in computing all composite sensitivities except for "
                         "those "));
    // s2 = (0.107 + 0.5) / 3.
    const double t3 = static_cast<double>(3.182f);
    EXPECT_NEAR(upper_[0], 1.99 + t3 * std::sqrt(0.607 / 3.0 * 0.1), 1e-12);
    for (const std::string line :
         {"   Sum of squared weighted residuals (ie phi)                =  0.6070    ",
          "   Contribution to phi from predictive error                 =  0.50000    ",
          " Prediction           Calculated Value    Group        Predictive Error",
          " y6                     19.0000           predict        1.25000    ",
          "       provided here as an indicator of RELATIVE uncertainty only."}) {
      EXPECT_TRUE(has_line(record, line)) << "[" << line << "]";
    }
    EXPECT_EQ(has_line(record, "  However objective function is above PD1."), pd1 < 0.607);
    EXPECT_FALSE(has_line(record, " K-L information statistics ----->"));
    EXPECT_EQ(read_lines("case.res").size(), 6u);  // the prediction is in no file
  }
}

// Two groups, obsgp (y1-y3) and other (y4, y5) whose rows have no weight.
TEST_F(FinalResultsTest, EachGroupHasItsCompositeSensitivities) {
  reset_estimation_state();
  Lines lines = straight_line_case();
  lines[3] = "2 5 1 0 2";
  auto at = std::find(lines.begin(), lines.end(), "obsgp");
  ASSERT_NE(at, lines.end());
  lines.insert(at + 1, "other");
  for (const char* row : {"y4 7.8 ", "y5 10.1 "}) {
    at = std::find(lines.begin(), lines.end(), std::string(row) + "1.0 obsgp");
    ASSERT_NE(at, lines.end());
    *at = std::string(row) + "0.0 other";
  }
  read_optimum(lines);
  write_jacobian();
  ASSERT_EQ(kald_units().open(kalddata.isns, "case.sen", FileAction::write), 0);
  results();
  kald_units().close(kalddata.isns);
  const Lines sen = read_lines("case.sen");
  // obsgp: sqrt(1 + 4 + 9) / 3 and sqrt(3) / 3.
  const auto obsgp = std::find(sen.begin(), sen.end(),
                               " Composite sensitivities for observation group \"obsgp\" ----->");
  ASSERT_NE(obsgp, sen.end());
  ASSERT_GE(sen.end() - obsgp, 9);
  EXPECT_EQ(
      Lines(obsgp + 2, obsgp + 9),
      (Lines{" Number of observations with non-zero weight =     3",
             " Parameter name    Group          Current value    Sensitivity",
             "   a               g1               1.99000          1.24722    ",
             "   b               g1              5.000000E-02     0.577350    ", "", "", ""}));
  EXPECT_EQ(*(obsgp + 9), " Composite sensitivities for observation group \"other\" ----->");
  ASSERT_GE(sen.end() - obsgp, 15);
  EXPECT_EQ(Lines(obsgp + 10, obsgp + 15),
            (Lines{"", "", " No observations/prior_info with non-zero weight belong to this group.",
                   "", ""}));
  // ".seo": sqrt(w^2 (x^2 + 1)) / 2, 0 for a row without weight.
  const Lines seo = read_lines("case.seo");
  ASSERT_EQ(seo.size(), 6u);
  EXPECT_EQ(seo[2].substr(72), "  1.118034    ");
  EXPECT_EQ(seo[4].substr(72), edit_text("(1PG14.7)", {0.0}));
}

}  // namespace
}  // namespace kald::testing

namespace kald::testing {
namespace {

// y5 alone in the group "single" whose covariance matrix M = [2] has order 1: its values are
// turned back for ".res" and named "y5_r" in ".rsr".
TEST_F(FinalResultsTest, CovarianceGroupOfOneObservationIsTurnedBack) {
  reset_estimation_state();
  Lines lines = straight_line_case();
  lines[3] = "2 5 1 0 2";
  auto at = std::find(lines.begin(), lines.end(), "obsgp");
  ASSERT_NE(at, lines.end());
  lines.insert(at + 1, "single");
  at = std::find(lines.begin(), lines.end(), "y5 10.1 1.0 obsgp");
  ASSERT_NE(at, lines.end());
  *at = "y5 10.1 1.0 single";
  read_optimum(lines);
  KaldData& d = kalddata;
  ASSERT_TRUE(assign_covariance_matrix(1, 2.0));
  d.covgp(1) = 2;
  d.oval(5) /= 2.0;
  d.modval_o(5) /= 2.0;
  in_.covariance_groups = 1;
  results();
  const Lines res = read_lines("case.res");
  ASSERT_EQ(res.size(), 6u);
  EXPECT_EQ(res[5].substr(0, 100),
            " y5                   single         10.10000         10.00000        0.1000000     "
            "    Cov. Mat.   ");
  const Lines rsr = read_lines("case.rsr");
  ASSERT_EQ(rsr.size(), 6u);
  EXPECT_EQ(rsr[5].substr(0, 45), " y5_r                 single         5.050000");
  EXPECT_EQ(rsr[4].substr(0, 5), " y4  ");
}

}  // namespace
}  // namespace kald::testing

namespace kald::testing {
namespace {

// A Jacobian file that cannot be opened is noted in the record and is no failure: the
// sensitivity file gets nothing and the final results follow.
TEST_F(FinalResultsTest, MissingOptimalJacobianIsNotedAndTheResultsFollow) {
  in_.optimal_jacobian = 1;
  in_.jacobian_file = "missing.jco";
  ASSERT_EQ(kald_units().open(kalddata.isns, "case.sen", FileAction::write), 0);
  const Lines record = results(0);
  kald_units().close(kalddata.isns);
  ASSERT_GE(record.size(), 6u);
  EXPECT_EQ(
      Lines(record.begin(), record.begin() + 6),
      (Lines{"", " Cannot open JCO file to read sensitivities pertaining to opimised parameters.",
             "", "", "", std::string(29, ' ') + "OPTIMISATION RESULTS"}));
  EXPECT_TRUE(read_lines("case.sen").empty());
  EXPECT_TRUE(has_line(record, "   AIC   =  -13.22182    "));
}

}  // namespace
}  // namespace kald::testing
