// Control files with method sections, mode sections and external derivatives, read whole
// through read_kald_data_.

#include <gtest/gtest.h>

#include <string>

#include "control_file_reader.h"
#include "run_manager_state.h"
#include "section_reading_fixture.h"

namespace kald::testing {
namespace {

// Reads complete control files, so the order of sections and the checks between them are covered
// too. Tests that read more than once call kald_data_reset() in between, which keeps the settings
// of one read out of the next.
class WholeControlFile : public SectionReadingTest {
 protected:
  void SetUp() override {
    // The base fixture's set-up is hidden by this override and has to be called explicitly.
    SectionReadingTest::SetUp();
    qorkald.qorslave = 0;
  }

  // Writes the lines as case.kld, the name that appears in the expected messages, and returns the
  // reader's flag.
  static std::int32_t read(const Lines& lines) {
    write_lines("case.kld", lines);
    std::int32_t ifail = -1;
    read_kald_data_(ifail, 0, 0, 0, "case.kld");
    return ifail;
  }
};

// Replaces one line of R, counted from 1. Calls can be nested to change several lines.
// Replacements come before with_lines_after() inserts a section, so that the numbers still refer
// to R itself.
Lines r_with(int line, const std::string& text, Lines lines = reference_lines()) {
  lines[static_cast<std::size_t>(line - 1)] = text;
  return lines;
}

TEST_F(WholeControlFile, ReadsEstimationFileWithoutMethodSectionsAtInitialValues) {
  ASSERT_EQ(read(reference_lines()), 0) << message();
  EXPECT_EQ(kalddata.auisect, 0);
  EXPECT_EQ(kalddata.svda, 0);
  EXPECT_EQ(kalddata.lsqrmode, 0);
  EXPECT_EQ(kalddata.svdmode, 0);
}

TEST_F(WholeControlFile, KeepsSvdAndLsqrExclusiveInEitherOrder) {
  const Lines lsqr = {"* lsqr", "1", "-1 -1 -1 100", "0"};
  const Lines svd = {"* singular", "1", "5 1e-7", "0"};
  const std::string refused =
      "LSQR must not be activated if singular value decomposition is also activated.";
  // Both sections are switched on with mode 1. Whichever comes second has to notice the first,
  // with the same message in both orders.
  Lines both = lsqr;
  both.insert(both.end(), svd.begin(), svd.end());
  EXPECT_EQ(read(with_lines_after(reference_lines(), 10, both)), 1);
  EXPECT_EQ(message(), refused);

  kald_data_reset();
  both = svd;
  both.insert(both.end(), lsqr.begin(), lsqr.end());
  EXPECT_EQ(read(with_lines_after(reference_lines(), 10, both)), 1);
  EXPECT_EQ(message(), refused);

  kald_data_reset();
  Lines capitals = lsqr;
  // Headers are recognised in capitals as well.
  capitals[0] = "* LSQR";
  ASSERT_EQ(read(with_lines_after(reference_lines(), 10, capitals)), 0) << message();
  // The file gives -1 for these settings; negative values are stored as 0.
  EXPECT_EQ(kalddata.lsqr_atol, 0.0);
  EXPECT_EQ(kalddata.lsqr_conlim, 0.0);
  EXPECT_EQ(kalddata.lsqr_itnlim, 100);
}

TEST_F(WholeControlFile, NamesTheLineOfAFaultyMethodSetting) {
  EXPECT_EQ(read(with_lines_after(reference_lines(), 10, {"* lsqr", "1", "-1 -1 -1 0", "0"})), 1);
  EXPECT_EQ(message(), "LSQR_ITNLIM must be positive at line 13 of file case.kld.");

  kald_data_reset();
  EXPECT_EQ(read(with_lines_after(reference_lines(), 10, {"* singular", "3", "5 1e-7", "0"})), 1);
  EXPECT_EQ(message(), "SVDMODE must be \"0\", \"1\" or \"2\" at line 12 of file case.kld.");

  kald_data_reset();
  EXPECT_EQ(read(with_lines_after(r_with(8, "0.1 auid"), 10, {"* singular", "1", "5 1e-7", "0"})),
            1);
  EXPECT_EQ(message(),
            "If singular value decomposition is activated automatic user intervention must be "
            "de-activated.");
}

TEST_F(WholeControlFile, ReadsSvdAssistAndSensitivityReuseSections) {
  ASSERT_EQ(read(with_lines_after(reference_lines(), 10,
                                  {"* sens", "0 -1", "2 1.0 NO", "* svd assist", "base.kld",
                                   "\"my base.jco\"", "1 3 1"})),
            0)
      << message();
  EXPECT_EQ(kalddata.basejacfile, "my base.jco");
  EXPECT_EQ(kalddata.svda_mulbpa, 1);
  // The file gives 3, but SVDA_EXTSUPER 1 resets the scaling choice to 0.
  EXPECT_EQ(kalddata.svda_scaladj, 0);
  EXPECT_EQ(kalddata.svda_extsuper, 1);
  EXPECT_EQ(kalddata.senmaxreuse, -1);
  EXPECT_EQ(kalddata.senpiexclude, "no");

  kald_data_reset();
  EXPECT_EQ(read(with_lines_after(reference_lines(), 10,
                                  {"* svd assist", "base.kld", "base.jco", "0 0 0 1 1"})),
            1);
  EXPECT_EQ(message(),
            "SVDA_PAR_EXCL must not be set to 1 or -1 at line 14 of file case.kld unless KALD is "
            "run in \"pareto\" mode.");
}

TEST_F(WholeControlFile, RefusesSensitivityReuseOnObservationCovariance) {
  // cov.mat need not exist: the check comes before the matrix files are read.
  EXPECT_EQ(read(r_with(17, "obsgp cov.mat", r_with(8, "0.1 senreuse"))), 1);
  EXPECT_EQ(message(),
            "Sensitivity re-use functionality must not be activated if observation covariance "
            "matrices are assigned in KALD control file to observation groups which are not "
            "exclusively prior information.");
}

Lines regularisation_file(const Lines& section) {
  return with_lines_after(r_with(3, "restart regularisation"), 26, section);
}

TEST_F(WholeControlFile, ReadsTheRegularisationSection) {
  EXPECT_EQ(
      read(regularisation_file({"* regularisation", "130 100", "1.0 1e-10 1e10", "1.3 0.01"})), 1);
  EXPECT_EQ(message(),
            "PHIMLIM cannot be greater than 1.2 times PHIMACCEPT at line 28 of file case.kld.");

  kald_data_reset();
  ASSERT_EQ(read(regularisation_file({"* regularisation", "100 105 nomemsave", "1.0 1e-10 1e10",
                                      "1.3 0.01 5 2 -50 0.5"})),
            0)
      << message();
  EXPECT_EQ(kalddata.memsave, 0);
  // The third entry of the line is the word nomemsave and no number is given for this setting,
  // which leaves it at -1e30.
  EXPECT_EQ(kalddata.fracphim, -1e30);
  EXPECT_EQ(kalddata.iregadj, 5);
  // The file gives -50; the value is stored without its sign.
  EXPECT_EQ(kalddata.regweightrat, 50.0);
  EXPECT_EQ(kalddata.regsingthresh, 0.5);
}

TEST_F(WholeControlFile, EstimationModeNeverReadsARegularisationSection) {
  // The line "garbage" holds no valid settings, so acceptance shows that the section was skipped.
  // PHIMLIM stays at the largest double.
  EXPECT_EQ(read(with_lines_after(reference_lines(), 26, {"* regularisation", "garbage"})), 0)
      << message();
  EXPECT_EQ(kalddata.phimlim, 1.7976931348623157e308);
}

TEST_F(WholeControlFile, ReadsPredictionAndParetoSections) {
  ASSERT_EQ(read(with_lines_after(r_with(3, "restart prediction", reference2_lines()), 27,
                                  {"* predictive analysis", "1", "1e10 1e10 1e10",
                                   "0 0.005 -1 0.5 0", "0 0.05", "4 0 0.005 4"})),
            0)
      << message();
  EXPECT_EQ(kalddata.nsearch, 1);
  EXPECT_EQ(kalddata.initschfac, 1.0);
  // No entry of the section is 2, so this value is not a plain copy from the file.
  EXPECT_EQ(kalddata.mulschfac, 2.0);

  const Lines pareto = {"* pareto", "obsgp2", "0 1 4", "0 1 0", "0", "1", "o3"};
  const Lines pareto_base = r_with(3, "restart pareto", reference2_lines("obsgp2"));
  kald_data_reset();
  EXPECT_EQ(read(with_lines_after(pareto_base, 27, pareto)), 1);
  EXPECT_EQ(message(),
            "Parameter group \"g1\" has a FORCEN setting of \"switch\". Derivative increment "
            "switching is not allowed when KALD is run in PARETO mode.");

  const Lines always_2 = r_with(12, "g1 relative 0.01 0.0 always_2 2.0 parabolic", pareto_base);
  kald_data_reset();
  ASSERT_EQ(read(with_lines_after(always_2, 27, pareto)), 0) << message();
  EXPECT_EQ(kalddata.par_nobgnm, 2);
  EXPECT_EQ(kalddata.num_wtfac_inc, 4);
  ASSERT_EQ(kalddata.nobs_report, 1);
  EXPECT_EQ(kalddata.iobs_report(1), 3);

  kald_data_reset();
  EXPECT_EQ(read(with_lines_after(r_with(22, "o3 3.0 0.0 obsgp2", always_2), 27, pareto)), 1);
  EXPECT_EQ(message(),
            "Observation group \"obsgp2\" cited at line 29 of file case.kld has no "
            "non-zero-weighted members. It must not be used for Pareto weights adjustment.");
}

// R with JACFILE 2, DERCOM 0 for p1 and p2 and the derivatives section before the model
// command line.
Lines external_derivatives_file() {
  Lines lines = reference_lines();
  lines[4] = "1 1 single point 1 2 0";
  lines[13] += " 0";
  lines[14] += " 0";
  return with_lines_after(lines, 21, {"* derivatives command line", "deriv.sh", "deriv.int"});
}

// Cites all of o1 to o3 and both parameters, so the parameters need a DERCOM of 0.
const Lines interface_file = {"# header", "derivs.dat", "0",     "3 2",        "ROW/DEP",
                              "text",     "parameters", "p1 p2", "dependents", "o1 o2 o3"};

TEST_F(WholeControlFile, ReadsTheDerivativesInterfaceFile) {
  // The interface file has to exist before the control file is read, since read_kald_data_ opens
  // it during the same call.
  write_lines("deriv.int", interface_file);
  ASSERT_EQ(read(external_derivatives_file()), 0) << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.comjac, "deriv.sh");
  EXPECT_EQ(d.extderfle, "derivs.dat");
  EXPECT_EQ(d.di_derfile, "deriv.int");
  EXPECT_EQ(d.di_orientation, "row/dep");
  ASSERT_EQ(d.di_par.size(), 2);
  EXPECT_EQ(d.di_par(2), 2);
  EXPECT_EQ(d.di_ies(2), 2);
  EXPECT_EQ(d.di_parent(1), 0);
  ASSERT_EQ(d.di_obs.size(), 3);
  EXPECT_EQ(d.di_obs(3), 3);
}

TEST_F(WholeControlFile, RefusesFaultyExternalDerivativeSettings) {
  write_lines("deriv.int", interface_file);
  Lines lines = external_derivatives_file();
  // Ends in DERCOM 1 for p2, although the interface file cites all parameters and observations.
  lines[14] = "p2 log factor 2.0 0.1 10.0 g1 1.0 0.0 1";
  EXPECT_EQ(read(lines), 1);
  EXPECT_EQ(message(),
            "All dependents (observations) and adjustable parameters in (J_)KALD control file are "
            "cited in JUPITER derivatives interface file. All parameters (except for fixed ones) "
            "must therefore have a DERCOM value of zero.");

  kald_data_reset();
  Lines renamed = interface_file;
  renamed[6] = "names";
  write_lines("deriv.int", renamed);
  EXPECT_EQ(read(external_derivatives_file()), 1);
  EXPECT_EQ(message(),
            "Error reading JUPITER derivatives interface file deriv.int; trying to read parameter "
            "names.");

  kald_data_reset();
  lines = reference_lines();
  // With JACFILE 1 but no section in the file, the reader refuses at the missing header.
  lines[4] = "1 1 single point 1 1 0";
  lines[13] += " 0";
  lines[14] += " 0";
  EXPECT_EQ(read(lines), 1);
  EXPECT_EQ(message(),
            "Cannot find \"derivatives command line\" section header in KALD control file "
            "case.kld.");
}

}  // namespace
}  // namespace kald::testing
